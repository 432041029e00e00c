// Whole programs in lockstep with Unicorn: the reference firmware image when it has been built,
// and a small hand-assembled firmware always. Both sides get a register file of their own
// (status bits reading 1) and an MRT-like timer whose interrupt (IRQ 10) is raised at the same
// instruction on both; each side decides for itself when to take it.
#include "elf_image.h"
#include "lockstep.h"
#include "memory_map.h"
#include "register_file.h"
#include "translation.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace armv6m::test {
namespace {

using support::kFlashSize, support::kSramBase, support::kSramSize;
constexpr uint32_t kPeripherals = 0x40000000, kPeripheralsSize = 0x80000;
constexpr uint32_t kGpio = 0xA0000000, kGpioSize = 0x4000;
constexpr uint32_t kScs = 0xE000E000;
constexpr unsigned kTickInstructions = 2000;

class ProgramLockstep {
  public:
    explicit ProgramLockstep(const std::string &path) {
        bus_.addMemory(0, kFlashSize, false, true);
        bus_.addMemory(kSramBase, kSramSize, true, true);
        const std::vector<uint8_t> flash = support::ElfImage(path).flash();
        std::copy(flash.begin(), flash.end(), bus_.memory(0).bytes.begin());
        oracle_.mapLpc810(flash, 0);

        bus_.deviceRead = [this](uint32_t address, unsigned, uint32_t &value) {
            value = mine_.read(address);
            return true;
        };
        bus_.deviceWrite = [this](uint32_t address, unsigned, uint32_t value) {
            mine_.write(address, value);
            core_.setIrqLine(kTimerIrq, mine_.flag);
            return true;
        };
        auto read = [this](uint32_t address, unsigned) { return theirs_.read(address); };
        auto write = [this](uint32_t address, unsigned, uint32_t value) {
            theirs_.write(address, value);
        };
        oracle_.mapDevice(kPeripherals, kPeripheralsSize, read, write);
        oracle_.mapDevice(kGpio, kGpioSize, read, write);
        oracle_.mapDevice(
            kScs, 0x1000,
            [this](uint32_t address, unsigned) { return address == 0xE000E100 ? iser_ : 0; },
            [this](uint32_t address, unsigned, uint32_t value) {
                if (address == 0xE000E100) {
                    iser_ |= value;
                } else if (address == 0xE000E180) {
                    iser_ &= ~value;
                }
            });
        lockstep_.compareContents(kSramBase, kSramSize);
        lockstep_.compareWrites(kPeripherals, kPeripheralsSize);
        lockstep_.compareWrites(kGpio, kGpioSize);
        core_.setFastForward(false);
        core_.reset();
        oracle_.resetSystemState();
        oracle_.setReg(13, oracle_.word(0));
        oracle_.setReg(14, core_.reg(14));
        oracle_.setReg(15, core_.reg(15));
        oracle_.setApsr(0);
    }

    // Runs `count` steps; "" or the first mismatch.
    std::string run(uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
            if (i % kTickInstructions == 0 && mine_.timerRunning() && theirs_.timerRunning()) {
                mine_.flag = theirs_.flag = true;
                core_.setIrqLine(kTimerIrq, true);
                ++ticks;
            }
            lockstep_.before();
            core_.run(core_.cycles() + 1);
            std::string failure;
            if (theirsTakes()) {
                oracle_.enterException(16 + kTimerIrq);
                ++entries;
            } else if (oracle_.step([this] { return theirsTakes() ? 16 + kTimerIrq : 0; }) ==
                       Oracle::Step::Failed) {
                failure = "unicorn failed to execute";
            }
            std::string mismatch = lockstep_.after(failure);
            if (!mismatch.empty()) {
                return "step " + std::to_string(i) + ": " + mismatch;
            }
        }
        return "";
    }

    unsigned ticks = 0, entries = 0;
    Core &core() { return core_; }

  private:
    TestBus bus_;
    Oracle oracle_;
    Core core_{bus_};
    Translation translation_{core_};
    Lockstep lockstep_{core_, bus_, oracle_};
    RegisterFile mine_, theirs_;
    uint32_t iser_ = 0;

    // The oracle's side of the NVIC, enough for one interrupt at the default priority.
    bool theirsTakes() {
        return theirs_.flag && (iser_ >> kTimerIrq & 1) && oracle_.ipsr() == 0 &&
               !oracle_.primask();
    }
};

TEST(ProgramLockstep, HandAssembledFirmwareMatchesUnicorn) {
    ProgramLockstep lockstep(ARMV6M_LOCKSTEP_PROGRAM);
    ASSERT_EQ(lockstep.run(3000000), "");
    EXPECT_GT(lockstep.entries, 100u); // the tick really ran, both sides taking it alike
}

TEST(ProgramLockstep, ReferenceImageMatchesUnicorn) {
    if (!std::filesystem::exists(ARMV6M_REFERENCE_IMAGE)) {
        GTEST_SKIP() << "the reference image has not been built";
    }
    ProgramLockstep lockstep(ARMV6M_REFERENCE_IMAGE);
    ASSERT_EQ(lockstep.run(3000000), "");
    EXPECT_GT(lockstep.entries, 100u);
}

} // namespace
} // namespace armv6m::test
