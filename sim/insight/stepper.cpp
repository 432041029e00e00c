#include "stepper.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace lpc810sim {

namespace {

uint32_t word(armv6m::Core &core, uint32_t address) {
    uint32_t value = 0;
    core.debugRead(address, 4, value);
    return value;
}

bool isExcReturn(uint32_t value) {
    return (value >> 28) == 0xF;
}

} // namespace

Stepper::Stepper(Simulator &sim) : sim_(sim), end_(sim.core().cycles()) {
    sim.setFastForward(false);
    sim.core().setObserver(this);
}

Stepper::~Stepper() {
    sim_.core().setObserver(nullptr);
}

Simulator::Result Stepper::run(double seconds) {
    Simulator::Result result = sim_.run(seconds);
    asleepUntil(sim_.core().cycles());
    return result;
}

void Stepper::show(const Step &step) {
    for (StepObserver *o : observers_)
        o->step(step, sim_.core());
    end_ = step.cycle + step.cycles;
}

void Stepper::asleepUntil(uint64_t cycle, std::optional<uint32_t> pc) {
    if (cycle <= end_)
        return;
    Step step{};
    prepare(step);
    if (pc)
        step.pc = step.regs[15] = *pc;
    step.kind = Step::Kind::Asleep;
    step.cycle = end_;
    step.cycles = cycle - end_;
    show(step);
}

void Stepper::before(const armv6m::Core &core) {
    asleepUntil(core.cycles());
    prepare(step_);
    step_.kind = Step::Kind::Instruction;
    step_.exceptionReturn = Step::Return::None;
}

void Stepper::after(const armv6m::Core &core) {
    step_.cycles = core.cycles() - step_.cycle;
    classify(step_);
    show(step_);
}

void Stepper::entered(const armv6m::Core &, uint64_t start) {
    armv6m::Core &core = sim_.core();
    Step step{};
    uint32_t lr = core.reg(14), frame = (lr & 4) ? core.psp() : core.msp();
    for (unsigned i = 0; i < 8; ++i)
        step.frame[i] = word(core, frame + 4 * i);
    asleepUntil(start, step.frame[6]); // where it slept: the address the entry stacked
    prepare(step);
    step.kind = Step::Kind::Entry;
    step.cycle = start;
    step.cycles = core.cycles() - start;
    // The state before it, from the frame: the stacked registers, and SP above the frame and
    // its alignment word.
    step.pc = step.regs[15] = step.frame[6];
    step.regs[14] = step.frame[5];
    step.regs[13] = frame + 32 + ((step.frame[7] >> 9) & 1) * 4;
    step.xpsr = step.frame[7] & ~(1u << 9);
    step.fromException = step.frame[7] & 0x3F;
    show(step);
}

void Stepper::prepare(Step &step) {
    armv6m::Core &core = sim_.core();
    step.cycle = core.cycles();
    for (unsigned i = 0; i < 16; ++i)
        step.regs[i] = core.reg(i);
    step.pc = core.reg(15);
    step.xpsr = core.xpsr();
    step.fromException = core.ipsr();
    psp_ = core.psp();
    // Both halfwords in one read where memory allows.
    uint32_t both = 0, first = 0, second = 0;
    if (core.debugRead(step.pc, 4, both)) {
        first = both & 0xFFFF;
        second = both >> 16;
    } else
        core.debugRead(step.pc, 2, first);
    step.size = (first >> 11) >= 0x1D ? 4 : 2;
    if (step.size == 2)
        second = 0;
    else if (both == 0)
        core.debugRead(step.pc + 2, 2, second);
    step.encoding[0] = uint16_t(first);
    step.encoding[1] = uint16_t(second);
    step.call = (step.size == 4 && (first & 0xF800) == 0xF000 && (second & 0xD000) == 0xD000) ||
                (first & 0xFF87) == 0x4780;
}

// An instruction in Handler mode that loads PC with an EXC_RETURN value (BX or POP) returns from
// its exception: to the context in the frame, or, with another exception pending, to that one's
// handler without unstacking (a tail-chain).
void Stepper::classify(Step &step) {
    armv6m::Core &core = sim_.core();
    step.kind = Step::Kind::Instruction;
    if (step.fromException == 0)
        return;
    uint32_t first = step.encoding[0], target = 0, popped = 0;
    if ((first & 0xFF87) == 0x4700)
        target = step.regs[(first >> 3) & 0xF];
    else if ((first & 0xFF00) == 0xBD00) {
        popped = 4 * (std::popcount(first & 0xFFu) + 1);
        target = word(core, step.regs[13] + popped - 4);
    }
    if (!isExcReturn(target))
        return;
    // The frame is where the return finds it: on the stack EXC_RETURN names, above what the POP
    // took.
    uint32_t frame = (target & 4) ? psp_ : step.regs[13] + popped;
    uint32_t pc = word(core, frame + 24), xpsr = word(core, frame + 28);
    step.exceptionReturn = core.ipsr() == (xpsr & 0x3F) && core.reg(15) == (pc & ~1u)
                               ? Step::Return::ToInterrupted
                               : Step::Return::TailChain;
}

} // namespace lpc810sim
