// The simulated board behind the protocol: small programs in flash, driven by the packets GDB
// sends, interpreted and translated.
#include "board_target.h"
#include "packet.h"
#include "protocol.h"
#include "thumb.h"

#include <gtest/gtest.h>

#include <chrono>

namespace gdb {
namespace {

using namespace support::thumb;
using lpc810sim::Image;
using lpc810sim::Simulator;

constexpr uint32_t kCode = 0x40; // behind the 16 core vectors
constexpr uint32_t kRamWord = 0x10000100;
constexpr uint32_t kNothing = 0x20000000; // no memory there: a load is a bus error

// `code` at kCode, entered from reset; NMI and HardFault loop on the spot behind it.
Image imageOf(const std::vector<Instruction> &code) {
    std::vector<uint16_t> halfwords = assemble(code);
    uint32_t handler = kCode + 2 * uint32_t(halfwords.size());
    for (uint16_t h : assemble({b(0)}))
        halfwords.push_back(h);
    uint32_t vectors[16] = {0x10000400, kCode | 1, handler | 1, handler | 1};
    Image image;
    for (uint32_t v : vectors)
        for (int i = 0; i < 4; ++i)
            image.flash.push_back(uint8_t(v >> (8 * i)));
    for (uint16_t h : halfwords) {
        image.flash.push_back(uint8_t(h));
        image.flash.push_back(uint8_t(h >> 8));
    }
    image.symbols.push_back({"HardFault_Handler", handler, 2, true, true, false});
    return image;
}

// What GDB sees of the register in a stop reply ("0f:40000000;" for PC).
std::string stopRegister(unsigned n, uint32_t value) {
    return toHex(std::string(1, char(n))) + ":" + hexWord(value) + ";";
}

struct Board {
    Image image;
    Simulator sim{image};
    BoardTarget target{sim, {}};
    Protocol protocol{target};

    Board(const std::vector<Instruction> &code, bool translated) : image(imageOf(code)) {
        sim.setTranslation(translated);
    }
    // The replies to one packet; a run that finds no stop gives up after two seconds.
    std::vector<std::string> send(std::string_view packet) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        return protocol.handle(packet, [&] { return std::chrono::steady_clock::now() > deadline; })
            .packets;
    }
    std::string reply(std::string_view packet) {
        auto replies = send(packet);
        return replies.empty() ? "" : replies.back();
    }
    uint32_t reg(unsigned n) { return target.readRegister(n); }
};

class BoardTargetTest : public testing::TestWithParam<bool> {};

// The counting loop: adds r0, #1 at kCode, b back to it.
const std::vector<Instruction> kLoop = {adds(r0, 1), b(-2)};

TEST_P(BoardTargetTest, ResumingFromABreakpointStepsOffIt) {
    Board board(kLoop, GetParam());
    ASSERT_EQ(board.reply("Z0,40,2"), "OK"); // kCode
    // Reset left PC at the breakpoint: each continue goes once round the loop.
    for (uint32_t round = 1; round <= 2; ++round) {
        std::string stop = board.reply("c");
        EXPECT_TRUE(stop.starts_with("T05")) << stop;
        EXPECT_NE(stop.find(stopRegister(15, kCode)), std::string::npos) << stop;
        EXPECT_EQ(board.reg(0), round);
    }
    board.reply("s");
    EXPECT_EQ(board.reg(15), kCode + 2) << "a step from a breakpoint executes its instruction";
    EXPECT_EQ(board.reg(0), 3u);
}

struct WatchCase {
    const char *name;
    char type; // of the Z packet
    const char *reason;
    uint32_t pc; // of the instruction that makes the access, where the target stops
};

void PrintTo(const WatchCase &c, std::ostream *os) {
    *os << c.name;
}

class WatchKinds : public testing::TestWithParam<std::tuple<WatchCase, bool>> {};

// str r0, [r1] at kCode, ldr r2, [r1] after it, round and round.
TEST_P(WatchKinds, StopNamesTheKindAndTheAddress) {
    const auto &[c, translated] = GetParam();
    Board board({str(r0, r1), ldr(r2, r1), adds(r0, 1), b(-6)}, translated);
    ASSERT_EQ(board.reply("P1=" + hexWord(kRamWord)), "OK");
    char z[32];
    std::snprintf(z, sizeof z, "Z%c,%x,4", c.type, kRamWord);
    ASSERT_EQ(board.reply(z), "OK");
    std::string stop = board.reply("c");
    char reason[48];
    std::snprintf(reason, sizeof reason, "T05%s:%x;", c.reason, kRamWord);
    EXPECT_TRUE(stop.starts_with(reason)) << stop;
    EXPECT_NE(stop.find(stopRegister(15, c.pc)), std::string::npos) << stop;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WatchKinds,
    testing::Combine(testing::Values(WatchCase{"Write", '2', "watch", kCode},
                                     WatchCase{"Read", '3', "rwatch", kCode + 2},
                                     WatchCase{"Access", '4', "awatch", kCode}),
                     testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "Translated" : "Interpreted");
    });

// ldr r2, [r1] at kCode with r1 where nothing answers, from either stack: the message names the
// PC of the frame the core stacked, which is on the process stack when Thread mode uses it.
TEST_P(BoardTargetTest, HardFaultMessageNamesTheFaultingInstruction) {
    for (bool processStack : {false, true}) {
        Board board({nop(), ldr(r2, r1), b(-4)}, GetParam());
        board.reply("P1=" + hexWord(kNothing));
        if (processStack) {
            board.reply("P12=" + hexWord(0x10000300)); // PSP
            board.reply("P14=" + hexWord(2));          // CONTROL.SPSEL
        }
        auto replies = board.send("c");
        ASSERT_EQ(replies.size(), 2u) << processStack;
        EXPECT_EQ(*fromHex(replies[0].substr(1)),
                  "HardFault taken; the faulting instruction is at 0x00000042\n")
            << processStack;
        EXPECT_TRUE(replies[1].starts_with("T0b")) << replies[1];
    }
}

// The System Control Space takes word accesses only, as the core's bus does.
TEST_P(BoardTargetTest, OneWordIsOneWordAccess) {
    Board board(kLoop, GetParam());
    EXPECT_EQ(board.reply("me000ed00,4"), hexWord(0x410CC601)); // CPUID
    EXPECT_EQ(board.reply("Me000e014,4:" + hexWord(0x123456)), "OK");
    EXPECT_EQ(board.reply("me000e014,4"), hexWord(0x123456)); // SYST_RVR
}

INSTANTIATE_TEST_SUITE_P(Ways, BoardTargetTest, testing::Bool(), [](const auto &info) {
    return info.param ? "Translated" : "Interpreted";
});

} // namespace
} // namespace gdb
