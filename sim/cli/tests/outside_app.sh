#!/bin/sh
# A user's application, made as the README says: a directory outside the tree with a source and
# a CMakeLists.txt that calls lpc810_add_firmware, built by `make APP=DIR` in a build directory
# of its own, then run as a test with --expect, and its own CTest tests by `make test APP=DIR`:
# runs and scenario files, each scenario on the image the build made. Then an application copied
# from an example without a name of its own: one line says what clashes.
# Usage: outside_app.sh SOURCE-TREE LPC810-SIM WORK-DIR
set -eu
tree=$1 sim=$2 work=$3
rm -rf "$work"
mkdir -p "$work/hello"
cat >"$work/hello/CMakeLists.txt" <<'CMAKE'
lpc810_add_firmware(hello SOURCES main.cpp)
lpc810_add_test(hello-sums IMAGE hello ARGS --expect "sum 8\\n" --timeout 1s)
lpc810_add_test(hello-fails IMAGE hello ARGS --expect "sum 9\\n" --timeout 1s)
set_tests_properties(hello-fails PROPERTIES WILL_FAIL TRUE)
lpc810_add_scenario(hello-scenario SCENARIO tests/sums.yaml)
lpc810_add_scenario(hello-scenario-fails SCENARIO tests/wrong.yaml IMAGE hello
                    ARGS --junit wrong.xml --no-jit)
set_tests_properties(hello-scenario-fails PROPERTIES WILL_FAIL TRUE)
CMAKE
# Neither names its image: the test gives it the build's.
mkdir -p "$work/hello/tests"
cat >"$work/hello/tests/sums.yaml" <<'YAML'
timeout: 1s
steps:
  - wait-serial: "sum 8\n"
  - expect-no-serial: {text: sum, for: 100ms}
YAML
cat >"$work/hello/tests/wrong.yaml" <<'YAML'
timeout: 1s
steps:
  - wait-serial: "sum 9\n"
YAML
cat >"$work/hello/main.cpp" <<'CPP'
#include "pins.h"
#include "printf.h"
#include "system_LPC8xx.h"
#include "uart.h"

struct Totals {
    int counts[8];
};

int main(void) {
    SystemCoreClockUpdate();
    uart0Init(115200);
    pinsUart0(4, 0);
    Totals totals = {0}; // zeroed through memset
    for (int i = 0; i < 8; ++i)
        totals.counts[i] += i;
    printf("sum %d\n", totals.counts[7] + totals.counts[1]);
    for (;;) {
    }
}
CPP
make -C "$tree" --no-print-directory firmware BUILD="$work/build" APP="$work/hello" >"$work/make.log" 2>&1 ||
    { cat "$work/make.log"; exit 1; }
grep -q "^hello  *flash" "$work/make.log" || { echo "no size line for hello"; cat "$work/make.log"; exit 1; }
"$sim" run "$work/build/firmware/hello.elf" --expect 'sum 8\n' --timeout 1s
# Its own tests through CTest, the simulator found where the build put it.
make -C "$tree" --no-print-directory test BUILD="$work/build" APP="$work/hello" >"$work/test.log" 2>&1 ||
    { cat "$work/test.log"; exit 1; }
grep -q "100% tests passed, 0 tests failed out of 4" "$work/test.log" || { cat "$work/test.log"; exit 1; }
# The scenario that must fail ran and missed its step, rather than not starting at all.
grep -q '<failure' "$work/build/firmware/app/wrong.xml" || { cat "$work/test.log"; exit 1; }

mkdir -p "$work/copy"
cp "$tree/examples/blink/main.cpp" "$tree/examples/blink/CMakeLists.txt" "$work/copy/"
if make -C "$tree" --no-print-directory firmware BUILD="$work/build" APP="$work/copy" \
    >"$work/clash.log" 2>&1; then
    echo "an application called blink built beside the example"
    exit 1
fi
# CMake wraps its messages: the words in order, across lines.
tr -s ' \n' '  ' <"$work/clash.log" |
    grep -q "lpc810_add_firmware(blink): [^ ]*/examples/blink makes an image called blink already; give this one a name of its own" ||
    { cat "$work/clash.log"; exit 1; }
! grep -q "calls no lpc810_add_firmware" "$work/clash.log" || { cat "$work/clash.log"; exit 1; }
