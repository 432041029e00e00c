#pragma once

// Unicorn's Cortex-M0, the independent core that the tests check against: the image checks
// call the images' functions on it, the core's lockstep oracle builds on it, and the
// benchmarks count with it.
#include <unicorn/unicorn.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace support {

class Emulator {
  public:
    static constexpr unsigned SP = 13, LR = 14, PC = 15;
    // Inside flash and never executed: where call() returns to and stops.
    static constexpr uint32_t kReturnAddress = 0x0FF0;

    // Throws std::runtime_error when Unicorn cannot run a Cortex-M0, as every other member
    // does when Unicorn refuses.
    Emulator();
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // Plain memory, readable and executable, in whole 4 KB pages.
    void map(uint32_t base, uint32_t size, bool writable);
    // Memory whose reads and writes go to the callbacks, with absolute addresses.
    using DeviceRead = std::function<uint32_t(uint32_t address, unsigned size)>;
    using DeviceWrite = std::function<void(uint32_t address, unsigned size, uint32_t value)>;
    void mapDevice(uint32_t base, uint32_t size, DeviceRead read, DeviceWrite write);
    // The LPC810's memories: the 4 KB of flash (read-only) holding `flash`, the SRAM filled
    // with `sramFill`.
    void mapLpc810(std::span<const uint8_t> flash, uint8_t sramFill);

    // Accesses from outside the program: no hook sees them.
    void write(uint32_t address, const void *data, uint32_t size);
    void read(uint32_t address, void *data, uint32_t size);
    uint32_t word(uint32_t address);
    void setWord(uint32_t address, uint32_t value);
    void codeChanged(); // drops the translated code after the program was rewritten

    // r0..r15 by number; the special registers by Unicorn's name (UC_ARM_REG_PRIMASK...).
    uint32_t reg(unsigned n);
    void setReg(unsigned n, uint32_t value);
    uint32_t special(int ucRegister);
    void setSpecial(int ucRegister, uint32_t value);

    // Runs from `address` (Thumb bit optional) until PC reaches `until`, `count` instructions
    // have run (0: no limit) or a hook calls stop().
    uc_err run(uint32_t address, uint64_t until, uint64_t count);
    void stop();

    // f(address, size) before each instruction in [begin, end], or everywhere when begin >
    // end; f must outlive the hook.
    template <class F>
    uc_hook onInstruction(F &f, uint64_t begin = 1, uint64_t end = 0) {
        auto call = [](uc_engine *, uint64_t address, uint32_t size, void *user) {
            (*static_cast<F *>(user))(uint32_t(address), size);
        };
        return addHook(UC_HOOK_CODE, reinterpret_cast<void *>(+call), &f, begin, end);
    }
    // f(address, size, value) on each store the program makes; f must outlive the hook.
    template <class F>
    uc_hook onStore(F &f) {
        auto call = [](uc_engine *, uc_mem_type, uint64_t address, int size, int64_t value,
                       void *user) {
            (*static_cast<F *>(user))(uint32_t(address), unsigned(size), uint32_t(value));
        };
        return addHook(UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(+call), &f, 1, 0);
    }
    void removeHook(uc_hook hook);

    struct Return {
        uint32_t r0, r1;
        uint64_t instructions;
        uint64_t takenBranches; // instructions after which execution did not fall through
    };
    // Calls the function at `address` (Thumb bit optional) in the LPC810's memories with up to
    // four arguments and the stack at the top of SRAM, and runs until it returns; throws
    // std::runtime_error if it does not within `limit` instructions.
    Return call(uint32_t address, std::initializer_list<uint32_t> arguments, uint64_t limit = 5000);

  private:
    struct Device;
    uc_engine *uc_ = nullptr;
    std::vector<std::unique_ptr<Device>> devices_;

    uc_hook addHook(int type, void *callback, void *user, uint64_t begin, uint64_t end);
};

// The Cortex-M0+ cycles of an instruction, from its first halfword `op`, with memory that has no
// wait states: an estimate for code run on the emulator. `taken` for a branch that is.
unsigned estimatedCycles(uint16_t op, bool taken);

} // namespace support
