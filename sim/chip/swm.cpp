/*
 * Holds the raw PINASSIGN and PINENABLE0 values and works out from them one function for each of
 * the six pins. Every accepted write stores its value, has resolve() rebuild the whole pin table,
 * then runs the change callback; a reset rebuilds the table without the callback. Lookups by pin
 * or by function read only that table.
 */
#include "swm.h"

#include <array>
#include <iterator>

namespace lpc810sim {

namespace {

constexpr uint32_t kPinEnable0 = 0x1C0;
constexpr unsigned kPinAssigns = 9;
// Bits 2, 3 and 6 of 0x1B3 are 0, and a 0 turns the function on.
constexpr uint32_t kPinEnableReset = 0x1B3; // SWCLK, SWDIO and RESET on
// Every movable function starts on no pin (0xFF).
constexpr Register kRegisters[] = {
    {0x000, "PINASSIGN", 0, 0xFFFFFFFF, kPinAssigns},
    {kPinEnable0, "PINENABLE0", 0, kPinEnableReset},
};

// Movable functions, four per PINASSIGN register, lowest byte first.
constexpr const char *kMovable[36] = {
    "U0_TXD",    "U0_RXD",   "U0_RTS",    "U0_CTS",    "U0_SCLK",   "U1_TXD",
    "U1_RXD",    "U1_RTS",   "U1_CTS",    "U1_SCLK",   "U2_TXD",    "U2_RXD",
    "U2_RTS",    "U2_CTS",   "U2_SCLK",   "SPI0_SCK",  "SPI0_MOSI", "SPI0_MISO",
    "SPI0_SSEL", "SPI1_SCK", "SPI1_MOSI", "SPI1_MISO", "SPI1_SSEL", "CTIN_0",
    "CTIN_1",    "CTIN_2",   "CTIN_3",    "CTOUT_0",   "CTOUT_1",   "CTOUT_2",
    "CTOUT_3",   "I2C_SDA",  "I2C_SCL",   "ACMP_O",    "CLKOUT",    "GPIO_INT_BMAT"};

struct Fixed {
    unsigned bit;
    unsigned pin;
    PinFunction function;
};
// Fixed-pin functions on the six bonded pins, by PINENABLE0 bit, in order of precedence.
constexpr Fixed kFixed[] = {
    {0, 0, PinFunction::Analog}, {1, 1, PinFunction::Analog}, {7, 1, PinFunction::Clkin},
    {2, 3, PinFunction::Swclk},  {3, 2, PinFunction::Swdio},  {6, 5, PinFunction::Reset},
};

// The movable functions in PINASSIGN order, as the model knows them.
constexpr std::array<PinFunction, 36> kModelled = [] {
    std::array<PinFunction, 36> f{};
    // The index must match kMovable, since resolve() uses one number for both tables; entries left
    // here lead to a note.
    f.fill(PinFunction::Unmodelled);
    f[0] = PinFunction::U0Txd;
    f[1] = PinFunction::U0Rxd;
    f[5] = PinFunction::U1Txd;
    f[6] = PinFunction::U1Rxd;
    f[15] = PinFunction::Spi0Sck;
    f[16] = PinFunction::Spi0Mosi;
    f[17] = PinFunction::Spi0Miso;
    f[18] = PinFunction::Spi0Ssel;
    // Relies on CtIn0 to CtIn3 and CtOut0 to CtOut3 being consecutive in PinFunction.
    for (unsigned n = 0; n < 4; ++n) {
        f[23 + n] = PinFunction(int(PinFunction::CtIn0) + int(n));
        f[27 + n] = PinFunction(int(PinFunction::CtOut0) + int(n));
    }
    f[31] = PinFunction::I2cSda;
    f[32] = PinFunction::I2cScl;
    f[33] = PinFunction::AcmpO;
    return f;
}();

} // namespace

const char *functionName(PinFunction function) {
    static constexpr const char *kNames[] = {
        "GPIO",    "U0_TXD",  "U0_RXD",  "U1_TXD",   "U1_RXD",    "SWCLK",     "SWDIO",
        "RESET",   "ANALOG",  "CLKIN",   "SPI0_SCK", "SPI0_MOSI", "SPI0_MISO", "SPI0_SSEL",
        "I2C_SDA", "I2C_SCL", "ACMP_O",  "CTIN_0",   "CTIN_1",    "CTIN_2",    "CTIN_3",
        "CTOUT_0", "CTOUT_1", "CTOUT_2", "CTOUT_3",  "OTHER"};
    // Catches a missing name but not a wrong order: the names must follow PinFunction.
    static_assert(std::size(kNames) == size_t(PinFunction::Unmodelled) + 1);
    return kNames[int(function)];
}

Swm::Swm(Notes &notes, std::function<void()> changed)
    : Peripheral("SWM", kRegisters), notes_(notes), changed_(std::move(changed)) {
    reset();
}

void Swm::reset() {
    assign_.fill(0xFFFFFFFF);
    enable_ = kPinEnableReset;
    resolve();
}

bool Swm::read(uint32_t offset, unsigned, uint32_t &value) {
    if (offset == kPinEnable0)
        value = enable_;
    else if (offset < 4 * kPinAssigns)
        value = assign_[offset / 4];
    else
        return false;
    return true;
}

bool Swm::write(uint32_t offset, unsigned, uint32_t value) {
    if (offset == kPinEnable0)
        enable_ = value;
    else if (offset < 4 * kPinAssigns)
        assign_[offset / 4] = value;
    else
        return false;
    // The table is rebuilt first, so the callback sees the new functions.
    resolve();
    if (changed_)
        changed_();
    return true;
}

// A function that lost its pin to another in resolve() gives -1, even though its PINASSIGN byte
// names that pin.
int Swm::pinOf(PinFunction f) const {
    for (unsigned pin = 0; pin < kPins; ++pin)
        if (functions_[pin] == f)
            return int(pin);
    return -1;
}

void Swm::resolve() {
    functions_.fill(PinFunction::Gpio);
    // Counts down so that the lowest-numbered function is written last and wins a shared pin:
    // U0_TXD (0) replaces SPI0_SCK (15).
    for (unsigned f = 36; f-- > 0;) {
        // For f = 15 this is register 3, shifted by 24: the top byte of PINASSIGN3.
        unsigned pin = (assign_[f / 4] >> (8 * (f % 4))) & 0xFF;
        if (pin >= kPins)
            continue;
        PinFunction modelled = kModelled[f];
        if (modelled != PinFunction::Unmodelled)
            functions_[pin] = modelled;
        else {
            // An unmodelled function still takes the pin, from GPIO or from a higher-numbered
            // function.
            functions_[pin] = PinFunction::Unmodelled;
            notes_.once(std::string("switch matrix: ") + kMovable[f] + " on PIO0_" +
                        std::to_string(pin) + " is not modelled");
        }
    }
    // Runs last to override movable functions. A later row replaces an earlier one, so with bits 1
    // and 7 both 0, pin 1 ends up as Clkin.
    for (const Fixed &fixed : kFixed)
        if (!((enable_ >> fixed.bit) & 1))
            functions_[fixed.pin] = fixed.function;
}

} // namespace lpc810sim
