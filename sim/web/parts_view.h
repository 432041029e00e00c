#pragma once

#include "board_file.h"
#include "clock.h"
#include "journal.h"
#include "page_protocol.h"
#include "press_timing.h"

#include <map>
#include <string>
#include <utility>

namespace lpc810web {

// The parts of a board file as the page sees them: each one's name, type, wiring and state, and
// the page's commands on them (an expander's buttons, a sensor's temperature). It reaches a part
// only through the part's public accessors, and the board's time only through its clock.
class PartsView {
  public:
    PartsView(const lpc810board::Board &parts, lpc810board::Clock &clock);

    // Every part: [{"name":..,"type":..,"pins":{"sda":"PIO0_0",..},"state":{..}},..].
    std::string json() const;
    // The parts' states, [{..},..] in the order of json(), if any changed since the last call;
    // else "".
    std::string changedStates();
    // Carries out a PartPress, PartRelease or Temperature command; "" or why it is refused.
    std::string apply(const Command &command);
    // The same for a journal's input of those kinds.
    std::string apply(const lpc810replay::Input &input);

  private:
    std::string states() const;

    const lpc810board::Board &parts_;
    lpc810board::Clock &clock_;
    std::string sent_; // the states as changedStates() last gave them
    // Each expander button's timing, by part name and pin.
    std::map<std::pair<std::string, unsigned>, PressTiming> presses_;
};

} // namespace lpc810web
