# Two CMake builds: the firmware images (cross, arm-none-eabi-gcc) and the host side
# (unit tests, image checks, the simulator).
BUILD    ?= build
FIRMWARE := $(BUILD)/firmware
HOST     := $(BUILD)/host
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps firmware host test bench run fuzz clean

all: firmware

deps:
	@tools/ensure-deps

firmware: deps
	@cmake -S . -B $(FIRMWARE) -G Ninja -Wno-dev \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
	@cmake --build $(FIRMWARE) -j $(JOBS)

host: firmware
	@cmake -S . -B $(HOST) -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
	    -DLPC810_FIRMWARE_DIR=$(abspath $(FIRMWARE)) >/dev/null
	@cmake --build $(HOST) -j $(JOBS)

test: host
	@ctest --test-dir $(HOST) --output-on-failure -j $(JOBS)

bench: host
	@cmake --build $(HOST) --target bench

run: host
	@cmake --build $(HOST) --target run

# Longer fuzzing of the format engine: make fuzz FUZZ_SECONDS=600. The corpus grows in the build
# directory, seeded from tests/printf/fuzz_seeds; a failing input is left as crash-* here.
FUZZ_SECONDS ?= 300
fuzz: host
	@cmake --build $(HOST) --target printf-fuzz
	@mkdir -p $(HOST)/tests/printf/fuzz-corpus
	@$(HOST)/tests/printf/fuzz-format -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    $(HOST)/tests/printf/fuzz-corpus tests/printf/fuzz_seeds

clean:
	rm -rf $(BUILD)
