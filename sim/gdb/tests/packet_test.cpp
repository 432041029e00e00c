/*
 * Checks the packet layer without a target: framing, hex and number conversion and binary escaping
 * on fixed strings, then the stream decoder on a table of inputs. A decoder case runs through two
 * fresh decoders, once whole and once byte by byte, and both must give the same events, so no
 * result may depend on how the stream was cut.
 */
#include "packet.h"

#include <gtest/gtest.h>

namespace gdb {
namespace {

using namespace std::string_literals;
using Kind = Decoder::Event::Kind;

TEST(Packet, FrameAndChecksum) {
    EXPECT_EQ(frame(""), "$#00");
    // The sum of the payload bytes: 0x4f + 0x4b = 0x9a.
    EXPECT_EQ(frame("OK"), "$OK#9a");
    EXPECT_EQ(frame("qSupported"), "$qSupported#37");
    EXPECT_EQ(checksum("\xff\x02"s), 0x01); // wraps modulo 256
}

TEST(Packet, Hex) {
    // The s suffix keeps the zero byte; a plain literal would end there.
    EXPECT_EQ(toHex("\x00\x7f\xff"s), "007fff");
    EXPECT_EQ(fromHex("007fFF"), "\x00\x7f\xff"s);
    EXPECT_EQ(fromHex(""), ""s);
    for (const char *bad : {"0", "0g", "g0", "12 4"})
        EXPECT_EQ(fromHex(bad), std::nullopt) << bad;
}

TEST(Packet, Numbers) {
    EXPECT_EQ(parseNumber("0"), 0u);
    EXPECT_EQ(parseNumber("10000000"), 0x10000000u);
    EXPECT_EQ(parseNumber("00000000ffffffff"), 0xffffffffu); // leading zeros are not width
    // Nine digits starting with 1 need 33 bits and must be refused, not cut to 32.
    for (const char *bad : {"", "100000000", "-1", "1x", " 1"})
        EXPECT_EQ(parseNumber(bad), std::nullopt) << bad;
    // Words travel least significant byte first: 78 56 34 12.
    EXPECT_EQ(hexWord(0x12345678), "78563412");
    EXPECT_EQ(parseWord("78563412"), 0x12345678u);
    for (const char *bad : {"7856341", "785634120", "7856341x"})
        EXPECT_EQ(parseWord(bad), std::nullopt) << bad;
}

TEST(Packet, BinaryEscapes) {
    const std::string raw = "a$b#c}d*e\x03\x00"s;
    // An escaped byte becomes } and the byte xor 0x20, so $ (0x24) gives 0x04 and } (0x7d) gives
    // ]. The bytes 0x03 and 0x00 pass unchanged. The literal is split because "\x04b" would read b
    // as another hex digit.
    EXPECT_EQ(escapeBinary(raw), "a}\x04"
                                 "b}\x03"
                                 "c}]d}\x0a"
                                 "e\x03\x00"s);
    EXPECT_EQ(unescapeBinary(escapeBinary(raw)), raw);
    EXPECT_EQ(unescapeBinary("ab}"), std::nullopt); // ends inside an escape
}

struct DecodeCase {
    const char *name;
    std::string input;
    std::vector<Decoder::Event> events;
};

} // namespace

// Outside the unnamed namespace, since gtest finds it by argument-dependent lookup in the
// namespace of Event, which does not look into the unnamed one.
void PrintTo(const Decoder::Event &e, std::ostream *os) {
    *os << int(e.kind) << " \"" << e.payload << '"';
}

namespace {

void PrintTo(const DecodeCase &c, std::ostream *os) {
    *os << c.name;
}

class DecoderCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecoderCases, Events) {
    const DecodeCase &c = GetParam();
    std::deque<Decoder::Event> whole, split;
    // Eight payload bytes are the limit that AtLimit meets and OverLimit passes by one.
    Decoder(8).feed(c.input, whole);
    EXPECT_EQ(std::vector(whole.begin(), whole.end()), c.events);
    // The same bytes one at a time, as TCP may deliver them.
    Decoder bytewise(8);
    for (char b : c.input)
        bytewise.feed(std::string_view(&b, 1), split);
    EXPECT_EQ(std::vector(split.begin(), split.end()), c.events);
}

const Decoder::Event kOk{Kind::Packet, "OK"}, kBad{Kind::Bad, {}};

// A $ within the payload drops the unfinished packet without an event, but a $ in place of a
// checksum digit reports Bad; either way it starts the next packet. An overlong packet is Oversize
// only if its checksum matches, otherwise Bad. Payloads come out still escaped.
INSTANTIATE_TEST_SUITE_P(
    Stream, DecoderCases,
    testing::Values(DecodeCase{"Packet", "$OK#9a", {kOk}},
                    DecodeCase{"UppercaseChecksum", "$OK#9A", {kOk}},
                    DecodeCase{
                        "TwoPackets", "$qC#b4$g#67", {{Kind::Packet, "qC"}, {Kind::Packet, "g"}}},
                    DecodeCase{"Empty", "$#00", {{Kind::Packet, ""}}},
                    DecodeCase{"AcksAndInterrupt",
                               "+-\x03",
                               {{Kind::Ack, {}}, {Kind::Nak, {}}, {Kind::Interrupt, {}}}},
                    DecodeCase{"GarbageBetween", "xyz\r\n$OK#9a", {kOk}},
                    DecodeCase{"WrongChecksum", "$OK#9b$OK#9a", {kBad, kOk}},
                    DecodeCase{"NotHexChecksum", "$OK#zz$OK#9a", {kBad, kOk}},
                    DecodeCase{"ChecksumCutByDollar", "$OK#9$OK#9a", {kBad, kOk}},
                    DecodeCase{"TruncatedRestarts", "$qSupp$OK#9a", {kOk}},
                    DecodeCase{"LoneDollar", "$$OK#9a", {kOk}},
                    DecodeCase{"InterruptInsideIsData", "$\x03#03", {{Kind::Packet, "\x03"}}},
                    DecodeCase{"BinaryKeptEscaped", "$X}]#32", {{Kind::Packet, "X}]"}}},
                    DecodeCase{"EscapeAtEnd", "$X}#d5", {{Kind::Packet, "X}"}}},
                    DecodeCase{"AtLimit", "$12345678#a4", {{Kind::Packet, "12345678"}}},
                    DecodeCase{"OverLimit", "$123456789#dd$OK#9a", {{Kind::Oversize, {}}, kOk}},
                    DecodeCase{"OverLimitBadSum", "$123456789#00", {kBad}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace gdb
