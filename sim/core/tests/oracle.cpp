#include "oracle.h"

#include <unicorn/unicorn.h>

#include <stdexcept>
#include <string>

namespace armv6m::test {

namespace {

constexpr int kRegs[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                           UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                           UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                           UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};

void check(uc_err err, const char *what) {
    if (err != UC_ERR_OK) {
        throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(err));
    }
}

void recordWrite(uc_engine *, uc_mem_type, uint64_t address, int size, int64_t value, void *user) {
    uint32_t mask = size == 4 ? 0xFFFFFFFF : (1u << (8 * size)) - 1;
    static_cast<Oracle *>(user)->writes.push_back(
        {uint32_t(address), unsigned(size), uint32_t(value) & mask});
}

} // namespace

struct Oracle::Device {
    DeviceRead read;
    DeviceWrite write;
    uint32_t base;
};

uint64_t Oracle::deviceRead(uc_engine *, uint64_t offset, unsigned size, void *user) {
    auto *d = static_cast<Device *>(user);
    return d->read(d->base + uint32_t(offset), size);
}

void Oracle::deviceWrite(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *user) {
    auto *d = static_cast<Device *>(user);
    d->write(d->base + uint32_t(offset), size, uint32_t(value));
}

Oracle::Oracle() {
    check(uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "open");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0), "cpu model");
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(recordWrite), this, 1,
                      0),
          "write hook");
}

Oracle::~Oracle() {
    uc_close(uc_);
}

void Oracle::mapMemory(uint32_t base, uint32_t size, bool writable) {
    uint32_t pages = (size + 0xFFF) & ~0xFFFu;
    check(
        uc_mem_map(uc_, base, pages, UC_PROT_READ | UC_PROT_EXEC | (writable ? UC_PROT_WRITE : 0)),
        "map");
}

void Oracle::mapDevice(uint32_t base, uint32_t size, DeviceRead read, DeviceWrite write) {
    devices_.push_back(std::make_unique<Device>(Device{std::move(read), std::move(write), base}));
    Device *d = devices_.back().get();
    check(uc_mmio_map(uc_, base, (size + 0xFFF) & ~0xFFFu, deviceRead, d, deviceWrite, d),
          "mmio map");
}

void Oracle::writeMemory(uint32_t address, const void *data, uint32_t size) {
    check(uc_mem_write(uc_, address, data, size), "memory write");
}

void Oracle::readMemory(uint32_t address, void *data, uint32_t size) {
    check(uc_mem_read(uc_, address, data, size), "memory read");
}

void Oracle::codeChanged() {
    check(uc_ctl_remove_cache(uc_, 0, ~0ull), "remove cache");
}

void Oracle::resetSystemState() {
    uint32_t zero = 0;
    check(uc_reg_write(uc_, UC_ARM_REG_CONTROL, &zero), "control write");
    check(uc_reg_write(uc_, UC_ARM_REG_PSP, &zero), "psp write");
    check(uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &zero), "primask write");
    setIpsr(0);
}

uint32_t Oracle::reg(unsigned n) {
    uint32_t value = 0;
    check(uc_reg_read(uc_, kRegs[n], &value), "register read");
    return value;
}

void Oracle::setReg(unsigned n, uint32_t value) {
    check(uc_reg_write(uc_, kRegs[n], &value), "register write");
}

uint32_t Oracle::apsr() {
    uint32_t value = 0;
    check(uc_reg_read(uc_, UC_ARM_REG_XPSR, &value), "xpsr read");
    return value & 0xF0000000;
}

void Oracle::setApsr(uint32_t nzcv) {
    uint32_t value = nzcv & 0xF0000000;
    check(uc_reg_write(uc_, UC_ARM_REG_APSR_NZCV, &value), "apsr write");
}

bool Oracle::primask() {
    uint32_t value = 0;
    check(uc_reg_read(uc_, UC_ARM_REG_PRIMASK, &value), "primask read");
    return value & 1;
}

void Oracle::setIpsr(unsigned ipsr) {
    ipsr_ = ipsr;
    uint32_t value = ipsr;
    check(uc_reg_write(uc_, UC_ARM_REG_IPSR, &value), "ipsr write");
}

uint32_t Oracle::load(uint32_t address) {
    uint32_t value = 0;
    readMemory(address, &value, 4);
    return value;
}

void Oracle::store(uint32_t address, uint32_t value) {
    writeMemory(address, &value, 4);
    writes.push_back({address, 4, value});
}

Oracle::Step Oracle::step(const std::function<unsigned()> &chain) {
    uint32_t from = reg(15);
    uint16_t insn = 0;
    readMemory(from, &insn, 2);
    uc_err err = uc_emu_start(uc_, from | 1, ~0ull, 0, 1);
    uint32_t pc = reg(15);
    if (err == UC_ERR_EXCEPTION && ipsr_ != 0 && (pc >> 28) == 0xF) {
        exceptionReturn(pc | 1, chain);
        return Step::Returned;
    }
    if (err == UC_ERR_INSN_INVALID && (insn & 0xFF0F) == 0xBF00 && pc == from + 2) {
        return Step::Done; // Unicorn reports YIELD and WFE as invalid after executing them
    }
    return err == UC_ERR_OK ? Step::Done : Step::Failed;
}

void Oracle::enterException(unsigned exception) {
    uint32_t sp = reg(13);
    uint32_t xpsr = apsr() | 1u << 24 | ipsr_ | (sp & 4 ? 1u << 9 : 0);
    uint32_t frame = (sp - 32) & ~7u;
    const uint32_t words[8] = {reg(0), reg(1), reg(2), reg(3), reg(12), reg(14), reg(15), xpsr};
    for (unsigned i = 0; i < 8; ++i) {
        store(frame + 4 * i, words[i]);
    }
    setReg(13, frame);
    setReg(14, ipsr_ != 0 ? 0xFFFFFFF1 : 0xFFFFFFF9);
    setIpsr(exception);
    setReg(15, load(4 * exception) & ~1u);
}

void Oracle::exceptionReturn(uint32_t excReturn, const std::function<unsigned()> &chain) {
    unsigned next = chain ? chain() : 0;
    if (next != 0) {
        setIpsr(next);
        setReg(14, excReturn);
        setReg(15, load(4 * next) & ~1u);
        return;
    }
    uint32_t frame = reg(13);
    uint32_t words[8];
    for (unsigned i = 0; i < 8; ++i) {
        words[i] = load(frame + 4 * i);
    }
    static constexpr unsigned kStacked[6] = {0, 1, 2, 3, 12, 14};
    for (unsigned i = 0; i < 6; ++i) {
        setReg(kStacked[i], words[i]);
    }
    setReg(15, words[6] & ~1u);
    setApsr(words[7]);
    setReg(13, frame + 32 + (words[7] & 1u << 9 ? 4 : 0));
    setIpsr(words[7] & 0x3F);
}

} // namespace armv6m::test
