/*
 * Turns a YAML scenario file into a Scenario: its image, the options of `run` as command-line
 * arguments, and a list of steps checked before anything is simulated. loadScenario hands the file
 * to a Reader, which checks the top-level keys, takes the default timeout and then reads the
 * steps, each inheriting that timeout. A table pairs every step kind with its allowed keys and the
 * member function that fills the Step, and the error texts take their list of kinds from the same
 * table. Bad input ends in a ScenarioError naming the file and, where known, the line.
 */
#include "scenario.h"

#include "options.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

namespace lpc810scenario {

namespace {

using Kind = Step::Kind;

// In seconds, for a step when neither it nor the scenario gives a timeout.
constexpr double kDefaultTimeout = 10; // as run's --expect

// Writes a node back as one line of flow-style YAML for a step's label, recursing into lists and
// maps. A missing or null node gives "", so a step without a body is labelled by its kind alone.
std::string shown(const YAML::Node &node) {
    if (!node.IsDefined() || node.IsNull())
        return "";
    // yaml-cpp tags a quoted scalar "!", so "1" in quotes stays distinguishable from a plain 1 in
    // the label.
    if (node.IsScalar())
        return node.Tag() == "!" ? "\"" + lpc810cli::escape(node.Scalar()) + "\""
                                 : lpc810cli::escape(node.Scalar());
    std::string text;
    if (node.IsSequence()) {
        for (const YAML::Node &item : node)
            text += (text.empty() ? "" : ", ") + shown(item);
        return "[" + text + "]";
    }
    for (const auto &item : node)
        text += (text.empty() ? "" : ", ") + item.first.Scalar() + ": " + shown(item.second);
    return "{" + text + "}";
}

// Keeps the trailing slash so that a relative name can be appended directly: "sims/a.yaml" gives
// "sims/", and "a.yaml" gives "", which leaves the name relative to the working directory.
std::string directoryOf(const std::string &file) {
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

// Reads one scenario file. Each check throws through fail() at the first problem, so a Scenario is
// returned only when the whole file was accepted.
class Reader {
  public:
    Reader(const std::string &file, const std::string &image) : file_(file), image_(image) {}

    Scenario read() {
        YAML::Node root;
        try {
            root = YAML::LoadFile(file_);
        } catch (const YAML::BadFile &) {
            throw ScenarioError(file_ + ": cannot be read");
        } catch (const YAML::ParserException &e) {
            // yaml-cpp counts lines from 0, editors from 1.
            throw ScenarioError(file_ + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
        }
        if (!root.IsMap())
            fail(root, "a scenario is a map with image:, options:, timeout: and steps:");
        // Unknown keys are refused rather than ignored, so a misspelt "timeuot" cannot silently
        // leave the default in force.
        for (const auto &item : root)
            if (!std::set<std::string>{"image", "options", "timeout", "steps"}.count(
                    item.first.Scalar()))
                fail(item.first, "unknown key '" + item.first.Scalar() +
                                     "' (give image, options, timeout, steps)");
        Scenario s;
        s.file = file_;
        s.name = file_.substr(file_.find_last_of('/') + 1);
        // Cuts the name at its last ".y", which covers both endings: "blink.yaml" and "blink.yml"
        // become "blink". A name that starts with its only ".y" is kept whole, as cutting it would
        // leave nothing.
        if (size_t dot = s.name.rfind(".y"); dot != std::string::npos && dot > 0)
            s.name.resize(dot);
        if (!root["image"] && image_.empty())
            fail(root, "no image: give the firmware's ELF file (image: here or --image)");
        // An image from the command line wins over the file's own and is used as given; only the
        // file's image: is taken relative to the scenario's directory.
        s.image = image_.empty() ? path(root["image"]) : image_;
        s.options = options(root["options"]);
        // Must come before the steps are read, because step() copies timeout_ into each of them.
        timeout_ = root["timeout"] ? duration(root["timeout"]) : kDefaultTimeout;
        YAML::Node steps = root["steps"];
        // When steps: is absent there is no node to point at, so the error falls back to the line
        // of the whole map.
        if (!steps || !steps.IsSequence() || steps.size() == 0)
            fail(steps.IsDefined() ? steps : root, "steps: give a list of steps");
        for (const YAML::Node &step : steps)
            s.steps.push_back(readStep(step));
        return s;
    }

  private:
    // Being [[noreturn]], it lets callers dereference an optional or use a checked value right
    // after the test without another branch.
    [[noreturn]] void fail(const YAML::Node &at, const std::string &text) const {
        throw ScenarioError(file_ + ":" + std::to_string(at.Mark().line + 1) + ": " + text);
    }

    std::string scalar(const YAML::Node &node, const char *what) const {
        if (!node.IsScalar())
            fail(node, std::string(what) + ": give a text");
        return node.Scalar();
    }
    // An empty or absolute path passes unchanged; in "sims/a.yaml", image: fw.elf becomes
    // "sims/fw.elf".
    std::string path(const YAML::Node &node) const {
        std::string p = scalar(node, "image");
        return p.empty() || p[0] == '/' ? p : directoryOf(file_) + p;
    }
    double duration(const YAML::Node &node) const {
        std::string text = node.IsScalar() ? node.Scalar() : "";
        std::optional<double> d = lpc810cli::parseDuration(text);
        if (!d)
            fail(node, "'" + text + "' is not a time: give a number with us, ms, s, min or h");
        return *d;
    }
    double number(const YAML::Node &node, const char *what) const {
        std::string text = node.IsScalar() ? node.Scalar() : "";
        char *end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        // The empty test is needed because strtod on "" stops at the terminator and would look
        // like a complete parse. A trailing rest such as "5x" is refused by *end, and "inf" and
        // "nan", which strtod accepts, by isfinite.
        if (text.empty() || *end != '\0' || !std::isfinite(d))
            fail(node, std::string(what) + ": '" + text + "' is not a number");
        return d;
    }
    unsigned pin(const YAML::Node &node) const {
        std::optional<unsigned> p = lpc810cli::parsePin(node.IsScalar() ? node.Scalar() : "");
        if (!p)
            fail(node, "pin: '" + (node.IsScalar() ? node.Scalar() : "") +
                           "' is not one of PIO0_0 to PIO0_5");
        return *p;
    }

    // run's options as its command line spells them; board files and snapshots beside the
    // scenario.
    std::vector<std::string> options(const YAML::Node &node) const {
        std::vector<std::string> args;
        if (!node)
            return args;
        if (!node.IsMap())
            fail(node,
                 "options: give a map of run's options, e.g. {board: board.yaml, baud: 9600}");
        // In "sims/a.yaml", {board: board.yaml, baud: 9600} becomes --board sims/board.yaml --baud
        // 9600. A list repeats its option once per item, in order.
        for (const auto &item : node) {
            std::string option = "--" + item.first.Scalar();
            const YAML::Node &value = item.second;
            auto add = [&](const YAML::Node &v) {
                // A list item that is itself a list or map ends here, with the option's name in
                // the error.
                std::string text = scalar(v, option.c_str());
                if ((option == "--board" || option == "--load") && !text.empty() && text[0] != '/')
                    text = directoryOf(file_) + text;
                args.push_back(option);
                args.push_back(text);
            };
            // true gives the bare flag and false leaves the option out altogether; neither word is
            // passed on as an argument.
            if (value.IsScalar() && (value.Scalar() == "true" || value.Scalar() == "false")) {
                if (value.Scalar() == "true")
                    args.push_back(option);
            } else if (value.IsSequence()) {
                for (const YAML::Node &v : value)
                    add(v);
            } else
                add(value);
        }
        return args;
    }

    // Starts a step with what all kinds share. The label is only the kind's name at this point,
    // and the readers rely on that in their error texts; readStep adds the body afterwards.
    Step step(Kind kind, const char *name, const YAML::Node &at) const {
        Step s;
        s.kind = kind;
        s.label = name;
        s.line = unsigned(at.Mark().line + 1);
        s.timeout = timeout_;
        return s;
    }

    // One key names the step's kind; beside it only timeout.
    Step readStep(const YAML::Node &node) {
        // The bare word is accepted for reset alone, since the other kinds need a body. "reset:"
        // as a map key goes through the table instead and may have a timeout beside it.
        if (node.IsScalar() && node.Scalar() == "reset")
            return step(Kind::Reset, "reset", node);
        if (!node.IsMap())
            fail(node,
                 "a step is a map such as {wait-serial: \"ready\"}: give one of " + stepKinds());
        // Optionals filled by emplace, since assigning to an existing YAML::Node rewrites the node
        // it refers to instead of pointing it elsewhere.
        std::optional<YAML::Node> kindKey, body;
        std::optional<double> timeout;
        for (const auto &item : node) {
            const std::string &key = item.first.Scalar();
            if (key == "timeout")
                timeout = duration(item.second);
            else if (kindKey)
                fail(item.first,
                     "one step per list item: '" + key + "' after '" + kindKey->Scalar() + "'");
            else {
                kindKey.emplace(item.first);
                body.emplace(item.second);
            }
        }
        if (!kindKey)
            fail(node, "a step needs its kind: give one of " + stepKinds());
        // The table is searched by exact name, so "wait" does not catch "wait-pin" and the order
        // of entries has no effect on the match.
        for (const Parse &p : parsers())
            if (kindKey->Scalar() == p.name) {
                Step s = step(p.kind, p.name, node);
                YAML::Node b = *body;
                // Only the map form has keys to check. A scalar body, as in wait-serial: "ready",
                // goes straight to the kind's reader, which decides whether it accepts one.
                if (p.fields != nullptr && b.IsMap()) {
                    for (const auto &item : b) {
                        std::string key = item.first.Scalar();
                        // timeout may also stand inside the body, though the table does not list
                        // it. This loop runs after the outer one, so when both are given the inner
                        // value wins.
                        if (key == "timeout") {
                            timeout = duration(item.second);
                            continue;
                        }
                        std::string allowed = p.fields;
                        // The spaces around both strings make this a whole-word search: "edge" is
                        // found in "pin level edge", while "ed" is not.
                        if ((" " + allowed + " ").find(" " + key + " ") == std::string::npos)
                            fail(item.first, std::string(p.name) + ": unknown key '" + key +
                                                 "' (give " + allowed + ")");
                    }
                }
                (this->*p.read)(s, b);
                // Added only after the reader has run, because interval() and readMeasure() use
                // s.label as the bare kind name. The result reads like wait-pin {pin: PIO0_2,
                // level: 1}.
                if (std::string text = shown(b); !text.empty())
                    s.label += " " + text;
                if (timeout)
                    s.timeout = *timeout;
                return s;
            }
        fail(*kindKey, "unknown step '" + kindKey->Scalar() + "': give one of " + stepKinds());
    }

    using ReadFn = void (Reader::*)(Step &, const YAML::Node &);
    // One row of the table of step kinds. The reader is a member function pointer, so kinds of the
    // same shape can share one and tell themselves apart by s.kind.
    struct Parse {
        const char *name;
        Kind kind;
        const char *fields; // the keys of its map form, nullptr if it has none
        ReadFn read;
    };

    // Tests for a map first, since yaml-cpp throws its own exception when a scalar is indexed by a
    // key. Once it has returned, the caller may look up other keys of the body freely.
    void need(const YAML::Node &body, const char *key, const char *kind) const {
        if (!body.IsMap() || !body[key])
            fail(body, std::string(kind) + ": give " + key);
    }
    // Leaves the Step's default when the key is absent. The comparison is on the text, so "01" is
    // refused and the single digit can be converted directly.
    void usart(Step &s, const YAML::Node &body) const {
        if (YAML::Node u = body["usart"]) {
            if (!u.IsScalar() || (u.Scalar() != "0" && u.Scalar() != "1"))
                fail(u, "usart: give 0 or 1");
            s.usart = unsigned(u.Scalar()[0] - '0');
        }
    }
    // A plain scalar is a literal text on the default USART. The map form needs exactly one of
    // text: and regex:, which comparing the two presence flags enforces: both or neither makes
    // them equal.
    void readWaitSerial(Step &s, const YAML::Node &body) {
        if (body.IsScalar()) {
            s.text = body.Scalar();
        } else if (body.IsMap() && (bool(body["text"]) != bool(body["regex"]))) {
            s.regex = bool(body["regex"]);
            s.text = scalar(s.regex ? body["regex"] : body["text"], s.regex ? "regex" : "text");
            usart(s, body);
            if (YAML::Node as = body["as"]) {
                if (!s.regex || !as.IsSequence())
                    fail(as, "as: give a list of names for the regex's groups, e.g. [count]");
                for (const YAML::Node &n : as)
                    s.names.push_back(scalar(n, "as"));
            }
        } else
            fail(body, "wait-serial: give the text, or one of text: and regex:");
        // Every output contains the empty text, so such a wait would say nothing about the
        // firmware.
        if (s.text.empty())
            fail(body, "wait-serial: the text is empty");
    }
    void readWaitPin(Step &s, const YAML::Node &body) {
        need(body, "pin", "wait-pin");
        s.pin = pin(body["pin"]);
        // Equal flags mean both or neither was given. Past this point exactly one of s.level and
        // s.edge is set from the file.
        if (bool(body["level"]) == bool(body["edge"]))
            fail(body, "wait-pin: give level: 0 or 1, or edge: rising, falling or any");
        if (body["level"])
            s.level = level(body["level"]);
        else {
            std::string e = scalar(body["edge"], "edge");
            s.edge = e == "rising"    ? Step::Edge::Rising
                     : e == "falling" ? Step::Edge::Falling
                     : e == "any"     ? Step::Edge::Any
                                      : Step::Edge::None;
            if (s.edge == Step::Edge::None)
                fail(body["edge"], "edge: '" + e + "': give rising, falling or any");
        }
    }
    int level(const YAML::Node &node) const {
        if (!node.IsScalar() || (node.Scalar() != "0" && node.Scalar() != "1"))
            fail(node, "level: give 0 or 1");
        return node.Scalar()[0] - '0';
    }
    void readWaitPc(Step &s, const YAML::Node &body) { s.target = scalar(body, "wait-pc"); }
    void readWait(Step &s, const YAML::Node &body) { s.seconds = duration(body); }
    void readSend(Step &s, const YAML::Node &body) {
        if (body.IsMap()) {
            need(body, "text", "send");
            s.text = scalar(body["text"], "text");
            usart(s, body);
        } else
            s.text = scalar(body, "send");
    }
    void readDrive(Step &s, const YAML::Node &body) {
        s.text = scalar(body, "drive");
        // A drive without a time gets one of zero, so PIO0_1=0 becomes PIO0_1=0@0s and parses like
        // the timed form.
        if (s.text.find('@') == std::string::npos)
            s.text += "@0s";
        // Parsed here only to report a bad drive at its line; the step keeps the text.
        if (!lpc810cli::parseDrive(s.text))
            fail(body, "drive: '" + body.Scalar() +
                           "': expected PIO0_n=0|1|z or a voltage (1.25V), with @TIME for a time "
                           "after this step");
    }
    // Without for: the press lasts 0.1 s. With part:, pin: names a pin of that part, P0 to P7, and
    // is kept as text in s.partPin; otherwise it is one of the chip's own and goes to s.pin.
    void readPress(Step &s, const YAML::Node &body) {
        need(body, "pin", "press");
        s.seconds = body["for"] ? duration(body["for"]) : 0.1;
        if (body["part"]) {
            s.part = scalar(body["part"], "part");
            s.partPin = scalar(body["pin"], "pin");
            if (s.partPin.size() != 2 || s.partPin[0] != 'P' || s.partPin[1] < '0' ||
                s.partPin[1] > '7')
                fail(body["pin"], "pin: '" + s.partPin + "' is not one of the part's P0 to P7");
        } else
            s.pin = pin(body["pin"]);
    }
    void readReset(Step &, const YAML::Node &) {}
    void readSet(Step &s, const YAML::Node &body) {
        need(body, "part", "set");
        s.part = scalar(body["part"], "part");
        // Exactly one of the two. s.setting records which, and with it where the value is:
        // temperature as a number in s.wanted, fault as a word in s.value.
        if (bool(body["temperature"]) == bool(body["fault"]))
            fail(body, "set: give temperature: (deg C) or fault: (nack, hold-sda, none)");
        if (body["temperature"]) {
            s.setting = "temperature";
            s.wanted = number(body["temperature"], "temperature");
        } else {
            s.setting = "fault";
            s.value = scalar(body["fault"], "fault");
            if (s.value != "nack" && s.value != "hold-sda" && s.value != "none")
                fail(body["fault"], "fault: '" + s.value + "': give nack, hold-sda or none");
        }
    }
    // symbol:, address: or register:, and value:.
    void readLocation(Step &s, const YAML::Node &body) {
        const char *kind = s.kind == Kind::Write ? "write" : "expect-value";
        int given = 0;
        // Counts the locations given while keeping the last. Since any count but one is refused
        // below, s.target and s.setting belong to the same key afterwards.
        for (const char *key : {"symbol", "address", "register"})
            if (body.IsMap() && body[key]) {
                ++given;
                s.target = scalar(body[key], key);
                s.setting = key;
            }
        if (given != 1)
            fail(body, std::string(kind) + ": give one of symbol:, address: and register:");
        need(body, "value", kind);
        s.value = scalar(body["value"], "value");
        // A value containing ${ has no number yet, so it is kept as text unchecked. Anything else
        // must already parse, so that a typing error shows at load with its line.
        if (s.value.find("${") == std::string::npos && !parseValue(s.value))
            fail(body["value"], "value: '" + s.value + "' is not an integer");
        // An address gets no such exception and must be a number here, while symbol and register
        // names are passed on as written.
        if (s.setting == "address" && !parseValue(s.target))
            fail(body["address"], "address: '" + s.target + "' is not an address");
        if (YAML::Node size = body["size"]) {
            std::string n = scalar(size, "size");
            if ((n != "1" && n != "2" && n != "4") || s.setting == "register")
                fail(size, "size: give 1, 2 or 4 bytes of memory");
            // Only memory takes a size. Without one, a symbol gets 0 as a marker, and an address
            // or register keeps the Step's default.
            s.size = unsigned(n[0] - '0');
        } else if (s.setting == "symbol")
            s.size = 0; // the symbol's own, at its turn
    }
    // Shared by the measuring steps: the pin and the span under `key`. The span must be longer
    // than 0, as a frequency or duty over no time is undefined.
    void interval(Step &s, const YAML::Node &body, const char *key) {
        need(body, "pin", s.label.c_str());
        s.pin = pin(body["pin"]);
        need(body, key, s.label.c_str());
        s.seconds = duration(body[key]);
        if (s.seconds <= 0)
            fail(body[key], std::string(key) + ": give a time longer than 0");
    }
    void tolerance(Step &s, const YAML::Node &body) {
        YAML::Node t = body["tolerance"];
        if (!t)
            return;
        std::string text = t.IsScalar() ? t.Scalar() : "";
        // "1%" gives relative with an amount of 1, still in percent and not 0.01; "0.1" gives an
        // absolute amount of 0.1. The sign is removed first so that strtod can consume the whole
        // text.
        s.tolerance.relative = !text.empty() && text.back() == '%';
        if (s.tolerance.relative)
            text.pop_back();
        char *end = nullptr;
        s.tolerance.amount = std::strtod(text.c_str(), &end);
        // A lone "%" is empty by now and refused. Writing the test as !(amount >= 0) also refuses
        // NaN, for which every comparison is false.
        if (text.empty() || *end != '\0' || !(s.tolerance.amount >= 0))
            fail(t, "tolerance: give an amount such as 0.1 or a share such as 1%");
    }
    void readExpectPin(Step &s, const YAML::Node &body) {
        need(body, "pin", "expect-pin");
        need(body, "level", "expect-pin");
        s.pin = pin(body["pin"]);
        s.level = level(body["level"]);
        if (body["for"])
            s.seconds = duration(body["for"]);
    }
    void readMeasure(Step &s, const YAML::Node &body) {
        interval(s, body, "over");
        // The key has to match the one in the kind's table row, or readStep would refuse it before
        // this is reached. Edge counts are read as numbers too, so the tolerance applies to all
        // three alike.
        const char *key = s.kind == Kind::ExpectFrequency ? "hz"
                          : s.kind == Kind::ExpectDuty    ? "percent"
                                                          : "count";
        need(body, key, s.label.c_str());
        s.wanted = number(body[key], key);
        tolerance(s, body);
    }
    void readExpectNoSerial(Step &s, const YAML::Node &body) {
        need(body, "text", "expect-no-serial");
        // Unlike in expect-pin, for: is required: that a text did not come can only be judged over
        // a stretch of time.
        need(body, "for", "expect-no-serial");
        s.text = scalar(body["text"], "text");
        if (s.text.empty())
            fail(body["text"], "text: the text is empty");
        s.seconds = duration(body["for"]);
        usart(s, body);
    }
    void readExpectPower(Step &s, const YAML::Node &body) {
        s.mode = scalar(body, "expect-power");
        // The mode is stored with underscores, so deep-sleep and deep_sleep are both accepted and
        // end up as deep_sleep.
        for (char &c : s.mode)
            if (c == '-')
                c = '_';
        for (const char *m : {"active", "sleep", "deep_sleep", "power_down", "deep_power_down"})
            if (s.mode == m)
                return;
        fail(body, "expect-power: '" + body.Scalar() +
                       "': give active, sleep, deep-sleep, power-down or deep-power-down");
    }

  public:
    // Adding a step kind means adding a row here. The keys listed must cover those its reader
    // looks up, apart from timeout, which readStep handles. Public so that stepKinds() can walk
    // it; the order here is the order in the error texts.
    static const std::vector<Parse> &parsers() {
        static const std::vector<Parse> kParsers = {
            {"wait-serial", Kind::WaitSerial, "text regex usart as", &Reader::readWaitSerial},
            {"wait-pin", Kind::WaitPin, "pin level edge", &Reader::readWaitPin},
            {"wait-pc", Kind::WaitPc, nullptr, &Reader::readWaitPc},
            {"wait", Kind::Wait, nullptr, &Reader::readWait},
            {"send", Kind::Send, "text usart", &Reader::readSend},
            {"drive", Kind::Drive, nullptr, &Reader::readDrive},
            {"press", Kind::Press, "pin part for", &Reader::readPress},
            {"reset", Kind::Reset, nullptr, &Reader::readReset},
            {"set", Kind::Set, "part temperature fault", &Reader::readSet},
            {"write", Kind::Write, "symbol address register value size", &Reader::readLocation},
            {"expect-pin", Kind::ExpectPin, "pin level for", &Reader::readExpectPin},
            {"expect-frequency", Kind::ExpectFrequency, "pin hz tolerance over",
             &Reader::readMeasure},
            {"expect-duty", Kind::ExpectDuty, "pin percent tolerance over", &Reader::readMeasure},
            {"expect-edges", Kind::ExpectEdges, "pin count tolerance over", &Reader::readMeasure},
            {"expect-value", Kind::ExpectValue, "symbol address register value size",
             &Reader::readLocation},
            {"expect-no-serial", Kind::ExpectNoSerial, "text for usart",
             &Reader::readExpectNoSerial},
            {"expect-power", Kind::ExpectPower, nullptr, &Reader::readExpectPower},
        };
        return kParsers;
    }

  private:
    std::string file_, image_;
    // Replaced at most once, by read(), before the first step.
    double timeout_ = kDefaultTimeout;
};

} // namespace

// Accepts what fits 32 bits either as unsigned or as signed, from -0x80000000 to 0xFFFFFFFF, and
// returns the bit pattern: "-1" gives 0xFFFFFFFF.
std::optional<uint32_t> parseValue(const std::string &text) {
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    bool negative = text[0] == '-';
    // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8. Numbers too large for
    // long long saturate, so the range test below refuses them as well.
    long long n = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || n > 0xFFFFFFFFLL || n < -0x80000000LL || (negative && n > 0))
        return std::nullopt;
    return uint32_t(n);
}

// A non-empty `image` replaces the scenario's own. Throws ScenarioError when the file cannot be
// read or is not a valid scenario.
Scenario loadScenario(const std::string &path, const std::string &image) {
    return Reader(path, image).read();
}

// Uses auto for the rows because Parse is private to Reader.
std::string stepKinds() {
    std::string list;
    for (const auto &p : Reader::parsers())
        list += (list.empty() ? "" : ", ") + std::string(p.name);
    return list;
}

} // namespace lpc810scenario
