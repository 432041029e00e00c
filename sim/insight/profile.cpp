/*
 * Charges each step's cycles to a tree of call paths and times chosen functions call by call.
 * stack_ holds the open calls and exceptions, each with the tree node of the code it left;
 * attribute() finds or makes the running function's node below the top one. In step() the order of
 * attribute(), push() and pop() decides who pays for a call, an entry or a return.
 * writeCollapsed() then reads the paths back out of the tree.
 */
#include "profile.h"

#include <algorithm>

namespace lpc810sim {

namespace {

const std::string kUnknown = "[unknown]"; // code outside every function symbol

} // namespace

void Profile::Timing::add(uint64_t cycles) {
    ++calls;
    min = std::min(min, cycles);
    max = std::max(max, cycles);
    sum += cycles;
}

// Node 0 is the nameless root that context() gives for an empty stack; it never receives cycles
// itself.
Profile::Profile(const Image &image)
    : symbols_(image), flashFunctions_(image.flash.size() / 2, nullptr) {
    nodes_.push_back(Node{"", -1, 0, {}});
}

// The function's name, one string per function.
const std::string &Profile::lookUpFunction(uint32_t pc) {
    // A deque does not move its strings as it grows, so the pointers kept here stay good, and
    // childAt() can compare functions by address instead of by text.
    const std::string &name = symbols_.function(pc).empty() ? kUnknown : symbols_.function(pc);
    auto it = named_.find(name);
    if (it == named_.end())
        it = named_.emplace(name, &functions_.emplace_back(name)).first;
    if (pc / 2 < flashFunctions_.size())
        flashFunctions_[pc / 2] = it->second;
    return *it->second;
}

void Profile::measure(uint32_t address) {
    measured_.push_back(Measured{address, {}, {}});
}

int Profile::measuredAt(uint32_t address) const {
    for (size_t i = 0; i < measured_.size(); ++i)
        if (measured_[i].address == address)
            return int(i);
    return -1;
}

int Profile::child(int node, const std::string &name) {
    auto it = nodes_[node].children.find(name);
    if (it != nodes_[node].children.end())
        return it->second;
    // Nodes link by index because push_back may move them all.
    int id = int(nodes_.size());
    nodes_[node].children.emplace(name, id);
    nodes_.push_back(Node{name, node, 0, {}});
    return id;
}

// The cycles go to the function at `pc` in the present context; measured calls below the
// innermost exception frame count them as interrupted.
void Profile::attribute(uint32_t pc, uint64_t cycles) {
    nodes_[childAt(context(), pc)].cycles += cycles;
    total_ += cycles;
    if (measured_.empty())
        return;
    // Ends as one more than the index of the innermost exception frame, or 0 without one. For the
    // stack call A, exception, call B it is 2, so only A is charged with the interruption.
    size_t handler = stack_.size();
    while (handler > 0 && !stack_[handler - 1].exception)
        --handler;
    for (size_t i = 0; i + 1 < handler; ++i)
        if (stack_[i].measured >= 0)
            stack_[i].interrupted += cycles;
}

// Timing starts at the end of the calling step, so the BL's own cycles are left out.
void Profile::push(Frame frame, uint32_t target, uint64_t now) {
    frame.measured = measuredAt(target);
    frame.start = now;
    frame.interrupted = 0;
    stack_.push_back(frame);
}

void Profile::pop(uint64_t now) {
    Frame f = stack_.back();
    stack_.pop_back();
    if (f.measured < 0)
        return;
    // Started at 100, ended at 180 with 30 interrupted: 80 cycles go into all, 50 into
    // uninterrupted.
    uint64_t cycles = now - f.start;
    measured_[f.measured].all.add(cycles);
    measured_[f.measured].uninterrupted.add(cycles - f.interrupted);
}

void Profile::step(const Step &step, const armv6m::Core &core) {
    uint64_t now = step.cycle + step.cycles;
    auto caller = [&] { return childAt(context(), step.pc); };
    switch (step.kind) {
    case Step::Kind::Entry:
        // Pushed before the cycles are attributed, so the entry's cost falls on the handler and
        // counts as an interruption of the calls below.
        push(Frame{step.pc, 0, true, caller()}, core.reg(15), now);
        attribute(core.reg(15), step.cycles);
        return;
    case Step::Kind::Asleep:
        attribute(step.pc, step.cycles);
        return;
    case Step::Kind::Instruction:
        break;
    }
    // Must precede the pops and pushes below: a return still belongs to the function it leaves, a
    // call to its caller.
    attribute(step.pc, step.cycles);
    if (step.exceptionReturn != Step::Return::None) {
        // Calls the handler made and never returned from end with it.
        while (!stack_.empty() && !stack_.back().exception)
            pop(now);
        if (stack_.empty())
            return;
        Frame interrupted = stack_.back();
        pop(now);
        // The next handler takes over the same frame, so it appears on top of the interrupted
        // function and not on top of the handler just ended.
        if (step.exceptionReturn == Step::Return::TailChain)
            push(interrupted, core.reg(15), now);
        return;
    }
    if (step.call) {
        push(Frame{step.pc + step.size, step.regs[13], false, caller()}, core.reg(15), now);
        return;
    }
    // The stack pointer is compared too, so that reaching the same address deeper in the stack
    // does not end the call.
    if (!stack_.empty() && !stack_.back().exception &&
        core.reg(15) == stack_.back().returnAddress && core.reg(13) >= stack_.back().sp)
        pop(now);
}

void Profile::writeCollapsed(FILE *out) const {
    // Starts past the root. A node without cycles gets no line, but its name still appears in the
    // paths of its children.
    for (size_t id = 1; id < nodes_.size(); ++id) {
        if (nodes_[id].cycles == 0)
            continue;
        std::string path = nodes_[id].name;
        for (int n = nodes_[id].parent; n > 0; n = nodes_[n].parent)
            path = nodes_[n].name + ";" + path;
        std::fprintf(out, "%s %llu\n", path.c_str(), (unsigned long long)nodes_[id].cycles);
    }
}

} // namespace lpc810sim
