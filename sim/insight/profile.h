#pragma once

#include "stepper.h"
#include "symbols.h"

#include <cstdio>
#include <deque>
#include <unordered_map>

namespace lpc810sim {

// Where the cycles of a run go: every step's cycles to the call stack it ran in, interrupt
// handlers on top of what they interrupted, so that the stacks add up to the cycles stepped. A
// call is a BL or BLX and ends when its return address is reached with the stack back where it
// was; an exception's frame ends with its return. Functions given to measure() are timed per
// call, from their first instruction to the end of their return, with and without the cycles of
// interrupts that hit them.
class Profile : public StepObserver {
  public:
    explicit Profile(const Image &image);

    void measure(uint32_t address);
    void step(const Step &step, const armv6m::Core &core) override;

    // One line per call stack, outermost first: "main;printf;print;printchar 12345".
    void writeCollapsed(FILE *out) const;
    uint64_t total() const { return total_; }

    struct Timing {
        uint64_t calls = 0;
        uint64_t min = UINT64_MAX, max = 0, sum = 0;
        void add(uint64_t cycles);
    };
    struct Measured {
        uint32_t address;
        Timing all;           // entry to return
        Timing uninterrupted; // the same less the cycles in interrupts that hit it
    };
    const std::vector<Measured> &measured() const { return measured_; }

  private:
    struct Node {
        std::string name;
        int parent;
        uint64_t cycles = 0;
        std::unordered_map<std::string, int> children;
    };
    struct Frame {
        uint32_t returnAddress, sp;
        bool exception;
        int node; // the caller (or the interrupted function) at the call
        int measured = -1;
        uint64_t start = 0, interrupted = 0;
    };

    int child(int node, const std::string &name);
    // The node of the function at `pc` below `node`: the last one found again while the code
    // stays in one function, which it mostly does.
    int childAt(int node, uint32_t pc) {
        const std::string &function = functionAt(pc);
        if (node != lastParent_ || &function != lastFunction_) {
            lastParent_ = node;
            lastFunction_ = &function;
            lastNode_ = child(node, function);
        }
        return lastNode_;
    }
    const std::string &functionAt(uint32_t pc) {
        if (pc / 2 < flashFunctions_.size() && flashFunctions_[pc / 2])
            return *flashFunctions_[pc / 2];
        return lookUpFunction(pc);
    }
    const std::string &lookUpFunction(uint32_t pc);
    int context() const { return stack_.empty() ? 0 : stack_.back().node; }
    void attribute(uint32_t pc, uint64_t cycles);
    void push(Frame frame, uint32_t target, uint64_t now);
    void pop(uint64_t now);
    int measuredAt(uint32_t address) const;

    CodeSymbols symbols_;
    std::deque<std::string> functions_; // each name once
    std::unordered_map<std::string, const std::string *> named_;
    std::vector<const std::string *> flashFunctions_; // by halfword of flash, once looked up
    int lastParent_ = -1, lastNode_ = 0;
    const std::string *lastFunction_ = nullptr;
    std::vector<Node> nodes_;
    std::vector<Frame> stack_;
    std::vector<Measured> measured_;
    uint64_t total_ = 0;
};

} // namespace lpc810sim
