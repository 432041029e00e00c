/*
 * Turns a YAML board file into a Board: parts built on the chip's nets, pull-ups applied, and a
 * decoder on each I2C and SPI bus. Board::load runs a short-lived BoardReader, whose check pass
 * collects names, pin uses and I2C buses in shared maps, so that conflicts between parts are
 * found. The build pass then hands each part a PartEntry, through which it reads its own pins and
 * settings. Mistakes in the file end in a BoardError that names the file and, once it could be
 * opened, the line; a missing I2C pull-up is only warned about.
 */
#include "board_file.h"

#include "part_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace lpc810board {

namespace {

std::string line(const std::string &file, const YAML::Node &at) {
    // The parser's marks count lines from 0, editors from 1.
    return file + ":" + std::to_string(at.Mark().line + 1) + ": ";
}

} // namespace

std::string Board::knownTypes() {
    std::string list;
    for (const PartType &t : partTypes())
        list += (list.empty() ? "" : ", ") + std::string(t.type);
    return list;
}

void PartEntry::fail(const YAML::Node &at, const std::string &text) const {
    // A setting that is absent has no position of its own, so the error then points at the part's
    // entry.
    throw BoardError(line(file_, at.IsDefined() ? at : node_) + name_ + ": " + text);
}

Net *PartEntry::pin(const char *role) const {
    YAML::Node pin = node_["pins"][role];
    // Null stands for an optional role left out of the pins map; BoardReader::check has already
    // refused a part that lacks a required one.
    return pin ? &wiring_.net(pin.Scalar()) : nullptr;
}

double PartEntry::number(const YAML::Node &value) const {
    double d;
    // decode reports failure by its result instead of throwing, which lets the error carry the
    // file, line and part name.
    if (!value.IsScalar() || !YAML::convert<double>::decode(value, d))
        fail(value, "'" + (value.IsScalar() ? value.Scalar() : std::string("a list")) +
                        "' is not a number");
    return d;
}

// Base 0 lets the file write 80 or 0x50 for the same value; a leading 0 means octal, so 010 is 8.
// Both bounds are inclusive.
unsigned PartEntry::integer(const YAML::Node &value, unsigned lowest, unsigned highest) const {
    char text[64];
    std::snprintf(text, sizeof text, "give 0x%02x to 0x%02x", lowest, highest);
    std::string s = value.IsScalar() ? value.Scalar() : "";
    char *end = nullptr;
    unsigned long n = s.empty() ? 0 : std::strtoul(s.c_str(), &end, 0);
    // The empty test must come first, since end is still null then. Requiring end to reach the
    // terminator refuses trailing characters, as in 0x50z.
    if (s.empty() || *end != '\0' || n < lowest || n > highest)
        fail(value, "'" + s + "': " + text);
    return unsigned(n);
}

std::string PartEntry::text(const YAML::Node &value) const {
    if (!value.IsScalar())
        fail(value, "give a text");
    return value.Scalar();
}

std::string PartEntry::path(const char *key) const {
    YAML::Node value = node_[key];
    if (!value)
        return "";
    std::string p = text(value);
    size_t slash = file_.find_last_of('/');
    // A relative path is taken from the board file's directory, not the working directory: rom.bin
    // in boards/a.yaml becomes boards/rom.bin. An absolute path stays as it is.
    return p[0] == '/' || slash == std::string::npos ? p : file_.substr(0, slash + 1) + p;
}

// Bit n of the result stands for Pn, so [P0, P3] gives 0x09; an absent key gives 0.
uint8_t PartEntry::portPins(const char *key) const {
    YAML::Node list = node_[key];
    if (!list)
        return 0;
    if (!list.IsSequence())
        fail(list, std::string(key) + ": give a list of the part's pins P0 to P7");
    uint8_t mask = 0;
    for (const YAML::Node &p : list) {
        std::string s = p.IsScalar() ? p.Scalar() : "";
        if (s.size() != 2 || s[0] != 'P' || s[1] < '0' || s[1] > '7')
            fail(p, std::string(key) + ": '" + s + "' is not one of the part's pins P0 to P7");
        if ((mask >> (s[1] - '0')) & 1)
            fail(p, std::string(key) + ": " + s + " is listed twice");
        mask = uint8_t(mask | 1u << (s[1] - '0'));
    }
    return mask;
}

