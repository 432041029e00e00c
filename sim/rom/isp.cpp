/*
 * Turns the bytes of the serial line into ISP replies. receive() runs a state machine: a '?'
 * starts the synchronisation, whole lines then go to line(), which steps through the handshake and
 * passes later lines to command(). W switches to a data state in which bytes go straight to SRAM
 * until the announced count is used up. command() hands back the answer and the flash's busy time,
 * and line() sends the two together. B and G instead reply themselves before calling their hook,
 * and return an empty answer.
 */
#include "isp.h"

#include <array>
#include <charconv>
#include <cstring>
#include <sstream>
#include <vector>

namespace lpc810sim {

namespace {

constexpr uint32_t kSramBase = 0x10000000;
constexpr uint32_t kUnlockCode = 23130;
constexpr uint32_t kRomOverlay = 64; // the boot ROM's bytes the ISP sees at 0
// CRP1 keeps the ISP's writes to RAM above this (its own variables lie below).
constexpr uint32_t kCrp1RamFloor = 0x10000300;
constexpr uint32_t kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

std::string code(RomStatus s) {
    return std::to_string(uint32_t(s)) + "\r\n";
}

// Decimal numbers after the command letter; false on anything else.
bool numbers(std::istringstream &in, std::vector<uint32_t> &out, std::string &mode) {
    std::string word;
    while (in >> word) {
        uint32_t value = 0;
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        // A number must use up the whole word and fit in 32 bits; "12x" and "4294967296" both land
        // in `mode`, which the caller accepts only for G. The mode must come last and stand alone:
        // "0 T" gives {0} and "T", while "T 0" and "0 T A" fail.
        if (ec != std::errc() || end != word.data() + word.size()) {
            if (!mode.empty())
                return false;
            mode = word; // G's T or A
            continue;
        }
        if (!mode.empty())
            return false;
        out.push_back(value);
    }
    return true;
}

} // namespace

uint32_t crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        // Works one bit at a time, lowest first. 0u - (crc & 1) is all ones when the bit about to
        // be shifted out is 1 and zero otherwise, so the polynomial is applied only for a 1. An
        // empty input gives 0.
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

Isp::Isp(BootRom &rom, FlashProgrammer &flash, std::span<uint8_t> sram, Crp crp, Hooks hooks)
    : rom_(rom), flash_(flash), sram_(sram), crp_(crp), hooks_(std::move(hooks)) {}

void Isp::receive(uint8_t byte) {
    // This comes before the echo, so neither the '?' nor noise ahead of it is sent back.
    if (state_ == State::kSync) {
        if (byte == '?') {
            reply("Synchronized\r\n");
            state_ = State::kSynchronized;
        }
        return;
    }
    if (echo_)
        reply(std::string(1, char(byte)));
    if (state_ == State::kData) {
        // W enters this state only with a range it has checked and a count above 0, so the index
        // stays inside SRAM and the decrement below does not wrap.
        sram_[dataAddress_ - kSramBase] = byte;
        ++dataAddress_;
        if (--dataLeft_ == 0)
            state_ = State::kCommands;
        return;
    }
    if (byte != '\n') {
        line_ += char(byte);
        return;
    }
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    std::string text = std::move(line_);
    // A moved-from string has unspecified contents, so it is cleared for the next line to start
    // empty.
    line_.clear();
    line(text);
}

void Isp::line(const std::string &text) {
    switch (state_) {
    case State::kSynchronized:
        if (text == "Synchronized") {
            reply("OK\r\n");
            state_ = State::kFrequency;
        } else {
            // The mismatch gets no answer; the host has to send '?' again.
            state_ = State::kSync; // synchronise again
        }
        return;
    case State::kFrequency: // the crystal's kHz: this ROM runs on the IRC and takes any number
        reply("OK\r\n");
        state_ = State::kCommands;
        return;
    default: {
        double busy = 0;
        std::string answer = command(text, busy);
        // After a successful B or G the answer is empty, their reply having gone out already.
        reply(answer, busy);
        return;
    }
    }
}

bool Isp::sramRange(uint32_t address, uint32_t count) const {
    // Written with subtractions because address + count could wrap past 32 bits. With 1024 bytes
    // of SRAM, 0x100003FC passes with a count of 4 and fails with 8; a count of 0 passes even at
    // the end address.
    return address >= kSramBase && address - kSramBase <= sram_.size() &&
           count <= sram_.size() - (address - kSramBase);
}

// Flash as ISP reads it, the ROM's first bytes over its own; the view is rebuilt in place, so a
// pointer from an earlier call stays valid.
const uint8_t *Isp::readable(uint32_t address, uint32_t count) {
    std::span<const uint8_t> flash = rom_.flash();
    if (address < flash.size() && count <= flash.size() - address) {
        view_.assign(flash.begin(), flash.end());
        std::memcpy(view_.data(), rom_.image().data(), kRomOverlay);
        return view_.data() + address;
    }
    if (sramRange(address, count))
        return sram_.data() + (address - kSramBase);
    return nullptr;
}

std::string Isp::command(const std::string &text, double &busy) {
    std::istringstream in(text);
    std::string letter;
    in >> letter;
    std::vector<uint32_t> n;
    std::string mode;
    if (letter.size() != 1 || !numbers(in, n, mode))
        return code(RomStatus::kInvalidCommand);
    // Each command letter sits at an even index with its argument count after it: "W2" takes two
    // numbers. An odd index means the "letter" was itself a digit, such as a line starting with
    // "1", and is refused.
    static const std::string kArity = "U1B2A1W2R2P2C3G2E2I2J0K0M3N0S2";
    size_t at = kArity.find(letter[0]);
    if (at == std::string::npos || at % 2 != 0)
        return code(RomStatus::kInvalidCommand);
    unsigned wanted = unsigned(kArity[at + 1] - '0');
    if (letter == "G")
        wanted = 1; // and its mode
    // G must have a mode and the other commands must not: "G 0 T" passes, "G 0" and "J T" do not.
    if (n.size() != wanted || (letter == "G") != !mode.empty())
        return code(RomStatus::kParamError);
    // The levels build on each other: CRP1 stops R, S and M and limits W, C and E; CRP2 and CRP3
    // also refuse W, C, G and partial erases. kNoIsp restricts no command here.
    const bool readLocked = crp_ == Crp::kCrp1 || crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3;
    const bool writeLocked = crp_ == Crp::kCrp2 || crp_ == Crp::kCrp3;
    const std::string ok = code(RomStatus::kSuccess);
    switch (letter[0]) {
    case 'U':
        if (n[0] != kUnlockCode)
            return code(RomStatus::kInvalidCode);
        unlocked_ = true;
        return ok;
    case 'B': {
        bool known = false;
        for (uint32_t b : kBauds)
            known = known || b == n[0];
        if (!known)
            return code(RomStatus::kInvalidBaudRate);
        if (n[1] != 1 && n[1] != 2)
            return code(RomStatus::kInvalidStopBit);
        // The reply is handed over before the hook, so that it still goes out at the old rate.
        reply(ok);
        hooks_.baud(n[0], n[1]);
        return "";
    }
    case 'A':
        if (n[0] > 1)
            return code(RomStatus::kParamError);
        echo_ = n[0] == 1;
        return ok;
    case 'W':
        // Protection is tested before the arguments, so a locked device answers 19 even for a
        // misaligned or unmapped address.
        if (writeLocked || (crp_ == Crp::kCrp1 && n[0] < kCrp1RamFloor))
            return code(RomStatus::kCodeReadProtection);
        if (n[0] % 4 != 0)
            return code(RomStatus::kAddrError);
        if (!sramRange(n[0], n[1]))
            return code(RomStatus::kAddrNotMapped);
        if (n[1] % 4 != 0)
            return code(RomStatus::kCountError);
        // A count of 0 stays in the command state; in the data state the next byte would wrap
        // dataLeft_ below zero.
        if (n[1] > 0) {
            dataAddress_ = n[0];
            dataLeft_ = n[1];
            state_ = State::kData;
        }
        return ok;
    case 'R':   // the words themselves
    case 'S': { // their CRC-32
        if (readLocked)
            return code(RomStatus::kCodeReadProtection);
        if (n[0] % 4 != 0)
            return code(RomStatus::kAddrError);
        if (n[1] % 4 != 0)
            return code(RomStatus::kCountError);
        const uint8_t *p = readable(n[0], n[1]);
        if (p == nullptr)
            return code(RomStatus::kAddrNotMapped);
        // The length is passed explicitly because the data may contain zero bytes.
        if (letter[0] == 'R')
            return ok + std::string(reinterpret_cast<const char *>(p), n[1]);
        return ok + std::to_string(crc32(std::span<const uint8_t>(p, n[1]))) + "\r\n";
    }
    case 'P':
        return code(flash_.prepare(n[0], n[1]));
    case 'C': {
        if (!unlocked_)
            return code(RomStatus::kCmdLocked);
        // Under CRP1 sector 0 cannot be a destination; it holds the protection word at 0x2FC.
        if (writeLocked || (crp_ == Crp::kCrp1 && n[0] < FlashProgrammer::kSectorSize))
            return code(RomStatus::kCodeReadProtection);
        RomStatus s = rom_.copyFromRam(n[0], n[1], n[2]);
        // busySeconds() still holds the previous operation's time after a refusal, so the delay is
        // taken only on success.
        if (s == RomStatus::kSuccess)
            busy = flash_.busySeconds();
        return code(s);
    }
    case 'G':
        if (!unlocked_)
            return code(RomStatus::kCmdLocked);
        if (writeLocked)
            return code(RomStatus::kCodeReadProtection);
        if (mode != "T")
            return code(RomStatus::kParamError); // the core runs only Thumb code
        // The address must be even and have at least one readable 16-bit Thumb halfword behind it.
        if (n[0] % 2 != 0 || (!readable(n[0], 2)))
            return code(RomStatus::kAddrError);
        reply(ok);
        hooks_.go(n[0]);
        return "";
    case 'E': {
        if (!unlocked_)
            return code(RomStatus::kCmdLocked);
        // With four sectors, "E 0 3" passes at each protection level. Under CRP1, "E 0 1" is
        // refused for touching sector 0 and "E 1 2" is allowed; under CRP2 and CRP3 both are
        // refused.
        bool all = n[0] == 0 && n[1] == flash_.sectors() - 1;
        if ((writeLocked || crp_ == Crp::kCrp1) && n[0] == 0 && !all)
            return code(RomStatus::kCodeReadProtection);
        if (writeLocked && !all)
            return code(RomStatus::kCodeReadProtection);
        RomStatus s = flash_.eraseSectors(n[0], n[1]);
        if (s == RomStatus::kSuccess)
            busy = flash_.busySeconds();
        return code(s);
    }
    case 'I': {
        if (n[0] > n[1] || n[1] >= flash_.sectors())
            return code(RomStatus::kInvalidSector);
        uint32_t start = n[0] * FlashProgrammer::kSectorSize;
        uint32_t length = (n[1] - n[0] + 1) * FlashProgrammer::kSectorSize;
        // The range check above ensures a non-null pointer. Unlike blankCheck(), this reads
        // through the overlay, so the first 64 bytes of sector 0 are judged by the ROM's contents.
        const uint8_t *p = readable(start, length);
        for (uint32_t i = 0; i < length; i += 4) {
            uint32_t word;
            std::memcpy(&word, p + i, 4);
            if (word != 0xFFFFFFFF)
                return code(RomStatus::kSectorNotBlank) + std::to_string(start + i) + "\r\n" +
                       std::to_string(word) + "\r\n";
        }
        return ok;
    }
    case 'J':
        return ok + std::to_string(BootRom::kPartId) + "\r\n";
    case 'K':
        return ok + std::to_string(BootRom::kBootVersion >> 8) + "\r\n" +
               std::to_string(BootRom::kBootVersion & 0xFF) + "\r\n";
    case 'M': {
        if (readLocked)
            return code(RomStatus::kCodeReadProtection);
        uint32_t offset = 0;
        RomStatus status =
            BootRom::compare(n[0], n[1], n[2], offset,
                             [this](uint32_t at, uint32_t count) { return readable(at, count); });
        if (status == RomStatus::kCompareError)
            return code(status) + std::to_string(offset) + "\r\n";
        return status == RomStatus::kSuccess ? ok : code(status);
    }
    case 'N': {
        std::string out = ok;
        for (uint32_t word : rom_.uid())
            out += std::to_string(word) + "\r\n";
        return out;
    }
    }
    return code(RomStatus::kInvalidCommand);
}

} // namespace lpc810sim
