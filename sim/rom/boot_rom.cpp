#include "boot_rom.h"

#include <cstring>

namespace lpc810sim {

namespace {

uint32_t word(std::span<const uint8_t> bytes, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void put16(std::span<uint8_t> bytes, uint32_t offset, uint16_t value) {
    std::memcpy(bytes.data() + offset, &value, 2);
}

void put32(std::span<uint8_t> bytes, uint32_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

constexpr uint32_t kSramBase = 0x10000000;
constexpr uint32_t kCrpWord = 0x2FC;

} // namespace

// The LPC800 family's values; the LPC810's own manual names CRP1..3 with the same words, and
// NO_ISP was seen for the LPC82x: taken for the LPC810 too.
Crp codeReadProtection(std::span<const uint8_t> flash) {
    switch (word(flash, kCrpWord)) {
    case 0x4E697370:
        return Crp::kNoIsp;
    case 0x12345678:
        return Crp::kCrp1;
    case 0x87654321:
        return Crp::kCrp2;
    case 0x43218765:
        return Crp::kCrp3;
    default:
        return Crp::kNone;
    }
}

bool validUserCode(std::span<const uint8_t> flash) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 8; ++i)
        sum += word(flash, 4 * i);
    return sum == 0;
}

Boot bootDecision(std::span<const uint8_t> flash, bool ispPinLow) {
    Crp crp = codeReadProtection(flash);
    bool pinAllowed = crp != Crp::kCrp3 && crp != Crp::kNoIsp;
    if (ispPinLow && pinAllowed)
        return Boot::kIsp;
    return validUserCode(flash) ? Boot::kUser : Boot::kIsp;
}

namespace {
const Register kRomRegisters[] = {{0, "ROM", kReadOnly | kSubword, 0, BootRom::kSize / 4}};
} // namespace

BootRom::BootRom(FlashProgrammer &flash, std::span<const uint8_t> flashBytes,
                 std::span<uint8_t> sram, std::array<uint32_t, 4> uid, Hooks hooks)
    : Peripheral("boot ROM", kRomRegisters), flash_(flash), flashBytes_(flashBytes), sram_(sram),
      uid_(uid), hooks_(std::move(hooks)), power_(hooks_.registers) {
    // The vector table the ROM maps at 0 for ISP, and the loop the core waits in meanwhile.
    put32(image_, 0, kIspStack);
    put32(image_, 4, kIspLoop | 1);
    put16(image_, kIspLoop - kBase, 0xE7FE); // b .
    // IAP: the entry branches to the body, which takes its 148 bytes of the caller's stack as
    // the ROM's own code does, hands r0 and r1 to the model and returns.
    uint32_t entry = (kIapEntry & ~1u) - kBase, body = kIapBody - kBase;
    put16(image_, entry, uint16_t(0xE000 | (((body - entry - 4) / 2) & 0x7FF))); // b body
    const uint16_t code[] = {
        0xB0A5, // sub sp, #148
        0x4A02, // ldr r2, =trap
        0x6051, // str r1, [r2, #4]
        0x6010, // str r0, [r2]
        0xB025, // add sp, #148
        0x4770, // bx lr
    };
    for (unsigned i = 0; i < 6; ++i)
        put16(image_, body + 2 * i, code[i]);
    put32(image_, body + 12, kBase + kTrap);
    // set_pll: the set-up, SYSPLLSTAT polled for the lock, the switch to the PLL.
    const uint16_t pll[] = {
        0x4A05, // ldr r2, =trap
        0x6051, // str r1, [r2, #4]
        0x6010, // str r0, [r2]: the set-up and the result
        0x680B, // ldr r3, [r1]
        0x2B00, // cmp r3, #0
        0xD104, // bne done
        0x4B03, // ldr r3, =SYSPLLSTAT
        0x6818, // wait: ldr r0, [r3]
        0x07C0, // lsls r0, r0, #31
        0xD0FC, // beq wait
        0x6091, // str r1, [r2, #8]: the switch
        0x4770, // done: bx lr
    };
    uint32_t at = kSetPll - kBase;
    for (unsigned i = 0; i < 12; ++i)
        put16(image_, at + 2 * i, pll[i]);
    put32(image_, at + 0x18, kBase + kPllTrap);
    put32(image_, at + 0x1C, 0x4004800C);
    // set_power: ldr r2, =trap; str r1, [r2, #4]; str r0, [r2]; bx lr
    at = kSetPower - kBase;
    const uint16_t power[] = {0x4A02, 0x6051, 0x6010, 0x4770};
    for (unsigned i = 0; i < 4; ++i)
        put16(image_, at + 2 * i, power[i]);
    put32(image_, at + 0x0C, kBase + kPowerTrap);
    put32(image_, kDriverTable - kBase + 3 * 4, kPowerTable);
    put32(image_, kPowerTable - kBase, kSetPll | 1);
    put32(image_, kPowerTable - kBase + 4, kSetPower | 1);
    put32(image_, kApiTablePointer - kBase, kDriverTable);
}

bool BootRom::read(uint32_t offset, unsigned size, uint32_t &value) {
    value = 0;
    std::memcpy(&value, image_.data() + offset, size);
    return true;
}

// A write anywhere else goes nowhere, as in ROM.
bool BootRom::write(uint32_t offset, unsigned size, uint32_t value) {
    stall_ = 0;
    if (size != 4)
        return true;
    switch (offset) {
    case kTrap + 4:
    case kPllTrap + 4:
    case kPowerTrap + 4:
        resultTable_ = value;
        break;
    case kTrap:
        iap(value, resultTable_);
        break;
    case kPllTrap:
        setPll(value, resultTable_);
        break;
    case kPllTrap + 8:
        power_.switchToPll();
        break;
    case kPowerTrap:
        setPower(value, resultTable_);
        break;
    default:
        break;
    }
    return true;
}

bool BootRom::table(uint32_t address, uint32_t *words, unsigned count) const {
    for (unsigned i = 0; i < count; ++i)
        if (!sramWord(address + 4 * i, words[i]))
            return false;
    return true;
}

void BootRom::results(uint32_t address, const uint32_t *words, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        uint32_t offset = address + 4 * i - kSramBase;
        if (address % 4 == 0 && address >= kSramBase && offset + 4 <= sram_.size())
            put32(sram_, offset, words[i]);
    }
}

