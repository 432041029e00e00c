#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace armv6m {

// A span of memory that the core reads (and, if writable, writes) itself, with no call per
// access: flash and SRAM. Stores to a read-only region are bus errors. Each access, fetch or
// data, takes waits + 1 clocks.
struct DirectRegion {
    uint32_t base;
    uint32_t size;
    uint8_t *data;
    bool writable;
    unsigned waits = 0;
};

// The system bus as the core sees it. The core serves its own System Control Space
// (0xE000E000..0xE000EFFF: NVIC, SysTick, SCB) and the direct regions; every other access goes
// through read() and write(). During a call, Core::cycles() is the cycle count at the start of
// the instruction that makes the access.
class Bus {
  public:
    virtual ~Bus() = default;

    // The regions the core accesses directly. The set does not change while the core runs; their
    // wait states may, and so may the memory behind a region other than the first read-only one
    // (a remap: its data, size and writability); the core learns of it through
    // Core::memoryTimingChanged().
    virtual std::span<const DirectRegion> directRegions() const = 0;

    // size is 1, 2 or 4 and address is a multiple of size. false: bus error (HardFault).
    virtual bool read(uint32_t address, unsigned size, uint32_t &value) = 0;
    virtual bool write(uint32_t address, unsigned size, uint32_t value) = 0;

    // A debugger's read: the value read() would give, without its side effects. A bus whose
    // reads have none may leave it as it is.
    virtual bool peek(uint32_t address, unsigned size, uint32_t &value) {
        return read(address, size, value);
    }

    // The cycles the last write() held the bus beyond the access itself: a peripheral that stalls
    // the core until it is done. The store that made the write takes them on top of its own.
    virtual uint64_t writeStall() const { return 0; }

    // Loads and stores at this address take one cycle (the single-cycle I/O port).
    virtual bool singleCycle(uint32_t address) const = 0;

    // True when a read of `address` has no side effect and returns the same value until the end
    // of the current Core::run(): a loop that only polls such addresses may be fast-forwarded.
    virtual bool readIsStable(uint32_t address) const = 0;

    // The core's SysTick calibration inputs as the chip drives them: NOREF in bit 25, SKEW in
    // bit 24, TENMS in bits 23:0. SYST_CALIB reads them.
    virtual uint32_t sysTickCalibration() const { return 0; }

    // Software wrote AIRCR.SYSRESETREQ: the chip resets the system.
    virtual void resetRequest() = 0;

    // A remark for the user about what the program did (the chip reports each text once).
    virtual void note(const std::string & /*text*/) {}

    // The core went to sleep (WFI, WFE, sleep-on-exit) with SCR.SLEEPDEEP as `deep`, or woke.
    virtual void sleepChanged(bool /*asleep*/, bool /*deep*/) {}
    // Asked as the core wakes, Core::cycles() at the event that woke it: the cycles until the
    // core resumes, the chip's wake-up time from the mode it sleeps in.
    virtual uint64_t wakeupCycles() { return 0; }
};

} // namespace armv6m
