#pragma once

#include "core.h"
#include "oracle.h"
#include "test_bus.h"

#include <string>
#include <vector>

namespace armv6m::test {

struct CpuState {
    uint32_t r[16];
    uint32_t apsr; // N Z C V in bits 31..28
    unsigned ipsr;
    bool primask;
};

CpuState capture(const Core &core);
CpuState capture(Oracle &oracle);

// Compares the core with the oracle after each step: registers, flags, IPSR, the contents of
// the direct memories and the log of bus writes. A mismatch yields a report with the
// instruction, its disassembly, both sides' registers before and after, and the first
// difference.
class Lockstep {
  public:
    Lockstep(Core &core, TestBus &bus, Oracle &oracle) : core_(core), bus_(bus), oracle_(oracle) {}

    void compareContents(uint32_t base, uint32_t size) { contents_.push_back({base, size}); }
    void compareWrites(uint32_t base, uint32_t size) { logged_.push_back({base, size}); }

    // Before a step: remembers both sides' state.
    void before();
    // After it: "" when both agree, else the report. Clears the write logs. A `failure` noted
    // by the caller is reported as the difference.
    std::string after(const std::string &failure = "");

  private:
    struct Range {
        uint32_t base, size;
    };
    Core &core_;
    TestBus &bus_;
    Oracle &oracle_;
    std::vector<Range> contents_, logged_;
    CpuState coreBefore_{}, oracleBefore_{};
    std::vector<uint8_t> codeBefore_;

    std::string firstDifference(const CpuState &a, const CpuState &b);
    std::vector<Write> loggedWrites(const std::vector<Write> &all) const;
};

std::string disassemble(uint32_t address, const uint8_t *bytes, size_t size);

} // namespace armv6m::test
