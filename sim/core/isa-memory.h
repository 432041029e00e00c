#pragma once

// Loads and stores: single, multiple and stack transfers. For the multiple ones, op.m holds
// the number of registers in the list.
#include "isa-control.h"

namespace armv6m {

template <unsigned Size, bool Signed>
inline void Isa::loadTo(Core &c, Hot &h, const Op &op, uint32_t address) {
    uint32_t value;
    unsigned cycles = load<Size>(c, h, address, value);
    if (cycles == 0) {
        return;
    }
    if constexpr (Signed) {
        value = Size == 1 ? uint32_t(int32_t(int8_t(value))) : uint32_t(int32_t(int16_t(value)));
    }
    c.r_[op.d] = value;
    next(h, op, cycles);
}

template <unsigned Size>
inline void Isa::storeFrom(Core &c, Hot &h, const Op &op, uint32_t address) {
    unsigned cycles = store<Size>(c, h, address, c.r_[op.d]);
    if (cycles != 0) {
        next(h, op, cycles);
    }
}

inline void Isa::ldrLiteral(Core &c, Hot &h, const Op &op) {
    loadTo<4, false>(c, h, op, ((h.pc + 4) & ~3u) + op.imm);
}

inline void Isa::strReg(Core &c, Hot &h, const Op &op) {
    storeFrom<4>(c, h, op, c.r_[op.n] + c.r_[op.m]);
}

inline void Isa::strhReg(Core &c, Hot &h, const Op &op) {
    storeFrom<2>(c, h, op, c.r_[op.n] + c.r_[op.m]);
}

inline void Isa::strbReg(Core &c, Hot &h, const Op &op) {
    storeFrom<1>(c, h, op, c.r_[op.n] + c.r_[op.m]);
}

inline void Isa::ldrsbReg(Core &c, Hot &h, const Op &op) {
    loadTo<1, true>(c, h, op, c.r_[op.n] + c.r_[op.m]);
}

inline void Isa::ldrReg(Core &c, Hot &h, const Op &op) {
    loadTo<4, false>(c, h, op, c.r_[op.n] + c.r_[op.m]);
}

inline void Isa::ldrhReg(Core &c, Hot &h, const Op &op) {
    loadTo<2, false>(c, h, op, c.r_[op.n] + c.r_[op.m]);
}

inline void Isa::ldrbReg(Core &c, Hot &h, const Op &op) {
    loadTo<1, false>(c, h, op, c.r_[op.n] + c.r_[op.m]);
}

inline void Isa::ldrshReg(Core &c, Hot &h, const Op &op) {
    loadTo<2, true>(c, h, op, c.r_[op.n] + c.r_[op.m]);
}

// Immediate offsets arrive scaled; SP-relative forms have n == 13.
inline void Isa::strImm(Core &c, Hot &h, const Op &op) {
    storeFrom<4>(c, h, op, c.r_[op.n] + op.imm);
}

inline void Isa::ldrImm(Core &c, Hot &h, const Op &op) {
    loadTo<4, false>(c, h, op, c.r_[op.n] + op.imm);
}

inline void Isa::strbImm(Core &c, Hot &h, const Op &op) {
    storeFrom<1>(c, h, op, c.r_[op.n] + op.imm);
}

inline void Isa::ldrbImm(Core &c, Hot &h, const Op &op) {
    loadTo<1, false>(c, h, op, c.r_[op.n] + op.imm);
}

inline void Isa::strhImm(Core &c, Hot &h, const Op &op) {
    storeFrom<2>(c, h, op, c.r_[op.n] + op.imm);
}

inline void Isa::ldrhImm(Core &c, Hot &h, const Op &op) {
    loadTo<2, false>(c, h, op, c.r_[op.n] + op.imm);
}

// Multiple transfers go in ascending register order to ascending addresses. Registers are
// written only once every load has succeeded, so a faulting LDM or POP changes none of them.
// An interrupt waits for the whole instruction (it is not abandoned and restarted). A transfer
// that lies whole in flash or SRAM takes one range test; any other goes word by word.

// Stores the registers of `list` (bits 0..14) to the words from `start`, with the wait states
// of each word in `waits`; false when a store faulted or was abandoned.
inline bool Isa::storeList(Core &c, Hot &h, uint32_t list, uint32_t start, unsigned words,
                           unsigned &waits) {
    if (uint8_t *p = inWindow<4>(c.sram_, start, words)) {
        c.watch_.quiet = false;
        for (; list != 0; list &= list - 1, p += 4) {
            std::memcpy(p, &c.r_[std::countr_zero(list)], 4);
        }
        waits = c.sram_.waits;
        return true;
    }
    uint32_t address = start;
    for (; list != 0; list &= list - 1, address += 4) {
        if (store<4>(c, h, address, c.r_[std::countr_zero(list)]) == 0) {
            return false;
        }
    }
    waits = c.waitsAt(start);
    return true;
}

// Loads the words from `start` into values[i] for each register i of `list`, with the wait
// states of each word in `waits`; false when a load faulted or was abandoned.
inline bool Isa::loadList(Core &c, Hot &h, uint32_t list, uint32_t start, unsigned words,
                          uint32_t *values, unsigned &waits) {
    uint8_t *p;
    if (const Core::Window *w = loadWindow<4>(c, start, words, p)) {
        for (; list != 0; list &= list - 1, p += 4) {
            std::memcpy(&values[std::countr_zero(list)], p, 4);
        }
        waits = w->waits;
        return true;
    }
    uint32_t address = start;
    for (; list != 0; list &= list - 1, address += 4) {
        if (load<4>(c, h, address, values[std::countr_zero(list)]) == 0) {
            return false;
        }
    }
    waits = c.waitsAt(start);
    return true;
}

[[gnu::always_inline]] inline void Isa::push(Core &c, Hot &h, const Op &op) { // list bit 14 is LR
    uint32_t start = c.r_[13] - 4 * op.m;
    unsigned waits;
    if (!storeList(c, h, op.imm, start, op.m, waits)) {
        return;
    }
    setSp(c, start);
    next(h, op, timing::multiple(op.m, waits));
}

[[gnu::always_inline]] inline void Isa::stm(Core &c, Hot &h, const Op &op) {
    uint32_t start = c.r_[op.n];
    unsigned waits;
    if (!storeList(c, h, op.imm, start, op.m, waits)) {
        return;
    }
    c.r_[op.n] = start + 4 * op.m;
    next(h, op, timing::multiple(op.m, waits));
}

[[gnu::always_inline]] inline void
Isa::ldm(Core &c, Hot &h, const Op &op) { // writes back unless the base is in the list
    uint32_t values[8];
    uint32_t start = c.r_[op.n];
    unsigned waits;
    if (!loadList(c, h, op.imm, start, op.m, values, waits)) {
        return;
    }
    c.r_[op.n] = start + 4 * op.m;
    for (uint32_t list = op.imm; list != 0; list &= list - 1) {
        c.r_[std::countr_zero(list)] = values[std::countr_zero(list)];
    }
    next(h, op, timing::multiple(op.m, waits));
}

[[gnu::always_inline]] inline void Isa::pop(Core &c, Hot &h, const Op &op) { // list bit 15 is PC
    uint32_t values[16];
    uint32_t start = c.r_[13];
    unsigned waits;
    if (!loadList(c, h, op.imm, start, op.m, values, waits)) {
        return;
    }
    for (uint32_t list = op.imm & 0xFF; list != 0; list &= list - 1) {
        c.r_[std::countr_zero(list)] = values[std::countr_zero(list)];
    }
    c.r_[13] = start + 4 * op.m;
    if (op.imm & (1u << 15)) {
        bxWritePc(c, h, values[15], timing::multiple(op.m, waits, timing::kPopPc));
        return;
    }
    next(h, op, timing::multiple(op.m, waits));
}

} // namespace armv6m
