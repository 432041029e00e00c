/*
 * Runs one routine of a firmware image at a time and measures it. The constructor prepares the
 * memory, call() sets the registers as a caller would and starts execution, and the hook count()
 * keeps the totals that call() returns. Memory carries over from one call to the next, while the
 * totals start afresh.
 */
#include "emulator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr uint32_t RETURN_ADDRESS = 0x0FF0; // inside flash, never executed: where calls stop

} // namespace

Emulator::Emulator(const support::ElfImage &image, uint8_t ramFill) {
    if (uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_) !=
        UC_ERR_OK)
        throw std::runtime_error("unicorn cannot emulate a Cortex-M");
    uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0);
    uc_mem_map(uc_, 0, 0x1000, UC_PROT_READ | UC_PROT_EXEC);
    const std::vector<uint8_t> flash = image.flash();
    uc_mem_write(uc_, 0, flash.data(), flash.size());
    uc_mem_map(uc_, RAM_BASE, RAM_SIZE, UC_PROT_READ | UC_PROT_WRITE);
    const std::vector<uint8_t> fill(RAM_SIZE, ramFill);
    uc_mem_write(uc_, RAM_BASE, fill.data(), fill.size());
}

Emulator::~Emulator() {
    uc_close(uc_);
}

uint32_t Emulator::reg(int r) const {
    uint32_t v = 0;
    uc_reg_read(uc_, r, &v);
    return v;
}

void Emulator::setReg(int r, uint32_t value) {
    uc_reg_write(uc_, r, &value);
}

uint32_t Emulator::readWord(uint32_t address) const {
    uint32_t v = 0;
    uc_mem_read(uc_, address, &v, 4);
    return v;
}

void Emulator::writeWord(uint32_t address, uint32_t value) {
    uc_mem_write(uc_, address, &value, 4);
}

void Emulator::mapPage(uint32_t address) {
    uc_mem_map(uc_, address, 0x1000, UC_PROT_READ | UC_PROT_WRITE);
}

// Runs before each instruction. An address other than the end of the previous instruction means a
// taken branch: after a 2-byte instruction at 0x100, next_ is 0x102, so arriving at 0x120 adds
// one. The first instruction has no predecessor and is exempt.
void Emulator::count(uc_engine *, uint64_t address, uint32_t size, void *self) {
    auto *e = static_cast<Emulator *>(self);
    if (e->instructions_ > 0 && address != e->next_)
        ++e->taken_;
    ++e->instructions_;
    e->next_ = address + size;
}

Emulator::Return Emulator::call(uint32_t address, uint32_t r0, uint32_t r1, uint64_t limit) {
    setReg(UC_ARM_REG_R0, r0);
    setReg(UC_ARM_REG_R1, r1);
    // Bit 0 keeps the core in Thumb state when the routine branches to LR.
    setReg(UC_ARM_REG_LR, RETURN_ADDRESS | 1);
    setReg(UC_ARM_REG_SP, RAM_BASE + RAM_SIZE);
    instructions_ = taken_ = 0;
    uc_hook hook;
    // A begin above the end makes the hook cover the whole address space.
    uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(count), this, 1, 0);
    const uc_err err = uc_emu_start(uc_, address | 1, RETURN_ADDRESS, 0, limit);
    uc_hook_del(uc_, hook);
    EXPECT_EQ(err, UC_ERR_OK) << uc_strerror(err);
    EXPECT_EQ(reg(UC_ARM_REG_PC), RETURN_ADDRESS)
        << "did not return within " << limit << " instructions";
    // The return itself is a branch away from the routine.
    if (next_ != RETURN_ADDRESS)
        ++taken_;
    return {reg(UC_ARM_REG_R0), reg(UC_ARM_REG_R1), instructions_, taken_};
}
