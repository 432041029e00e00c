// Checks on the five firmware images themselves: vector table, RAM initialisation tables,
// symbol placement and linkage, and size.
#include "elf_image.h"
#include "memory_map.h"
#include "thumb.h"
#include "variants.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using support::Defaults;
using support::ElfImage;
using support::RamInit;

constexpr uint32_t FLASH_SIZE = support::kFlashSize;
constexpr uint32_t RAM_BASE = support::kSramBase;
constexpr uint32_t RAM_SIZE = support::kSramSize;
const uint16_t BRANCH_TO_SELF = support::thumb::b(0).halfwords.at(0);

// The functions of the driver interface that every image carries, besides its console front end
// and, in all but one, SystemInit.
const char *const kInterfaceFunctions[] = {"SystemCoreClockUpdate",
                                           "gpioInit",
                                           "gpioGetPinValue",
                                           "gpioSetValue",
                                           "gpioSetDir",
                                           "mrtInit",
                                           "mrtDelay",
                                           "MRT_IRQHandler",
                                           "uart0Init",
                                           "uart0SendChar",
                                           "uart0Send",
                                           "putchar",
                                           "puts",
                                           "sprintf",
                                           "main",
                                           "ResetISR"};

class ImageTest : public support::VariantTest {
  protected:
    void SetUp() override {
        VariantTest::SetUp();
        image = std::make_unique<ElfImage>(imagePath());
    }

    // Keeps the Thumb bit of a function's address, so results compare directly with vector
    // entries. A missing symbol is recorded as a failure but yields 0, and the test goes on to its
    // other checks.
    uint32_t address(const std::string &name) const {
        const auto s = image->symbol(name);
        if (!s || !s->defined)
            ADD_FAILURE() << name << " is not defined";
        return s ? s->value : 0;
    }
    uint32_t vector(unsigned entry) const { return image->word(4 * entry); }

    std::unique_ptr<ElfImage> image;
};

INSTANTIATE_TEST_SUITE_P(Variants, ImageTest, ::testing::ValuesIn(support::builtVariants()),
                         support::instanceName);

// The table fills 48 * 4 = 192 bytes, up to 0xC0. Entry 0 holds the initial stack pointer, not a
// handler, so the loop over the handlers starts at 1.
TEST_P(ImageTest, VectorTable) {
    const support::Variant &v = variant();
    EXPECT_EQ(address("g_pfnVectors"), 0u);
    EXPECT_EQ(image->symbol("g_pfnVectors")->size, 48u * 4);
    EXPECT_EQ(vector(0), v.stackTop);
    EXPECT_EQ(address("_vStackTop"), v.stackTop);
    EXPECT_EQ(vector(1), address("ResetISR"));

    const std::set<unsigned> reserved = {4,  5,  6,  7,  8,  9,  10, 12, 13, 18, 22,
                                         23, 30, 32, 33, 34, 35, 36, 37, 38, 39};
    const uint32_t intDefault = address("IntDefaultHandler");
    for (unsigned entry = 1; entry < 48; ++entry) {
        SCOPED_TRACE(::testing::Message() << "entry " << entry);
        const uint32_t value = vector(entry);
        if (reserved.count(entry)) {
            EXPECT_EQ(value, 0u);
            continue;
        }
        // The core executes Thumb code alone, so an entry with bit 0 clear would fault when taken.
        EXPECT_EQ(value & 1, 1u) << "a handler address must have the Thumb bit set";
        // Device interrupts start at entry 16, so entry 26 is interrupt 10, the one the firmware
        // handles itself.
        if (entry == 26) {
            EXPECT_EQ(value, address("MRT_IRQHandler"));
        } else if (entry >= 16) {
            EXPECT_EQ(value, intDefault);
        }
    }
    // Guards against MRT_IRQHandler being an alias of the default handler, which the comparison
    // inside the loop would accept.
    EXPECT_NE(vector(26), intDefault);

    // Core exceptions: NMI, HardFault, SVCall, PendSV, SysTick.
    const unsigned core[] = {2, 3, 11, 14, 15};
    std::set<uint32_t> own;
    for (unsigned entry : core) {
        SCOPED_TRACE(::testing::Message() << "entry " << entry);
        // With OneLoop the five core exceptions share IntDefaultHandler; with NmiShared just entry
        // 2, the NMI, does. The others each need an address of their own, and a duplicate shows up
        // as a failed insert into the set.
        const bool shared =
            v.defaults == Defaults::OneLoop || (v.defaults == Defaults::NmiShared && entry == 2);
        if (shared) {
            EXPECT_EQ(vector(entry), intDefault);
        } else {
            EXPECT_NE(vector(entry), intDefault);
            EXPECT_TRUE(own.insert(vector(entry)).second) << "shares its loop with another";
        }
    }

    // Every default handler is an endless loop: a branch to itself.
    std::set<uint32_t> defaults = {intDefault};
    defaults.insert(own.begin(), own.end());
    // Symbol and vector values carry the Thumb bit, but the instruction lies at the even address:
    // a handler value of 0x1A5 is read at 0x1A4.
    for (uint32_t handler : defaults)
        EXPECT_EQ(image->halfword(handler & ~1u), BRANCH_TO_SELF)
            << "handler at 0x" << std::hex << handler;
}

