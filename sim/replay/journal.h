#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lpc810replay {

// A journal that cannot be read, or not for this board: the reason, for one line.
struct JournalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Something that came into the board from outside, at the core cycle and simulated time it was
// applied at.
struct Input {
    enum class Kind : uint8_t {
        Serial,      // `text` sent by the terminal on serial line `n` (0: USART0's, 1: USART1's)
        Drive,       // pin `n` driven to `level` (0, 1, -1 let go) from time `at`
        Volts,       // pin `n` driven with `value` volts from time `at`
        Reset,       // a reset from outside, `n` the cause bits SYSRSTSTAT gets
        PartPress,   // the button on pin `n` of the board file's part `text` pressed
        PartRelease, // and let go
        Temperature, // the sensor `text` at `value` degrees Celsius from now on
    };
    uint64_t cycle = 0;
    double seconds = 0;
    Kind kind = Kind::Serial;
    unsigned n = 0;
    int level = 0;
    double at = 0;
    double value = 0;
    std::string text;
    // It came after the firmware had stopped (the page's reset of a stopped board): a replay
    // gives it once the firmware has stopped there too.
    bool afterStop = false;

    bool operator==(const Input &) const = default;
};

// Where a run ended: a replay ends there too and checks that it came to the same place. One
// that ended with the firmware's stop (`stopped`) replays until the firmware stops by itself.
struct RunEnd {
    uint64_t cycle = 0, instructions = 0;
    double seconds = 0;
    bool stopped = false;

    bool operator==(const RunEnd &) const = default;
};

// The inputs of a run in the order they were applied, what the board was (the flash it started
// from and the options that shaped it) and, once the run is over, where it ended.
//
// As a file it is text, one record a line, so that a user can read what a run was given:
//   lpc810-sim journal 1
//   flash 0x1C2D3E4F               CRC-32 of the 4096 bytes of flash the run started from
//   terminals 1                    the serial terminals on the board: 2 with USART1's
//   option --baud                  an option that shaped the board, one argument a line
//   option 9600
//   input CYCLE SECONDS serial LINE TEXT
//   input CYCLE SECONDS drive PIN LEVEL AT          (LEVEL 0, 1 or z)
//   input CYCLE SECONDS volts PIN VOLTS AT
//   input CYCLE SECONDS reset CAUSE
//   input CYCLE SECONDS part-press PART PIN / part-release PART PIN / temperature PART CELSIUS
//   (each input followed by after-stop if it came after the firmware had stopped)
//   end CYCLE SECONDS INSTRUCTIONS [stopped]
//   check 0x89ABCDEF               CRC-32 of every byte before this line
// Numbers are written with as many digits as they need to be read back exactly; texts
// and names with %XX for spaces, '%', control characters and bytes from 0x7F on.
class Journal {
  public:
    uint32_t flash = 0;
    unsigned terminals = 1; // the board's serial terminals: USART0's, and USART1's with 2
    std::vector<std::string> options;
    std::vector<Input> inputs;
    std::optional<RunEnd> end; // none while the run goes on, or if it was cut short

    bool operator==(const Journal &) const = default;

    std::string text() const;
    // Throws JournalError, naming `name` and the line, for a text that is not a whole journal.
    static Journal parse(const std::string &text, const std::string &name);

    // Reads the file, with its check.
    static Journal read(const std::string &path);
};

// The shortest text that reads back as exactly `value`.
std::string exactNumber(double value);

} // namespace lpc810replay
