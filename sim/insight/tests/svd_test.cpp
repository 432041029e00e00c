// The register description against the chip's own tables, read back with libxml2.
#include "svd.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <map>
#include <memory>
#include <regex>
#include <set>

namespace lpc810sim {
namespace {

// An SVD document and XPath over it.
class Svd {
  public:
    explicit Svd(const std::string &text)
        : doc_(xmlReadMemory(text.data(), int(text.size()), "lpc810.svd", nullptr, XML_PARSE_NONET),
               xmlFreeDoc),
          xpath_(doc_ ? xmlXPathNewContext(doc_.get()) : nullptr, xmlXPathFreeContext) {}

    bool parsed() const { return doc_ != nullptr; }
    // The nodes `path` selects below `at` (the document without it).
    std::vector<xmlNodePtr> nodes(const std::string &path, xmlNodePtr at = nullptr) const {
        xpath_->node = at ? at : xmlDocGetRootElement(doc_.get());
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> found(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(path.c_str()), xpath_.get()),
            xmlXPathFreeObject);
        std::vector<xmlNodePtr> out;
        if (found && found->nodesetval)
            for (int i = 0; i < found->nodesetval->nodeNr; ++i)
                out.push_back(found->nodesetval->nodeTab[i]);
        return out;
    }
    // The text of the one element `path` names below `at`; "" if there is none, "<many>" if
    // there are several.
    std::string text(const std::string &path, xmlNodePtr at = nullptr) const {
        std::vector<xmlNodePtr> found = nodes(path, at);
        if (found.size() != 1)
            return found.empty() ? "" : "<many>";
        std::unique_ptr<xmlChar, void (*)(void *)> content(xmlNodeGetContent(found[0]), xmlFree);
        return reinterpret_cast<const char *>(content.get());
    }
    uint32_t number(const std::string &path, xmlNodePtr at = nullptr) const {
        return uint32_t(std::stoul(text(path, at), nullptr, 0));
    }

