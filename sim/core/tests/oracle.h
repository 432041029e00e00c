#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct uc_struct;

namespace armv6m::test {

struct Write {
    uint32_t address;
    unsigned size;
    uint32_t value;
    bool operator==(const Write &) const = default;
};

// Unicorn's Cortex-M0 as the independent core of the lockstep checks. Unicorn executes the
// instructions; M-profile exception entry and return, which it does not perform itself, are
// done here by hand, on the main stack only.
class Oracle {
  public:
    Oracle();
    ~Oracle();
    Oracle(const Oracle &) = delete;
    Oracle &operator=(const Oracle &) = delete;

    void mapMemory(uint32_t base, uint32_t size, bool writable);
    using DeviceRead = std::function<uint32_t(uint32_t address, unsigned size)>;
    using DeviceWrite = std::function<void(uint32_t address, unsigned size, uint32_t value)>;
    void mapDevice(uint32_t base, uint32_t size, DeviceRead read, DeviceWrite write);
    void writeMemory(uint32_t address, const void *data, uint32_t size); // no write recorded
    void readMemory(uint32_t address, void *data, uint32_t size);
    void codeChanged(); // drops Unicorn's translated code

    // Thread mode on MSP, PSP 0, PRIMASK clear: the state of the core after its reset().
    void resetSystemState();

    uint32_t reg(unsigned n);
    void setReg(unsigned n, uint32_t value);
    uint32_t apsr(); // N Z C V in bits 31..28
    void setApsr(uint32_t nzcv);
    unsigned ipsr() const { return ipsr_; }
    bool primask();

    // Executes the instruction at PC. An exception return (PC loaded with EXC_RETURN in
    // Handler mode) is completed, tail-chaining into `chain` if that is not 0.
    enum class Step { Done, Returned, Failed };
    Step step(const std::function<unsigned()> &chain = nullptr);
    void enterException(unsigned exception);

    // Every store Unicorn made since the last clear, in order.
    std::vector<Write> writes;

  private:
    struct Device;
    uc_struct *uc_;
    std::vector<std::unique_ptr<Device>> devices_;
    unsigned ipsr_ = 0;
    static uint64_t deviceRead(uc_struct *, uint64_t offset, unsigned size, void *user);
    static void deviceWrite(uc_struct *, uint64_t offset, unsigned size, uint64_t value,
                            void *user);
    void setIpsr(unsigned ipsr);
    void exceptionReturn(uint32_t excReturn, const std::function<unsigned()> &chain);
    uint32_t load(uint32_t address);
    void store(uint32_t address, uint32_t value);
};

} // namespace armv6m::test
