// The journal's text: every kind of input read back as it was written, and files that are not
// whole journals refused with the reason and the line.
#include "journal.h"

#include "isp.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace lpc810replay {
namespace {

using Kind = Input::Kind;

// Gives one journal that holds every kind of input, shared by the tests below. A field that a
// record has no place for must stay at its default here, such as `n` of the temperature, or the
// journal read back would not compare equal. Some refusal cases search the text of this journal
// for "serial 0 hi", so the first serial text must keep that beginning.
Journal sample() {
    Journal j;
    j.flash = 0x1C2D3E4F;
    j.terminals = 2;
    // The space and the percent sign need escapes; the doubled backslash is a single one in the
    // option and is written as it stands.
    j.options = {"--baud", "9600", "--send", "a b%c\\n@0.1s"};
    auto input = [](uint64_t cycle, double seconds, Kind kind) {
        Input in;
        in.cycle = cycle;
        in.seconds = seconds;
        in.kind = kind;
        return in;
    };
    Input serial = input(1200, 1200 / 12e6, Kind::Serial);
    // The length is given because the text holds a NUL: without it the string would end after the
    // 10 bytes up to the newline. The bytes are 8 of "hi there", then CR, LF, NUL, 0x7F, 0xFF and
    // the percent sign.
    serial.text = std::string("hi there\r\n\0\x7F\xFF%", 14);
    // Same cycle as the input before: equal cycles are in order, only a lower one is refused.
    Input serial1 = input(1200, 1200 / 12e6, Kind::Serial);
    serial1.n = 1;
    serial1.text = "x";
    Input press = input(90000, 0.1 / 3, Kind::Drive); // a time with no short decimal form
    press.n = 1;
    press.level = 0;
    press.at = 0.1 / 3 + 0.01;
    // The copy keeps the press's time of about 0.033 s, while the volts after it come at about
    // 0.0079 s: the order that counts is that of the cycles, not of the seconds.
    Input release = press;
    release.cycle = 95000;
    release.level = -1;
    Input volts = input(95000, 0.0079166666666666673, Kind::Volts);
    volts.n = 0;
    volts.value = 1.25;
    volts.at = volts.seconds;
    Input reset = input(100000, 0.5, Kind::Reset);
    reset.n = 2;
    reset.afterStop = true;
    Input part = input(100001, 0.5000001, Kind::PartPress);
    part.text = "keys pad";
    part.n = 7;
    Input partUp = part;
    partUp.kind = Kind::PartRelease;
    Input warm = input(100002, 0.6, Kind::Temperature);
    warm.text = "lm75";
    warm.value = -12.5;
    j.inputs = {serial, serial1, press, release, volts, reset, part, partUp, warm};
    // The cycle count does not fit in 32 bits, so a reader that narrows it fails the comparison.
    j.end = RunEnd{123456789012ull, 98765432ull, 10.287, true};
    return j;
}

TEST(Journal, EveryKindOfInputReadsBackExactly) {
    Journal j = sample();
    std::string text = j.text();
    EXPECT_EQ(Journal::parse(text, "j"), j) << text;
    // And the text is one a person can read.
    EXPECT_NE(text.find("input 1200 1e-04 serial 0 hi%20there%0D%0A%00%7F%FF%25\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("option a%20b%25c\\n@0.1s\n"), std::string::npos) << text;
}

TEST(Journal, ReadFromAFile) {
    Journal j = sample();
    std::string path = ::testing::TempDir() + "journal-file-" + std::to_string(getpid());
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before it is read.
    std::ofstream(path, std::ios::binary) << j.text();
    EXPECT_EQ(Journal::read(path), j);
    std::remove(path.c_str());
    EXPECT_THROW(Journal::read(path), JournalError);
}

// A journal's lines with a good check line after them.
std::string sealed(const std::string &body) {
    char check[32];
    // The sum covers the body alone, up to and including its last newline, as the check line
    // cannot count itself.
    std::snprintf(check, sizeof check, "check 0x%08X\n",
                  lpc810sim::crc32(std::span<const uint8_t>(
                      reinterpret_cast<const uint8_t *>(body.data()), body.size())));
    return body + check;
}

// Each case must be refused with a reason that names the problem, and the file (and the line).
TEST(Journal, RefusesWhatIsNotAWholeJournal) {
    std::string good = sample().text();
    // Changes the first match only and leaves the old check line in place, so a change past the
    // header shows up as damage.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string t = good;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    const std::string head = "lpc810-sim journal 1\nflash 0x00000001\n";
    const std::string end = "end 10 1e-06 8\n";
    // Cases cut or altered from `good` are refused for their header, their ending or their check;
    // the header comes first, since another version is named as such although its check no longer
    // fits. Those built with `sealed` have a check that fits, so the parser gets as far as the
    // record at fault. What is absent altogether, such as the end, has no line to name.
    struct Case {
        const char *what;
        std::string text;
        const char *reason;
    } cases[] = {
        {"empty", "", "rec.journal: not a journal"},
        {"another file", "hello\n", "rec.journal: not a journal"},
        {"another version", replaced("journal 1", "journal 2"), "rec.journal: not a journal"},
        {"cut short", good.substr(0, good.size() / 2), "rec.journal: cut short"},
        {"no newline at the end", good.substr(0, good.size() - 1), "rec.journal: cut short"},
        {"a changed byte", replaced("serial 0 hi", "serial 0 ho"), "rec.journal: damaged"},
        {"a changed check", replaced("check 0x", "check 0x1"), "rec.journal: damaged"},
        {"a later version", replaced("journal 1\n", "journal 10\n"), "rec.journal: not a journal"},
        {"no end", sealed(head), "rec.journal: no end line"},
        {"no flash", sealed("lpc810-sim journal 1\n" + end), "rec.journal: no flash line"},
        {"an unknown record", sealed(head + "speed 2\n" + end), "rec.journal:3: unknown record"},
        {"an unknown input", sealed(head + "input 5 1e-07 wiggle 1\n" + end),
         "rec.journal:3: unknown kind of input 'wiggle'"},
        {"a missing field", sealed(head + "input 5 1e-07 serial 0\n" + end),
         "rec.journal:3: expected the bytes sent"},
        {"a field too many", sealed(head + "input 5 1e-07 reset 1 2\n" + end),
         "rec.journal:3: unexpected '2'"},
        {"a bad level", sealed(head + "input 5 1e-07 drive 1 h 0\n" + end),
         "rec.journal:3: expected a level 0, 1 or z"},
        {"no terminal", sealed(head + "terminals 0\n" + end),
         "rec.journal:3: a board has the terminal on USART0"},
        {"a pin out of range", sealed(head + "input 5 1e-07 drive 32 0 0\n" + end),
         "rec.journal:3: a pin 32 is out of range"},
        {"a serial line out of range", sealed(head + "input 5 1e-07 serial 2 x\n" + end),
         "rec.journal:3: a serial line 2 is out of range"},
        {"a bad escape", sealed(head + "input 5 1e-07 serial 0 a%4\n" + end),
         "rec.journal:3: a bad %XX escape"},
        {"a negative cycle", sealed(head + "input -5 1e-07 reset 1\n" + end),
         "rec.journal:3: expected a cycle"},
        {"a time that is not a number", sealed(head + "input 5 soon reset 1\n" + end),
         "rec.journal:3: expected a time, not 'soon'"},
        {"inputs out of order",
         sealed(head + "input 5 1e-07 reset 1\ninput 4 1e-07 reset 1\n" + end),
         "rec.journal:4: an input at cycle 4 after one at a later cycle"},
        {"a line after the end", sealed(head + end + "input 20 1e-06 reset 1\n"),
         "rec.journal:4: 'input' after the end"},
    };
    for (const Case &c : cases) {
        try {
            Journal::parse(c.text, "rec.journal");
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const JournalError &e) {
            // rfind from position 0 matches only at the start, so `reason` is a prefix and the
            // message may go on after it.
            EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u) << c.what << ": " << e.what();
        }
    }
}

} // namespace
} // namespace lpc810replay
