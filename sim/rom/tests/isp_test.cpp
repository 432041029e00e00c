// The ISP loader's commands through a host-side client that speaks its line protocol: every
// command's success and error replies, echo, the lock, and what each CRP level forbids.
#include "chip.h"
#include "isp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lpc810sim {
namespace {

// The chip outlives each Isp made over it: members go in reverse order of declaration, so isp is
// destroyed first, while the chip and the records its hooks write to still exist.
struct Client : ::testing::Test {
    Lpc810 chip;
    std::string out;
    // The longest delay handed over with any reply since the last exchange() began, in seconds.
    double delay = 0;
    std::vector<std::pair<uint32_t, unsigned>> bauds;
    std::vector<uint32_t> gone;
    std::unique_ptr<Isp> isp;

    Client() { start(Crp::kNone); }
    // Puts a new Isp in place of the old one, which loses the handshake, the unlock and the echo
    // setting. The chip stays, so flash and RAM keep their contents, and bauds and gone are not
    // cleared either.
    void start(Crp crp) {
        isp = std::make_unique<Isp>(
            chip.bootRom(), chip.flashProgrammer(), chip.sram(), crp,
            Isp::Hooks{[this](const std::string &b, double d) {
                           out += b;
                           delay = std::max(delay, d);
                       },
                       [this](uint32_t b, unsigned s) { bauds.emplace_back(b, s); },
                       [this](uint32_t a) { gone.push_back(a); }});
    }
    // Goes through uint8_t because char may be signed: a data byte such as 0xFF must reach the
    // loader as 255.
    void send(const std::string &bytes) {
        for (char c : bytes)
            isp->receive(uint8_t(c));
    }
    // Sends `bytes` and gives what came back since.
    std::string exchange(const std::string &bytes) {
        // Cleared before sending, so a reply left over from ready() or send() cannot be taken for
        // this one's.
        out.clear();
        delay = 0;
        send(bytes);
        return out;
    }
    // Synchronised, echo off: each command's reply alone.
    void ready(bool unlock = true) {
        // The echo is on until A 0 has been answered, so this has to come before any test that
        // expects bare replies. What it sends back stays in out until the next exchange() clears
        // it.
        send("?Synchronized\r\n12000\r\nA 0\r\n");
        if (unlock)
            send("U 23130\r\n");
    }
};

// One conversation in which each line depends on the state the earlier ones left, so the order of
// the expectations matters.
TEST_F(Client, HandshakeWithEcho) {
    EXPECT_EQ(exchange("x"), "") << "nothing before the first ?";
    EXPECT_EQ(exchange("?"), "Synchronized\r\n");
    EXPECT_EQ(exchange("Synchronized\r\n"), "Synchronized\r\nOK\r\n");
    EXPECT_EQ(exchange("12000\r\n"), "12000\r\nOK\r\n");
    EXPECT_EQ(exchange("J\r\n"), "J\r\n0\r\n33024\r\n");
    EXPECT_EQ(exchange("A 0\r\n"), "A 0\r\n0\r\n") << "echoed before it takes effect";
    EXPECT_EQ(exchange("J\n"), "0\r\n33024\r\n") << "LF alone ends a line too";
}

TEST_F(Client, AWrongSynchronizedLineStartsOver) {
    send("?");
    EXPECT_EQ(exchange("Sync\r\n"), "Sync\r\n");
    EXPECT_EQ(exchange("J\r\n"), "") << "waits for ? again";
    EXPECT_EQ(exchange("?"), "Synchronized\r\n");
}

struct Case {
    const char *name;
    const char *command;
    const char *reply;
    // True by default, so that only the rows about the lock, which expect status 15, have to say
    // false.
    bool unlocked = true;
};

// Each row runs in a fixture of its own, with a new chip, so no row sees a sector prepared by
// another.
class Commands : public Client, public ::testing::WithParamInterface<Case> {};

TEST_P(Commands, Reply) {
    ready(GetParam().unlocked);
    EXPECT_EQ(exchange(std::string(GetParam().command) + "\r\n"), GetParam().reply);
}

// Addresses are decimal as the protocol wants them: 268435968 is 0x10000200 in RAM and 1024 is the
// start of sector 1. WritePastRam starts at 0x100003FC, so its 8 bytes run 4 past the end of the 1
// KB. Rows such as CopyCount and EraseBadSector leave the sector unprepared yet do not expect 9,
// which pins down that arguments are checked before preparation.
INSTANTIATE_TEST_SUITE_P(
    Isp, Commands,
    ::testing::Values(
        Case{"PartId", "J", "0\r\n33024\r\n"}, Case{"BootVersion", "K", "0\r\n13\r\n4\r\n"},
        Case{"Uid", "N", "0\r\n168496141\r\n324508639\r\n610839776\r\n2164262928\r\n"},
        Case{"Unknown", "Q 1", "1\r\n"}, Case{"NotALetter", "12", "1\r\n"},
        Case{"NotANumber", "J x", "12\r\n"}, Case{"TooFewNumbers", "P 1", "12\r\n"},
        Case{"TooManyNumbers", "J 1", "12\r\n"}, Case{"UnlockWrongCode", "U 1234", "16\r\n"},
        Case{"EchoBadValue", "A 2", "12\r\n"}, Case{"BaudUnknown", "B 1000 1", "17\r\n"},
        Case{"BaudStopBits", "B 9600 3", "18\r\n"}, Case{"Prepare", "P 0 3", "0\r\n"},
        Case{"PrepareBadSector", "P 2 4", "7\r\n"}, Case{"PrepareBackwards", "P 2 1", "7\r\n"},
        Case{"EraseLocked", "E 1 1", "15\r\n", false}, Case{"EraseNotPrepared", "E 1 1", "9\r\n"},
        Case{"EraseBadSector", "E 4 4", "7\r\n"},
        Case{"CopyLocked", "C 1024 268435968 64", "15\r\n", false},
        Case{"CopyNotPrepared", "C 1024 268435968 64", "9\r\n"},
        Case{"CopyCount", "C 1024 268435968 65", "6\r\n"},
        Case{"CopyDestination", "C 1056 268435968 64", "3\r\n"},
        Case{"CopyDestinationUnmapped", "C 4096 268435968 64", "5\r\n"},
        Case{"CopySourceUnaligned", "C 1024 268435970 64", "2\r\n"},
        Case{"CopySourceUnmapped", "C 1024 1024 64", "4\r\n"},
        Case{"WriteUnaligned", "W 268435970 4", "13\r\n"}, Case{"WriteUnmapped", "W 0 4", "14\r\n"},
        Case{"WritePastRam", "W 268436476 8", "14\r\n"},
        Case{"WriteCount", "W 268435968 3", "6\r\n"}, Case{"ReadUnaligned", "R 2 4", "13\r\n"},
        Case{"ReadCount", "R 0 5", "6\r\n"}, Case{"ReadUnmapped", "R 8192 4", "14\r\n"},
        Case{"BlankBadSector", "I 0 4", "7\r\n"},
        Case{"CompareUnaligned", "M 2 268435968 4", "3\r\n"},
        Case{"CompareSourceUnaligned", "M 0 268435969 4", "2\r\n"},
        Case{"CompareCount", "M 0 268435968 6", "6\r\n"},
        Case{"CompareUnmapped", "M 8192 268435968 4", "5\r\n"},
        Case{"CompareSourceUnmapped", "M 0 8192 4", "4\r\n"},
        Case{"CrcUnaligned", "S 2 4", "13\r\n"}, Case{"CrcUnmapped", "S 8192 4", "14\r\n"},
        Case{"GoLocked", "G 256 T", "15\r\n", false}, Case{"GoArm", "G 256 A", "12\r\n"},
        Case{"GoNoMode", "G 256", "12\r\n"}, Case{"GoOdd", "G 257 T", "13\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The way a flashing tool programs a sector: data to RAM, prepare, erase, prepare, copy, with
// each reply after the flash's time; then blank check, read back, compare and CRC.
TEST_F(Client, ProgramASectorAndReadItBack) {
    ready();
    std::string data;
    // Every byte value once, so CR, LF and ? are among the data and must be taken as data, not as
    // line ends or commands.
    for (int i = 0; i < 256; ++i)
        data += char(i);
    // 268436080 is 0x10000270, which is why the RAM is looked at from offset 0x270 below.
    EXPECT_EQ(exchange("W 268436080 256\r\n"), "0\r\n");
    EXPECT_EQ(exchange(data), "") << "echo off: the data are not sent back";
    EXPECT_EQ(std::memcmp(chip.sram().data() + 0x270, data.data(), 256), 0);
    EXPECT_EQ(exchange("P 1 1\r\n"), "0\r\n");
    EXPECT_EQ(exchange("E 1 1\r\n"), "0\r\n");
    EXPECT_EQ(delay, 100e-3);
    EXPECT_EQ(exchange("I 1 1\r\n"), "0\r\n");
    // The copy gets a prepare of its own after the erase; without a prepared sector it would
    // answer 9, as CopyNotPrepared shows.
    EXPECT_EQ(exchange("P 1 1\r\n"), "0\r\n");
    EXPECT_EQ(exchange("C 1024 268436080 256\r\n"), "0\r\n");
    EXPECT_EQ(delay, 4e-3);
    EXPECT_EQ(exchange("R 1024 256\r\n"), "0\r\n" + data);
    EXPECT_EQ(exchange("M 1024 268436080 256\r\n"), "0\r\n");
    // One bit of byte 13 differs. The comparison goes by words, so the reply names offset 12, the
    // start of the word that holds byte 13.
    chip.sram()[0x270 + 13] ^= 1;
    EXPECT_EQ(exchange("M 1024 268436080 256\r\n"), "10\r\n12\r\n");
    // The sector is no longer blank: the reply gives where the first word that is not blank lies,
    // 1024, then its value, with the lowest address in the lowest byte.
    EXPECT_EQ(exchange("I 1 1\r\n"), "8\r\n1024\r\n50462976\r\n") << "0x03020100";
    // CRC-32 of bytes 0..255.
    EXPECT_EQ(exchange("S 1024 256\r\n"), "0\r\n688229491\r\n");
}

TEST_F(Client, EchoSendsTheDataBackToo) {
    // Not ready(), which would turn the echo off. No unlock is sent either, so this also shows
    // that W works while locked.
    send("?Synchronized\r\n12000\r\n");
    EXPECT_EQ(exchange("W 268436080 4\r\n"), "W 268436080 4\r\n0\r\n");
    EXPECT_EQ(exchange("abcd"), "abcd");
    EXPECT_EQ(exchange("J\r\n"), "J\r\n0\r\n33024\r\n") << "back to commands after the data";
}

// Sector 0 reads with the boot ROM's first 64 bytes over it: never blank.
TEST_F(Client, SectorZeroShowsTheRomVectors) {
    ready();
    send("P 0 0\r\nE 0 0\r\n");
    uint32_t stack = BootRom::kIspStack;
    EXPECT_EQ(exchange("I 0 0\r\n"), "8\r\n0\r\n" + std::to_string(stack) + "\r\n");
    // Byte 64 is the first one past the ROM's 64, so here the erased flash itself shows.
    EXPECT_EQ(exchange("R 64 4\r\n"), "0\r\n\xFF\xFF\xFF\xFF");
}

TEST_F(Client, BaudAndGoAfterTheirReplies) {
    ready();
    EXPECT_EQ(exchange("B 57600 2\r\n"), "0\r\n");
    EXPECT_EQ(bauds, (std::vector<std::pair<uint32_t, unsigned>>{{57600, 2}}));
    // The hook only records the address, so the test goes on after G instead of running code at 0.
    EXPECT_EQ(exchange("G 0 T\r\n"), "0\r\n");
    EXPECT_EQ(gone, std::vector<uint32_t>{0});
}

TEST_F(Client, CodeReadProtection) {
    const struct {
        Crp crp;
        const char *command;
        const char *reply;
    } rows[] = {
        {Crp::kCrp1, "R 0 4", "19\r\n"},
        {Crp::kCrp1, "M 0 268435968 4", "19\r\n"},
        {Crp::kCrp1, "S 0 4", "19\r\n"},
        {Crp::kCrp1, "W 268436220 4", "19\r\n"}, // below 0x10000300
        {Crp::kCrp1, "W 268436224 0", "0\r\n"},
        {Crp::kCrp1, "C 0 268436224 64", "19\r\n"}, // sector 0
        {Crp::kCrp1, "C 1024 268436224 64", "9\r\n"},
        {Crp::kCrp1, "E 0 1", "19\r\n"},
        {Crp::kCrp1, "E 0 3", "9\r\n"}, // all sectors
        {Crp::kCrp1, "E 1 1", "9\r\n"},
        {Crp::kCrp1, "G 256 T", "0\r\n"},
        {Crp::kCrp2, "W 268436224 4", "19\r\n"},
        {Crp::kCrp2, "C 1024 268436224 64", "19\r\n"},
        {Crp::kCrp2, "G 256 T", "19\r\n"},
        {Crp::kCrp2, "E 1 1", "19\r\n"},
        {Crp::kCrp2, "E 0 3", "9\r\n"},
        {Crp::kCrp2, "J", "0\r\n33024\r\n"},
        {Crp::kCrp3, "R 0 4", "19\r\n"},
        {Crp::kCrp3, "E 1 1", "19\r\n"},
        {Crp::kNoIsp, "R 64 4", "0\r\n\0\0\0\0"},
    };
    // The rows share one chip and get a new Isp each. That works because none of them changes
    // flash or RAM: the copies and erases are all refused, and the one accepted write has a length
    // of 0.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        start(row.crp);
        ready();
        std::string expected(row.reply, row.reply + std::strlen(row.reply));
        // The reply holds four zero bytes, and strlen stops at the first of them after 3
        // characters. The full 7 bytes need a string built with its length.
        if (std::string(row.command) == "R 64 4")
            expected = std::string("0\r\n\0\0\0\0", 7);
        EXPECT_EQ(exchange(std::string(row.command) + "\r\n"), expected);
    }
}

} // namespace
} // namespace lpc810sim
