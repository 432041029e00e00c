/*
 * Feeds packet payloads straight to Protocol::handle, with no socket or framing, and checks the
 * replies, the calls that reach FakeTarget and what the server is told to do next. Most checks are
 * rows of Case tables, run by the one body of ProtocolCases with a new target and protocol for
 * each row. A row may first send packets that set up state, such as offered features, inserted
 * breakpoints or extended mode. Behaviour that needs several packets compared together, such as a
 * flash load or a description read in pieces, has tests of its own below the tables.
 */
#include "fake_target.h"
#include "protocol.h"
#include "target_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace gdb {
namespace {

using namespace std::string_literals;
using Next = Protocol::Next;
using Kind = Stop::Kind;

// sp, lr and pc of the fake target as a stop reply carries them.
const std::string kRegs = "0d:00040010;0e:f9ffffff;0f:00010000;";

// Repeats one register's hex for the whole register file, as a 'G' packet carries it. With 8
// digits for each of the 21 registers that makes 168 digits, so cutting 8 off the front leaves
// exactly one register too few.
std::string all(std::string hex) {
    std::string out;
    for (unsigned n = 0; n < Target::kRegisters; ++n)
        out += hex;
    return out;
}

// One row of the tables. The defaults for `calls` and `next` are checked like given values: a row
// that leaves them out asserts that the packet made no call on the target and that serving goes
// on. A rejected packet therefore also proves that nothing was changed before the error was found.
struct Case {
    const char *name;
    std::vector<std::string> before; // packets sent first, replies not checked
    std::vector<Stop> stops;         // what the target's step and resume return
    std::string packet;
    std::vector<std::string> replies;
    std::vector<std::string> calls = {}; // of the target, after `before`
    Next next = Next::Serve;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class ProtocolCases : public testing::TestWithParam<Case> {};

TEST_P(ProtocolCases, Reply) {
    const Case &c = GetParam();
    FakeTarget target;
    // Two bytes that differ from each other and from the zeros after them, so a read at the start
    // of RAM shows both its order and its length: three bytes give "123400".
    target.ram[0] = 0x12;
    target.ram[1] = 0x34;
    Protocol protocol(target);
    int polls = 0;
    // True on the third poll alone, counted over `before` and the packet together. A run with no
    // stop queued can thus go on for a while and then end as interrupted, which the replies show
    // as signal 02. A second such run in the same row would find the count already past 3.
    auto interrupted = [&] { return ++polls == 3; };
    for (const auto &packet : c.before)
        protocol.handle(packet, interrupted);
    // Both lines must follow the `before` packets: their calls are dropped here, and the stops are
    // queued only now so that a "c" in `before` cannot use up one meant for the packet under test.
    target.calls.clear();
    target.stops.assign(c.stops.begin(), c.stops.end());
    Protocol::Reply reply = protocol.handle(c.packet, interrupted);
    EXPECT_EQ(reply.packets, c.replies);
    EXPECT_EQ(target.calls, c.calls);
    EXPECT_EQ(reply.next, c.next);
}

// Signal 5 with no address, access kind or text. It does not say which sort of breakpoint was hit;
// the swbreak and hwbreak rows show that the protocol works this out from the points inserted.
const Stop kBreak{Kind::Breakpoint, 5, 0, 0, {}};
const std::string kHello = toHex("hello");

// Register values travel in target byte order, low byte first: 78563412 is written as 0x12345678,
// and pc at 0x100 reads as 00010000. Register numbers are hexadecimal, so p14 is register 20, the
// last one, and p15 is the first past the end. The malformed 'G' rows expect no calls, so the
// whole payload has to be checked before the first register is written.
INSTANTIATE_TEST_SUITE_P(
    Registers, ProtocolCases,
    testing::Values(
        Case{"Initial", {}, {}, "?", {"S05"}},
        Case{"ReadAll",
             {},
             {},
             "g",
             {"00000000010000000200000003000000040000000500000006000000070000000800000009000000"
              "0a0000000b0000000c00000000040010f9ffffff000100001000000011000000120000001300000014"
              "000000"}},
        Case{"WriteAll",
             {},
             {},
             "G" + all("78563412"),
             {"OK"},
             [] {
                 // Built in a lambda called on the spot, since the list follows
                 // Target::kRegisters. It also fixes the order of the writes: register 0 first,
                 // then upwards.
                 std::vector<std::string> calls;
                 for (unsigned n = 0; n < Target::kRegisters; ++n)
                     calls.push_back("reg " + std::to_string(n) + " = 12345678");
                 return calls;
             }()},
        Case{"WriteAllShort", {}, {}, "G" + all("78563412").substr(8), {"E01"}},
        Case{"WriteAllLong", {}, {}, "G" + all("78563412") + "78563412", {"E01"}},
        Case{"WriteAllTrailing", {}, {}, "G" + all("78563412") + "7", {"E01"}},
        Case{"WriteAllNotHex", {}, {}, "G" + all("7856341x"), {"E01"}},
        Case{"ReadOne", {}, {}, "pf", {"00010000"}},
        Case{"ReadControl", {}, {}, "p14", {"14000000"}},
        Case{"ReadPastLast", {}, {}, "p15", {"E01"}}, Case{"ReadOneBad", {}, {}, "p", {"E01"}},
        Case{"WriteOne", {}, {}, "Pf=00020000", {"OK"}, {"reg 15 = 200"}},
        Case{"WriteOneShortValue", {}, {}, "Pf=0002", {"E01"}},
        Case{"WritePastLast", {}, {}, "P15=00000000", {"E01"}},
        Case{"WriteOneNoValue", {}, {}, "Pf", {"E01"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Packets give addresses and lengths in hex, while the recorded call has its length in decimal:
// 400 becomes 1024. An erase must cover whole sectors, and 0xc00 + 0x800 = 0x1400 and 0xffe + 3 =
// 0x1001 both run past the end. In "Write", }\x03 is one escaped '#', so three bytes arrive; its
// literal is split because "\x03ab" would read as a single hex escape. vFlashDone writes the four
// bytes at 0x1c only when something was written before it.
INSTANTIATE_TEST_SUITE_P(
    Flash, ProtocolCases,
    testing::Values(Case{"EraseSector", {}, {}, "vFlashErase:400,400", {"OK"}, {"flash 400 1024"}},
                    Case{"EraseUnaligned", {}, {}, "vFlashErase:200,400", {"E01"}},
                    Case{"ErasePartOfASector", {}, {}, "vFlashErase:0,200", {"E01"}},
                    Case{"ErasePastTheEnd", {}, {}, "vFlashErase:c00,800", {"E01"}},
                    Case{"Write",
                         {},
                         {},
                         "vFlashWrite:10:}\x03"
                         "ab",
                         {"OK"},
                         {"flash 10 3"}},
                    Case{"WritePastTheEnd", {}, {}, "vFlashWrite:ffe:abc", {"E01"}},
                    Case{"WriteBadAddress", {}, {}, "vFlashWrite:zz:ab", {"E01"}},
                    Case{"WriteNoData", {}, {}, "vFlashWrite:10", {"E01"}},
                    Case{"DoneWithoutWrites", {}, {}, "vFlashDone", {"OK"}},
                    Case{"DoneAfterWrites",
                         {"vFlashWrite:0:\x01\x00\x00\x00\x02"s},
                         {},
                         "vFlashDone",
                         {"OK"},
                         {"flash 1c 4"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A load as GDB makes it: the sectors erased, the image written, and at the end word 7 of the
// vector table set so that words 0 to 7 sum to zero.
TEST(Flash, LoadLeavesTheBootChecksum) {
    FakeTarget target;
    Protocol protocol(target);
    auto never = [] { return false; };
    std::string image;
    // Word 7 starts as 0x99999999, a value that must not survive. The other seven sum to
    // 0x100004f9, so the word put in its place has to be 0xeffffb07 for the total to wrap to zero.
    // Word 8 lies outside the sum and shows whether the write stays within the table.
    for (uint32_t word : {0x10000400u, 0xd5u, 0x11u, 0x13u, 0u, 0u, 0u, 0x99999999u, 0x55u}) {
        // Low byte first, the order in which the target holds a word. The image contains zero
        // bytes, so it is built as a string with a length and escaped before it goes into a
        // packet.
        for (int byte = 0; byte < 4; ++byte)
            image += char(word >> (8 * byte));
    }
    for (const std::string &packet :
         {"vFlashErase:0,800"s, "vFlashWrite:0:" + escapeBinary(image), "vFlashDone"s})
        EXPECT_EQ(protocol.handle(packet, never).packets, std::vector<std::string>{"OK"}) << packet;
    // Copied out rather than read through a cast pointer, which would break the aliasing rules.
    // The comparison relies on a little-endian host.
    uint32_t words[9];
    std::memcpy(words, target.flash.data(), sizeof words);
    EXPECT_EQ(words[0] + words[1] + words[2] + words[3] + words[4] + words[5] + words[6] + words[7],
              0u);
    EXPECT_EQ(words[8], 0x55u);
    // The erase of 0x800 bytes ends here: the last byte inside reads as erased, and the next one
    // keeps the fake's initial zero.
    EXPECT_EQ(target.flash[0x7ff], 0xff);
    EXPECT_EQ(target.flash[0x800], 0x00);
}

// RAM ends at 0x10000400, so four bytes asked for at 0x100003fe come back as two, and the 2048
// digits of "ReadCapped" are the 1024 bytes up to that same end. "ReadWideAddress" needs 33 bits;
// cut to 32 it would be 0x10000000 and wrongly succeed. For 'X' the length counts bytes after
// unescaping: }\x03, }\x04, }] and }\x0a become 23, 24, 7d and 2a, which with ':' and the zero
// make six. A length of zero is answered OK without touching the target.
INSTANTIATE_TEST_SUITE_P(
    Memory, ProtocolCases,
    testing::Values(Case{"Read", {}, {}, "m10000000,3", {"123400"}},
                    Case{"ReadPartial", {}, {}, "m100003fe,4", {"0000"}},
                    Case{"ReadNothingThere", {}, {}, "m20000000,4", {"E01"}},
                    Case{"ReadCapped",
                         {},
                         {},
                         "m10000000,ffffffff",
                         {std::string(2048, '0').replace(0, 4, "1234")}},
                    Case{"ReadMalformed", {}, {}, "m10000000", {"E01"}},
                    Case{"ReadWideAddress", {}, {}, "m110000000,4", {"E01"}},
                    Case{"Write", {}, {}, "M10000004,2:beef", {"OK"}, {"write 4 beef"}},
                    Case{"WriteLengthMismatch", {}, {}, "M10000004,3:beef", {"E01"}},
                    Case{"WriteNotHex", {}, {}, "M10000004,2:bexf", {"E01"}},
                    Case{"WriteNoData", {}, {}, "M10000004,2", {"E01"}},
                    Case{"WriteNothingThere", {}, {}, "M20000000,2:beef", {"E01"}},
                    Case{"Binary",
                         {},
                         {},
                         "X10000008,6:}\x03}\x04}]}\x0a:\x00"s,
                         {"OK"},
                         {"write 8 23247d2a3a00"}},
                    Case{"BinaryProbe", {}, {}, "X10000000,0:", {"OK"}},
                    Case{"BinaryEscapeAtEnd", {}, {}, "X10000000,1:}", {"E01"}},
                    Case{"BinaryLengthMismatch", {}, {}, "X10000000,2:a", {"E01"}}),
    [](const auto &info) { return std::string(info.param.name); });

// 'Z' inserts and 'z' removes, with the type digit passed on as it is. Three outcomes are kept
// apart: a point the target refuses gives E01 after the call was made, a malformed packet gives
// E01 with no call, and an unknown type gets the empty reply, which tells GDB that the packet is
// not supported.
INSTANTIATE_TEST_SUITE_P(
    Points, ProtocolCases,
    testing::Values(Case{"Software", {}, {}, "Z0,100,2", {"OK"}, {"insert 0 100 2"}},
                    Case{"Hardware", {}, {}, "z1,100,2", {"OK"}, {"remove 1 100 2"}},
                    Case{"Watch", {}, {}, "Z2,10000004,4", {"OK"}, {"insert 2 10000004 4"}},
                    Case{"ReadWatch", {}, {}, "Z3,10000004,1", {"OK"}, {"insert 3 10000004 1"}},
                    Case{"AccessWatch", {}, {}, "z4,10000004,2", {"OK"}, {"remove 4 10000004 2"}},
                    Case{"Refused", {}, {}, "Z0,dead,2", {"E01"}, {"insert 0 dead 2"}},
                    Case{"UnknownType", {}, {}, "Z5,100,2", {""}},
                    Case{"Malformed", {}, {}, "Z0,100", {"E01"}},
                    Case{"NoComma", {}, {}, "Z0100,2", {"E01"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A stop reply is 'T', the signal in hex, an optional reason, then the registers. An address given
// with the packet is written to pc before the target moves, so the reply to "s200" already carries
// it. The swbreak and hwbreak reasons appear only if the client offered them, and a removed
// hardware point no longer counts. Fault text goes out as an 'O' packet ahead of the stop. For
// vCont the first action that fits thread 1 wins: "s:2;c:-1" skips the step and continues.
INSTANTIATE_TEST_SUITE_P(
    Running, ProtocolCases,
    testing::Values(
        Case{"Step", {}, {}, "s", {"T05" + kRegs}, {"step"}},
        Case{"StepFrom",
             {},
             {},
             "s200",
             {"T050d:00040010;0e:f9ffffff;0f:00020000;"},
             {"reg 15 = 200", "step"}},
        Case{"StepWithSignal", {}, {}, "S02", {"T05" + kRegs}, {"step"}},
        Case{"Interrupted", {}, {}, "c", {"T02" + kRegs}, {"resume"}},
        Case{"ContinueFromBad", {}, {}, "cxyz", {"E01"}},
        Case{"ContinueWithSignal",
             {},
             {},
             "C0b;300",
             {"T020d:00040010;0e:f9ffffff;0f:00030000;"},
             {"reg 15 = 300", "resume"}},
        Case{"BreakpointUnannounced", {}, {kBreak}, "c", {"T05" + kRegs}, {"resume"}},
        Case{"Swbreak",
             {"qSupported:swbreak+;hwbreak+", "Z0,100,2"},
             {kBreak},
             "c",
             {"T05swbreak:;" + kRegs},
             {"resume"}},
        Case{"SwbreakNotOffered",
             {"qSupported:hwbreak+", "Z0,100,2"},
             {kBreak},
             "c",
             {"T05" + kRegs},
             {"resume"}},
        Case{"Hwbreak",
             {"qSupported:swbreak+;hwbreak+", "Z1,100,2"},
             {kBreak},
             "c",
             {"T05hwbreak:;" + kRegs},
             {"resume"}},
        Case{"HwbreakRemoved",
             {"qSupported:swbreak+;hwbreak+", "Z1,100,2", "z1,100,2"},
             {kBreak},
             "c",
             {"T05swbreak:;" + kRegs},
             {"resume"}},
        Case{"StepBack", {}, {}, "bs", {"T05" + kRegs}, {"step back"}},
        Case{"StepBackAtStart",
             {},
             {{Kind::Start, 5, 0, 0, {}}},
             "bs",
             {"T05replaylog:begin;" + kRegs},
             {"step back"}},
        Case{"ContinueBackToStart",
             {},
             {{Kind::Start, 5, 0, 0, {}}},
             "bc",
             {"T05replaylog:begin;" + kRegs},
             {"resume back"}},
        Case{"ContinueBackToWatchpoint",
             {},
             {{Kind::Watchpoint, 5, 0x10000004, 'w', {}}},
             "bc",
             {"T05watch:10000004;" + kRegs},
             {"resume back"}},
        Case{"BackwardsUnknown", {}, {}, "bx", {""}},
        Case{"Watchpoint",
             {},
             {{Kind::Watchpoint, 5, 0x10000004, 'w', {}}},
             "c",
             {"T05watch:10000004;" + kRegs},
             {"resume"}},
        Case{"ReadWatchpoint",
             {},
             {{Kind::Watchpoint, 5, 0x10000004, 'r', {}}},
             "c",
             {"T05rwatch:10000004;" + kRegs},
             {"resume"}},
        Case{"AccessWatchpoint",
             {},
             {{Kind::Watchpoint, 5, 0x10, 'a', {}}},
             "s",
             {"T05awatch:10;" + kRegs},
             {"step"}},
        Case{"Fault",
             {},
             {{Kind::Fault, 11, 0, 0, "hello"}},
             "c",
             {"O" + kHello, "T0b" + kRegs},
             {"resume"}},
        Case{"Ended", {}, {{Kind::Ended, 0, 0, 0, {}}}, "c", {"W00"}, {"resume"}, Next::Ended},
        Case{"LastStop", {"c"}, {}, "?", {"T02" + kRegs}},
        Case{"VContQuery", {}, {}, "vCont?", {"vCont;c;C;s;S;t"}},
        Case{"VContContinue", {}, {}, "vCont;c", {"T02" + kRegs}, {"resume"}},
        Case{"VContContinueWithSignal", {}, {}, "vCont;C0b", {"T02" + kRegs}, {"resume"}},
        Case{"VContStepOurs", {}, {}, "vCont;s:1;c", {"T05" + kRegs}, {"step"}},
        Case{"VContOtherThread", {}, {}, "vCont;s:2;c:-1", {"T02" + kRegs}, {"resume"}},
        Case{"VContWithSignal", {}, {}, "vCont;S05:0", {"T05" + kRegs}, {"step"}},
        Case{"VContStop", {}, {}, "vCont;t", {"T00" + kRegs}},
        Case{"VContNoneOurs", {}, {}, "vCont;s:2", {"E01"}},
        Case{"VContUnknownAction", {}, {}, "vCont;x", {"E01"}},
        Case{"VContEmpty", {}, {}, "vCont;", {"E01"}}),
    [](const auto &info) { return std::string(info.param.name); });

// PacketSize is in hex, so 1000 means 4096 bytes. Extended mode is state kept between packets:
// after "!" the same vKill leaves `next` at Serve, and vRun is accepted where it otherwise gets
// the empty reply. A monitor reset also replaces the remembered stop, so "?" answers S05 again
// rather than the T02 of the earlier run. For qXfer, 'm' says more follows and 'l' marks the last
// piece, which may be empty when the offset is past the end.
INSTANTIATE_TEST_SUITE_P(
    Session, ProtocolCases,
    testing::Values(
        Case{"Supported",
             {},
             {},
             "qSupported:multiprocess+;swbreak+;hwbreak+;xmlRegisters=arm",
             {"PacketSize=1000;qXfer:features:read+;qXfer:memory-map:read+;swbreak+;hwbreak+;"
              "vContSupported+;QStartNoAckMode+;ReverseStep+;ReverseContinue+"}},
        Case{"Attached", {}, {}, "qAttached:1", {"1"}},
        Case{"CurrentThread", {}, {}, "qC", {"QC1"}},
        Case{"FirstThreads", {}, {}, "qfThreadInfo", {"m1"}},
        Case{"MoreThreads", {}, {}, "qsThreadInfo", {"l"}},
        Case{"SetThreadAny", {}, {}, "Hg0", {"OK"}}, Case{"SetThreadAll", {}, {}, "Hc-1", {"OK"}},
        Case{"SetThreadOther", {}, {}, "Hg2", {"E01"}},
        Case{"SetThreadNone", {}, {}, "Hg", {"E01"}}, Case{"ThreadAlive", {}, {}, "T1", {"OK"}},
        Case{"ThreadDead", {}, {}, "T2", {"E01"}},
        Case{"Monitor",
             {},
             {},
             "qRcmd," + toHex("help"),
             {"O" + toHex("did help\n"), "OK"},
             {"monitor help"}},
        Case{"MonitorReset",
             {"c"},
             {},
             "qRcmd," + toHex("reset"),
             {"O" + toHex("did reset\n"), "OK"},
             {"reset", "monitor reset"}},
        Case{"HaltedAfterReset", {"c", "qRcmd," + toHex("reset")}, {}, "?", {"S05"}},
        Case{"MonitorNotHex", {}, {}, "qRcmd,7", {"E01"}},
        Case{"NoAck", {}, {}, "QStartNoAckMode", {"OK"}, {}, Next::NoAck},
        Case{"Detach", {}, {}, "D", {"OK"}, {}, Next::Detach},
        Case{"DetachProcess", {}, {}, "D;1", {"OK"}, {}, Next::Detach},
        Case{"Kill", {}, {}, "k", {}, {}, Next::Kill},
        Case{"KillProcess", {}, {}, "vKill;1", {"OK"}, {}, Next::Kill},
        // target extended-remote: run resets the chip, kill leaves the server serving.
        Case{"ExtendedMode", {}, {}, "!", {"OK"}},
        Case{"ExtendedRun", {"!"}, {}, "vRun;", {"T05" + kRegs}, {"reset"}},
        Case{"ExtendedKill", {"!"}, {}, "vKill;1", {"OK"}, {}, Next::Serve},
        Case{"RunNotExtended", {}, {}, "vRun;", {""}}, Case{"Unknown", {}, {}, "qTStatus", {""}},
        Case{"UnknownV", {}, {}, "vMustReplyEmpty", {""}}, Case{"Empty", {}, {}, "", {""}},
        Case{"FeaturesUnknownAnnex", {}, {}, "qXfer:features:read:other.xml:0,10", {"E00"}},
        Case{"FeaturesMalformed", {}, {}, "qXfer:features:read:target.xml:0", {"E00"}},
        Case{"FeaturesPastEnd", {}, {}, "qXfer:features:read:target.xml:ffff,10", {"l"}},
        Case{"MemoryMap",
             {},
             {},
             "qXfer:memory-map:read::0,fff",
             {"l" + std::string(kMemoryMapXml)}},
        Case{"MemoryMapPart",
             {},
             {},
             "qXfer:memory-map:read::6,4",
             {"m" + std::string(kMemoryMapXml.substr(6, 4))}},
        Case{"MemoryMapMalformed", {}, {}, "qXfer:memory-map:read::0", {"E00"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A target without history offers no reverse execution, and refuses it when asked all the same.
TEST(Protocol, NoReverseWithoutHistory) {
    FakeTarget target;
    // Set before the first packet, so that both the feature list and the reverse packets see a
    // target without history.
    target.reversible_ = false;
    Protocol protocol(target);
    auto never = [] { return false; };
    // The prefix covers ReverseStep and ReverseContinue at once.
    EXPECT_EQ(protocol.handle("qSupported:swbreak+", never).packets.back().find("Reverse"),
              std::string::npos);
    // E01 and not the empty reply: the packets are known, but cannot be carried out on this
    // target.
    for (const char *packet : {"bs", "bc"})
        EXPECT_EQ(protocol.handle(packet, never).packets, std::vector<std::string>{"E01"});
}

TEST(Protocol, ConsoleTextSplitsIntoPackets) {
    FakeTarget target;
    // 3000 characters take 6000 hex digits, more than one packet of 4096 can hold, so two 'O'
    // packets are expected and then the stop reply.
    target.stops.push_back({Kind::Fault, 11, 0, 0, std::string(3000, 'x')});
    Protocol protocol(target);
    auto reply = protocol.handle("c", [] { return false; });
    ASSERT_EQ(reply.packets.size(), 3u);
    std::string text;
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(reply.packets[i][0], 'O');
        EXPECT_LT(reply.packets[i].size(), Protocol::kPacketSize);
        // Each piece is decoded by itself, so a split must never fall between the two digits of a
        // character.
        text += *fromHex(reply.packets[i].substr(1));
    }
    EXPECT_EQ(text, std::string(3000, 'x'));
    EXPECT_EQ(reply.packets[2], "T0b" + kRegs);
}

// GDB reads the description in pieces of the size it chooses; 'm' until the last one.
TEST(Protocol, TargetDescriptionInChunks) {
    // A small piece, one of nearly half a packet, and one twice the packet size, for which the
    // server has to send less than was asked.
    for (size_t chunk : {size_t(100), size_t(0x7ff), Protocol::kPacketSize * 2}) {
        FakeTarget target;
        Protocol protocol(target);
        std::string xml;
        for (bool more = true; more;) {
            char request[64];
            // The offset is the count of unescaped bytes received so far, not a multiple of
            // `chunk`, because a reply may hold less than was requested.
            std::snprintf(request, sizeof request, "qXfer:features:read:target.xml:%zx,%zx",
                          xml.size(), chunk);
            auto reply = protocol.handle(request, [] { return false; }).packets.at(0);
            // Ends the test on an error reply such as E00, whose text would otherwise be added to
            // the document.
            ASSERT_TRUE(reply[0] == 'm' || reply[0] == 'l') << reply;
            more = reply[0] == 'm';
            EXPECT_LT(reply.size(), Protocol::kPacketSize);
            // Pieces are unescaped one at a time, so an escape and the byte it covers have to
            // arrive in the same reply.
            xml += *unescapeBinary(reply.substr(1));
            // Stops as soon as more has come than the document holds, as would happen if the
            // offset were ignored and the same piece sent again.
            ASSERT_LE(xml.size(), kTargetXml.size());
        }
        EXPECT_EQ(xml, kTargetXml) << chunk;
    }
}

// The description numbers the registers as Target does: in order, the explicit numbers where
// they stand.
TEST(Protocol, TargetDescriptionNumbersRegistersAsTarget) {
    // The index in this list is the register number used by the 'p' and 'P' packets: pc is 15 and
    // control is 20.
    const std::vector<std::string> names = {"r0", "r1", "r2",   "r3",  "r4",  "r5",      "r6",
                                            "r7", "r8", "r9",   "r10", "r11", "r12",     "sp",
                                            "lr", "pc", "xpsr", "msp", "psp", "primask", "control"};
    ASSERT_EQ(names.size(), Target::kRegisters);
    // The raw string needs its own delimiter because the pattern contains )" itself, which would
    // end a plain one.
    std::regex reg(R"re(<reg name="(\w+)"[^>]*?(?: regnum="(\d+)")?[^>]*/>)re");
    // A named copy, since the regex iterator and its matches point into the string and it must
    // outlive the loop.
    std::string xml(kTargetXml);
    std::vector<std::string> found;
    // The number the next register gets if it states none: one more than the register before it,
    // starting from 0.
    int next = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), reg), end; it != end; ++it) {
        if ((*it)[2].matched)
            next = std::stoi((*it)[2]);
        // `found` holds the registers seen so far, so its size is the position of this one; a gap
        // or a repeated number shows up at the register where it begins.
        EXPECT_EQ(next, int(found.size())) << (*it)[1];
        found.push_back((*it)[1]);
        ++next;
    }
    // Numbers in sequence would not reveal a register missing at the end or two names exchanged;
    // comparing the names does.
    EXPECT_EQ(found, names);
}

} // namespace
} // namespace gdb