  private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> xpath_;
};

class SvdTest : public ::testing::Test {
  protected:
    Lpc810 chip;
    Svd svd{svdDocument(chip, "9.8.7")};
};

// The elements the schema requires, in the device and in each peripheral, register and
// interrupt; names are C identifiers (an array's with its %s), unique where they must be.
TEST_F(SvdTest, HasTheRequiredElementsWithValidNames) {
    ASSERT_TRUE(svd.parsed());
    for (const char *path :
         {"/device/name", "/device/version", "/device/description", "/device/addressUnitBits",
          "/device/width", "/device/cpu/name", "/device/cpu/revision", "/device/cpu/endian",
          "/device/cpu/mpuPresent", "/device/cpu/fpuPresent", "/device/cpu/nvicPrioBits",
          "/device/cpu/vendorSystickConfig"})
        EXPECT_NE(svd.text(path), "") << path;
    EXPECT_EQ(svd.text("/device/version"), "9.8.7");
    EXPECT_EQ(svd.number("/device/addressUnitBits"), 8u);
    const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*(%s)?");
    std::set<std::string> peripherals, interrupts;
    for (xmlNodePtr p : svd.nodes("/device/peripherals/peripheral")) {
        std::string name = svd.text("name", p);
        EXPECT_TRUE(std::regex_match(name, identifier)) << name;
        EXPECT_TRUE(peripherals.insert(name).second) << "two peripherals " << name;
        EXPECT_NE(svd.text("baseAddress", p), "") << name;
        for (xmlNodePtr i : svd.nodes("interrupt", p)) {
            EXPECT_TRUE(interrupts.insert(svd.text("name", i)).second) << svd.text("name", i);
            EXPECT_LT(svd.number("value", i), 32u);
        }
        std::set<std::string> registers;
        for (xmlNodePtr r : svd.nodes("registers/register", p)) {
            std::string reg = svd.text("name", r);
            EXPECT_TRUE(std::regex_match(reg, identifier)) << name << "." << reg;
            EXPECT_TRUE(registers.insert(reg).second) << name << " has two " << reg;
            EXPECT_NE(svd.text("addressOffset", r), "") << name << "." << reg;
            EXPECT_EQ(reg.ends_with("%s"), svd.text("dim", r) != "") << name << "." << reg;
            EXPECT_EQ(svd.text("dim", r) != "", svd.text("dimIncrement", r) != "")
                << name << "." << reg;
        }
    }
}

// Every block the chip models, at its base with its size and interrupts, and every register of
// its table at its offset with its reset value, access and array; nothing else.
TEST_F(SvdTest, ListsEveryModelledBlockAndRegister) {
    ASSERT_TRUE(svd.parsed());
    size_t modelled = 0;
    for (const Lpc810::Block &b : chip.blocks()) {
        std::string at = "/device/peripherals/peripheral[name='" + std::string(b.name) + "']";
        if (!describedInSvd(b)) {
            EXPECT_TRUE(svd.nodes(at).empty()) << b.name << " is not described";
            continue;
        }
        ++modelled;
        ASSERT_EQ(svd.nodes(at).size(), 1u) << b.name;
        xmlNodePtr p = svd.nodes(at)[0];
        EXPECT_EQ(svd.number("baseAddress", p), b.base) << b.name;
        EXPECT_EQ(svd.number("addressBlock/offset", p), 0u) << b.name;
        EXPECT_EQ(svd.number("addressBlock/size", p), b.size) << b.name;
        std::vector<unsigned> irqs;
        for (xmlNodePtr i : svd.nodes("interrupt", p))
            irqs.push_back(svd.number("value", i));
        EXPECT_EQ(irqs, chip.irqsOf(*b.model)) << b.name;
        std::span<const Register> table = b.model->registers();
        EXPECT_EQ(svd.nodes("registers/register", p).size(), table.size()) << b.name;
        for (const Register &r : table) {
            std::string name = std::string(r.name) + (r.count > 1 ? "%s" : "");
            auto found = svd.nodes("registers/register[name='" + name + "']", p);
            ASSERT_EQ(found.size(), 1u) << b.name << "." << name;
            xmlNodePtr e = found[0];
            std::string where = std::string(b.name) + "." + name;
            EXPECT_EQ(svd.number("addressOffset", e), r.offset) << where;
            EXPECT_EQ(svd.number("resetValue", e), r.reset) << where;
            EXPECT_EQ(svd.text("access", e), r.has(kReadOnly) ? "read-only" : "read-write")
                << where;
            if (r.count > 1) {
                EXPECT_EQ(svd.number("dim", e), r.count) << where;
                EXPECT_EQ(svd.number("dimIncrement", e), r.stride) << where;
            }
        }
    }
    EXPECT_EQ(svd.nodes("/device/peripherals/peripheral").size(), modelled);
}

// What a debugger needs to get right where the tables are not plain words: the byte pins of
// GPIO are 8 bits wide, the pin interrupts are eight lines from 24, the USARTs one each.
TEST_F(SvdTest, SizesAndInterruptsOfTheIrregularBlocks) {
    ASSERT_TRUE(svd.parsed());
    struct Case {
        const char *path;
        std::string value;
    } cases[] = {
        {"//peripheral[name='GPIO']/registers/register[name='B%s']/size", "8"},
        {"//peripheral[name='GPIO']/registers/register[name='B%s']/resetMask", "0x000000FF"},
        {"//peripheral[name='GPIO']/registers/register[name='W%s']/size", "32"},
        {"//peripheral[name='PINT']/interrupt[name='PINT0']/value", "24"},
        {"//peripheral[name='PINT']/interrupt[name='PINT7']/value", "31"},
        {"//peripheral[name='USART0']/interrupt/value", "3"},
        {"//peripheral[name='USART1']/interrupt/value", "4"},
        {"//peripheral[name='MRT']/interrupt[name='MRT']/value", "10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(svd.text(c.path), c.value) << c.path;
}

// The reset values the file gives are the tables'; each is what its block reads after a reset,
// with every block clocked and out of reset and the pads held low, so that the GPIO registers
// that read them read 0. SYSAHBCLKCTRL and PRESETCTRL are the two written to get there.
TEST(SvdResetValues, AreWhatTheBlocksReadAfterAReset) {
    Lpc810 chip;
    for (unsigned pin = 0; pin < Swm::kPins; ++pin)
        chip.pins().net(pin).attach("test", Net::Kind::kPushPull).set(Net::Drive::kLow, 0);
    constexpr uint32_t kPresetCtrl = Syscon::kBase + 0x04, kSysAhbClkCtrl = Syscon::kBase + 0x80;
    ASSERT_TRUE(chip.write(kSysAhbClkCtrl, 4, 0xFFFFFFFF));
    ASSERT_TRUE(chip.write(kPresetCtrl, 4, 0xFFFFFFFF));
    for (const Lpc810::Block &b : chip.blocks()) {
        if (!describedInSvd(b))
            continue;
        for (const Register &r : b.model->registers()) {
            for (unsigned i = 0; i < r.count; ++i) {
                uint32_t address = b.base + r.offset + i * r.stride;
                if (address == kPresetCtrl || address == kSysAhbClkCtrl)
                    continue;
                unsigned size = svdBits(r) / 8;
                uint32_t value = 0xDEADBEEF;
                ASSERT_TRUE(chip.peek(address, size, value));
                EXPECT_EQ(value, r.reset) << chip.registerName(address);
            }
        }
    }
}

} // namespace
} // namespace lpc810sim
