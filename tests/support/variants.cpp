/*
 * Joins the build's list of image names, LPC810_VARIANTS, to a table of what each image must show.
 * Names come from `builtVariants` and rows from `findVariant`, which matches the whole name. A
 * built name without a row is passed over by `builtVariantsWith` but fails in
 * `VariantTest::SetUp`.
 */
#include "variants.h"

#include <sstream>

namespace support {

namespace {

constexpr Variant kVariants[] = {
    {"section-table", StartUp::RamThenClock, RamInit::SectionTables, Defaults::Separate, "printf",
     0x10000400, 0x10000008, 0, true, 115384.6},
    {"section-table-noclock", StartUp::RamOnly, RamInit::SectionTables, Defaults::Separate,
     "printf", 0x10000400, 0x10000008, 0, true, 115523.5},
    {"bounds-word", StartUp::RamThenClock, RamInit::Bounds, Defaults::Separate, "rprintf",
     0x10000400, 0x10000200, 512, false, 115384.6},
    {"bounds-byte", StartUp::RamThenClock, RamInit::Bounds, Defaults::OneLoop, "rprintf",
     0x10000400, 0x10000008, 128, false, 115384.6},
    {"region-table", StartUp::ClockThenRam, RamInit::RegionTable, Defaults::NmiShared, "rprintf",
     0x10000208, 0x10000008, 512, false, 115384.6},
};

} // namespace

const std::vector<std::string> &builtVariants() {
    // Split at white space on the first call and kept, so the returned reference stays valid for
    // later callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        std::istringstream in(LPC810_VARIANTS);
        for (std::string name; in >> name;)
            list.push_back(name);
        return list;
    }();
    return names;
}

std::vector<std::string> builtVariantsWith(bool Variant::*property) {
    std::vector<std::string> names;
    for (const std::string &name : builtVariants())
        if (const Variant *v = findVariant(name); v && v->*property)
            names.push_back(name);
    return names;
}

const Variant *findVariant(const std::string &name) {
    for (const Variant &v : kVariants)
        if (name == v.name)
            return &v;
    return nullptr;
}

std::string imagePath(const std::string &name) {
    return std::string(LPC810_FIRMWARE_DIR) + "/" + name + ".elf";
}

void VariantTest::SetUp() {
    variant_ = findVariant(GetParam());
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so `variant()` is not
    // dereferenced there while null.
    ASSERT_NE(variant_, nullptr) << "the build makes " << GetParam()
                                 << ", the variant table has no row for it";
}

std::string instanceName(const ::testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    // GoogleTest accepts only letters, digits and underscores in an instance name.
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

} // namespace support
