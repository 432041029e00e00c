#pragma once

#include "stepper.h"
#include "symbols.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace lpc810sim {

// One line per executed instruction: the cycle it started at, its address, function and offset,
// its encoding, its disassembly and the registers it wrote with their new values. Exception
// entries (with the frame stacked), returns, tail-chains and time asleep get lines of their own.
// With a start address the trace begins at the first instruction there; with a stop address it
// pauses before the first one there, until the start address comes round again.
class InsnTrace : public StepObserver {
  public:
    InsnTrace(const Image &image, FILE *out, std::optional<uint32_t> start,
              std::optional<uint32_t> stop);
    ~InsnTrace() override;
    InsnTrace(const InsnTrace &) = delete;
    InsnTrace &operator=(const InsnTrace &) = delete;

    void step(const Step &step, const armv6m::Core &core) override;
    // Writes what is still pending: the time asleep up to the end of the run.
    void finish();

  private:
    struct Decoded {
        std::string text;
        uint16_t writes;    // bit r: core register r (r0-r12, sp, lr)
        std::string fixed;  // the line from the address to the disassembly's column
        std::string padded; // the disassembly in its column, for registers to follow
    };
    const Decoded &decode(const Step &step);
    void writeAsleep();
    void writeLine(const char *format, ...) __attribute__((format(printf, 2, 3)));

    CodeSymbols symbols_;
    FILE *out_;
    std::optional<uint32_t> start_, stop_;
    bool on_;
    uint64_t asleepFrom_ = 0, asleep_ = 0; // time asleep not yet written
    size_t capstone_ = 0;
    std::unordered_map<uint64_t, Decoded> decoded_; // by address and encoding
    // The last one decoded at each halfword of the first 64 KB, and its key.
    std::vector<std::pair<uint64_t, const Decoded *>> recent_;
    std::string line_; // the line being written
};

} // namespace lpc810sim
