#pragma once

#include "emulator.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace armv6m::test {

struct Write {
    uint32_t address;
    unsigned size;
    uint32_t value;
    bool operator==(const Write &) const = default;
};

// Unicorn's Cortex-M0 as the independent core of the lockstep checks. Unicorn executes the
// instructions; M-profile exception entry and return, which it does not perform itself, are
// done here by hand, on the main stack only.
class Oracle : public support::Emulator {
  public:
    Oracle();

    // Thread mode on MSP, PSP 0, PRIMASK clear: the state of the core after its reset().
    void resetSystemState();

    uint32_t apsr(); // N Z C V in bits 31..28
    void setApsr(uint32_t nzcv);
    unsigned ipsr() const { return ipsr_; }
    bool primask();

    // Executes the instruction at PC. An exception return (PC loaded with EXC_RETURN in
    // Handler mode) is completed, tail-chaining into `chain` if that is not 0.
    enum class Step { Done, Returned, Failed };
    Step step(const std::function<unsigned()> &chain = nullptr);
    void enterException(unsigned exception);

    // Every store Unicorn made since the last clear, in order.
    std::vector<Write> writes;

  private:
    struct Recorder {
        std::vector<Write> &writes;
        void operator()(uint32_t address, unsigned size, uint32_t value) const {
            uint32_t mask = size == 4 ? 0xFFFFFFFF : (1u << (8 * size)) - 1;
            writes.push_back({address, size, value & mask});
        }
    };
    Recorder recorder_{writes};
    unsigned ipsr_ = 0;

    void setIpsr(unsigned ipsr);
    void exceptionReturn(uint32_t excReturn, const std::function<unsigned()> &chain);
    void store(uint32_t address, uint32_t value);
};

} // namespace armv6m::test
