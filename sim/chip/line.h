#pragma once

#include "state_io.h"

#include <functional>
#include <vector>

namespace lpc810sim {

// A signal from one block to others, as a wire: it holds its present level, and every input
// connected to it hears each change with the level and the time it happened at, in core cycles
// (fractional where an edge falls between two cycles, as a serial bit edge does).
class Line {
  public:
    using Input = std::function<void(bool level, double cycle)>;

    explicit Line(bool level) : level_(level) {}
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    bool level() const { return level_; }
    void connect(Input input) { inputs_.push_back(std::move(input)); }
    // The level alone: a load tells no input, whose own state comes with it.
    void state(StateIo &io) { io(level_); }
    void set(bool level, double cycle) {
        if (level == level_)
            return;
        level_ = level;
        for (const Input &input : inputs_)
            input(level, cycle);
    }

  private:
    bool level_;
    std::vector<Input> inputs_;
};

} // namespace lpc810sim
