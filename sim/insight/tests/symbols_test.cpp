// Function names as the source spells them, shown and taken, on an image whose C++ functions the
// linker knows by their mangled names: a static equals and two overloads shell::count.
#include "symbols.h"

#include <gtest/gtest.h>

namespace lpc810sim {
namespace {

const Image &cxxNames() {
    static const Image image = loadImage(std::string(LPC810_FIRMWARE_DIR) + "/test-cxx-names.elf");
    return image;
}

uint32_t at(const char *symbol) {
    return cxxNames().address(symbol) & ~1u;
}

TEST(Symbols, NamesShownDemangled) {
    CodeSymbols symbols(cxxNames());
    EXPECT_EQ(symbols.where(at("_ZL6equalsPKcS0_")), "equals(char const*, char const*)");
    EXPECT_EQ(symbols.where(at("_ZN5shell5countEPKcc") + 4), "shell::count(char const*, char)+0x4");
    EXPECT_EQ(symbols.function(at("main")), "main");
    EXPECT_EQ(demangle("_Znot-a-name"), "_Znot-a-name");
    // The run's exit reasons and notes ("loop in ...") name functions through the image.
    EXPECT_EQ(cxxNames().functionAt(at("_ZL6equalsPKcS0_") + 2),
              "equals(char const*, char const*)");
}

TEST(Symbols, NamesTakenEveryWayTheyAreSpelt) {
    struct Case {
        const char *text;
        const char *symbol; // nullptr: refused
        const char *problem;
    };
    const Case cases[] = {
        {"equals", "_ZL6equalsPKcS0_", nullptr},
        {"_ZL6equalsPKcS0_", "_ZL6equalsPKcS0_", nullptr},
        {"equals(char const*, char const*)", "_ZL6equalsPKcS0_", nullptr},
        {"shell::count(char const*)", "_ZN5shell5countEPKc", nullptr},
        {"main", "main", nullptr},
        {"count", nullptr, "names 2 functions: shell::count("},
        {"shell::count", nullptr, "names 2 functions: shell::count("},
        {"shell", nullptr, "give a function of the image or an address like 0x1a4"},
        {"equal", nullptr, "give a function of the image or an address like 0x1a4"},
        {"0x1a4z", nullptr, "give a function of the image or an address like 0x1a4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<uint32_t> address = parseCodeAddress(cxxNames(), c.text);
        if (c.symbol) {
            EXPECT_EQ(address, at(c.symbol));
        } else {
            EXPECT_EQ(address, std::nullopt);
            EXPECT_NE(codeAddressProblem(cxxNames(), c.text).find(c.problem), std::string::npos)
                << codeAddressProblem(cxxNames(), c.text);
        }
    }
    EXPECT_EQ(parseCodeAddress(cxxNames(), "0x1A5"), 0x1A4u);
}

} // namespace
} // namespace lpc810sim
