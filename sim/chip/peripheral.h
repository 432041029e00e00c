#pragma once

#include "state_io.h"

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace lpc810sim {

// Remarks about what the model does not cover, each given once per run.
class Notes {
  public:
    void setSink(std::function<void(const std::string &)> sink) { sink_ = std::move(sink); }
    void once(const std::string &text) {
        if (seen_.insert(text).second && given_.insert(text).second && sink_)
            sink_(text);
    }
    // The notes the run has come across, so that none is given again after a load. The sink
    // hears none twice: a board taken back to before a note meets it again without a word.
    void state(StateIo &io) {
        std::vector<std::string> seen(seen_.begin(), seen_.end());
        io(seen);
        if (io.loading())
            seen_ = std::set<std::string>(seen.begin(), seen.end());
    }

  private:
    std::function<void(const std::string &)> sink_;
    std::set<std::string> seen_;  // in the run so far
    std::set<std::string> given_; // to the sink, also those a load forgot
};

// What a register's row says about it besides its place, name and reset value.
enum RegisterFlag : unsigned {
    kReadOnly = 1u << 0,   // writes are ignored
    kSubword = 1u << 1,    // byte and halfword accesses reach the register as they are
    kCoreClock = 1u << 2,  // a write may change the core clock
    kUnstable = 1u << 3,   // a read may differ from the last without an event in between
    kUnmodelled = 1u << 4, // stored and read back, but without effect in the model
};

// One register of a block, or an array of `count` registers `stride` bytes apart, named with
// their index behind the name (B0, B1...).
struct Register {
    uint32_t offset;
    const char *name;
    unsigned flags = 0;
    uint32_t reset = 0;
    unsigned count = 1;
    uint32_t stride = 4;

    bool has(RegisterFlag flag) const { return (flags & flag) != 0; }
};

// A peripheral block behind the bus, described by its table of registers. Offsets are from the
// block's base; size is 1, 2 or 4 and the offset a multiple of it.
class Peripheral {
  public:
    Peripheral(const char *name, std::span<const Register> registers)
        : name_(name), registers_(registers) {}
    virtual ~Peripheral() = default;

    // false: the block has no register there (the bus reports it once).
    virtual bool read(uint32_t offset, unsigned size, uint32_t &value) = 0;
    virtual bool write(uint32_t offset, unsigned size, uint32_t value) = 0;
    // A debugger's read: what read() gives, without its side effects.
    virtual bool peek(uint32_t offset, unsigned size, uint32_t &value) {
        return read(offset, size, value);
    }
    // The cycles the last write() held the bus after the access itself (the MRT's bus-stall
    // mode); 0 for a block that never stalls.
    virtual uint64_t writeStall() const { return 0; }
    // Back to the reset values, as after a pulse of its PRESETCTRL bit or a chip reset.
    virtual void reset() = 0;
    // Its SYSAHBCLKCTRL gate opened or closed.
    virtual void setClocked(bool) {}

    const char *name() const { return name_; }
    std::span<const Register> registers() const { return registers_; }
    // The register at `offset`, with the index within its array; nullptr in a gap.
    const Register *find(uint32_t offset, unsigned *index = nullptr) const;
    // "SYSCON.PDRUNCFG", "GPIO.B2", "MRT.INTVAL0"; "SYSCON.?" in a gap.
    std::string registerName(uint32_t offset) const;
    // See armv6m::Bus::readIsStable.
    bool readIsStable(uint32_t offset) const;
    // Byte and halfword accesses at `offset` reach a register of their own size.
    bool subword(uint32_t offset) const;

  private:
    const char *name_;
    std::span<const Register> registers_;
};

} // namespace lpc810sim
