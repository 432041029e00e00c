#pragma once

#include "board_file.h"

#include <yaml-cpp/yaml.h>

#include <optional>
#include <set>

namespace lpc810board {

// One part's entry of a board file, for the function that builds it: its settings read with
// their checks, every error naming the file and the line.
class PartEntry {
  public:
    PartEntry(const std::string &file, const YAML::Node &node, std::string name,
              const BoardWiring &wiring)
        : file_(file), node_(node), name_(std::move(name)), wiring_(wiring) {}

    const std::string &name() const { return name_; }
    Clock &clock() const { return wiring_.clock; }
    const BoardWiring &wiring() const { return wiring_; }
    [[noreturn]] void fail(const YAML::Node &at, const std::string &text) const;

    // The net wired to pin `role`; nullptr when the entry leaves it out.
    Net *pin(const char *role) const;
    // A setting, or nothing when the entry leaves it out.
    YAML::Node setting(const char *key) const { return node_[key]; }
    double number(const YAML::Node &value) const;
    unsigned integer(const YAML::Node &value, unsigned lowest, unsigned highest) const;
    std::string text(const YAML::Node &value) const;
    // A file named by `key`, relative to the board file's folder; "" when left out.
    std::string path(const char *key) const;
    // A list of the part's own pins named P0..P7, each once, as a bit mask.
    uint8_t portPins(const char *key) const;

  private:
    const std::string &file_;
    const YAML::Node node_;
    std::string name_;
    const BoardWiring &wiring_;
};

// A part type of the table: its pins (`shared`: the bus signal that several parts may share on
// one pin, nullptr for a pin of its own), the settings it takes besides type, name, pins and
// (for an I2C target) fault, and what builds it. An SPI part names the pin that frames its
// transfers, for the bus trace; its clock, data in and data out are the pins it shares as
// kSpiSck, kSpiMosi and kSpiMiso.
struct PinRole {
    const char *role;
    bool required;
    const char *shared;
};
struct PartType {
    const char *type;
    std::vector<PinRole> pins;
    std::vector<const char *> settings;
    // An I2C target: the range of its address (the setting `address`, the first by default).
    std::optional<std::pair<uint8_t, uint8_t>> i2cAddresses;
    std::function<std::any(const PartEntry &)> build;
    const char *spiSelect = nullptr;
};
inline constexpr const char *kSpiSck = "SPI SCK", *kSpiMosi = "SPI MOSI", *kSpiMiso = "SPI MISO";
const std::vector<PartType> &partTypes();
// The state() of a part that a PartType built.
std::function<void(lpc810sim::StateIo &)> partState(const std::any &object);

} // namespace lpc810board
