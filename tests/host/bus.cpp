/*
 * Stands in for the chip's memory-mapped registers in host tests. Register accesses enter through
 * busRead and busWrite and reach one shared Bus, which keeps a value for each address and logs
 * each access in order. A test first resets the bus and prepares it with poke, hold, sequence or
 * stopAt, then runs the driver and compares the trace with expectTrace. The main line and a tick
 * signal's handler share this state, so main-line reads and writes block the signal while they
 * touch it.
 */
#include "bus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tick.h"

namespace reg {

// An address missing from the table comes back as eight hex digits, such as 0x40050000, so a trace
// stays readable without an entry here.
std::string name(uint32_t address) {
    static const std::map<uint32_t, const char *> names = {
        {SYSCON_PRESETCTRL, "SYSCON_PRESETCTRL"},
        {SYSCON_SYSPLLCTRL, "SYSCON_SYSPLLCTRL"},
        {SYSCON_SYSPLLSTAT, "SYSCON_SYSPLLSTAT"},
        {SYSCON_WDTOSCCTRL, "SYSCON_WDTOSCCTRL"},
        {SYSCON_SYSPLLCLKSEL, "SYSCON_SYSPLLCLKSEL"},
        {SYSCON_SYSPLLCLKUEN, "SYSCON_SYSPLLCLKUEN"},
        {SYSCON_MAINCLKSEL, "SYSCON_MAINCLKSEL"},
        {SYSCON_MAINCLKUEN, "SYSCON_MAINCLKUEN"},
        {SYSCON_SYSAHBCLKDIV, "SYSCON_SYSAHBCLKDIV"},
        {SYSCON_SYSAHBCLKCTRL, "SYSCON_SYSAHBCLKCTRL"},
        {SYSCON_UARTCLKDIV, "SYSCON_UARTCLKDIV"},
        {SYSCON_UARTFRGDIV, "SYSCON_UARTFRGDIV"},
        {SYSCON_UARTFRGMULT, "SYSCON_UARTFRGMULT"},
        {SYSCON_PDRUNCFG, "SYSCON_PDRUNCFG"},
        {SWM_PINASSIGN0, "SWM_PINASSIGN0"},
        {SWM_PINASSIGN3, "SWM_PINASSIGN3"},
        {SWM_PINASSIGN4, "SWM_PINASSIGN4"},
        {SWM_PINASSIGN7, "SWM_PINASSIGN7"},
        {SWM_PINASSIGN8, "SWM_PINASSIGN8"},
        {IOCON_PIO0_5, "IOCON_PIO0_5"},
        {IOCON_PIO0_4, "IOCON_PIO0_4"},
        {IOCON_PIO0_3, "IOCON_PIO0_3"},
        {IOCON_PIO0_2, "IOCON_PIO0_2"},
        {IOCON_PIO0_1, "IOCON_PIO0_1"},
        {IOCON_PIO0_0, "IOCON_PIO0_0"},
        {SWM_PINENABLE0, "SWM_PINENABLE0"},
        {GPIO_DIR0, "GPIO_DIR0"},
        {GPIO_PIN0, "GPIO_PIN0"},
        {GPIO_SET0, "GPIO_SET0"},
        {GPIO_CLR0, "GPIO_CLR0"},
        {MRT0_INTVAL, "MRT0_INTVAL"},
        {MRT0_CTRL, "MRT0_CTRL"},
        {MRT0_STAT, "MRT0_STAT"},
        {USART0_CFG, "USART0_CFG"},
        {USART0_STAT, "USART0_STAT"},
        {USART0_RXDATA, "USART0_RXDATA"},
        {USART0_RXDATSTAT, "USART0_RXDATSTAT"},
        {USART0_TXDATA, "USART0_TXDATA"},
        {USART0_BRG, "USART0_BRG"},
        {I2C_CFG, "I2C_CFG"},
        {I2C_STAT, "I2C_STAT"},
        {I2C_DIV, "I2C_DIV"},
        {I2C_MSTCTL, "I2C_MSTCTL"},
        {I2C_MSTTIME, "I2C_MSTTIME"},
        {I2C_MSTDAT, "I2C_MSTDAT"},
        {SPI0_CFG, "SPI0_CFG"},
        {SPI0_STAT, "SPI0_STAT"},
        {SPI0_RXDAT, "SPI0_RXDAT"},
        {SPI0_TXDATCTL, "SPI0_TXDATCTL"},
        {SPI0_DIV, "SPI0_DIV"},
        {CMP_CTRL, "CMP_CTRL"},
        {CMP_LAD, "CMP_LAD"},
        {SWM_PINASSIGN5, "SWM_PINASSIGN5"},
        {SWM_PINASSIGN6, "SWM_PINASSIGN6"},
        {SCT_CONFIG, "SCT_CONFIG"},
        {SCT_CTRL, "SCT_CTRL"},
        {SCT_HALT, "SCT_HALT"},
        {SCT_REGMODE, "SCT_REGMODE"},
        {SCT_RES, "SCT_RES"},
        {SCT_EVFLAG, "SCT_EVFLAG"},
        {SCT_MATCH0, "SCT_MATCH0"},
        {SCT_MATCH1, "SCT_MATCH1"},
        {SCT_MATCHREL0, "SCT_MATCHREL0"},
        {SCT_MATCHREL1, "SCT_MATCHREL1"},
        {SCT_EV0_STATE, "SCT_EV0_STATE"},
        {SCT_EV0_CTRL, "SCT_EV0_CTRL"},
        {SCT_EV1_STATE, "SCT_EV1_STATE"},
        {SCT_EV1_CTRL, "SCT_EV1_CTRL"},
        {SCT_OUT0_SET, "SCT_OUT0_SET"},
        {SCT_OUT0_CLR, "SCT_OUT0_CLR"},
        {NVIC_ISER, "NVIC_ISER"},
        {NVIC_ICER, "NVIC_ICER"},
        {USART0_INTENSET, "USART0_INTENSET"},
        {NVIC_ISPR, "NVIC_ISPR"},
        {NVIC_ICPR, "NVIC_ICPR"},
        {NVIC_IPR2, "NVIC_IPR2"},
        {SYST_CSR, "SYST_CSR"},
        {SYST_RVR, "SYST_RVR"},
        {SYST_CVR, "SYST_CVR"},
    };
    if (auto it = names.find(address); it != names.end())
        return it->second;
    std::ostringstream os;
    os << "0x" << std::hex << std::setw(8) << std::setfill('0') << address;
    return os.str();
}

} // namespace reg

