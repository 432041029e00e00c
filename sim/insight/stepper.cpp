#include "stepper.h"

#include <algorithm>
#include <bit>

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

Stepper::Stepper(Simulator &sim) : sim_(sim) {
    sim.setFastForward(false);
}

Simulator::Result Stepper::run(double seconds) {
    armv6m::Core &core = sim_.core();
    Lpc810 &chip = sim_.chip();
    for (;;) {
        uint64_t until = chip.timebase().cycleAt(seconds);
        if (core.cycles() >= until)
            return Simulator::Result::Reached;
        Step step{};
        prepare(step);
        uint64_t instructions = core.instructions();
        Simulator::Result result;
        uint64_t next = std::min(
            {until, chip.scheduler().nextDue(), chip.timebase().cycleAt(sim_.nextInput())});
        // Asleep until the chip's next event at the earliest; the last cycles before it are
        // stepped, so that the wake-up is a step of its own.
        if (core.sleeping() && core.sleepsUntilIrq() && next != kNever && next > core.cycles() + 3)
            result = sim_.run(chip.timebase().seconds(double(next - 2)));
        else
            result = sim_.step();
        // A run that stops (a loop on the spot, the expected output seen) may still have taken
        // a step.
        if (result != Simulator::Result::Reached && core.cycles() == step.cycle)
            return result;
        step.cycles = core.cycles() - step.cycle;
        if (core.instructions() != instructions)
            classify(step);
        else if (core.ipsr() != step.fromException) {
            step.kind = Step::Kind::Entry;
            uint32_t lr = core.reg(14), frame = (lr & 4) ? core.psp() : core.msp();
            for (unsigned i = 0; i < 8; ++i)
                step.frame[i] = word(core, frame + 4 * i);
            step.pc = step.frame[6];
        } else
            step.kind = Step::Kind::Asleep;
        for (StepObserver *o : observers_)
            o->step(step, core);
        if (result != Simulator::Result::Reached)
            return result;
    }
}

void Stepper::prepare(Step &step) {
    armv6m::Core &core = sim_.core();
    step.cycle = core.cycles();
    for (unsigned i = 0; i < 16; ++i)
        step.regs[i] = core.reg(i);
    step.pc = step.regs[15];
    step.xpsr = core.xpsr();
    step.fromException = core.ipsr();
    psp_ = core.psp();
    uint32_t first = 0, second = 0;
    core.debugRead(step.pc, 2, first);
    step.size = (first >> 11) >= 0x1D ? 4 : 2;
    if (step.size == 4)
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
