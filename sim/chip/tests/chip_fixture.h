#pragma once

#include "chip.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace lpc810sim {

// The chip without a core: the test is the bus master and moves time on itself.
struct ChipBus {
    Lpc810 chip;

    uint32_t rd(uint32_t address) {
        uint32_t v = 0xDEADBEEF;
        EXPECT_TRUE(chip.read(address, 4, v)) << std::hex << address;
        return v;
    }
    void wr(uint32_t address, uint32_t value) {
        EXPECT_TRUE(chip.write(address, 4, value)) << std::hex << address;
    }
    void at(uint64_t cycle) { chip.scheduler().advanceTo(cycle); }
    uint64_t now() { return chip.scheduler().now(); }
};

// The same with the chip's notes and interrupt line changes collected.
struct ChipTest : ::testing::Test, ChipBus {
    std::vector<std::string> notes;
    // IRQ number and new level in the order reported: {10, true} is IRQ 10 going high.
    std::vector<std::pair<unsigned, bool>> irqs;

    ChipTest() {
        chip.notes().setSink([this](const std::string &n) { notes.push_back(n); });
        chip.onIrq([this](unsigned irq, bool level, uint64_t) { irqs.emplace_back(irq, level); });
    }
};

// A chip whose notes, interrupt line changes, pin changes and the reads of the test go to one
// log, in order.
struct LoggedChip : ChipBus {
    std::vector<std::string> log;
    Lpc810::TerminalPort *terminal = nullptr;

    LoggedChip() {
        chip.notes().setSink([this](const std::string &n) { log.push_back("note: " + n); });
        chip.onIrq([this](unsigned irq, bool level, uint64_t cycle) {
            log.push_back("irq " + std::to_string(irq) + "=" + std::to_string(level) + " at " +
                          std::to_string(cycle));
        });
        chip.onCoreClock([this](bool running) {
            log.push_back(std::string("core clock ") + (running ? "runs" : "stops") + " at " +
                          std::to_string(now()));
        });
        chip.pins().onChange([this](const PinChange &c) {
            log.push_back("PIO0_" + std::to_string(c.pin) + "=" + std::to_string(c.level) + " at " +
                          std::to_string(c.seconds));
        });
    }
    // A terminal listening on `rxPin` and driving `txPin`, 8N1, what it receives logged.
    void attachTerminal(unsigned rxPin, unsigned txPin, double baud) {
        terminal = &chip.attachTerminal(
            rxPin, txPin, baud, FrameFormat{},
            Terminal::Hooks{[this](uint8_t b, double s) {
                                log.push_back("terminal got " + std::to_string(b) + " at " +
                                              std::to_string(s));
                            },
                            [this](Terminal::Error e, double s) {
                                log.push_back(std::string("terminal: ") + Terminal::name(e) +
                                              " at " + std::to_string(s));
                            }});
    }
    // Reads `address` into the log.
    void look(uint32_t address) {
        log.push_back(chip.registerName(address) + " = " + std::to_string(rd(address)) + " at " +
                      std::to_string(now()));
    }
    // Moves time on to `cycle` event by event, as a run does.
    void runTo(uint64_t cycle) {
        while (chip.scheduler().nextDue() <= cycle)
            at(chip.scheduler().nextDue());
        at(cycle);
    }
    std::vector<uint8_t> save() {
        std::vector<uint8_t> bytes;
        StateIo io(bytes);
        chip.state(io);
        return bytes;
    }
    void load(std::span<const uint8_t> bytes) {
        StateIo io(bytes);
        chip.state(io);
        io.finish();
    }
};

// A chip brought into a busy state, saved there and loaded into a fresh chip: from then on the
// two go on alike, the same log and the same state. And the first, taken back there, goes on as
// it did the first time, but for the notes, which it does not give twice. `wire` attaches what
// both chips have (terminals), `busy` brings the first one there, `then` goes on.
struct StateCase {
    const char *name;
    std::function<void(LoggedChip &)> busy, then;
    std::function<void(LoggedChip &)> wire = [](LoggedChip &) {};
};