namespace hostbus {

namespace {

// Holds the tick signal off for the life of one main-line access.
class TickGuard {
  public:
    explicit TickGuard(bool active) : active_(active) {
        if (active_) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, kTickSignal);
            pthread_sigmask(SIG_BLOCK, &set, &old_);
        }
    }
    // Puts back the saved mask instead of just unblocking, so a signal that was already blocked
    // stays blocked. old_ is set only when active_ is true, hence the same test in both places.
    ~TickGuard() {
        if (active_)
            pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    TickGuard(const TickGuard &) = delete;
    TickGuard &operator=(const TickGuard &) = delete;

  private:
    bool active_;
    sigset_t old_;
};

} // namespace

// Prints an access in the form of a row in a test's expected trace, so output can be compared with
// the source by eye.
std::ostream &operator<<(std::ostream &os, const Access &a) {
    os << '{' << (a.op == R ? "R" : "W") << ", " << reg::name(a.address) << ", 0x" << std::hex
       << std::setw(8) << std::setfill('0') << a.value << std::dec << '}';
    if (a.fromInterrupt)
        os << " (interrupt)";
    return os;
}

Bus &Bus::get() {
    static Bus bus;
    return bus;
}

// Blocks the signal whatever inInterrupt_ says, since it also clears that flag. Afterwards any
// register reads as 0 until it is poked, held, scripted or written.
void Bus::reset() {
    TickGuard guard(true);
    values_.clear();
    holds_.clear();
    sequences_.clear();
    trace_.clear();
    stops_.clear();
    inInterrupt_ = false;
}

void Bus::poke(uint32_t address, uint32_t value) {
    TickGuard guard(!inInterrupt_);
    values_[address] = value;
}

// Lays the held bits over the stored value: 0x0F stored with mask 0x3 and bits 0x1 gives 0x0C |
// 0x1 = 0x0D. It leaves no trace entry and does not look at sequences.
uint32_t Bus::peek(uint32_t address) const {
    uint32_t value = 0;
    if (auto it = values_.find(address); it != values_.end())
        value = it->second;
    if (auto it = holds_.find(address); it != holds_.end())
        value = (value & ~it->second.first) | (it->second.second & it->second.first);
    return value;
}