TEST_P(ImageTest, DataAndBssPlacement) {
    const support::Variant &v = variant();
    const auto systemCoreClock = image->symbol("SystemCoreClock");
    const auto mrtCounter = image->symbol("mrt_counter");
    ASSERT_TRUE(systemCoreClock && mrtCounter);
    EXPECT_EQ(systemCoreClock->size, 4u);
    EXPECT_EQ(mrtCounter->size, 4u);
    if (v.ramInit == RamInit::RegionTable) {
        EXPECT_EQ(mrtCounter->value, 0x10000000u);
        EXPECT_EQ(systemCoreClock->value, 0x10000004u);
    } else {
        EXPECT_EQ(systemCoreClock->value, 0x10000000u);
        EXPECT_EQ(mrtCounter->value, 0x10000004u);
    }

    // The data image lies word-aligned directly behind the code and constants.
    const auto text = image->section(".text");
    ASSERT_TRUE(text);
    // Rounds the end of .text up to a multiple of 4: 0x7D1 becomes 0x7D4, while 0x7D0 stays as it
    // is.
    const uint32_t dataImage = (text->address + text->size + 3) & ~3u;
    const auto data = image->section(".data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->address, RAM_BASE);
    // Equality means that nothing is loaded behind the initial values; zeroed data take no flash.
    EXPECT_EQ(image->loadEnd(), dataImage + data->size);

    switch (v.ramInit) {
    // The tables start at 0xC0, right behind the vectors. The one data entry has three words
    // (source, destination, size) and ends at 0xC0 + 12 = 0xCC; the one bss entry has two
    // (destination, size) and ends at 0xCC + 8 = 0xD4.
    case RamInit::SectionTables: {
        EXPECT_EQ(address("__data_section_table"), 0xC0u);
        EXPECT_EQ(address("__data_section_table_end"), 0xCCu);
        EXPECT_EQ(address("__bss_section_table"), 0xCCu);
        EXPECT_EQ(address("__bss_section_table_end"), 0xD4u);
        EXPECT_EQ(image->word(0xC0), dataImage);
        EXPECT_EQ(image->word(0xC4), 0x10000000u);
        EXPECT_EQ(image->word(0xC8), 4u);
        EXPECT_EQ(image->word(0xCC), 0x10000004u);
        EXPECT_EQ(image->word(0xD0), 4u);
        EXPECT_EQ(image->word(dataImage), 24000000u);
        EXPECT_EQ(text->address, 0xD4u) << "the start-up's code follows the tables";
        break;
    }
    // Here symbols bound the regions instead of tables, so .text starts directly behind the
    // vectors at 0xC0. Each region spans 4 bytes, one variable: _data to _edata holds
    // SystemCoreClock and _bss to _ebss holds mrt_counter.
    case RamInit::Bounds:
        EXPECT_FALSE(image->symbol("__data_section_table"));
        EXPECT_EQ(address("_data_load"), dataImage);
        EXPECT_EQ(address("_data"), 0x10000000u);
        EXPECT_EQ(address("_edata"), 0x10000004u);
        EXPECT_EQ(address("_bss"), 0x10000004u);
        EXPECT_EQ(address("_ebss"), 0x10000008u);
        EXPECT_EQ(image->word(dataImage), 24000000u);
        EXPECT_EQ(text->address, 0xC0u);
        break;
    // Both variables sit in .data here, mrt_counter with an explicit 0, which is why there is no
    // .bss and the data image is 8 bytes.
    case RamInit::RegionTable: {
        EXPECT_EQ(data->size, 8u);
        EXPECT_FALSE(image->section(".bss"));
        EXPECT_EQ(image->word(dataImage), 0u);
        EXPECT_EQ(image->word(dataImage + 4), 24000000u);
        // Two regions: copy the 8 bytes of initial values, zero the 512-byte stack area.
        const uint32_t table = address("__region_table");
        // Each entry has four words (source, destination, size, function), so two take 32 bytes.
        // Zeroing has no use for a source, so the word at table + 16 may hold any value.
        EXPECT_EQ(address("__region_table_end"), table + 32);
        EXPECT_EQ(image->word(table), dataImage);
        EXPECT_EQ(image->word(table + 4), 0x10000000u);
        EXPECT_EQ(image->word(table + 8), 8u);
        EXPECT_EQ(image->word(table + 12), address("region_copy"));
        EXPECT_EQ(image->word(table + 20), 0x10000008u);
        EXPECT_EQ(image->word(table + 24), 512u);
        EXPECT_EQ(image->word(table + 28), address("region_zero"));
        break;
    }
    }
}

TEST_P(ImageTest, StackReservation) {
    const support::Variant &v = variant();
    const auto stack = image->section(".stack");
    if (v.stackReserved == 0) {
        EXPECT_FALSE(stack);
    } else {
        ASSERT_TRUE(stack);
        EXPECT_EQ(stack->address, v.stackLow);
        EXPECT_GE(stack->size, v.stackReserved);
        EXPECT_LE(stack->address + stack->size, v.stackTop);
    }
    // Nothing in SRAM at or above the stack top.
    for (const elf::Section &s : image->sections()) {
        // Sections outside SRAM, such as code in flash, have lower addresses and are passed over.
        // An end equal to the stack top is fine, because the stack grows down from it.
        if (s.address >= RAM_BASE) {
            EXPECT_LE(s.address + s.size, v.stackTop) << s.name;
        }
    }
}

// Every function and datum of the driver interface is in the image under its plain (C) name,
// as a global of the right kind.
TEST_P(ImageTest, InterfaceSymbols) {
    const support::Variant &v = variant();
    std::vector<std::string> functions(std::begin(kInterfaceFunctions),
                                       std::end(kInterfaceFunctions));
    functions.push_back(v.consoleFrontEnd);
    if (v.clockSetup())
        functions.push_back("SystemInit");
    for (const std::string &name : functions) {
        SCOPED_TRACE(name);
        const auto s = image->symbol(name);
        ASSERT_TRUE(s && s->defined);
        EXPECT_EQ(s->type, static_cast<unsigned>(STT_FUNC));
        // A weak definition would fail here too, as its binding is STB_WEAK.
        EXPECT_EQ(s->binding, static_cast<unsigned>(STB_GLOBAL));
        EXPECT_GT(s->size, 0u);
    }
    for (const char *name : {"SystemCoreClock", "mrt_counter", "g_pfnVectors"}) {
        SCOPED_TRACE(name);
        const auto s = image->symbol(name);
        ASSERT_TRUE(s && s->defined);
        EXPECT_EQ(s->type, static_cast<unsigned>(STT_OBJECT));
        EXPECT_EQ(s->binding, static_cast<unsigned>(STB_GLOBAL));
    }
    // An image carries exactly one of the two console front ends. The std::string makes == compare
    // the text rather than the pointers.
    const char *otherFrontEnd = std::string(v.consoleFrontEnd) == "printf" ? "rprintf" : "printf";
    EXPECT_FALSE(image->symbol(otherFrontEnd));
}

// Nothing beyond the firmware's own code and integer division is linked in: every global
// function is one of these, and no name is C++-mangled.
TEST_P(ImageTest, LinksNothingElse) {
    // This is a list of what is permitted, not required: a name that the image lacks is no
    // failure.
    std::set<std::string> known(std::begin(kInterfaceFunctions), std::end(kInterfaceFunctions));
    known.insert({"SystemInit", "printf", "rprintf", "configurePins", "data_init", "bss_init",
                  "IntDefaultHandler", "__main", "__aeabi_uidiv", "__aeabi_uidivmod"});
    for (const auto &[name, s] : image->symbols()) {
        if (s.binding == STB_LOCAL)
            continue;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix alone.
        EXPECT_NE(name.rfind("_Z", 0), 0u) << name << " has C++ linkage";
        EXPECT_TRUE(s.defined) << name << " is undefined";
        if (s.type == STT_FUNC && s.binding == STB_GLOBAL) {
            EXPECT_TRUE(known.count(name)) << name << " is not the firmware's own";
        }
    }
}

TEST_P(ImageTest, GreetingIsTheWholeLine) {
    // The 15 characters are followed by the terminating NUL, so a match proves that the newline
    // ends the stored string. A compiler that turned a printf of the line into puts would have
    // dropped that newline.
    const std::string line = std::string("Hello, LPC810!\n") + '\0';
    const auto text = image->section(".text");
    ASSERT_TRUE(text);
    const std::string code = image->bytes(text->address, text->size);
    EXPECT_NE(code.find(line), std::string::npos);
}

TEST_P(ImageTest, FitsTheChip) {
    // Adds up what the variables occupy: 4 bytes each for SystemCoreClock and mrt_counter give the
    // 8 expected below. The stack is left out because its reservation differs between variants.
    uint32_t sram = 0;
    for (const elf::Section &s : image->sections())
        if (s.address >= RAM_BASE && s.name != ".stack")
            sram += s.size;
    EXPECT_LE(image->loadEnd(), FLASH_SIZE);
    EXPECT_EQ(sram, 8u);
    EXPECT_LE(sram, RAM_SIZE);
    RecordProperty("flash_bytes", static_cast<int>(image->loadEnd()));
}

} // namespace
