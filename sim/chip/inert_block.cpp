#include "inert_block.h"

#include <cstdio>

namespace lpc810sim {

InertBlock::InertBlock(const char *name, uint32_t base, std::span<const Register> registers,
                       std::span<const InertRegister> rows, Notes &notes)
    : Peripheral(name, registers), base_(base), registers_(registers), rows_(rows), notes_(notes) {
    for (const InertRegister &r : rows_) {
        first_.push_back(values_.size());
        values_.resize(values_.size() + r.reg.count);
    }
    reset();
}

void InertBlock::reset() {
    for (size_t i = 0; i < rows_.size(); ++i)
        for (unsigned n = 0; n < rows_[i].reg.count; ++n)
            values_[first_[i] + n] = rows_[i].reg.reset;
}

// The rows and the registers Peripheral finds are in the same order.
const InertRegister *InertBlock::row(uint32_t offset, unsigned &index) const {
    const Register *r = find(offset, &index);
    return r == nullptr ? nullptr : &rows_[size_t(r - registers_.data())];
}

uint32_t &InertBlock::value(uint32_t offset) {
    unsigned index = 0;
    const InertRegister *r = row(offset, index);
    return values_[first_[size_t(r - rows_.data())] + index];
}

void InertBlock::touched() {
    char text[128];
    std::snprintf(text, sizeof text,
                  "%s (0x%08X) has its registers only: no transfers, counting or interrupts",
                  name(), base_);
    notes_.once(text);
}

bool InertBlock::peek(uint32_t offset, unsigned, uint32_t &out) {
    unsigned index = 0;
    const InertRegister *r = row(offset, index);
    if (r == nullptr)
        return false;
    switch (r->access) {
    case Access::ClearIn:
        out = 0;
        break;
    case Access::Enabled:
        out = value(r->other) & value(r->enables);
        break;
    default:
        out = value(offset);
        break;
    }
    return true;
}

bool InertBlock::read(uint32_t offset, unsigned size, uint32_t &out) {
    touched();
    return peek(offset, size, out);
}

bool InertBlock::write(uint32_t offset, unsigned, uint32_t in) {
    touched();
    unsigned index = 0;
    const InertRegister *r = row(offset, index);
    if (r == nullptr)
        return false;
    uint32_t &v = value(offset);
    switch (r->access) {
    case Access::Store:
        v = (v & ~r->mask) | (in & r->mask);
        break;
    case Access::Clear:
        v &= ~(in & r->mask);
        break;
    case Access::Set:
        v |= in & r->mask;
        break;
    case Access::ClearIn:
        value(r->other) &= ~(in & r->mask);
        break;
    case Access::Enabled:
    case Access::ReadOnly:
        break;
    }
    return true;
}

namespace {

// Six events, two states per counter, five match/capture registers, four inputs and outputs.
// Where the sources place the H-counter fields differently, the fields sized for that: event
// masks in 21:16 (six events), REGMOD_H in 20:16 (five registers).
constexpr uint32_t kSctEvents = 0x003F003F;
constexpr InertRegister kSctRows[] = {
    // INSYNC set for the four inputs there are (bits 12:9); the other source's 0x7E00 sets two
    // more, for inputs the LPC81x does not have.
    {{0x000, "CONFIG", 0, 0x1E00}, Access::Store, 0x61FFF},
    // HALT_L and HALT_H. CLRCTR_L and CLRCTR_H (bits 3, 19) clear the counter and read 0.
    {{0x004, "CTRL", 0, 0x00040004}, Access::Store, 0x1FF71FF7},
    {{0x008, "LIMIT"}, Access::Store, kSctEvents},
    {{0x00C, "HALT"}, Access::Store, kSctEvents},
    {{0x010, "STOP"}, Access::Store, kSctEvents},
    {{0x014, "START"}, Access::Store, kSctEvents},
    {{0x040, "COUNT"}, Access::Store, 0xFFFFFFFF},
    {{0x044, "STATE"}, Access::Store, 0x001F001F},
    {{0x048, "INPUT"}, Access::ReadOnly}, // the pins' state: nothing to write
    {{0x04C, "REGMODE"}, Access::Store, 0x001F001F},
    {{0x050, "OUTPUT"}, Access::Store, 0xF},
    {{0x054, "OUTPUTDIRCTRL"}, Access::Store, 0xFF},
    {{0x058, "RES"}, Access::Store, 0xFF},
    {{0x0F0, "EVEN"}, Access::Store, 0x3F},
    {{0x0F4, "EVFLAG"}, Access::Clear, 0x3F},
    {{0x0F8, "CONEN"}, Access::Store, 0xF},
    {{0x0FC, "CONFLAG"}, Access::Clear, 0xC000000F},           // NCFLAG, BUSERRL, BUSERRH
    {{0x100, "MATCH", 0, 0, 5}, Access::Store, 0xFFFFFFFF},    // or CAPn, as REGMODE says
    {{0x200, "MATCHREL", 0, 0, 5}, Access::Store, 0xFFFFFFFF}, // or CAPCTRLn
    {{0x300, "EV_STATE", 0, 0, 6, 8}, Access::Store, 0x3},
    {{0x304, "EV_CTRL", 0, 0, 6, 8}, Access::Store, 0x7FFFFF},
    {{0x500, "OUT_SET", 0, 0, 4, 8}, Access::Store, 0x3F},
    {{0x504, "OUT_CLR", 0, 0, 4, 8}, Access::Store, 0x3F},
};
constexpr auto kSctRegisters = registersOf(kSctRows);

} // namespace

InertBlock makeSct(Notes &notes) {
    return InertBlock("SCT", 0x50004000, kSctRegisters, kSctRows, notes);
}

} // namespace lpc810sim
