#pragma once

#include "flash_programmer.h"
#include "peripheral.h"
#include "power_api.h"

#include <array>
#include <functional>
#include <span>

namespace lpc810sim {

// Code read protection, from the word at 0x2FC of flash.
enum class Crp { kNone, kNoIsp, kCrp1, kCrp2, kCrp3 };
Crp codeReadProtection(std::span<const uint8_t> flash);
// Words 0..7 of the vector table sum to zero: the boot ROM starts the image.
bool validUserCode(std::span<const uint8_t> flash);
// What the boot ROM does at reset: the ISP entry pin (PIO0_1) low enters ISP unless CRP3 or
// NO_ISP forbid the pin; otherwise valid user code runs, and without it the ISP loader.
enum class Boot { kUser, kIsp };
Boot bootDecision(std::span<const uint8_t> flash, bool ispPinLow);

// The boot ROM at 0x1FFF0000. No code from the chip maker is in it: its entry points hold a few
// instructions that store the caller's r0 and r1 into a trap word of the ROM, and the model does
// the work of the call in that store, the flash's busy time stalling the bus. The IAP entry at
// 0x1FFF1FF1 takes the command table in r0 and the result table in r1 (both in SRAM):
//   50 prepare sectors, 51 copy RAM to flash, 52 erase sectors, 53 blank check, 54 part ID,
//   55 boot code version, 56 compare, 57 reinvoke ISP, 58 read UID, 59 erase pages.
// As on the chip it clobbers r0-r3 and returns through lr. The driver table that 0x1FFF1FF8
// points to holds the power API (PowerApi) in its fourth entry; the others (the ROM's I2C and
// USART drivers) are 0.
class BootRom : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x1FFF0000, kSize = 0x2000;
    static constexpr uint32_t kIapEntry = 0x1FFF1FF1, kApiTablePointer = 0x1FFF1FF8;
    static constexpr uint32_t kIspLoop = 0x1FFF0100; // where the core waits while ISP runs
    static constexpr uint32_t kIspStack = 0x10000400;
    static constexpr uint32_t kPartId = 0x00008100; // LPC810M021FN8
    // The boot code version, major.minor; not published for the LPC810: the LPC81x manual's
    // examples name 13.x.
    static constexpr uint32_t kBootVersion = 13 << 8 | 4;

    struct Hooks {
        std::function<double()> cyclesPerSecond; // the system clock now
        std::function<void()> reinvokeIsp;       // IAP 57: the ISP loader takes over
        PowerApi::Registers registers;           // the bus, for the power API's writes
    };
    // `sram` is the chip's SRAM at 0x10000000; `uid` the device's serial number.
    BootRom(FlashProgrammer &flash, std::span<const uint8_t> flashBytes, std::span<uint8_t> sram,
            std::array<uint32_t, 4> uid, Hooks hooks);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    uint64_t writeStall() const override { return stall_; }
    void reset() override { stall_ = 0; }
    // The result table's address, the last call's stall and the power API's divider; the ROM's
    // image and the UID are the chip's own.
    void state(StateIo &io) {
        io.section("boot rom");
        io(resultTable_, stall_, power_);
    }

    const std::array<uint32_t, 4> &uid() const { return uid_; }
    std::span<const uint8_t> flash() const { return flashBytes_; }
    // The ROM's bytes as the bus reads them.
    std::span<const uint8_t> image() const { return image_; }
    // Copy from RAM `src` (SRAM) to flash, as IAP 51 and ISP C check their arguments.
    RomStatus copyFromRam(uint32_t dst, uint32_t src, uint32_t count);
    // Compare `count` bytes at `a` and `b` (flash or SRAM): kCompareError with the offset of the
    // first difference. IAP reads them as bytes() does, ISP through `read` (the ROM's first bytes
    // over flash's); its pointers must stay valid across the two calls.
    RomStatus compare(uint32_t a, uint32_t b, uint32_t count, uint32_t &offset) const {
        return compare(a, b, count, offset,
                       [this](uint32_t at, uint32_t n) { return bytes(at, n); });
    }
    static RomStatus compare(uint32_t a, uint32_t b, uint32_t count, uint32_t &offset,
                             const std::function<const uint8_t *(uint32_t, uint32_t)> &read);
    // The bytes at `address` (flash or SRAM), nullptr when `count` of them are not all there.
    const uint8_t *bytes(uint32_t address, uint32_t count) const;

  private:
    static constexpr uint32_t kTrap = 0x1F00; // the trap word: r0 here, r1 after it
    static constexpr uint32_t kIapBody = 0x1FFF1FE0;
    // The power API's code, the driver table and the power API's table.
    static constexpr uint32_t kSetPll = 0x1FFF1E00, kSetPower = 0x1FFF1E20;
    static constexpr uint32_t kDriverTable = 0x1FFF1E40, kPowerTable = 0x1FFF1E70;
    static constexpr uint32_t kPllTrap = 0x1F10, kPowerTrap = 0x1F20;
    void setPll(uint32_t command, uint32_t result);
    void setPower(uint32_t command, uint32_t result);
    bool table(uint32_t address, uint32_t *words, unsigned count) const;
    void results(uint32_t address, const uint32_t *words, unsigned count);
    void iap(uint32_t command, uint32_t result);
    bool sramWord(uint32_t address, uint32_t &value) const;

    FlashProgrammer &flash_;
    std::span<const uint8_t> flashBytes_;
    std::span<uint8_t> sram_;
    std::array<uint32_t, 4> uid_;
    Hooks hooks_;
    PowerApi power_;
    std::array<uint8_t, kSize> image_{};
    uint32_t resultTable_ = 0;
    uint64_t stall_ = 0;
};

} // namespace lpc810sim
