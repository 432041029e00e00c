/*
 * Lets a test set registers, memory and stops beforehand and check afterwards what the protocol
 * did with them. Steps and runs in both directions take their stops from one queue, so it must be
 * filled in the order the calls will come. `calls` keeps that order too, while reads and memory
 * writes outside flash and RAM leave no entry.
 */
#pragma once

// A Target for the protocol's tests: 4 KB of flash at 0, 1 KB of RAM at 0x10000000, registers in
// an array, stops from a script, and a log of every call that changes something.

#include "packet.h"
#include "target.h"
#include "target_xml.h"

#include <array>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace gdb {

class FakeTarget : public Target {
  public:
    static constexpr uint32_t kRam = 0x10000000, kRamSize = 1024;
    // A point here is refused.
    static constexpr uint32_t kNoPoint = 0xdead;

    std::array<uint32_t, kRegisters> registers{};
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRamSize);
    std::vector<uint8_t> flash = std::vector<uint8_t>(kFlashSize);
    std::deque<Stop> stops; // what step() and resume() return in turn
    std::vector<std::string> calls;
    unsigned polls = 0; // calls of `interrupted` during resume()

    FakeTarget() {
        // Each register starts as its own number, so a reply shows which one was read; sp, lr and
        // pc then get other values.
        for (unsigned n = 0; n < kRegisters; ++n)
            registers[n] = n;
        registers[13] = 0x10000400;
        registers[14] = 0xfffffff9;
        registers[15] = 0x100;
    }

    uint32_t readRegister(unsigned n) override { return registers.at(n); }
    void writeRegister(unsigned n, uint32_t value) override {
        // Logged before at(), which throws for n of 21 or more, so a rejected write still leaves
        // its entry.
        log("reg %u = %x", n, value);
        registers.at(n) = value;
    }
    bool readMemory(uint32_t address, uint8_t *data, size_t length) override {
        if (inFlash(address, length)) {
            std::copy_n(flash.begin() + address, length, data);
            return true;
        }
        if (!inRam(address, length))
            return false;
        std::copy_n(ram.begin() + (address - kRam), length, data);
        return true;
    }
    bool writeMemory(uint32_t address, const uint8_t *data, size_t length) override {
        if (inFlash(address, length)) {
            std::copy_n(data, length, flash.begin() + address);
            log("flash %x %zu", address, length);
            return true;
        }
        if (!inRam(address, length))
            return false;
        std::copy_n(data, length, ram.begin() + (address - kRam));
        // Offset in decimal, data in hex: bytes 01 02 at 0x10000010 give "write 16 0102". A flash
        // write logs only address and length.
        calls.push_back("write " + std::to_string(address - kRam) + " " +
                        toHex(std::string_view(reinterpret_cast<const char *>(data), length)));
        return true;
    }
    bool insertPoint(Point type, uint32_t address, uint32_t length) override {
        log("insert %d %x %u", int(type), address, length);
        return address != kNoPoint;
    }
    bool removePoint(Point type, uint32_t address, uint32_t length) override {
        log("remove %d %x %u", int(type), address, length);
        return address != kNoPoint;
    }
    Stop step() override {
        calls.push_back("step");
        return next();
    }
    // Without a scripted stop, runs until `interrupted` says so.
    Stop resume(const std::function<bool()> &interrupted) override {
        calls.push_back("resume");
        if (!stops.empty())
            return next();
        // Counted before the call, so if the third one returns true, `polls` has grown by 3; if
        // none does, the loop never ends.
        while (++polls, !interrupted()) {
        }
        return Stop{Stop::Kind::Halted, 2, 0, 0, {}};
    }
    bool reversible() const override { return reversible_; }
    std::optional<Stop> stepBack() override {
        calls.push_back("step back");
        // next() runs only when reversible_ is set, so a refused call leaves the scripted stops in
        // the queue.
        return reversible_ ? std::optional(next()) : std::nullopt;
    }
    std::optional<Stop> resumeBack(const std::function<bool()> &) override {
        calls.push_back("resume back");
        return reversible_ ? std::optional(next()) : std::nullopt;
    }
    bool reversible_ = true; // false: as a target without history
    void reset() override { calls.push_back("reset"); }
    std::string monitor(const std::string &command) override {
        calls.push_back("monitor " + command);
        return "did " + command + "\n";
    }

  private:
    bool inFlash(uint32_t address, size_t length) const {
        // The length test comes first so that the subtraction cannot wrap. Two bytes at 0xfff
        // fail, as 0xfff is above 0xffe.
        return length <= kFlashSize && address <= kFlashSize - length;
    }
    bool inRam(uint32_t address, size_t length) const {
        // The test against kRam must come before address - kRam, which would wrap for a lower
        // address.
        return address >= kRam && length <= kRamSize && address - kRam <= kRamSize - length;
    }
    Stop next() {
        // An empty script counts as one finished step with signal 5, also for resumeBack().
        if (stops.empty())
            return Stop{Stop::Kind::Step, 5, 0, 0, {}};
        Stop stop = stops.front();
        stops.pop_front();
        return stop;
    }
    template <typename... Args>
    void log(const char *format, Args... args) {
        char text[64];
        std::snprintf(text, sizeof text, format, args...);
        calls.push_back(text);
    }
};

} // namespace gdb