// Writes to the address are still stored, but the bits in mask keep reading as given here. A
// second hold on the same address replaces the first.
void Bus::hold(uint32_t address, uint32_t mask, uint32_t bits) {
    holds_[address] = {mask, bits};
}

// Main-line reads take the values in turn and then repeat the last: {1, 2} reads 1, 2, 2. The list
// must not be empty, because read takes its front unconditionally.
void Bus::sequence(uint32_t address, std::vector<uint32_t> values) {
    sequences_[address] = std::deque<uint32_t>(values.begin(), values.end());
}

// A count of 1 stops at the first matching access; 0 never stops, as stopDue skips entries with
// nothing remaining.
void Bus::stopAt(Op op, uint32_t address, unsigned count) {
    stops_.push_back({op, address, count});
}

Trace Bus::mainTrace() const {
    Trace main;
    for (const Access &a : trace_)
        if (!a.fromInterrupt)
            main.push_back(a);
    return main;
}

// No test makes this many accesses: code that does is stuck in a busy wait on a bit nothing will
// set, and the test fails at once instead of waiting out its time limit.
constexpr size_t kRunaway = 1 << 20;

// Throws only on the main line, because an exception must not leave a signal handler. Interrupt
// accesses past the limit are still logged, and the next main-line access then throws.
void Bus::record(const Access &a) {
    if (trace_.size() >= kRunaway && !inInterrupt_)
        throw std::runtime_error("over " + std::to_string(kRunaway) +
                                 " register accesses, the last " + reg::name(a.address) +
                                 ": the code under test never finishes");
    trace_.push_back(a);
}

uint32_t Bus::read(uint32_t address) {
    {
        TickGuard guard(!inInterrupt_);
        uint32_t value = peek(address);
        // A sequence overrides both stored and held bits, but only for the main line: an
        // interrupt's read gets peek's value and uses up no entry, so ticks cannot shift the
        // script.
        if (auto it = sequences_.find(address); it != sequences_.end() && !inInterrupt_) {
            value = it->second.front();
            if (it->second.size() > 1)
                it->second.pop_front();
        }
        record({R, address, value, inInterrupt_});
        if (!stopDue(R, address))
            return value;
    }
    // The block above has ended the guard, so the signal mask is restored before the exception
    // leaves. The access that triggers the stop is already in the trace.
    throw BusStop{};
}

void Bus::write(uint32_t address, uint32_t value) {
    {
        TickGuard guard(!inInterrupt_);
        // Stored before the stop check, so a test that catches BusStop can peek the value of the
        // very write that stopped the code.
        values_[address] = value;
        record({W, address, value, inInterrupt_});
        if (!stopDue(W, address))
            return;
    }
    throw BusStop{};
}

bool Bus::stopDue(Op op, uint32_t address) {
    if (inInterrupt_)
        return false;
    // The order of the tests matters: the count drops only on a matching access with some
    // remaining. A count of 3 goes to 2, 1, 0 and fires on the third match, then stays spent.
    for (Stop &s : stops_)
        if (s.op == op && s.address == address && s.remaining > 0 && --s.remaining == 0)
            return true;
    return false;
}

void expectTrace(const Trace &actual, const Trace &expected) {
    if (actual == expected)
        return;
    // Finds the first differing row, counted from 0. If two rows match and a third is expected but
    // absent, it reports row 2 with "got nothing".
    size_t row = 0;
    while (row < actual.size() && row < expected.size() && actual[row] == expected[row])
        ++row;
    std::ostringstream os;
    os << "traces differ at row " << row << ": ";
    if (row < actual.size())
        os << "got " << actual[row];
    else
        os << "got nothing";
    os << ", expected ";
    if (row < expected.size())
        os << expected[row];
    else
        os << "nothing";
    os << "\n  got      (" << actual.size() << " accesses):";
    for (const Access &a : actual)
        os << "\n    " << a;
    os << "\n  expected (" << expected.size() << " accesses):";
    for (const Access &a : expected)
        os << "\n    " << a;
    // Records a non-fatal failure, so the calling test carries on after a mismatch.
    ADD_FAILURE() << os.str();
}

} // namespace hostbus

// The seam that the register type of a host build calls.
namespace lpc810 {

// BusStop and the runaway error pass through here into the code under test and unwind it up to the
// test.
uint32_t busRead(uint32_t address) {
    return hostbus::Bus::get().read(address);
}

void busWrite(uint32_t address, uint32_t value) {
    hostbus::Bus::get().write(address, value);
}

} // namespace lpc810