inline void expectSameAfterLoad(const StateCase &c) {
    SCOPED_TRACE(c.name);
    auto first = std::make_unique<LoggedChip>(), second = std::make_unique<LoggedChip>();
    c.wire(*first);
    c.wire(*second);
    c.busy(*first);
    std::vector<uint8_t> bytes = first->save();
    size_t mark = first->log.size();
    second->log.clear();
    second->load(bytes);
    EXPECT_EQ(second->save(), bytes) << "saved again as loaded";
    EXPECT_TRUE(second->log.empty()) << "a load tells no one: " << second->log.front();
    c.then(*first);
    c.then(*second);
    std::vector<std::string> ahead(first->log.begin() + long(mark), first->log.end());
    EXPECT_EQ(ahead, second->log);
    std::vector<uint8_t> end = first->save();
    EXPECT_TRUE(end == second->save()) << "the states differ at the end";

    first->log.clear();
    first->load(bytes);
    c.then(*first);
    std::erase_if(ahead, [](const std::string &l) { return l.rfind("note: ", 0) == 0; });
    EXPECT_EQ(first->log, ahead) << "taken back";
    EXPECT_TRUE(first->save() == end) << "taken back, the state differs at the end";
}

// A register's reset value, what it reads after all ones are written, then after all zeros:
// R/W bits follow the writes, read-only bits keep their value, W1C bits clear on a 1 and stay
// clear, W1S bits set on a 1 and stay set, write-only registers read 0.
struct AccessRow {
    uint32_t address;
    const char *name;
    uint32_t reset, ones, zeros;
};

constexpr uint32_t SYSCON = 0x40048000;
constexpr uint32_t SYSMEMREMAP = SYSCON, PRESETCTRL = SYSCON + 0x004, SYSPLLCTRL = SYSCON + 0x008,
                   SYSPLLSTAT = SYSCON + 0x00C, WDTOSCCTRL = SYSCON + 0x024,
                   SYSPLLCLKSEL = SYSCON + 0x040, SYSPLLCLKUEN = SYSCON + 0x044,
                   MAINCLKSEL = SYSCON + 0x070, MAINCLKUEN = SYSCON + 0x074,
                   SYSAHBCLKDIV = SYSCON + 0x078, SYSAHBCLKCTRL = SYSCON + 0x080,
                   UARTCLKDIV = SYSCON + 0x094, UARTFRGDIV = SYSCON + 0x0F0,
                   UARTFRGMULT = SYSCON + 0x0F4, PDRUNCFG = SYSCON + 0x238;
constexpr uint32_t PINASSIGN0 = 0x4000C000, PINENABLE0 = 0x4000C1C0;
constexpr uint32_t DIR0 = 0xA0002000, PIN0 = 0xA0002100, SET0 = 0xA0002200, CLR0 = 0xA0002280;
constexpr uint32_t MRT = 0x40004000;
constexpr uint32_t USART0 = 0x40064000, U_CFG = USART0, U_STAT = USART0 + 0x08,
                   U_TXDATA = USART0 + 0x1C, U_BRG = USART0 + 0x20;

// Each row on a chip fresh from reset with the blocks of `clocks` (SYSAHBCLKCTRL bits) clocked.
inline void expectAccessTypes(std::initializer_list<AccessRow> rows, uint32_t clocks) {
    for (const AccessRow &r : rows) {
        SCOPED_TRACE(r.name);
        Lpc810 fresh;
        fresh.write(SYSAHBCLKCTRL, 4, 0xDF | clocks);
        uint32_t v = 0;
        EXPECT_EQ(fresh.registerName(r.address), r.name);
        ASSERT_TRUE(fresh.read(r.address, 4, v));
        EXPECT_EQ(v, r.reset) << "reset";
        fresh.write(r.address, 4, 0xFFFFFFFF);
        fresh.read(r.address, 4, v);
        EXPECT_EQ(v, r.ones) << "after ones";
        fresh.write(r.address, 4, 0);
        fresh.read(r.address, 4, v);
        EXPECT_EQ(v, r.zeros) << "after zeros";
    }
}

} // namespace lpc810sim
