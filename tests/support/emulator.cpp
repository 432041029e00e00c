/*
 * Runs Thumb code on Unicorn and turns its failures into exceptions, except that run() hands its
 * error code back to the caller. Memory has to be mapped before it is written or executed;
 * mapLpc810() does so for flash and SRAM, and call() relies on that layout for its stack and
 * return address. call() sets up registers, counts instructions through a temporary hook and
 * returns the results with the counts. estimatedCycles() needs no emulator and works from an
 * opcode alone.
 */
#include "emulator.h"

#include "memory_map.h"

#include <stdexcept>
#include <string>

namespace support {

namespace {

constexpr int kRegisters[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};

void check(uc_err err, const char *what) {
    if (err != UC_ERR_OK)
        throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(err));
}

// Rounds up to whole 4 KB pages: 0x400 becomes 0x1000, and 0x1000 stays as it is.
uint32_t pages(uint32_t size) {
    return (size + 0xFFF) & ~0xFFFu;
}

} // namespace

struct Emulator::Device {
    DeviceRead read;
    DeviceWrite write;
    uint32_t base;

    // Unicorn passes an offset from the start of the mapping; adding the base restores the
    // absolute address that the callbacks expect.
    static uint64_t onRead(uc_engine *, uint64_t offset, unsigned size, void *user) {
        auto *d = static_cast<Device *>(user);
        return d->read(d->base + uint32_t(offset), size);
    }
    static void onWrite(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *user) {
        auto *d = static_cast<Device *>(user);
        d->write(d->base + uint32_t(offset), size, uint32_t(value));
    }
};

Emulator::Emulator() {
    check(uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "open");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0), "cpu model");
}

Emulator::~Emulator() {
    uc_close(uc_);
}

void Emulator::map(uint32_t base, uint32_t size, bool writable) {
    check(uc_mem_map(uc_, base, pages(size),
                     UC_PROT_READ | UC_PROT_EXEC | (writable ? UC_PROT_WRITE : 0)),
          "map");
}

void Emulator::mapDevice(uint32_t base, uint32_t size, DeviceRead read, DeviceWrite write) {
    // Unicorn keeps the raw pointer for as long as the mapping exists. Holding each Device in its
    // own heap block keeps that pointer valid when the vector grows.
    devices_.push_back(std::make_unique<Device>(Device{std::move(read), std::move(write), base}));
    Device *d = devices_.back().get();
    check(uc_mmio_map(uc_, base, pages(size), Device::onRead, d, Device::onWrite, d), "mmio map");
}

void Emulator::mapLpc810(std::span<const uint8_t> flash, uint8_t sramFill) {
    if (flash.size() > kFlashSize)
        throw std::length_error("more than the 4 KB of flash");
    map(0, kFlashSize, false);
    // This works although the page is mapped read-only, because uc_mem_write ignores the
    // protection that binds the emulated program.
    write(0, flash.data(), uint32_t(flash.size()));
    map(kSramBase, kSramSize, true);
    const std::vector<uint8_t> fill(kSramSize, sramFill);
    write(kSramBase, fill.data(), kSramSize);
}

void Emulator::write(uint32_t address, const void *data, uint32_t size) {
    check(uc_mem_write(uc_, address, data, size), "memory write");
}

void Emulator::read(uint32_t address, void *data, uint32_t size) {
    check(uc_mem_read(uc_, address, data, size), "memory read");
}

uint32_t Emulator::word(uint32_t address) {
    uint32_t value = 0;
    read(address, &value, 4);
    return value;
}

void Emulator::setWord(uint32_t address, uint32_t value) {
    write(address, &value, 4);
}

void Emulator::codeChanged() {
    check(uc_ctl_remove_cache(uc_, 0, ~0ull), "remove cache");
}

uint32_t Emulator::reg(unsigned n) {
    return special(kRegisters[n]);
}

void Emulator::setReg(unsigned n, uint32_t value) {
    setSpecial(kRegisters[n], value);
}

uint32_t Emulator::special(int ucRegister) {
    uint32_t value = 0;
    check(uc_reg_read(uc_, ucRegister, &value), "register read");
    return value;
}

