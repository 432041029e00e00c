# Two CMake builds: the firmware images (cross, arm-none-eabi-gcc) and the host side
# (unit tests, image checks, the simulator, which lands in $(BUILD)/bin).
BUILD    ?= build
FIRMWARE := $(BUILD)/firmware
HOST     := $(BUILD)/host
BIN      := $(BUILD)/bin
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# make APP=DIR: also the application in DIR (its CMakeLists.txt calls lpc810_add_firmware).
APP      ?=
# make DEBUG=1: the examples and the application with -Og, for the debugger (the demo's five
# images and the library stay -Os).
DEBUG    ?=

.PHONY: all deps firmware host-config host sim test bench run flash fuzz diff clean

all: firmware

deps:
	@tools/ensure-deps

firmware: deps
	@cmake -S . -B $(FIRMWARE) -G Ninja -Wno-dev \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake -DCMAKE_BUILD_TYPE=MinSizeRel \
	    -DLPC810_APP=$(if $(APP),$(abspath $(APP))) -DLPC810_DEBUG=$(if $(filter-out 0,$(DEBUG)),ON,OFF) \
	    -DLPC810_SIM=$(abspath $(BIN))/lpc810-sim >/dev/null
	@cmake --build $(FIRMWARE) -j $(JOBS)

host-config: firmware
	@cmake -S . -B $(HOST) -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
	    -DLPC810_FIRMWARE_DIR=$(abspath $(FIRMWARE)) -DLPC810_BIN_DIR=$(abspath $(BIN)) >/dev/null

host: host-config
	@cmake --build $(HOST) -j $(JOBS)

# Just the simulator, at $(BIN)/lpc810-sim, and the register description $(BUILD)/lpc810.svd.
sim: host-config
	@cmake --build $(HOST) -j $(JOBS) --target lpc810-sim lpc810-svd

# make test APP=DIR: the application's tests instead (lpc810_add_test in its CMakeLists.txt).
ifeq ($(APP),)
test: host
	@ctest --test-dir $(HOST) --output-on-failure -j $(JOBS) --timeout 60
else
test: sim
	@ctest --test-dir $(FIRMWARE) --output-on-failure -j $(JOBS)
endif

bench: host
	@tools/ensure-deps bench
	@cmake --build $(HOST) --target bench

# make run: the reference image for 3 simulated seconds; make run APP=DIR: the application (on
# the board of DIR/board.yaml if it has one);
# make run IMAGE=FILE.elf: any image. ARGS replaces the run options.
ifneq ($(IMAGE),)
RUN_IMAGE = $(IMAGE)
ARGS ?= --for 3s --report
else ifneq ($(APP),)
RUN_IMAGE = $$(cat $(FIRMWARE)/app-image)
ARGS ?= --for 3s --report $(if $(wildcard $(APP)/board.yaml),--board $(APP)/board.yaml)
else
RUN_IMAGE = $(FIRMWARE)/section-table.elf
ARGS ?= --for 3s --events --event-pins PIO0_2 --report
endif
run: sim
	@$(BIN)/lpc810-sim run $(RUN_IMAGE) $(ARGS)

# make flash PORT=/dev/ttyUSB0 [APP=DIR | IMAGE=FILE.elf or FILE.hex] [CONTROL=1]: writes the
# image to a real LPC810 in ISP mode through lpc21isp (see the README); an ELF is turned into
# Intel hex on the way. CONTROL=1 lets lpc21isp drive RESET and PIO0_1 by the adapter's DTR and
# RTS.
ifneq ($(IMAGE),)
FLASH_IMAGE = $(IMAGE)
else ifneq ($(APP),)
FLASH_IMAGE = $$(cat $(FIRMWARE)/app-image)
else
FLASH_IMAGE = $(FIRMWARE)/section-table.elf
endif
flash: firmware
	@[ -n "$(PORT)" ] || { echo "make flash: say which serial port, e.g. PORT=/dev/ttyUSB0" >&2; exit 1; }
	@[ -e "$(PORT)" ] || { echo "make flash: no serial port $(PORT) (is the adapter plugged in?)" >&2; exit 1; }
	@command -v lpc21isp >/dev/null || { echo "make flash: lpc21isp is missing (apt-get install lpc21isp)" >&2; exit 1; }
	@image="$(FLASH_IMAGE)"; \
	[ -f "$$image" ] || { echo "make flash: no image $$image" >&2; exit 1; }; \
	case "$$image" in \
	*.hex) hex="$$image" ;; \
	*) hex="$(FIRMWARE)/flash.hex"; arm-none-eabi-objcopy -O ihex "$$image" "$$hex" || exit 1 ;; \
	esac; \
	set -- lpc21isp $(if $(filter 1,$(CONTROL)),-control) -hex "$$hex" "$(PORT)" 115200 12000; \
	echo "$$*"; "$$@"

# Longer fuzzing of the format engine: make fuzz FUZZ_SECONDS=600. The corpus grows in the build
# directory, seeded from tests/printf/fuzz_seeds; a failing input is left as crash-* here.
FUZZ_SECONDS ?= 300
fuzz: host
	@cmake --build $(HOST) --target printf-fuzz
	@mkdir -p $(HOST)/tests/printf/fuzz-corpus
	@$(HOST)/tests/printf/fuzz-format -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    $(HOST)/tests/printf/fuzz-corpus tests/printf/fuzz_seeds

# More random programs run every way the simulator offers than make test runs: make diff
# PROGRAMS=20000 [SEED=N] (the first seed). Prints progress; a divergence prints its seed, the
# first difference and the program.
PROGRAMS ?= 20000
SEED     ?= 1
diff: host
	@LPC810_DIFF_PROGRAMS=$(PROGRAMS) LPC810_DIFF_SEED=$(SEED) \
	    $(HOST)/sim/e2e/diff/diff-tests --gtest_filter='RandomPrograms.*'

clean:
	rm -rf $(BUILD)