// Reads a board file in two passes: everything is checked before the first part is built.
class BoardReader {
  public:
    BoardReader(const std::string &file, const BoardWiring &wiring)
        : file_(file), wiring_(wiring) {}

    std::unique_ptr<Board> read() {
        YAML::Node root;
        try {
            root = YAML::LoadFile(file_);
        } catch (const YAML::BadFile &) {
            throw BoardError(file_ + ": cannot be read");
        } catch (const YAML::ParserException &e) {
            throw BoardError(file_ + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
        }
        // An empty file loads as a null node, so it is refused here too.
        if (!root.IsMap())
            fail(root, "a board file is a map with parts: and pull-ups:");
        for (const auto &item : root)
            if (item.first.Scalar() != "parts" && item.first.Scalar() != "pull-ups")
                fail(item.first,
                     "unknown key '" + item.first.Scalar() + "' (give parts, pull-ups)");
        std::vector<Net *> pullUps = readPullUps(root["pull-ups"]);
        YAML::Node parts = root["parts"];
        if (parts && !parts.IsSequence())
            fail(parts, "parts: give a list of parts, each with its type");
        // Checking fills names_, uses_ and buses_ as it goes, so each part is compared with those
        // listed before it. An absent parts key gives no entries, and the board is then built
        // without parts.
        std::vector<Entry> entries;
        for (const YAML::Node &node : parts)
            entries.push_back(check(node));
        // Has to follow the loop: buses_ is complete only when every part has been checked.
        warnMissingPullUps(pullUps);

        auto board = std::make_unique<Board>();
        // The pull-ups are in place, and their nets settled at the current time, before the first
        // part is built on them.
        for (Net *net : pullUps) {
            net->setBoardPull(Net::Pull::kUp, Board::kPullUpOhms);
            net->settle(wiring_.clock.now());
        }
        for (const Entry &e : entries) {
            // This entry lives for one turn of the loop, so build must take from it all that the
            // part will need later.
            PartEntry entry(file_, e.node, e.name, wiring_);
            Board::Part part{e.type->type, e.name, e.type->build(entry), {}, {}};
            // Filled in after the braces because it is derived from the object that build has just
            // returned.
            part.state = partState(part.object);
            for (const PinRole &role : e.type->pins)
                if (Net *net = entry.pin(role.role))
                    part.pins.emplace_back(role.role, net->name());
            board->parts_.push_back(std::move(part));
            // Each SPI part adds a record of its own, even when SCK and MOSI are shared, because
            // the select line differs; each record later gets its own decoder.
            if (e.type->spiSelect != nullptr)
                board->spiBuses_.push_back(
                    Board::SpiBus{signal(entry, *e.type, kSpiSck), signal(entry, *e.type, kSpiMosi),
                                  signal(entry, *e.type, kSpiMiso), entry.pin(e.type->spiSelect)});
        }
        // I2C is recorded per bus instead: parts on the same SDA share one record and so one
        // decoder.
        for (const auto &[sda, bus] : buses_)
            board->i2cBuses_.push_back(Board::I2cBus{bus.sda, bus.scl});
        // Creates the decoders from the two bus lists, so both must be complete by now.
        board->decodeBuses();
        return board;
    }

  private:
    // The pin of a part that carries the bus signal `shared`, nullptr if it has none.
    static Net *signal(const PartEntry &entry, const PartType &type, const char *shared) {
        // The null test guards the string_view, which cannot be made from a null pointer; names
        // are compared as text, not by address.
        for (const PinRole &role : type.pins)
            if (role.shared != nullptr && std::string_view(role.shared) == shared)
                return entry.pin(role.role);
        return nullptr;
    }

    struct Entry {
        YAML::Node node;
        const PartType *type;
        std::string name;
    };
    // The first use of a net. A null shared marks a signal that no other part may join.
    struct Use {
        const char *shared;
        std::string what; // "the sda of eeprom"
    };
    // One I2C bus, known by its SDA net. The SCL is that of the first part found on it, and
    // addresses maps each taken address to the name of the part that answers there.
    struct Bus {
        Net *sda, *scl;
        YAML::Node line; // of its first part
        std::map<unsigned, std::string> addresses;
    };

    [[noreturn]] void fail(const YAML::Node &at, const std::string &text) const {
        throw BoardError(line(file_, at) + text);
    }

    Net &net(const YAML::Node &pin) const {
        if (!pin.IsScalar())
            fail(pin, "give a pin, PIO0_0 to PIO0_5");
        try {
            // The wiring rejects an unknown pin name with invalid_argument, which knows nothing of
            // the file; it is rethrown with the line.
            return wiring_.net(pin.Scalar());
        } catch (const std::invalid_argument &e) {
            fail(pin, e.what());
        }
    }

    std::vector<Net *> readPullUps(const YAML::Node &list) {
        std::vector<Net *> nets;
        if (!list)
            return nets;
        if (!list.IsSequence())
            fail(list, "pull-ups: give a list of pins, e.g. [PIO0_2, PIO0_3]");
        for (const YAML::Node &pin : list) {
            // Duplicates are found by net, not by spelling.
            Net *n = &net(pin);
            for (Net *other : nets)
                if (other == n)
                    fail(pin, "pull-ups: " + pin.Scalar() + " is listed twice");
            nets.push_back(n);
        }
        return nets;
    }

    // The type is settled first because the permitted settings and pins come from it, then the
    // name, which the later messages and the maps use.
    Entry check(const YAML::Node &node) {
        if (!node.IsMap() || !node["type"])
            fail(node, "a part needs a type (known: " + Board::knownTypes() + ")");
        std::string typeName = node["type"].Scalar();
        const PartType *type = nullptr;
        for (const PartType &t : partTypes())
            if (typeName == t.type)
                type = &t;
        if (type == nullptr)
            fail(node["type"],
                 "unknown part type '" + typeName + "' (known: " + Board::knownTypes() + ")");
        if (node["name"] && (!node["name"].IsScalar() || node["name"].Scalar().empty()))
            fail(node["name"], "name: give a text");
        std::string name = node["name"] ? node["name"].Scalar() : defaultName(typeName);
        // Default names count too: an unnamed part that took its type as name blocks a later part
        // given that name explicitly.
        if (!names_.insert(name).second)
            fail(node["name"] ? node["name"] : node, "two parts are called " + name);
        std::string prefix = name + ": ";

        std::vector<std::string> allowed = {"type", "name", "pins"};
        allowed.insert(allowed.end(), type->settings.begin(), type->settings.end());
        if (type->i2cAddresses)
            allowed.push_back("fault");
        for (const auto &item : node) {
            std::string key = item.first.Scalar();
            // The message lists from begin() + 1 to leave out type, which the part has already
            // given.
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                fail(item.first, prefix + "unknown setting '" + key + "' (" + typeName + " takes " +
                                     list(allowed.begin() + 1, allowed.end()) + ")");
        }

        YAML::Node pins = node["pins"];
        if (pins && !pins.IsMap())
            fail(pins, prefix + "pins: give a map like {sda: PIO0_2, scl: PIO0_3}");
        std::vector<std::string> roles;
        for (const PinRole &r : type->pins)
            roles.push_back(r.role);
        // Without a pins key the loop runs over an empty map, and the required roles are reported
        // below.
        for (const auto &item : pins ? pins : YAML::Node(YAML::NodeType::Map)) {
            std::string role = item.first.Scalar();
            if (std::find(roles.begin(), roles.end(), role) == roles.end())
                fail(item.first, prefix + "no pin '" + role + "' on " + typeName + " (it has " +
                                     list(roles.begin(), roles.end()) + ")");
        }
        for (const PinRole &r : type->pins) {
            YAML::Node pin = pins ? pins[r.role] : pins;
            if (!pin) {
                if (r.required)
                    fail(pins ? pins : node, prefix + "pin " + r.role + " is not wired");
                continue;
            }
            use(pin, r, name);
        }
        // Comes after the pin checks because checkI2c looks up sda and scl without testing for
        // them.
        if (type->i2cAddresses)
            checkI2c(node, *type, name);
        return Entry{node, type, name};
    }

    std::string defaultName(const std::string &type) {
        std::string name = type;
        // Counting starts at 2, so unnamed parts of type eeprom become eeprom, eeprom-2, eeprom-3,
        // skipping names already taken.
        for (int n = 2; names_.count(name); ++n)
            name = type + "-" + std::to_string(n);
        return name;
    }

    template <class It>
    static std::string list(It begin, It end) {
        std::string s;
        for (It i = begin; i != end; ++i)
            s += (s.empty() ? "" : ", ") + std::string(*i);
        return s;
    }

    // A pin carries one signal: a bus's line may be shared by the parts on that bus, nothing
    // else.
    void use(const YAML::Node &pin, const PinRole &role, const std::string &part) {
        Net &n = net(pin);
        std::string what = "the " + std::string(role.role) + " of " + part;
        // emplace leaves an existing entry alone, so the error names the first part on the net,
        // not the latest to share it.
        auto [it, fresh] = uses_.emplace(&n, Use{role.shared, what});
        if (fresh)
            return;
        const Use &before = it->second;
        // Two SDA roles may meet on one net; SDA with SCK, or anything with an unshared role, may
        // not.
        bool sameSignal = role.shared != nullptr && before.shared != nullptr &&
                          std::string(role.shared) == before.shared;
        if (!sameSignal)
            fail(pin, part + ": " + pin.Scalar() + " is already " + before.what);
    }

    void checkI2c(const YAML::Node &node, const PartType &type, const std::string &name) {
        YAML::Node pins = node["pins"];
        Net *sda = &net(pins["sda"]), *scl = &net(pins["scl"]);
        // Opens the bus for the first part on this SDA; later parts get the existing record and
        // must agree with its SCL.
        auto [it, fresh] = buses_.emplace(sda, Bus{sda, scl, pins, {}});
        Bus &bus = it->second;
        if (bus.scl != scl)
            fail(pins["scl"],
                 name + ": the bus on SDA " + sda->name() + " has its SCL on " + bus.scl->name());
        auto [first, last] = *type.i2cAddresses;
        // Without an address setting the part takes the lowest of its range, so two such parts of
        // one type on the same bus collide and the second is refused.
        unsigned address = first;
        if (node["address"]) {
            // A temporary entry borrows integer's range check and its message, before anything is
            // built.
            PartEntry entry(file_, node, name, wiring_);
            address = entry.integer(node["address"], first, last);
        }
        auto [at, added] = bus.addresses.emplace(address, name);
        if (!added) {
            char text[8];
            std::snprintf(text, sizeof text, "0x%02x", address);
            fail(node["address"] ? node["address"] : node,
                 name + ": " + at->second + " already answers " + text + " on this bus");
        }
    }

    void warnMissingPullUps(const std::vector<Net *> &pullUps) {
        for (const auto &[sda, bus] : buses_)
            for (Net *n : {bus.sda, bus.scl})
                if (std::find(pullUps.begin(), pullUps.end(), n) == pullUps.end())
                    wiring_.warn(line(file_, bus.line) + "warning: " + n->name() + " (I2C " +
                                 (n == bus.sda ? "SDA" : "SCL") +
                                 ") has no pull-up resistor; add it to pull-ups:");
    }

    // Held by reference: the reader must not outlive the path and wiring given to load, where it
    // lasts for a single expression.
    const std::string &file_;
    const BoardWiring &wiring_;
    std::set<std::string> names_;
    std::map<Net *, Use> uses_;
    std::map<Net *, Bus> buses_;
};

std::unique_ptr<Board> Board::load(const std::string &path, const BoardWiring &wiring) {
    return BoardReader(path, wiring).read();
}

// Every part of the table samples on SCK's rising edge, in modes 0 and 3 alike: mode 0's
// decoder reads both.
void Board::decodeBuses() {
    // log_ is looked up at each call, so a log set after loading still takes effect. The captured
    // pointer ties the decoders to this Board, which must stay at its address.
    BusLog log = [this](double seconds, const std::string &text) {
        if (log_)
            log_(seconds, text);
    };
    for (const I2cBus &bus : i2cBuses_)
        i2cDecoders_.push_back(std::make_unique<I2cDecoder>(*bus.sda, *bus.scl, log));
    // miso is passed as a pointer because a part may have none; the other three lines are
    // dereferenced and must be wired.
    for (const SpiBus &bus : spiBuses_)
        spiDecoders_.push_back(std::make_unique<SpiDecoder>(*bus.sck, *bus.mosi, bus.miso,
                                                            *bus.select, SpiDecoder::Mode{}, log));
}

void Board::state(lpc810sim::StateIo &io) {
    io.section("parts");
    for (Part &p : parts_) {
        // Section names cannot clash, since check refuses two parts with the same name; parts
        // follow their order in the board file.
        io.section(p.name.c_str());
        p.state(io);
    }
    for (auto &d : i2cDecoders_)
        d->state(io);
    for (auto &d : spiDecoders_)
        d->state(io);
}

void Board::finishTrace() {
    for (auto &d : i2cDecoders_)
        d->finish();
}

} // namespace lpc810board
