#pragma once

// What a run must print on the serial line to pass: texts that must appear in the given order,
// and texts whose appearance fails it. Fed one byte at a time, as the terminal decodes them.
#include <cstdint>
#include <string>
#include <vector>

namespace lpc810sim {

class Expectations {
  public:
    enum class Outcome { Pending, Met, Failed };

    // No text may be empty.
    Expectations(std::vector<std::string> expected, std::vector<std::string> failTexts);

    // Takes the next byte; true when it settles the outcome: the last expected text has
    // appeared, or a fail text has. Bytes after that change nothing.
    bool feed(uint8_t byte);
    // Met as soon as every expected text has appeared (at once when none is expected but fail
    // texts are watched: the run passes if none appears before it ends).
    Outcome outcome() const;
    // The first expected text not seen yet; the fail text that appeared, once Failed.
    const std::string &missing() const { return expected_[next_]; }
    const std::string &failure() const { return failure_; }

  private:
    static bool endsWith(const std::string &text, const std::string &suffix);
    static void keepLast(std::string &text, size_t length);

    std::vector<std::string> expected_, failTexts_;
    size_t next_ = 0;        // index of the first expected text not seen yet
    std::string sinceMatch_; // output since the last expected text, as much as can still match
    std::string recent_;     // output, as much as a fail text can still match
    size_t longestFail_ = 0;
    std::string failure_;
};

} // namespace lpc810sim