void Emulator::setSpecial(int ucRegister, uint32_t value) {
    check(uc_reg_write(uc_, ucRegister, &value), "register write");
}

uc_err Emulator::run(uint32_t address, uint64_t until, uint64_t count) {
    // Bit 0 selects Thumb state, the only one a Cortex-M has. The 0 means no time limit.
    return uc_emu_start(uc_, address | 1, until, 0, count);
}

void Emulator::stop() {
    uc_emu_stop(uc_);
}

uc_hook Emulator::addHook(int type, void *callback, void *user, uint64_t begin, uint64_t end) {
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, type, callback, user, begin, end), "hook");
    return hook;
}

void Emulator::removeHook(uc_hook hook) {
    check(uc_hook_del(uc_, hook), "hook removal");
}

// Arguments go in r0 to r3, where the ARM calling convention expects the first four; stacked
// arguments are not supported.
Emulator::Return Emulator::call(uint32_t address, std::initializer_list<uint32_t> arguments,
                                uint64_t limit) {
    if (arguments.size() > 4)
        throw std::invalid_argument("more than four arguments");
    unsigned n = 0;
    for (uint32_t argument : arguments)
        setReg(n++, argument);
    // The set bit 0 keeps the core in Thumb state when the routine returns through LR.
    setReg(LR, kReturnAddress | 1);
    setReg(SP, kSramBase + kSramSize);
    uint64_t instructions = 0, taken = 0, next = 0;
    auto count = [&](uint32_t at, uint32_t size) {
        // An instruction that does not start where the previous one ended was reached by a branch.
        // A 2-byte instruction at 0x100 sets next to 0x102, so arriving at 0x110 counts one; the
        // first instruction has no predecessor to compare with.
        if (instructions > 0 && at != next)
            ++taken;
        ++instructions;
        next = at + size;
    };
    const uc_hook hook = onInstruction(count);
    const uc_err err = run(address, kReturnAddress, limit);
    // The hook points at the local lambda, so it has to go before the function can throw or
    // return.
    removeHook(hook);
    // Reaching the instruction limit is not an error to Unicorn, so only PC shows whether the
    // routine came back.
    if (err != UC_ERR_OK || reg(PC) != kReturnAddress)
        throw std::runtime_error("the call did not return within " + std::to_string(limit) +
                                 " instructions: " + uc_strerror(err));
    // The return itself is a branch away from the routine.
    if (next != kReturnAddress)
        ++taken;
    return {reg(0), reg(1), instructions, taken};
}

unsigned estimatedCycles(uint16_t op, bool taken) {
    // Meaningful only for the forms whose low byte is a register list. PUSH {r4, lr} is 0xB510:
    // one listed register and bit 8 for LR give 1 + 1 + 1 = 3.
    const unsigned regs = static_cast<unsigned>(__builtin_popcount(op & 0xFF));
    if ((op & 0xF800) == 0xF000)
        return 3; // BL
    if ((op & 0xFE00) == 0xB400)
        return 1 + regs + ((op >> 8) & 1); // PUSH
    if ((op & 0xFE00) == 0xBC00)
        return 1 + regs + ((op >> 8) & 1 ? 3 : 0); // POP, with PC a branch
    if ((op & 0xF000) == 0xC000)
        return 1 + regs; // LDM, STM
    if ((op & 0xF800) == 0x4800 || (op & 0xF000) == 0x5000 || (op >= 0x6000 && op < 0xA000))
        return 2; // loads and stores
    if ((op & 0xFF00) == 0x4700)
        return 2; // BX, BLX
    if ((op & 0xF000) == 0xD000 || (op & 0xF800) == 0xE000)
        return taken ? 2 : 1;
    // Bit 7 and the low three bits together form the destination register, so 0x87 under this mask
    // means 15, the PC.
    if ((op & 0xFF00) == 0x4400 && (op & 0x87) == 0x87)
        return 2; // ADD PC
    if ((op & 0xFF00) == 0x4600 && (op & 0x87) == 0x87)
        return 2; // MOV PC
    return 1;
}

} // namespace support