// A table outside SRAM: the call returns having done nothing (the code after the trap finds
// what the result table held, and does not switch).
void BootRom::setPll(uint32_t command, uint32_t result) {
    uint32_t p[4], out[2];
    if (!table(command, p, 4))
        return;
    power_.setPll(p, out);
    results(result, out, 2);
}

void BootRom::setPower(uint32_t command, uint32_t result) {
    uint32_t p[3];
    if (!table(command, p, 3))
        return;
    uint32_t status = power_.setPower(p);
    results(result, &status, 1);
}

const uint8_t *BootRom::bytes(uint32_t address, uint32_t count) const {
    if (address < flashBytes_.size() && count <= flashBytes_.size() - address)
        return flashBytes_.data() + address;
    uint32_t offset = address - kSramBase;
    if (address >= kSramBase && offset < sram_.size() && count <= sram_.size() - offset)
        return sram_.data() + offset;
    return nullptr;
}

bool BootRom::sramWord(uint32_t address, uint32_t &value) const {
    uint32_t offset = address - kSramBase;
    if (address % 4 != 0 || address < kSramBase || offset + 4 > sram_.size())
        return false;
    value = word(sram_, offset);
    return true;
}

RomStatus BootRom::copyFromRam(uint32_t dst, uint32_t src, uint32_t count) {
    if (src % 4 != 0)
        return RomStatus::kSrcAddrError;
    uint32_t offset = src - kSramBase;
    if (src < kSramBase || offset >= sram_.size() || count > sram_.size() - offset)
        return RomStatus::kSrcAddrNotMapped;
    return flash_.copy(dst, std::span<const uint8_t>(sram_.data() + offset, count));
}

RomStatus BootRom::compare(uint32_t a, uint32_t b, uint32_t count, uint32_t &offset,
                           const std::function<const uint8_t *(uint32_t, uint32_t)> &read) {
    if (a % 4 != 0)
        return RomStatus::kDstAddrError;
    if (b % 4 != 0)
        return RomStatus::kSrcAddrError;
    if (count % 4 != 0)
        return RomStatus::kCountError;
    const uint8_t *pa = read(a, count), *pb = read(b, count);
    if (pa == nullptr)
        return RomStatus::kDstAddrNotMapped;
    if (pb == nullptr)
        return RomStatus::kSrcAddrNotMapped;
    for (uint32_t i = 0; i < count; i += 4)
        if (std::memcmp(pa + i, pb + i, 4) != 0) {
            offset = i;
            return RomStatus::kCompareError;
        }
    return RomStatus::kSuccess;
}

// The tables must be in SRAM; a call with a table elsewhere changes nothing and returns.
void BootRom::iap(uint32_t command, uint32_t result) {
    uint32_t p[6] = {};
    for (uint32_t i = 0; i < 6; ++i)
        if (!sramWord(command + 4 * i, p[i]) && i == 0)
            return;
    uint32_t out[5] = {uint32_t(RomStatus::kInvalidCommand)};
    unsigned count = 1;
    double busy = 0;
    auto status = [&](RomStatus s) { out[0] = uint32_t(s); };
    switch (p[0]) {
    case 50:
        status(flash_.prepare(p[1], p[2]));
        break;
    case 51:
        status(copyFromRam(p[1], p[2], p[3]));
        if (out[0] == 0)
            busy = flash_.busySeconds();
        break;
    case 52:
        status(flash_.eraseSectors(p[1], p[2]));
        if (out[0] == 0)
            busy = flash_.busySeconds();
        break;
    case 53:
        status(flash_.blankCheck(p[1], p[2], out[1], out[2]));
        count = out[0] == uint32_t(RomStatus::kSectorNotBlank) ? 3 : 1;
        break;
    case 54:
        status(RomStatus::kSuccess);
        out[1] = kPartId;
        count = 2;
        break;
    case 55:
        status(RomStatus::kSuccess);
        out[1] = kBootVersion;
        count = 2;
        break;
    case 56:
        status(compare(p[1], p[2], p[3], out[1]));
        count = out[0] == uint32_t(RomStatus::kCompareError) ? 2 : 1;
        break;
    case 57:
        hooks_.reinvokeIsp();
        return;
    case 58:
        status(RomStatus::kSuccess);
        std::memcpy(out + 1, uid_.data(), sizeof uid_);
        count = 5;
        break;
    case 59:
        status(flash_.erasePages(p[1], p[2]));
        if (out[0] == 0)
            busy = flash_.busySeconds();
        break;
    default:
        break;
    }
    results(result, out, count);
    stall_ = uint64_t(busy * hooks_.cyclesPerSecond() + 0.5);
}

} // namespace lpc810sim
