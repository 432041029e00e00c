#pragma once

#include "bus.h"
#include "oracle.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace armv6m::test {

// A bus of plain memories, some direct and some reached through read() and write(), with a
// device callback for everything else. Every write through the bus is logged.
class TestBus : public Bus {
  public:
    struct Memory {
        uint32_t base;
        std::vector<uint8_t> bytes;
        bool writable;
        bool direct;
    };

    void addMemory(uint32_t base, uint32_t size, bool writable, bool direct) {
        memories_.push_back({base, std::vector<uint8_t>(size), writable, direct});
        // The rebuild drops wait states set earlier, so setWaits() has to follow the last
        // addMemory().
        regions_.clear();
        for (Memory &m : memories_) {
            if (m.direct) {
                regions_.push_back({m.base, uint32_t(m.bytes.size()), m.bytes.data(), m.writable});
            }
        }
    }
    // The wait states of the direct memory at `base` (the core learns of them through
    // Core::memoryTimingChanged()).
    void setWaits(uint32_t base, unsigned waits) {
        for (DirectRegion &r : regions_) {
            if (r.base == base) {
                r.waits = waits;
            }
        }
    }
    // The reference lasts until the next addMemory(), which may reallocate the vector.
    Memory &memory(uint32_t base) {
        for (Memory &m : memories_) {
            if (m.base == base) {
                return m;
            }
        }
        throw std::out_of_range("no memory at that base");
    }

    // Device registers: false from either is a bus error.
    std::function<bool(uint32_t address, unsigned size, uint32_t &value)> deviceRead;
    std::function<bool(uint32_t address, unsigned size, uint32_t value)> deviceWrite;
    std::function<bool(uint32_t address)> stable = [](uint32_t) { return true; };
    // A debugger's read of a device register; unset, it reads as deviceRead does.
    std::function<bool(uint32_t address, unsigned size, uint32_t &value)> devicePeek;
    std::vector<Write> writes;
    unsigned resetRequests = 0;
    uint32_t sysTickCalibrationInputs = 0; // NOREF, SKEW, TENMS as the chip drives them
    std::vector<std::string> notes;
    std::vector<std::pair<bool, bool>> sleeps; // asleep, deep
    uint64_t wakeup = 0;                       // the chip's wake-up time, in cycles

    std::span<const DirectRegion> directRegions() const override { return regions_; }

    bool read(uint32_t address, unsigned size, uint32_t &value) override {
        if (Memory *m = find(address, size)) {
            // Clearing first zero-extends narrow reads: on a little-endian host, bytes 34 12 read
            // with size 2 give 0x1234.
            value = 0;
            std::memcpy(&value, &m->bytes[address - m->base], size);
            return true;
        }
        // An unset callback counts as a bus error.
        return deviceRead && deviceRead(address, size, value);
    }

    bool peek(uint32_t address, unsigned size, uint32_t &value) override {
        if (devicePeek && find(address, size) == nullptr) {
            return devicePeek(address, size, value);
        }
        return read(address, size, value);
    }

    bool write(uint32_t address, unsigned size, uint32_t value) override {
        // Logged before the lookup, so refused writes appear too.
        writes.push_back({address, size, value});
        if (Memory *m = find(address, size)) {
            if (!m->writable) {
                return false;
            }
            std::memcpy(&m->bytes[address - m->base], &value, size);
            return true;
        }
        return deviceWrite && deviceWrite(address, size, value);
    }

    bool singleCycle(uint32_t address) const override { return (address >> 28) == 0xA; }
    bool readIsStable(uint32_t address) const override { return stable(address); }
    void resetRequest() override { ++resetRequests; }
    uint32_t sysTickCalibration() const override { return sysTickCalibrationInputs; }
    void note(const std::string &text) override { notes.push_back(text); }
    void sleepChanged(bool asleep, bool deep) override { sleeps.emplace_back(asleep, deep); }
    uint64_t wakeupCycles() override { return wakeup; }

  private:
    std::vector<Memory> memories_;
    std::vector<DirectRegion> regions_;

    Memory *find(uint32_t address, unsigned size) {
        for (Memory &m : memories_) {
            // An address below the base wraps to a huge offset and fails the first test, which
            // also keeps the sum in the second from wrapping. With 0x400 bytes, 4 bytes at offset
            // 0x3FE end at 0x402 and are rejected.
            if (address - m.base < m.bytes.size() && address - m.base + size <= m.bytes.size()) {
                return &m;
            }
        }
        return nullptr;
    }
};

} // namespace armv6m::test
