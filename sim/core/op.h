#pragma once

#include <cstdint>

namespace armv6m {

class Core;
struct Op;

using Handler = void (*)(Core &, const Op &);

// One decoded instruction: its handler and the fields its encoding holds, prepared so that the
// handler does no decoding of its own.
struct Op {
    Handler exec;
    uint32_t imm; // immediate, branch offset or register list, as the class needs it
    uint8_t d;    // destination (or transfer) register
    uint8_t n;    // first operand or base register
    uint8_t m;    // second operand or offset register
    uint8_t size; // 2 or 4 bytes
};

} // namespace armv6m
