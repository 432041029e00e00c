#pragma once

// A scenario: the image, the options of a run and the steps that drive it and check it, from a
// YAML file.
//   image: ../build/firmware/button.elf        # beside this file, unless absolute
//   options: {board: board.yaml, baud: 9600}   # as `run` takes them, without the dashes
//   timeout: 2s                                # each step's, 10s unless given
//   steps:
//     - wait-serial: "ready\n"
//     - press: {pin: PIO0_1, for: 50ms}
//     - expect-frequency: {pin: PIO0_2, hz: 5, tolerance: 1%, over: 2s}
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lpc810scenario {

// A scenario file that cannot be used: "FILE:LINE: what is wrong".
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A tolerance: absolute in the quantity's unit, or relative ("1%").
struct Tolerance {
    double amount = 0;
    bool relative = false;
    bool admits(double seen, double wanted) const {
        double room = relative ? amount / 100 * wanted : amount;
        return seen >= wanted - room && seen <= wanted + room;
    }
};

struct Step {
    enum class Kind {
        WaitSerial,      // text or regex on a USART
        WaitPin,         // a level, or an edge
        WaitPc,          // a function or address about to execute
        Wait,            // time
        Send,            // text on a USART's terminal
        Drive,           // a pin from outside, as --drive takes it
        Press,           // a button held from now for a while, then released
        Reset,           // the RESET pin's reset
        Set,             // a part's value or fault
        Write,           // memory, a variable or a register
        ExpectPin,       // a level now, or held for an interval
        ExpectFrequency, // over an interval
        ExpectDuty,      // over an interval, in percent
        ExpectEdges,     // over an interval
        ExpectValue,     // memory, a variable or a register
        ExpectNoSerial,  // a text that must not appear for an interval
        ExpectPower,     // the power mode now
    };
    enum class Edge { None, Rising, Falling, Any };

    Kind kind = Kind::Wait;
    std::string label;  // the step as the output names it: `wait-serial "ready\n"`, escaped
    unsigned line = 0;  // in the file, from 1
    double timeout = 0; // simulated seconds a wait may take

    std::string text;               // serial text or regex, `${name}` replaced at its turn
    bool regex = false;             // wait-serial: text is an ECMAScript regular expression
    std::vector<std::string> names; // wait-serial: names for the regex's groups, in order
    unsigned usart = 0;             // 0 or 1
    unsigned pin = 0;               // PIO0_n
    int level = -1;                 // 0 or 1; -1: not given
    Edge edge = Edge::None;         // wait-pin
    double seconds = 0;             // wait's time, press's hold, an interval's length
    std::string part, partPin;      // set and press on a part: its name, P0-P7
    std::string setting;            // set: temperature or fault
    std::string target; // a symbol, an address (0x...) or a register (r0-r12, sp, lr, pc)
    std::string value;  // write and expect-value, `${name}` replaced at its turn
    unsigned size = 4;  // bytes of memory: 1, 2 or 4
    double wanted = 0;  // expect-frequency hz, expect-duty percent, expect-edges count
    Tolerance tolerance;
    std::string mode; // expect-power: active, sleep, deep_sleep, power_down, deep_power_down
};

struct Scenario {
    std::string file, name; // name: the file's name without the directory and .yaml
    std::string image;      // resolved against the file's directory
    // The options of `run` as its command line spells them: {"--board", "x.yaml", "--no-jit"}.
    // Paths (board) resolved against the file's directory.
    std::vector<std::string> options;
    std::vector<Step> steps;
};

// Reads a scenario file; throws ScenarioError. A non-empty `image` is run in place of the file's
// image:, which the file may then leave out.
Scenario loadScenario(const std::string &path, const std::string &image = "");

// An integer as a step gives it: decimal or 0x hex, a negative one as its two's complement.
std::optional<uint32_t> parseValue(const std::string &text);

// The step kinds, "wait-serial, wait-pin, ...", for help texts.
std::string stepKinds();

} // namespace lpc810scenario
