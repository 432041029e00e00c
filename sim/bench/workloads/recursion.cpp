// Recursive calls as compiled code makes them: a naive Fibonacci, PUSH and POP around each call,
// and a small table walk through a function pointer.
#include "workload.h"

namespace {

__attribute__((noinline)) uint32_t fib(uint32_t n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

__attribute__((noinline)) uint32_t twice(uint32_t v) {
    return v * 2 + 1;
}
__attribute__((noinline)) uint32_t thrice(uint32_t v) {
    return v * 3 ^ 5;
}
uint32_t (*const steps[])(uint32_t) = {twice, thrice};

} // namespace

extern "C" uint32_t work() {
    uint32_t sum = 0;
    for (uint32_t n = iterationCount(); n != 0; --n) {
        sum += fib(opaque(12));
        sum = steps[sum & 1](sum);
    }
    return sum;
}
