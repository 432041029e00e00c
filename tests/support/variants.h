#pragma once

// The firmware variants the build makes, and what each must show: one row per variant for every
// test that runs on all the images. A variant the build makes without a row here fails each of
// those tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace support {

// The order of the start-up's steps before main.
enum class StartUp { RamThenClock, RamOnly, ClockThenRam };

// How the start-up finds what to copy and to zero.
enum class RamInit { SectionTables, Bounds, RegionTable };

// How the default handlers of the core exceptions are laid out.
enum class Defaults {
    Separate,  // a loop of its own for each core exception
    NmiShared, // NMI in the device-interrupt loop, the other core exceptions a loop each
    OneLoop,   // one loop for everything
};

struct Variant {
    const char *name;
    StartUp startUp;
    RamInit ramInit;
    Defaults defaults;
    const char *consoleFrontEnd; // printf or rprintf
    uint32_t stackTop;           // the initial SP
    uint32_t stackLow;           // the lowest address the stack may reach
    uint32_t stackReserved;      // the least size of a .stack section at stackLow; 0: none
    bool loopBehindMain;         // a return from main ends in a loop in the reset handler
    double baud;                 // 115200 as the divisors make it, measured on TXD

    bool clockSetup() const { return startUp != StartUp::RamOnly; }
    const char *hardFaultLoop() const {
        return defaults == Defaults::OneLoop ? "IntDefaultHandler" : "HardFault_Handler";
    }
};

// The build's list of variants, in its order.
const std::vector<std::string> &builtVariants();
// Those whose row says `property`.
std::vector<std::string> builtVariantsWith(bool Variant::*property);
// The row for `name`, or nullptr.
const Variant *findVariant(const std::string &name);
// Where the build put the variant's image.
std::string imagePath(const std::string &name);

// A test run once for each variant the build makes, named after it; it fails when the variant
// has no row.
class VariantTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override;
    const Variant &variant() const { return *variant_; }
    std::string imagePath() const { return support::imagePath(GetParam()); }

  private:
    const Variant *variant_ = nullptr;
};

// The instance name for a variant: section_table for section-table.
std::string instanceName(const ::testing::TestParamInfo<std::string> &info);

} // namespace support
