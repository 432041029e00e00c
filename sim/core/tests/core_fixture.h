#pragma once

#include "core.h"
#include "test_bus.h"
#include "thumb.h"
#include "timing.h"
#include "translation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace armv6m::test {

using namespace support::thumb;

constexpr uint32_t kSram = 0x10000000, kStackTop = 0x10000400;
constexpr uint32_t kPeripheral = 0x40000000, kGpio = 0xA0000000;
constexpr uint32_t kReset = 0x100, kIdle = 0xF00, kStore = 0xFF0, kLoad = 0xFF2;

// A core on flash (0x0, read-only, direct), SRAM (0x10000000, direct), a peripheral block
// (0x40000000, through the bus) and a GPIO block on the single-cycle port (0xA0000000).
// Programs come from the Thumb encoder and are placed at fixed addresses; every vector starts out
// pointing at a `b .` at 0xF00.
class CoreTest : public ::testing::Test {
  protected:
    TestBus bus;
    Core core{bus};
    Translation translation{core};

    CoreTest() {
        bus.addMemory(0, 0x1000, false, true);
        bus.addMemory(kSram, 0x400, true, true);
        bus.addMemory(kPeripheral, 0x1000, true, false);
        bus.addMemory(kGpio, 0x1000, true, false);
        word(0, kStackTop);
        for (unsigned e = 1; e < 48; ++e) {
            vector(e, kIdle);
        }
        vector(1, kReset);
        code(kIdle, {b(0)});
        code(kStore, {str(r1, r0)});
        code(kLoad, {ldr(r1, r0)});
        core.setFastForward(false);
    }

    void word(uint32_t address, uint32_t value) {
        TestBus::Memory &m = bus.memory(address < kSram         ? 0
                                        : address < kPeripheral ? kSram
                                                                : kPeripheral);
        std::memcpy(&m.bytes[address - m.base], &value, 4);
    }
    uint32_t word(uint32_t address) {
        TestBus::Memory &m = bus.memory(address < kSram         ? 0
                                        : address < kPeripheral ? kSram
                                                                : kPeripheral);
        uint32_t value;
        std::memcpy(&value, &m.bytes[address - m.base], 4);
        return value;
    }
    void vector(unsigned exception, uint32_t handler) { word(4 * exception, handler | 1); }
    void code(uint32_t address, const std::vector<Instruction> &program) {
        for (uint16_t h : assemble(program)) {
            std::memcpy(&bus.memory(0).bytes[address], &h, 2);
            address += 2;
        }
    }
    // Resets the core onto the program (the code cache is filled afresh).
    void start() { core.reset(); }
    // Runs exactly one instruction, or one exception entry; returns its cycles.
    uint64_t step() {
        uint64_t before = core.cycles();
        core.run(before + 1);
        return core.cycles() - before;
    }
    // Stores `value` at `address` by executing STR on the core, as the firmware would; the
    // registers it borrows and PC are put back, the cycles stay spent.
    void store(uint32_t address, uint32_t value) {
        uint32_t saved0 = core.reg(0), saved1 = core.reg(1), savedPc = core.reg(15);
        core.setReg(0, address);
        core.setReg(1, value);
        core.setReg(15, kStore);
        step();
        core.setReg(0, saved0);
        core.setReg(1, saved1);
        core.setReg(15, savedPc);
    }
    // Loads a word the same way.
    uint32_t load(uint32_t address) {
        uint32_t saved0 = core.reg(0), saved1 = core.reg(1), savedPc = core.reg(15);
        core.setReg(0, address);
        core.setReg(15, kLoad);
        step();
        uint32_t value = core.reg(1);
        core.setReg(0, saved0);
        core.setReg(1, saved1);
        core.setReg(15, savedPc);
        return value;
    }
};

// Two cores that ran the same program agree on cycles, instructions, registers and xPSR.
inline ::testing::AssertionResult sameCoreState(const Core &a, const Core &b) {
    if (a.cycles() != b.cycles() || a.instructions() != b.instructions()) {
        return ::testing::AssertionFailure()
               << "cycles " << a.cycles() << " / " << b.cycles() << ", instructions "
               << a.instructions() << " / " << b.instructions();
    }
    for (unsigned r = 0; r < 16; ++r) {
        if (a.reg(r) != b.reg(r)) {
            return ::testing::AssertionFailure()
                   << "r" << r << " " << a.reg(r) << " / " << b.reg(r);
        }
    }
    if (a.xpsr() != b.xpsr()) {
        return ::testing::AssertionFailure() << "xpsr " << a.xpsr() << " / " << b.xpsr();
    }
    return ::testing::AssertionSuccess();
}

// A bare board for programs that run on their own, as two of them side by side do: flash at 0
// (direct, read-only) and SRAM, filled through put() and code() before the core is reset.
struct Board {
    TestBus bus;
    Core core{bus};
    Translation translation{core};

    Board() {
        bus.addMemory(0, 0x1000, false, true);
        bus.addMemory(kSram, 0x400, true, true);
    }
    void put(uint32_t address, uint32_t value) {
        std::memcpy(&bus.memory(0).bytes[address], &value, 4);
    }
    void code(uint32_t address, const std::vector<Instruction> &program) {
        const std::vector<uint16_t> halfwords = assemble(program);
        std::memcpy(&bus.memory(0).bytes[address], halfwords.data(), 2 * halfwords.size());
    }
};

} // namespace armv6m::test
