// Paths of known counts for coverage: a loop of five calls, an if taken one way only, a function
// never called; the run ends with a semihosting exit so that every count is fixed. The counts a
// line must get are noted beside it: "runs N" (its most executed instruction), "branch T N" (its
// conditional branch taken T times and not taken N times, "- -" when it never ran).
#include <stdint.h>

namespace {

volatile uint32_t total;
volatile uint32_t rounds = 5; // read each time round, so that the loop stays a loop

__attribute__((noinline)) void add(uint32_t value) {
    total = total + value; // runs 5
} // runs 5

__attribute__((noinline)) void neverCalled() {
    total = 0; // runs 0
} // runs 0

// SYS_EXIT with ADP_Stopped_ApplicationExit.
[[noreturn]] void exitRun() {
    register uint32_t r0 __asm__("r0") = 0x18;                     // runs 1
    register uint32_t r1 __asm__("r1") = 0x20026;                  // runs 1
    __asm__ volatile("bkpt 0xAB" : : "r"(r0), "r"(r1) : "memory"); // runs 1
    for (;;) {                                                     // runs 0
    }
}

} // namespace

int main(void) {                          // runs 1
    for (uint32_t i = 0; i < rounds; ++i) // runs 6, branch 5 1
        add(i);                           // runs 5
    if (total == 10)                      // runs 1, branch 0 1
        total = total ^ 0xD1D1D1D1u;      // runs 1: a literal that reads as a BNE
    else
        neverCalled(); // runs 0
    exitRun();
}
