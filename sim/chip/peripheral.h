#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace lpc810sim {

// Remarks about what the model does not cover, each given once per run.
class Notes {
  public:
    void setSink(std::function<void(const std::string &)> sink) { sink_ = std::move(sink); }
    void once(const std::string &text) {
        if (seen_.insert(text).second && sink_)
            sink_(text);
    }

  private:
    std::function<void(const std::string &)> sink_;
    std::set<std::string> seen_;
};

// A register of a block, for names in traces and for telling real registers from gaps.
struct Register {
    uint32_t offset;
    const char *name;
};

// A peripheral block behind the bus. Offsets are from the block's base; size is 1, 2 or 4 and
// the offset a multiple of it.
class Peripheral {
  public:
    virtual ~Peripheral() = default;
    // false: the block has no register there (the bus reports it once).
    virtual bool read(uint32_t offset, unsigned size, uint32_t &value) = 0;
    virtual bool write(uint32_t offset, unsigned size, uint32_t value) = 0;
    virtual std::string registerName(uint32_t offset) const = 0;
    // See armv6m::Bus::readIsStable.
    virtual bool readIsStable(uint32_t offset) const = 0;
    // Back to the reset values, as after a pulse of its PRESETCTRL bit or a chip reset.
    virtual void reset() = 0;
};

// Name lookup in a table of registers; nullptr when the offset is a gap.
template <size_t N>
const char *findRegister(const Register (&table)[N], uint32_t offset) {
    for (const Register &r : table)
        if (r.offset == offset)
            return r.name;
    return nullptr;
}

} // namespace lpc810sim
