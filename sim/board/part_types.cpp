// The parts a board file can name: one row per type.
#include "i2c_eeprom_24c02.h"
#include "lm75_sensor.h"
#include "part_entry.h"
#include "pcf8574_expander.h"
#include "shift_register_595.h"
#include "spi_flash_25.h"

namespace lpc810board {

namespace {

const std::vector<PinRole> kI2cPins = {{"sda", true, "I2C SDA"}, {"scl", true, "I2C SCL"}};

// Takes a copy of the shared pins, so a row's extra pin does not show up in the other I2C parts.
std::vector<PinRole> i2cPinsAnd(PinRole extra) {
    std::vector<PinRole> pins = kI2cPins;
    pins.push_back(extra);
    return pins;
}

// `fault: nack` or `fault: hold-sda`, from the start.
void applyFault(const PartEntry &e, I2cTarget &target) {
    YAML::Node fault = e.setting("fault");
    if (!fault)
        return;
    std::string text = e.text(fault);
    if (text == "nack")
        target.setFault(I2cTarget::Fault::kNack, e.clock().now());
    else if (text == "hold-sda")
        target.setFault(I2cTarget::Fault::kHoldSda, e.clock().now());
    else if (text != "none")
        e.fail(fault, "fault " + text + ": give nack, hold-sda or none");
}

// Without an `address` setting the part answers at the first of its range. The range is passed on
// to integer(), and both ends fit a byte, so the cast loses nothing.
uint8_t address(const PartEntry &e, uint8_t first, uint8_t last) {
    YAML::Node a = e.setting("address");
    return a ? uint8_t(e.integer(a, first, last)) : first;
}

Lm75Sensor::Series temperature(const PartEntry &e) {
    YAML::Node t = e.setting("temperature");
    if (!t)
        return {{0, 25}};
    // A plain number becomes a single point, which the sensor holds for all time, before 0 s as
    // well as after.
    if (!t.IsSequence())
        return {{0, e.number(t)}};
    Lm75Sensor::Series series;
    for (const YAML::Node &point : t) {
        if (!point.IsSequence() || point.size() != 2)
            e.fail(point, "temperature: give deg C, or points [seconds, deg C] in order of time");
        double seconds = e.number(point[0]);
        // Equal times are refused too: points at 0, 5 and 5 s fail at the third.
        if (!series.empty() && seconds <= series.back().first)
            e.fail(point, "temperature: the points' times must increase");
        series.emplace_back(seconds, e.number(point[1]));
    }
    // An empty list would leave the sensor without a first point to read, so it is stopped here.
    if (series.empty())
        e.fail(t, "temperature: give deg C, or points [seconds, deg C] in order of time");
    return series;
}

// Builds an I2C part whose constructor takes SDA, SCL and the name first, then `args`. Both pins
// are dereferenced, so the entry must already have been checked for its required pins. The result
// holds a std::shared_ptr<T>, the exact type bindState() looks for; returning another pointer type
// would leave the part without a state function.
template <class T, class... Args>
std::any part(const PartEntry &e, Args &&...args) {
    auto p =
        std::make_shared<T>(*e.pin("sda"), *e.pin("scl"), e.name(), std::forward<Args>(args)...);
    applyFault(e, p->target());
    return p;
}

// Both PCF8574 rows build the same class and differ only in the address range they pass. An
// unwired `int` pin reaches the constructor as a null pointer.
std::any expander(const PartEntry &e, uint8_t first, uint8_t last) {
    return part<Pcf8574Expander>(e, address(e, first, last), e.clock(), e.pin("int"),
                                 e.portPins("leds"), e.portPins("buttons"));
}

// The flash has fault words of its own and takes its fault through the constructor's Config, so
// applyFault() is not used for it. A missing setting and `none` mean the same.
SpiFlash25::Fault flashFault(const PartEntry &e) {
    YAML::Node fault = e.setting("fault");
    if (!fault)
        return SpiFlash25::Fault::kNone;
    std::string text = e.text(fault);
    if (text == "no-answer")
        return SpiFlash25::Fault::kNoAnswer;
    if (text == "stays-busy")
        return SpiFlash25::Fault::kStaysBusy;
    if (text != "none")
        e.fail(fault, "fault " + text + ": give no-answer, stays-busy or none");
    return SpiFlash25::Fault::kNone;
}

std::any flash(const PartEntry &e) {
    // Made outside the try, so an error in the `fault` setting is not caught below and reported at
    // `file`.
    SpiFlash25::Config config{e.path("file"), flashFault(e), e.wiring().problem};
    try {
        return std::make_shared<SpiFlash25>(*e.pin("sck"), *e.pin("si"), *e.pin("so"), *e.pin("cs"),
                                            e.clock(), std::move(config));
    } catch (const std::runtime_error &error) {
        // No return follows because fail() is [[noreturn]]; if it could return, control would run
        // off the end of a function that must give a value.
        e.fail(e.setting("file"), error.what());
    }
}

std::any shiftRegister(const PartEntry &e) {
    // The data and clock pins are dereferenced and so have to be wired; `oe` and `srclr` are
    // passed as pointers, null when the entry leaves them out.
    return std::make_shared<ShiftRegister595>(ShiftRegister595::Nets{*e.pin("ser"), *e.pin("srclk"),
                                                                     *e.pin("rclk"), e.pin("oe"),
                                                                     e.pin("srclr")},
                                              e.clock());
}

} // namespace

const std::vector<PartType> &partTypes() {
    // Built once, at the first call, so the returned reference stays good afterwards. A row that
    // leaves out its last field has no framing pin; only the SPI rows give one. A new class of
    // part needs a row here and also a bindState() line in partState().
    static const std::vector<PartType> kTypes = {
        {"24c02",
         kI2cPins,
         {"address", "file"},
         std::pair{I2cEeprom24c02::kFirstAddress, I2cEeprom24c02::kLastAddress},
         [](const PartEntry &e) {
             try {
                 return part<I2cEeprom24c02>(
                     e, address(e, I2cEeprom24c02::kFirstAddress, I2cEeprom24c02::kLastAddress),
                     e.clock(), e.path("file"), e.wiring().problem);
             } catch (const std::runtime_error &error) {
                 e.fail(e.setting("file"), error.what());
             }
         }},
        {"lm75",
         i2cPinsAnd({"os", false, nullptr}),
         {"address", "temperature"},
         std::pair{Lm75Sensor::kFirstAddress, Lm75Sensor::kLastAddress},
         [](const PartEntry &e) {
             return part<Lm75Sensor>(
                 e, address(e, Lm75Sensor::kFirstAddress, Lm75Sensor::kLastAddress), e.clock(),
                 temperature(e), e.pin("os"));
         }},
        {"pcf8574",
         i2cPinsAnd({"int", false, nullptr}),
         {"address", "leds", "buttons"},
         std::pair{Pcf8574Expander::kFirstAddress, Pcf8574Expander::kLastAddress},
         [](const PartEntry &e) {
             return expander(e, Pcf8574Expander::kFirstAddress, Pcf8574Expander::kLastAddress);
         }},
        {"pcf8574a",
         i2cPinsAnd({"int", false, nullptr}),
         {"address", "leds", "buttons"},
         std::pair{Pcf8574Expander::kFirstAddressA, Pcf8574Expander::kLastAddressA},
         [](const PartEntry &e) {
             return expander(e, Pcf8574Expander::kFirstAddressA, Pcf8574Expander::kLastAddressA);
         }},
        {"w25q32",
         {{"sck", true, kSpiSck},
          {"si", true, kSpiMosi},
          {"so", true, kSpiMiso},
          {"cs", true, nullptr}},
         {"file", "fault"},
         std::nullopt,
         flash,
         "cs"},
        {"74hc595",
         {{"ser", true, kSpiMosi},
          {"srclk", true, kSpiSck},
          {"rclk", true, nullptr},
          {"oe", false, nullptr},
          {"srclr", false, nullptr}},
         {},
         std::nullopt,
         shiftRegister,
         "rclk"},
    };
    return kTypes;
}

namespace {

template <class T>
bool bindState(const std::any &object, std::function<void(lpc810sim::StateIo &)> &state) {
    // The pointer form of any_cast gives null for another type instead of throwing, so a mismatch
    // leaves `state` as it was and the next type can be tried.
    auto *p = std::any_cast<std::shared_ptr<T>>(&object);
    if (p != nullptr)
        state = [part = p->get()](lpc810sim::StateIo &io) { part->state(io); };
    return p != nullptr;
}

} // namespace

std::function<void(lpc810sim::StateIo &)> partState(const std::any &object) {
    // The || chain stops at the first type that matches. If none does, or `object` is empty, the
    // function returned is empty, and calling it would throw std::bad_function_call, so a caller
    // that may hold other types has to test it first.
    std::function<void(lpc810sim::StateIo &)> state;
    (bindState<I2cEeprom24c02>(object, state) || bindState<Lm75Sensor>(object, state) ||
     bindState<Pcf8574Expander>(object, state) || bindState<SpiFlash25>(object, state) ||
     bindState<ShiftRegister595>(object, state));
    return state;
}

} // namespace lpc810board
