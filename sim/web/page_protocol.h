#pragma once

// What the page and the server say to each other over the WebSocket. The page sends one command
// per text message, a word and its argument ("press PIO0_1", "send hello\n", "speed 0.5"); a
// command on a board file's part names the part, then its argument, last ("part-press io P3",
// "temperature sensor 30.5"), so that a name may hold spaces. The server sends JSON.
#include "net.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lpc810web {

struct Command {
    enum class Kind {
        Press,   // the button on `pin` is pressed: the pin is driven low
        Release, // and let go: back to what its pull gives
        Send,    // the terminal sends `text` to the chip
        Reset,   // the reset button
        Pause,
        Run,
        Step,        // one instruction, pausing first
        Speed,       // simulated seconds per wall-clock second
        PartPress,   // the button on pin P`pin` of the expander `part` is pressed
        PartRelease, // and let go
        Temperature, // the temperature sensor `part` is at `celsius` from now on
        Volts,       // the outside drives `pin` with `volts` from now on
    } kind = Kind::Run;
    unsigned pin = 0;
    std::string text;
    double speed = 1;
    std::string part;
    double celsius = 0;
    double volts = 0;
};

// The slowest and fastest speeds the board runs at.
constexpr double kMinSpeed = 0.001, kMaxSpeed = 100; // the page's choices, 0.001x to 100x
// The temperatures the page may set: an LM75's range.
constexpr double kMinCelsius = -55, kMaxCelsius = 125;

// One message from the page; nullopt for anything that is not a command. A command word with a
// bad argument also sets `why` (when given) to what is wrong with it. `vdd`: the pins' supply,
// the most a voltage on a pin may be.
std::optional<Command> parseCommand(std::string_view message, std::string *why = nullptr,
                                    double vdd = lpc810board::Net::kDefaultVdd);

// `bytes` as a JSON string, quotes included; each byte is the code point of its value, so that
// any byte from the chip (0x00 and 0xFF alike) arrives as one character.
std::string jsonString(std::string_view bytes);

// The WebSocket upgrade comes from the board's own page, or from a client that is not a
// browser (no Origin header): a page of another site must not drive the simulator.
bool allowedOrigin(std::string_view origin, uint16_t port);
// The Host header names this server on the loopback interface, so that a name of another site
// rebound to 127.0.0.1 does not reach the board.
bool allowedHost(std::string_view host, uint16_t port);

} // namespace lpc810web
