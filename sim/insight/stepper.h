#pragma once

#include "simulator.h"

#include <optional>
#include <vector>

namespace lpc810sim {

// One step of the core: an instruction (which may end in an exception return or a tail-chain),
// an exception entry, or time asleep.
struct Step {
    enum class Kind { Instruction, Entry, Asleep };
    enum class Return { None, ToInterrupted, TailChain };
    Kind kind;
    uint64_t cycle;  // at its start
    uint64_t cycles; // its cost
    uint32_t pc;     // the instruction's address; for an entry, the return address it stacked
    uint16_t encoding[2];
    unsigned size;          // 2 or 4 bytes
    uint32_t regs[16];      // before the step, r15 the instruction's address
    uint32_t xpsr;          // before the step
    unsigned fromException; // IPSR before the step
    bool call;              // BL or BLX
    Return exceptionReturn; // how the instruction left its handler
    uint32_t frame[8];      // an entry's stacked r0-r3, r12, lr, pc, xpsr
};

// What follows the steps.
class StepObserver {
  public:
    virtual ~StepObserver() = default;
    // After `step`; `core` is in the state it left.
    virtual void step(const Step &step, const armv6m::Core &core) = 0;
};

// Runs the board with the core showing each step to the observers: every instruction is
// interpreted (no translation, no fast-forward). Time asleep, from one instruction or entry to
// the next, is a step of its own.
class Stepper : armv6m::Observer {
  public:
    explicit Stepper(Simulator &sim);
    ~Stepper() override;
    Stepper(const Stepper &) = delete;
    Stepper &operator=(const Stepper &) = delete;
    void add(StepObserver &observer) { observers_.push_back(&observer); }
    // As Simulator::run without a break address.
    Simulator::Result run(double seconds);

  private:
    void before(const armv6m::Core &core) override;
    void after(const armv6m::Core &core) override;
    void entered(const armv6m::Core &core, uint64_t start) override;
    // The time asleep since the last step, up to `cycle`, at `pc` if not at the core's PC.
    void asleepUntil(uint64_t cycle, std::optional<uint32_t> pc = std::nullopt);
    void show(const Step &step);
    void prepare(Step &step);
    void classify(Step &step);

    Simulator &sim_;
    std::vector<StepObserver *> observers_;
    Step step_{};      // the instruction in progress
    uint32_t psp_ = 0; // before it
    uint64_t end_;     // the cycle the last step ended at
};

} // namespace lpc810sim
