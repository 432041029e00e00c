/*
 * Turns a journal into text and back: a header line, one record per line, and a last line with a
 * CRC-32 of all before it. Journal::text() builds the lines from fields() and quote();
 * Journal::parse() checks header and sum first, then reads each record through Words, whose errors
 * carry the file name and line number. Writer and reader must agree on the order of the words, so
 * a change to one needs the same change in the other. Bad input of any sort ends in a
 * JournalError.
 */
#include "journal.h"

#include "isp.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

namespace lpc810replay {

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// times survive a round trip: 0.1 gives "0.1". It adds no terminating zero, hence the end pointer;
// the longest such text has 24 characters, within the 32.
std::string exactNumber(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

namespace {

// parse() compares the whole first line with this, so a journal with any other text there is
// refused.
constexpr const char *kHeader = "lpc810-sim journal 1";

struct Name {
    Input::Kind kind;
    const char *name;
};
// Used in both directions, by fields() to write and by parseInput() to read. A kind left out here
// would be written with an empty name and could not be read back.
constexpr Name kKinds[] = {{Input::Kind::Serial, "serial"},
                           {Input::Kind::Drive, "drive"},
                           {Input::Kind::Volts, "volts"},
                           {Input::Kind::Reset, "reset"},
                           {Input::Kind::PartPress, "part-press"},
                           {Input::Kind::PartRelease, "part-release"},
                           {Input::Kind::Temperature, "temperature"}};

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A word of a line: %XX for what would end or spoil it.
std::string quote(const std::string &text) {
    std::string out;
    // Read as unsigned so that bytes from 0x80 up are escaped too. "a b%" becomes "a%20b%25", one
    // word without spaces or line breaks.
    for (unsigned char c : text) {
        if (c <= ' ' || c == '%' || c >= 0x7F) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The reverse of quote(); nullopt when a % lacks its two hex digits. In "%41" the digits are at 1
// and 2, within the size of 3, and give "A"; "%4" ends too early and fails.
std::optional<std::string> unquote(const std::string &word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += word[i];
            continue;
        }
        if (i + 2 >= word.size() || !std::isxdigit((unsigned char)word[i + 1]) ||
            !std::isxdigit((unsigned char)word[i + 2]))
            return std::nullopt;
        out += char(std::strtoul(word.substr(i + 1, 2).c_str(), nullptr, 16));
        // Skips the two digits; the loop's own step passes the %.
        i += 2;
    }
    return out;
}

uint32_t check(const std::string &text) {
    return lpc810sim::crc32(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

// The kind and its words, in the order parseInput() takes them.
std::string fields(const Input &in) {
    const char *kind = "";
    for (const Name &k : kKinds)
        if (k.kind == in.kind)
            kind = k.name;
    std::string line = kind;
    switch (in.kind) {
    case Input::Kind::Serial:
        return line + " " + std::to_string(in.n) + " " + quote(in.text);
    case Input::Kind::Drive:
        // A negative level is written as "z", which parseInput() turns back into -1.
        return line + " " + std::to_string(in.n) + " " +
               (in.level < 0 ? "z" : std::to_string(in.level)) + " " + exactNumber(in.at);
    case Input::Kind::Volts:
        return line + " " + std::to_string(in.n) + " " + exactNumber(in.value) + " " +
               exactNumber(in.at);
    case Input::Kind::Reset:
        return line + " " + std::to_string(in.n);
    case Input::Kind::PartPress:
    case Input::Kind::PartRelease:
        return line + " " + quote(in.text) + " " + std::to_string(in.n);
    case Input::Kind::Temperature:
        return line + " " + quote(in.text) + " " + exactNumber(in.value);
    }
    return line;
}

std::string inputLine(const Input &in) {
    return "input " + std::to_string(in.cycle) + " " + exactNumber(in.seconds) + " " + fields(in) +
           (in.afterStop ? " after-stop" : "");
}

// The words of one line, read in order; each take fails with the line's number.
class Words {
  public:
    Words(const std::string &line, std::string where) : in_(line), where_(std::move(where)) {}

    std::string word(const char *what) {
        std::string w;
        if (!(in_ >> w))
            fail(std::string("expected ") + what);
        return w;
    }
    std::string text(const char *what) {
        std::optional<std::string> t = unquote(word(what));
        if (!t)
            fail(std::string("a bad %XX escape in ") + what);
        return *t;
    }
    uint64_t count(const char *what) {
        std::string w = word(what);
        char *end = nullptr;
        errno = 0;
        // Base 0 reads decimal and also the 0x form that hex32() writes; a leading 0 means octal,
        // so "010" is 8.
        unsigned long long v = std::strtoull(w.c_str(), &end, 0);
        // strtoull would accept "-1" and wrap it to a huge number, hence the test for the sign;
        // errno catches values beyond 64 bits.
        if (w.empty() || w[0] == '-' || *end != '\0' || errno != 0)
            fail(std::string("expected ") + what + ", not '" + w + "'");
        return v;
    }
    // `limit` itself is allowed: 31 passes for a pin, 32 fails.
    unsigned small(const char *what, unsigned limit) {
        uint64_t v = count(what);
        if (v > limit)
            fail(std::string(what) + " " + std::to_string(v) + " is out of range");
        return unsigned(v);
    }
    double real(const char *what) {
        std::string w = word(what);
        char *end = nullptr;
        double v = std::strtod(w.c_str(), &end);
        // v == v is false only for NaN, which would make every comparison of times false.
        if (w.empty() || *end != '\0' || !(v == v))
            fail(std::string("expected ") + what + ", not '" + w + "'");
        return v;
    }
    // Whether `w` comes next; taken if it does.
    bool take(const char *w) {
        // Remembers the place so that a word that does not match is left for done() to report. At
        // the end of the line there is no place to return to; the seek fails, and done() then
        // finds nothing more.
        std::streampos at = in_.tellg();
        std::string next;
        if (in_ >> next && next == w)
            return true;
        in_.clear();
        in_.seekg(at);
        return false;
    }
    // Called after each record, so that surplus words are an error and not silently dropped.
    void done() {
        std::string rest;
        if (in_ >> rest)
            fail("unexpected '" + rest + "'");
    }
    [[noreturn]] void fail(const std::string &why) const {
        throw JournalError(where_ + ": " + why);
    }

  private:
    std::istringstream in_;
    std::string where_;
};

// Takes what follows the word "input": cycle, time, kind, the kind's own words, then the optional
// mark. Words left over are for the caller's done().
Input parseInput(Words &w) {
    Input in;
    in.cycle = w.count("a cycle");
    in.seconds = w.real("a time");
    std::string kind = w.word("a kind of input");
    bool known = false;
    for (const Name &k : kKinds)
        if (kind == k.name) {
            in.kind = k.kind;
            known = true;
        }
    if (!known)
        w.fail("unknown kind of input '" + kind + "'");
    switch (in.kind) {
    case Input::Kind::Serial:
        in.n = w.small("a serial line", 1);
        in.text = w.text("the bytes sent");
        break;
    case Input::Kind::Drive: {
        in.n = w.small("a pin", 31);
        std::string level = w.word("a level");
        if (level != "0" && level != "1" && level != "z")
            w.fail("expected a level 0, 1 or z, not '" + level + "'");
        // "z" gives -1; "0" and "1" give 0 and 1 by their distance from the character '0'.
        in.level = level == "z" ? -1 : level[0] - '0';
        in.at = w.real("a time");
        break;
    }
    case Input::Kind::Volts:
        in.n = w.small("a pin", 31);
        in.value = w.real("a voltage");
        in.at = w.real("a time");
        break;
    case Input::Kind::Reset:
        in.n = unsigned(w.count("reset cause bits"));
        break;
    case Input::Kind::PartPress:
    case Input::Kind::PartRelease:
        in.text = w.text("a part");
        in.n = w.small("a pin", 31);
        break;
    case Input::Kind::Temperature:
        in.text = w.text("a part");
        in.value = w.real("a temperature");
        break;
    }
    // Last, because inputLine() appends it after the fields of whatever kind.
    in.afterStop = w.take("after-stop");
    return in;
}

} // namespace

// The end line is written only if the run has one, though parse() insists on it.
std::string Journal::text() const {
    std::string out = std::string(kHeader) + "\nflash " + hex32(flash) + "\nterminals " +
                      std::to_string(terminals) + "\n";
    for (const std::string &o : options)
        out += "option " + quote(o) + "\n";
    for (const Input &in : inputs)
        out += inputLine(in) + "\n";
    if (end)
        out += "end " + std::to_string(end->cycle) + " " + exactNumber(end->seconds) + " " +
               std::to_string(end->instructions) + (end->stopped ? " stopped" : "") + "\n";
    // The sum covers everything up to and including the newline before the check line, just as
    // parse() cuts it.
    return out + "check " + hex32(check(out)) + "\n";
}

// Checks the sum before reading any record, so damage is reported as such and not as a puzzling
// syntax error. An empty text already fails at the header.
Journal Journal::parse(const std::string &text, const std::string &name) {
    if (text.substr(0, text.find('\n')) != kHeader)
        throw JournalError(name + ": not a journal of lpc810-sim (its first line is not '" +
                           kHeader + "')");
    // Searches from the back for the check line. A final newline is required as well, so a file
    // cut within that line is noticed.
    size_t last = text.rfind("\ncheck ");
    if (last == std::string::npos || text.back() != '\n')
        throw JournalError(name + ": cut short (no check line at its end)");
    // Steps from the newline to the "c" of "check ", whose six characters are skipped below; the
    // newline stays in the summed part.
    ++last;
    Words checkLine(text.substr(last + 6), name + ": the check line");
    uint64_t sum = checkLine.count("a check");
    checkLine.done();
    // The sum is kept in 64 bits for the comparison, so a number too large for a CRC-32 cannot
    // match by truncation.
    if (uint32_t contents = check(text.substr(0, last)); sum != contents)
        throw JournalError(name + ": damaged (its check " + hex32(uint32_t(sum)) +
                           " does not match its contents, " + hex32(contents) + ")");
    Journal j;
    bool flash = false;
    std::istringstream lines(text.substr(0, last));
    std::string line;
    std::getline(lines, line); // the header
    for (unsigned number = 2; std::getline(lines, line); ++number) {
        Words w(line, name + ":" + std::to_string(number));
        std::string record = w.word("a record");
        // The end must be the last record before the check line; a second end is refused here too.
        if (j.end)
            w.fail("'" + record + "' after the end");
        if (record == "flash") {
            j.flash = uint32_t(w.count("the flash's CRC-32"));
            flash = true;
        } else if (record == "terminals") {
            j.terminals = w.small("a count of terminals", 2);
            if (j.terminals == 0)
                w.fail("a board has the terminal on USART0 at least");
        } else if (record == "option") {
            j.options.push_back(w.text("an option"));
        } else if (record == "input") {
            Input in = parseInput(w);
            // Replay gives inputs in the order of the file, so cycles may not fall: 100, 100, 250
            // is accepted, 100, 99 is not.
            if (!j.inputs.empty() && in.cycle < j.inputs.back().cycle)
                w.fail("an input at cycle " + std::to_string(in.cycle) +
                       " after one at a later cycle");
            j.inputs.push_back(in);
        } else if (record == "end") {
            RunEnd e;
            e.cycle = w.count("a cycle");
            e.seconds = w.real("a time");
            e.instructions = w.count("a count of instructions");
            // Taken only if present; without the word the run ended with the firmware still going.
            e.stopped = w.take("stopped");
            j.end = e;
        } else {
            w.fail("unknown record '" + record + "'");
        }
        w.done();
    }
    if (!flash)
        throw JournalError(name + ": no flash line: the image it was recorded from is unknown");
    if (!j.end)
        throw JournalError(name + ": no end line: the recorded run did not finish");
    return j;
}

Journal Journal::read(const std::string &path) {
    // Binary, so that no line-end translation alters the bytes the sum was made over.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw JournalError(path + ": cannot read the journal: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path);
}

} // namespace lpc810replay
