/*
 * Builds the device description as one string, from the top down: fixed facts about the chip and
 * its core, then a peripheral for each block that describedInSvd() accepts, with its interrupts
 * and registers. Base addresses, interrupt numbers and reset values are read from the chip model,
 * so they follow it without a second table. element() writes the one-line elements, while elements
 * that hold others are opened and closed by hand and must be kept balanced.
 */
#include "svd.h"

#include <cstdio>

namespace lpc810sim {

namespace {

std::string hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Registers 1 or 2 bytes apart are that wide (GPIO's byte pins); every other one is a word.
void element(std::string &out, const char *indent, const char *name, const std::string &value) {
    // The value goes in unescaped, so it must not contain characters that XML reserves, such as <
    // or &.
    out.append(indent).append("<").append(name).append(">").append(value);
    out.append("</").append(name).append(">\n");
}

void registerElement(std::string &out, const Register &r) {
    constexpr const char *in = "          ";
    out += "        <register>\n";
    // One element describes the whole array; a reader puts each index in place of %s. With count
    // 3, stride 4 and offset 0x10 it stands for registers at 0x10, 0x14 and 0x18. The schema
    // expects the dim elements ahead of the name.
    if (r.count > 1) {
        element(out, in, "dim", std::to_string(r.count));
        element(out, in, "dimIncrement", hex(r.stride));
    }
    element(out, in, "name", std::string(r.name) + (r.count > 1 ? "%s" : ""));
    element(out, in, "addressOffset", hex(r.offset));
    unsigned size = svdBits(r);
    element(out, in, "size", std::to_string(size));
    element(out, in, "access", r.has(kReadOnly) ? "read-only" : "read-write");
    element(out, in, "resetValue", hex(r.reset));
    // Shifting a 32-bit 1 by 32 is undefined, so full words get their mask directly; a size of 8
    // gives 0xFF and 16 gives 0xFFFF.
    element(out, in, "resetMask", hex(size == 32 ? 0xFFFFFFFFu : (1u << size) - 1));
    out += "        </register>\n";
}

} // namespace

std::string svdDocument(const Lpc810 &chip, const std::string &version) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<device schemaVersion=\"1.3\" "
                      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xs:noNamespaceSchemaLocation=\"CMSIS-SVD.xsd\">\n";
    element(out, "  ", "vendor", "NXP");
    element(out, "  ", "name", "LPC810");
    element(out, "  ", "version", version);
    element(out, "  ", "description",
            "LPC810 (Cortex-M0+, 4 KB flash, 1 KB SRAM): the registers of the blocks lpc810-sim "
            "models, with their reset values");
    // The core's CPUID reads r0p1; two priority bits; SysTick is the core's own.
    out += "  <cpu>\n";
    // Only the first pair spells out its type; the others take theirs from it.
    for (auto [name, value] : {std::pair{"name", "CM0PLUS"},
                               {"revision", "r0p1"},
                               {"endian", "little"},
                               {"mpuPresent", "false"},
                               {"fpuPresent", "false"},
                               {"nvicPrioBits", "2"},
                               {"vendorSystickConfig", "false"}})
        element(out, "    ", name, value);
    out += "  </cpu>\n";
    element(out, "  ", "addressUnitBits", "8");
    element(out, "  ", "width", "32");
    out += "  <peripherals>\n";
    for (const Lpc810::Block &b : chip.blocks()) {
        // This has to come before b.model is dereferenced below, since a block may have no model.
        if (!describedInSvd(b))
            continue;
        out += "    <peripheral>\n";
        element(out, "      ", "name", b.name);
        element(out, "      ", "baseAddress", hex(b.base));
        out += "      <addressBlock>\n";
        element(out, "        ", "offset", "0x0");
        element(out, "        ", "size", hex(b.size));
        element(out, "        ", "usage", "registers");
        out += "      </addressBlock>\n";
        std::vector<unsigned> irqs = chip.irqsOf(*b.model);
        for (unsigned n : irqs) {
            out += "      <interrupt>\n";
            // A lone interrupt takes the block's name as it is. Several are told apart by their
            // distance from the first: 24, 25 and 26 get the suffixes 0, 1 and 2. The first must
            // therefore be the lowest, and a gap in the numbers would leave one in the suffixes.
            element(out, "        ", "name",
                    std::string(b.name) + (irqs.size() > 1 ? std::to_string(n - irqs[0]) : ""));
            element(out, "        ", "value", std::to_string(n));
            out += "      </interrupt>\n";
        }
        out += "      <registers>\n";
        for (const Register &r : b.model->registers())
            registerElement(out, r);
        out += "      </registers>\n";
        out += "    </peripheral>\n";
    }
    out += "  </peripherals>\n</device>\n";
    return out;
}

} // namespace lpc810sim
