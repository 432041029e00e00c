/*
 * Turns a board file's parts into JSON for the page and carries out the page's commands on them.
 * state() finds a part's kind by trying as() with one type after another, and both json() and
 * states() build on it. changedStates() compares the text of states() with what it last returned,
 * while apply() passes a button's times through PressTiming before they reach the expander.
 */
#include "parts_view.h"

#include "i2c_eeprom_24c02.h"
#include "lm75_sensor.h"
#include "pcf8574_expander.h"
#include "shift_register_595.h"
#include "spi_flash_25.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace lpc810web {

namespace {

using lpc810board::Board;

// Null if the part holds something else: the pointer form of any_cast does not throw. The type
// must match exactly, so a shared_ptr to a base class would not be found. The part keeps
// ownership.
template <class T>
T *as(const Board::Part &part) {
    auto *object = std::any_cast<std::shared_ptr<T>>(&part.object);
    return object != nullptr ? object->get() : nullptr;
}

const char *boolean(bool b) {
    return b ? "true" : "false";
}

// What the page draws of a part: LEDs as bit masks (bit n: QA + n, or Pn), lit as the part
// drives them.
std::string state(const Board::Part &part, double now) {
    char text[160];
    if (auto *shift = as<lpc810board::ShiftRegister595>(part)) {
        // LEDs from QA..QH to ground: lit while the output is high and /OE lets it out.
        auto out = shift->outputs();
        // With latched 5, lit is 5 while the outputs are enabled and 0 while they are not.
        std::snprintf(text, sizeof text, "{\"latched\":%u,\"enabled\":%s,\"lit\":%u}",
                      unsigned(out.latched), boolean(out.enabled),
                      unsigned(out.enabled ? out.latched : 0));
    } else if (auto *expander = as<lpc810board::Pcf8574Expander>(part)) {
        std::snprintf(text, sizeof text,
                      "{\"leds\":%u,\"buttons\":%u,\"levels\":%u,\"lit\":%u,\"interrupt\":%s}",
                      unsigned(expander->leds()), unsigned(expander->buttons()),
                      unsigned(expander->levels()), unsigned(expander->lit()),
                      boolean(expander->interrupting()));
    } else if (auto *sensor = as<lpc810board::Lm75Sensor>(part)) {
        // A board file may give .inf or .nan, which JSON has no number for.
        double celsius = sensor->temperature(now);
        // Inserted without quotes, so that both null and a number such as 21.50 are valid JSON.
        char board[16] = "null";
        if (std::isfinite(celsius))
            std::snprintf(board, sizeof board, "%.2f", celsius);
        std::snprintf(text, sizeof text, "{\"celsius\":%s,\"converted\":%.1f,\"os\":%s}", board,
                      sensor->converted(), boolean(sensor->osActive()));
    } else if (auto *eeprom = as<lpc810board::I2cEeprom24c02>(part)) {
        std::snprintf(text, sizeof text, "{\"writing\":%s}", boolean(eeprom->writing()));
    } else if (auto *flash = as<lpc810board::SpiFlash25>(part)) {
        std::snprintf(text, sizeof text, "{\"busy\":%s}", boolean(flash->busy()));
    } else {
        // An empty object keeps the part's place, so states() stays in step with json().
        return "{}";
    }
    return text;
}

const Board::Part *named(const Board &parts, const std::string &name) {
    for (const Board::Part &p : parts.parts())
        if (p.name == name)
            return &p;
    return nullptr;
}

} // namespace

// Both are kept as references and must outlive the view.
PartsView::PartsView(const Board &parts, lpc810board::Clock &clock)
    : parts_(parts), clock_(clock) {}

std::string PartsView::json() const {
    std::string out = "[";
    // Read once, so that every part is shown at the same moment.
    double now = clock_.now();
    for (const Board::Part &p : parts_.parts()) {
        // The opening bracket counts as one character, so a longer text means a part came before.
        out.append(out.size() > 1 ? "," : "").append("{\"name\":").append(jsonString(p.name));
        out.append(",\"type\":").append(jsonString(p.type)).append(",\"pins\":{");
        for (size_t i = 0; i < p.pins.size(); ++i)
            out.append(i ? "," : "")
                .append(jsonString(p.pins[i].first))
                .append(":")
                .append(jsonString(p.pins[i].second));
        out.append("},\"state\":").append(state(p, now)).append("}");
    }
    return out + "]";
}

std::string PartsView::states() const {
    std::string out = "[";
    double now = clock_.now();
    for (const Board::Part &p : parts_.parts())
        out.append(out.size() > 1 ? "," : "").append(state(p, now));
    return out + "]";
}

std::string PartsView::changedStates() {
    // The comparison is of printed text: a sensor going from 21.501 to 21.502 gives 21.50 twice
    // and is no change. sent_ starts empty and states() gives at least "[]", so the first call
    // returns the states.
    std::string now = states();
    if (now == sent_)
        return "";
    sent_ = now;
    return now;
}

std::string PartsView::apply(const Command &command) {
    using Kind = Command::Kind;
    const Board::Part *part = named(parts_, command.part);
    if (part == nullptr)
        return "no part called '" + command.part.substr(0, 80) + "' on this board";
    if (command.kind == Kind::Temperature) {
        auto *sensor = as<lpc810board::Lm75Sensor>(*part);
        if (sensor == nullptr)
            return command.part + " is a " + part->type + ", not a temperature sensor";
        sensor->setTemperature(command.celsius);
        return "";
    }
    // Whatever is not a Temperature is taken as a button command, and below, whatever is not a
    // PartPress as a release.
    auto *expander = as<lpc810board::Pcf8574Expander>(*part);
    if (expander == nullptr)
        return command.part + " is a " + part->type + ", which has no buttons";
    unsigned pin = command.pin;
    // With buttons 0x0C, pin 2 passes (0x0C >> 2 is 3, lowest bit 1) and pin 4 is refused.
    if (!((expander->buttons() >> pin) & 1))
        return command.part + " has no button on P" + std::to_string(pin);
    bool pressed = command.kind == Kind::PartPress;
    // Made on a button's first accepted command, as refused ones have returned by now.
    PressTiming &timing = presses_[{command.part, pin}];
    // A press at 1.000 s takes effect at once, a release at 1.001 s at 1.020, and another press at
    // 1.002 s at 1.040. The time given to the expander can therefore lie ahead of the clock.
    double at = pressed ? timing.press(clock_.now()) : timing.release(clock_.now());
    expander->pressAt(pin, pressed, at);
    return "";
}

} // namespace lpc810web
