/*
 * Plays a scenario's steps in order against a simulated chip and its board, up to the first
 * failure. The board, the names, the terminals and the pin listener are settled before the first
 * step, and a problem there is bad input, not a failed step. Received bytes and pin changes are
 * recorded as the simulator runs, and a step may set a watch that halts it on one. Steps are
 * linked by the moment the last one ended. The simulator may already be past that moment, so waits
 * and checks look at the record as well as at what is still to come.
 */
#include "runner.h"

#include "board_clock.h"
#include "i2c_eeprom_24c02.h"
#include "lm75_sensor.h"
#include "options.h"
#include "pcf8574_expander.h"
#include "pin_history.h"
#include "symbols.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>

namespace lpc810scenario {

namespace {

using namespace lpc810sim;
using lpc810board::Lm75Sensor;
using lpc810board::Pcf8574Expander;
using Kind = Step::Kind;
using Status = StepResult::Status;

// Both how much pin history is kept at least and how much the waveform of a failure shows.
constexpr double kWaveformSeconds = 1;
constexpr size_t kLastLines = 5;
// A regular expression is tried on the last bytes at each byte, so that a long wait stays fast:
// its match may span this many.
constexpr size_t kRegexSpan = 1024;

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9f s", s);
    return text;
}

// Nine significant digits without trailing zeros, so a timeout reads as 0.5 and not as
// 0.500000000.
std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", x);
    return text;
}

std::string hex(uint32_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X (%u)", v, v);
    return text;
}

std::string pinName(unsigned pin) {
    return "PIO0_" + std::to_string(pin);
}

// A step's failure, and whether it is the firmware's.
struct Failure {
    std::string seen;
    // Decides between kFirmwareStopped and kNotMet as the run's status.
    bool stopped = false;
};

// One run of one scenario. The hooks it gives the simulator hold its address, so it must stay
// where it was made, and go() is meant to be called once.
class Run {
  public:
    Run(const Scenario &scenario, const Image &image, const RunSetup &setup)
        : scenario_(scenario), image_(image), setup_(setup), sim_(image), clock_(sim_.chip()),
          history_(sim_.chip().pins().levels()) {}

    // Performs the steps until one fails. The steps after that keep the result they were given by
    // the resize, and the serial text and times are filled in either way.
    Outcome go(const std::string &waveform) {
        auto started = std::chrono::steady_clock::now();
        Outcome out;
        out.steps.resize(scenario_.steps.size());
        if (!prepare(out)) {
            out.status = kBadInput;
            return out;
        }
        for (size_t i = 0; i < scenario_.steps.size(); ++i) {
            const Step &step = scenario_.steps[i];
            std::optional<Failure> failure = perform(step, out.steps[i]);
            std::string head = scenario_.name + ": " + std::to_string(i + 1) + " " + step.label;
            if (!failure) {
                out.steps[i].status = Status::Passed;
                out.log += head + ": passed at " + seconds(out.steps[i].seconds) + "\n";
                continue;
            }
            out.steps[i].status = Status::Failed;
            // Replaces whatever the step had set: a failure is dated by how far the simulator got,
            // while a passed step is dated by the event it waited for.
            out.steps[i].seconds = now();
            out.steps[i].seen = failure->seen;
            out.status = failure->stopped ? kFirmwareStopped : kNotMet;
            out.log += head + " (line " + std::to_string(step.line) + "): failed at " +
                       seconds(now()) + ": " + failure->seen + "\n";
            lastLines(out);
            if (!waveform.empty())
                writeWaveform(out, waveform);
            break;
        }
        out.serial[0] = lines_[0].text;
        out.serial[1] = lines_[1].text;
        out.seconds = now();
        out.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (out.status == kPassed)
            out.log += scenario_.name + ": passed, " + std::to_string(scenario_.steps.size()) +
                       " steps in " + seconds(now()) + "\n";
        return out;
    }

  private:
    // What a USART's terminal received, each byte's time, and where the next wait starts.
    struct Line {
        // text[i] arrived at times[i]. The two grow together and are never cut, so indices into
        // them stay good for the whole run.
        std::string text;
        std::vector<double> times;
        // Index of the first byte that no wait has used yet. It moves past each match, and to the
        // end on a reset.
        size_t from = 0;
    };

    // The board, the terminals and the listeners; every name a step gives checked before the
    // run starts.
    bool prepare(Outcome &out) {
        // The order matters: the board comes before the checks that look up parts on it, and a
        // saved state is restored before the pin history and the listener start, so that restoring
        // leaves no changes in the history.
        Lpc810 &chip = sim_.chip();
        if (std::string bad = setup_.build ? setup_.build(sim_, clock_, board_) : "";
            !bad.empty()) {
            out.problem = bad + " cannot be used";
            return false;
        }
        // All steps are checked, not just the next one, so a misspelt name fails before anything
        // runs. Later code relies on this when it uses a symbol, code address, register or part
        // without testing for it.
        for (const Step &s : scenario_.steps)
            if (std::string problem = check(s); !problem.empty()) {
                out.problem = scenario_.file + ":" + std::to_string(s.line) + ": " + problem;
                return false;
            }
        auto hooks = [this](unsigned u) {
            return Terminal::Hooks{[this, u](uint8_t b, double s) { received(u, b, s); },
                                   [](Terminal::Error, double) {}};
        };
        terminals_[0] = &sim_.attachTerminal(setup_.baud, setup_.frame, hooks(0));
        terminals_[1] = &chip.attachTerminal(PinFunction::U1Txd, PinFunction::U1Rxd, setup_.baud,
                                             setup_.frame, hooks(1));
        if (setup_.restore) {
            try {
                mark_ = setup_.restore(sim_);
            } catch (const std::runtime_error &e) {
                out.problem = scenario_.file + ": --load: " + e.what();
                return false;
            }
            // The history made in the constructor holds the levels of the chip before the restore,
            // so it starts again from the restored ones.
            history_ = PinHistory(chip.pins().levels());
        }
        if (setup_.schedule)
            setup_.schedule(sim_, *terminals_[0]);
        chip.pins().onChange([this](const PinChange &c) {
            history_.record(c);
            // Keeps what either user still needs: the steps from mark_ on, and the waveform the
            // last second. With mark_ at 5 and a change at 5.3, changes before 4.3 go; with mark_
            // at 2, only those before 2.
            history_.forget(std::min(mark_, c.seconds - kWaveformSeconds));
            if (pinWatch_ && pinWatch_(c))
                hit();
        });
        // The steps to come may act at any moment: the run never ends for want of a wake-up.
        sim_.expectInput(Simulator::Outside{0x3F, {}, true});
        return true;
    }

    // The core's time: after a halt the chip's blocks catch up with it only as the run goes on.
    double now() {
        return sim_.exitReason() ? sim_.seconds()
                                 : sim_.chip().timebase().seconds(double(sim_.cycles()));
    }

    // Gives the problem, or an empty string if there is none. Values are not checked here, since
    // they may hold ${name} and are known only once an earlier step has captured it.
    std::string check(const Step &s) {
        switch (s.kind) {
        case Kind::WaitPc:
            if (!parseCodeAddress(image_, s.target))
                return "wait-pc " + s.target + ": " + codeAddressProblem(image_, s.target);
            break;
        case Kind::Write:
        case Kind::ExpectValue:
            if (s.setting == "symbol" && !image_.find(s.target))
                return s.target + ": the image has no such symbol";
            if (s.setting == "register" && !registerNumber(s.target))
                return "register: '" + s.target + "': give r0 to r12, sp, lr or pc";
            break;
        case Kind::Set:
        case Kind::Press:
            // A press without a part is on one of the chip's own pins, so there is nothing to look
            // up.
            if (!s.part.empty() && !findPart(s))
                return "no " +
                       std::string(s.kind == Kind::Press        ? "pcf8574"
                                   : s.setting == "temperature" ? "lm75"
                                                                : "I2C part") +
                       " named '" + s.part + "' on the board" +
                       (board_ ? "" : " (the options give no board file)");
            break;
        default:
            break;
        }
        return "";
    }

    // The part must be of the kind the step acts on: an expander for a press, a sensor for a
    // temperature, and any of the three known kinds for a bus fault.
    bool findPart(const Step &s) const {
        if (!board_)
            return false;
        if (s.kind == Kind::Press)
            return board_->find<Pcf8574Expander>(s.part);
        if (s.setting == "temperature")
            return board_->find<Lm75Sensor>(s.part);
        return target(s.part) != nullptr;
    }
    // Needs a board: findPart() tests for one first, and the set step comes only after that check
    // has passed.
    lpc810board::I2cTarget *target(const std::string &name) const {
        if (auto *p = board_->find<Lm75Sensor>(name))
            return &p->target();
        if (auto *p = board_->find<Pcf8574Expander>(name))
            return &p->target();
        if (auto *p = board_->find<lpc810board::I2cEeprom24c02>(name))
            return &p->target();
        return nullptr;
    }

    static std::optional<unsigned> registerNumber(const std::string &name) {
        if (name == "sp")
            return 13;
        if (name == "lr")
            return 14;
        if (name == "pc")
            return 15;
        // Two or three characters leave at most two digits, so the conversion below cannot
        // overflow. r12 gives 12; r13 to r15 are turned down and have to be written sp, lr and pc.
        if (name.size() < 2 || name.size() > 3 || name[0] != 'r' ||
            name.find_first_not_of("0123456789", 1) != std::string::npos)
            return std::nullopt;
        unsigned n = unsigned(std::stoul(name.substr(1)));
        return n <= 12 ? std::optional(n) : std::nullopt;
    }

    // The byte and its time are both stored before the watch is asked, because the watch searches
    // the text and may read the time of this very byte.
    void received(unsigned u, uint8_t byte, double s) {
        lines_[u].text += char(byte);
        lines_[u].times.push_back(s);
        if (serialWatch_ && serialWatch_(u))
            hit();
    }
    // The flag tells runUntil() that this halt came from a watch; a halt without it does not end
    // the step.
    void hit() {
        hit_ = true;
        sim_.halt();
    }

    enum class Ran { Met, Timeout, Stopped };
    // Runs to `until`, or until a watch or the break address is hit.
    Ran runUntil(double until, uint32_t breakAddress = Simulator::kNoBreak) {
        for (;;) {
            // Cleared before each go, so that a hit from an earlier run is not taken for a new
            // one. A halt that no watch asked for just continues towards the same end time.
            hit_ = false;
            switch (sim_.run(until, breakAddress)) {
            case Simulator::Result::Halted:
                if (hit_)
                    return Ran::Met;
                break;
            case Simulator::Result::Break:
                return Ran::Met;
            case Simulator::Result::Reached:
                return Ran::Timeout;
            case Simulator::Result::Stopped:
                return Ran::Stopped;
            default:
                break;
            }
        }
    }
    // Only for use after a run has answered Stopped, since it reads the exit reason without
    // testing that there is one.
    Failure stopped() const {
        return {"firmware stopped: " + lpc810cli::escape(*sim_.exitReason()), true};
    }
    // Runs through an interval that must pass whole; a failure if the firmware stops.
    std::optional<Failure> runThrough(double until) {
        // No watch is set here and no break address given, so reaching the end, which runUntil()
        // calls Timeout, is the success.
        if (runUntil(until) == Ran::Stopped)
            return stopped();
        return std::nullopt;
    }

    // `${name}` replaced by what an earlier wait-serial captured.
    std::optional<std::string> substitute(const std::string &text, std::string &problem) const {
        // One pass from left to right: with 1 captured as 42, id=${1}! gives id=, then 42, then !.
        // Captured text is not searched again, so a ${ inside it stays as it is, and so does a ${
        // that is never closed.
        std::string out;
        for (size_t i = 0; i < text.size();) {
            size_t open = text.find("${", i);
            if (open == std::string::npos) {
                out += text.substr(i);
                break;
            }
            size_t close = text.find('}', open);
            if (close == std::string::npos) {
                out += text.substr(i);
                break;
            }
            std::string name = text.substr(open + 2, close - open - 2);
            auto it = captures_.find(name);
            if (it == captures_.end()) {
                problem = "${" + name + "}: no earlier wait-serial captured " + name;
                return std::nullopt;
            }
            out += text.substr(i, open - i) + it->second;
            i = close + 1;
        }
        return out;
    }

    // Where a match that ends with the last byte can start, for a search after each byte.
    static size_t lookBack(const Line &line, size_t span) {
        // Tested first because the sizes are unsigned: subtracting a span longer than the text
        // would wrap round to a huge index.
        return line.text.size() > span ? line.text.size() - span : 0;
    }
    // The step's text found in what line `u` received from its `from` on (`whole`), or in what
    // a match ending with the last byte can span: the end of the match.
    std::optional<size_t> find(unsigned u, const std::string &text, const std::regex *re,
                               bool whole) {
        // The answer is the index just past the match, which serves both to find the last byte's
        // time and as the start of the next wait.
        Line &line = lines_[u];
        if (!re) {
            // After each byte only a match ending in that byte can be new. With 10 bytes received
            // and OK wanted, the search starts at index 8 and a match there gives 10.
            size_t at = line.text.find(
                text, whole ? line.from : std::max(line.from, lookBack(line, text.size())));
            return at == std::string::npos ? std::nullopt : std::optional(at + text.size());
        }
        std::smatch m;
        // While the simulator runs, this is tried at every byte and the first success ends the
        // wait. So v=([0-9]+) matches as soon as v=1 is in, and captures 1 even if more digits
        // follow; a pattern needs something after the digits to get them all.
        size_t from = whole ? line.from : std::max(line.from, lookBack(line, kRegexSpan));
        if (!std::regex_search(line.text.cbegin() + long(from), line.text.cend(), m, *re))
            return std::nullopt;
        size_t end = size_t(m[0].second - line.text.cbegin());
        // Each group is kept under its number, and under its name too if the step gave one. A
        // later wait overwrites only the groups it has, so higher numbers from an earlier one
        // remain. A group that took no part is kept as empty text.
        for (size_t g = 1; g < m.size(); ++g) {
            captures_[std::to_string(g)] = m[g].str();
            if (g <= names_.size())
                captures_[names_[g - 1]] = m[g].str();
        }
        return end;
    }

    std::optional<Failure> waitSerial(const Step &s, StepResult &r) {
        std::string problem;
        std::optional<std::string> text = substitute(s.text, problem);
        if (!text)
            return Failure{problem};
        std::optional<std::regex> re;
        if (s.regex) {
            try {
                re.emplace(*text, std::regex::ECMAScript);
            } catch (const std::regex_error &e) {
                return Failure{"not a regular expression: " + std::string(e.what())};
            }
        }
        // Set before either search, since find() stores the captures under these names.
        names_ = s.names;
        std::optional<size_t> end;
        // Refers to this function's own variables, so it has to be taken away before the function
        // returns, whichever way the run ended.
        serialWatch_ = [&](unsigned u) {
            return u == s.usart && (end = find(u, *text, re ? &*re : nullptr, false)).has_value();
        };
        // What has already arrived since the last match is searched first, and a match there
        // passes the step without running the simulator.
        end = find(s.usart, *text, re ? &*re : nullptr, true);
        // The timeout counts from the end of the last step, not from where the simulator stands.
        Ran ran = end ? Ran::Met : runUntil(mark_ + s.timeout);
        serialWatch_ = nullptr;
        if (ran == Ran::Stopped)
            return stopped();
        if (ran == Ran::Timeout)
            return Failure{"not seen in " + number(s.timeout) + " s; USART" +
                           std::to_string(s.usart) + " received \"" +
                           lpc810cli::escape(tail(lines_[s.usart])) + "\" since the last match"};
        Line &line = lines_[s.usart];
        // The time of the match's last byte. An empty match before any byte has no such time and
        // takes the end of the last step.
        r.seconds = *end > 0 ? line.times[*end - 1] : mark_;
        // The next wait starts behind this match, so the same text does not answer two waits.
        line.from = *end;
        // Never moves back: text that came at 0.2 while mark_ was 0.5 dates the step 0.2, but the
        // next one still starts from 0.5.
        mark_ = std::max(mark_, r.seconds);
        return std::nullopt;
    }
    // Cut before it is escaped, so the limit counts bytes received and not characters shown.
    static std::string tail(const Line &line) {
        constexpr size_t kShown = 60;
        std::string since = line.text.substr(line.from);
        return since.size() > kShown ? "..." + since.substr(since.size() - kShown) : since;
    }

    std::optional<Failure> waitPin(const Step &s, StepResult &r) {
        auto wanted = [&](const PinChange &c) {
            return c.pin == s.pin && c.seconds > mark_ &&
                   (s.level >= 0
                        ? c.level == bool(s.level)
                        : s.edge == Step::Edge::Any || c.level == (s.edge == Step::Edge::Rising));
        };
        // A wait for a level passes at once if the pin has it already. A wait for an edge does
        // not: it needs a change after mark_.
        if (s.level >= 0 && history_.levelAt(s.pin, mark_) == bool(s.level)) {
            r.seconds = mark_;
            return std::nullopt;
        }
        // The same wish as above in the form firstChange() takes: 1 for high or rising, 0 for low
        // or falling, -1 for either edge.
        int level = s.level >= 0                ? s.level
                    : s.edge == Step::Edge::Any ? -1
                                                : s.edge == Step::Edge::Rising;
        // The simulator may have run past mark_, so the change may already be on record; running
        // on straight away would miss it.
        std::optional<PinChange> change =
            history_.firstChange(s.pin, mark_, Simulator::kForever, level);
        if (!change) {
            pinWatch_ = [&](const PinChange &c) {
                if (wanted(c))
                    change = c;
                return change.has_value();
            };
            Ran ran = runUntil(mark_ + s.timeout);
            pinWatch_ = nullptr;
            if (ran == Ran::Stopped)
                return stopped();
            if (ran == Ran::Timeout)
                return Failure{pinName(s.pin) + " stayed " +
                               std::to_string(int(sim_.chip().pins().level(s.pin))) + " for " +
                               number(s.timeout) + " s"};
        }
        // The change's own time, which may be earlier than the moment the simulator halted.
        // Intervals of the next step are measured from the edge itself.
        r.seconds = mark_ = change->seconds;
        return std::nullopt;
    }

    std::optional<Failure> waitPc(const Step &s, StepResult &r) {
        uint32_t address = *parseCodeAddress(image_, s.target);
        // Already there: the next time it comes round.
        if (sim_.core().reg(15) == address && sim_.step() == Simulator::Result::Stopped)
            return stopped();
        switch (runUntil(mark_ + s.timeout, address)) {
        case Ran::Stopped:
            return stopped();
        case Ran::Timeout:
            return Failure{"not reached in " + number(s.timeout) + " s; the core is in " +
                           CodeSymbols(image_).where(sim_.core().reg(15))};
        case Ran::Met:
            break;
        }
        // The break gives no time of its own, so the core's present time is used.
        r.seconds = mark_ = now();
        return std::nullopt;
    }

    std::optional<uint32_t> locate(const Step &s, unsigned &size) const {
        // The size given in the step wins. Without one, a symbol of 1, 2 or 4 bytes is taken
        // whole, and of any other only the first 4 bytes, so a 12-byte structure is read as its
        // first word.
        if (s.setting == "address") {
            size = s.size;
            return parseValue(s.target);
        }
        const Symbol *symbol = image_.find(s.target);
        size = s.size != 0                                                   ? s.size
               : symbol->size == 1 || symbol->size == 2 || symbol->size == 4 ? symbol->size
                                                                             : 4;
        return symbol->address;
    }

    // Serves both writing a value and checking one. The captures are filled in before the value is
    // parsed, so a number the firmware printed can be compared with its memory.
    std::optional<Failure> access(const Step &s) {
        std::string problem;
        std::optional<std::string> text = substitute(s.value, problem);
        if (!text)
            return Failure{problem};
        std::optional<uint32_t> value = parseValue(*text);
        if (!value)
            return Failure{"value: '" + *text + "' is not an integer"};
        armv6m::Core &core = sim_.core();
        if (s.setting == "register") {
            unsigned n = *registerNumber(s.target);
            if (s.kind == Kind::Write) {
                core.setReg(n, *value);
                return std::nullopt;
            }
            // Registers are compared in all 32 bits; the mask for smaller sizes applies to memory
            // only.
            uint32_t seen = core.reg(n);
            if (seen != *value)
                return Failure{s.target + " is " + hex(seen) + ", not " + hex(*value)};
            return std::nullopt;
        }
        unsigned size = 4;
        uint32_t address = *locate(s, size);
        // Size 4 is set apart because shifting a 32-bit value by 32 is undefined. One byte gives
        // 0xFF, so a wanted 0x1FF is written or compared as 0xFF.
        uint32_t mask = size == 4 ? ~0u : (1u << (8 * size)) - 1;
        char where[64];
        std::snprintf(where, sizeof where, "%u bytes at 0x%08X", size, address);
        if (s.kind == Kind::Write) {
            if (!core.debugWrite(address, size, *value & mask))
                return Failure{std::string("cannot write ") + where};
            return std::nullopt;
        }
        uint32_t seen = 0;
        if (!core.debugRead(address, size, seen))
            return Failure{std::string("cannot read ") + where};
        if (seen != (*value & mask))
            return Failure{s.target + " (" + where + ") is " + hex(seen) + ", not " +
                           hex(*value & mask)};
        return std::nullopt;
    }

    // Held from now for the step's time, then released; the next step starts at once.
    std::optional<Failure> press(const Step &s) {
        // Press and release are both handed over now, and nothing runs here: the hold plays out
        // during the steps that follow.
        double start = now(), end = start + s.seconds;
        if (s.part.empty()) {
            sim_.drivePin(start, s.pin, 0);
            // Level -1 lets go of the pin, rather than driving it high.
            sim_.drivePin(end, s.pin, -1);
        } else {
            auto *expander = board_->find<Pcf8574Expander>(s.part);
            // Only the second character counts: P3 gives pin 3.
            unsigned pin = unsigned(s.partPin[1] - '0');
            if (!expander->press(pin, true, start))
                return Failure{s.part + " has no button on " + s.partPin};
            expander->pressAt(pin, false, end);
        }
        // The start and not the end, so that the next step can watch what happens while the button
        // is down.
        mark_ = start;
        return std::nullopt;
    }

    std::optional<Failure> held(const Step &s) {
        double end = mark_ + s.seconds;
        bool level = bool(s.level);
        // The level must hold at the very start. A later change alone would not show that the pin
        // was wrong from the beginning.
        if (history_.levelAt(s.pin, mark_) != level)
            return Failure{pinName(s.pin) + " is " + std::to_string(!level) + " at " +
                           seconds(mark_)};
        // With no duration this is a check of one moment, and the simulator does not run.
        if (s.seconds == 0)
            return std::nullopt;
        // Ends the run at the first wrong change instead of playing out the whole interval. A
        // change at exactly the end is allowed.
        pinWatch_ = [&](const PinChange &c) {
            return c.pin == s.pin && c.level != level && c.seconds < end;
        };
        Ran ran = runUntil(end);
        pinWatch_ = nullptr;
        // Asks the history and not the watch's result, because the change may have come after
        // mark_ but before the watch was set. It is also asked before the firmware's stop is
        // looked at, so a pin that went wrong first is what gets reported.
        if (auto change = history_.firstChange(s.pin, mark_, end, !level))
            return Failure{pinName(s.pin) + " went " + std::to_string(!level) + " at " +
                           seconds(change->seconds) + ", " + number(change->seconds - mark_) +
                           " s into the " + number(s.seconds) + " s"};
        if (ran == Ran::Stopped)
            return stopped();
        mark_ = end;
        return std::nullopt;
    }

    std::optional<Failure> measure(const Step &s) {
        double from = mark_, end = mark_ + s.seconds;
        // The interval must be complete before it is measured, so a firmware that stops within it
        // fails the step whatever the pin did.
        if (auto f = runThrough(end))
            return f;
        PinHistory::Measure m = history_.measure(s.pin, from, end);
        mark_ = end;
        double seen = 0;
        std::string unit, detail;
        switch (s.kind) {
        case Kind::ExpectFrequency:
            // One period needs two rising edges. This also keeps the division below from dividing
            // by zero.
            if (m.rising < 2)
                return Failure{pinName(s.pin) + ": " + std::to_string(m.rising) +
                               " rising edges in " + number(s.seconds) +
                               " s, too few to measure a period"};
            // Counts whole periods between the first and last rising edge, so it does not matter
            // where the interval cuts the signal: edges at 0.1, 0.2 and 0.3 s give 2 / 0.2 = 10
            // Hz.
            seen = (m.rising - 1) / (m.lastRising - m.firstRising);
            unit = " Hz";
            detail = " (" + std::to_string(m.rising) + " rising edges, " + seconds(m.firstRising) +
                     " to " + seconds(m.lastRising) + ")";
            break;
        case Kind::ExpectDuty:
            // Taken over the whole interval, with the cut periods at its ends: high for 0.25 s of
            // 1 s is 25 %.
            seen = 100 * m.highSeconds / s.seconds;
            unit = " %";
            detail = " (high for " + seconds(m.highSeconds) + " of " + number(s.seconds) + " s)";
            break;
        default:
            // Rising and falling edges both count, so one full pulse within the interval makes 2.
            seen = m.edges;
            unit = " edges";
            break;
        }
        if (s.tolerance.admits(seen, s.wanted))
            return std::nullopt;
        return Failure{pinName(s.pin) + ": " + number(seen) + unit + detail + ", not " +
                       number(s.wanted) + unit +
                       (s.tolerance.amount > 0 ? " +- " + number(s.tolerance.amount) +
                                                     (s.tolerance.relative ? " %" : unit)
                                               : "")};
    }

    std::optional<Failure> noSerial(const Step &s) {
        std::string problem;
        std::optional<std::string> text = substitute(s.text, problem);
        if (!text)
            return Failure{problem};
        double from = mark_, end = mark_ + s.seconds;
        const Line &line = lines_[s.usart];
        // Goes by time and not by the line's from: the search starts at the first byte that came
        // at or after mark_, even if an earlier wait has matched it. Text that began before then
        // does not count.
        size_t start = size_t(std::lower_bound(line.times.begin(), line.times.end(), from) -
                              line.times.begin());
        auto appeared = [&](bool whole) -> std::optional<double> {
            size_t at = line.text.find(
                *text, whole ? start : std::max(start, lookBack(line, text->size())));
            // Text counts as having appeared when its last byte came, so one that is completed at
            // the end or later is no failure.
            if (at == std::string::npos || line.times[at + text->size() - 1] >= end)
                return std::nullopt;
            return line.times[at + text->size() - 1];
        };
        serialWatch_ = [&](unsigned u) { return u == s.usart && appeared(false); };
        Ran ran = runUntil(end);
        serialWatch_ = nullptr;
        // Searches the whole interval once more, since the text may have come in before the watch
        // was set. A find is reported ahead of a stop of the firmware.
        if (std::optional<double> at = appeared(true))
            return Failure{"\"" + lpc810cli::escape(*text) + "\" appeared on USART" +
                           std::to_string(s.usart) + " at " + seconds(*at)};
        if (ran == Ran::Stopped)
            return stopped();
        mark_ = end;
        return std::nullopt;
    }

    std::optional<Failure> set(const Step &s) {
        double at = now();
        if (s.setting == "temperature")
            board_->find<Lm75Sensor>(s.part)->setTemperature(s.wanted);
        else {
            using Fault = lpc810board::I2cTarget::Fault;
            // Any value other than these two takes the fault away again.
            Fault f = s.value == "nack"       ? Fault::kNack
                      : s.value == "hold-sda" ? Fault::kHoldSda
                                              : Fault::kNone;
            target(s.part)->setFault(f, at);
        }
        return std::nullopt;
    }

    // The three waits date their own result and return directly. The others go on to the end,
    // where the step is dated by mark_, which each has moved or left as its meaning requires.
    std::optional<Failure> perform(const Step &s, StepResult &r) {
        std::optional<Failure> failure;
        switch (s.kind) {
        case Kind::WaitSerial:
            return waitSerial(s, r);
        case Kind::WaitPin:
            return waitPin(s, r);
        case Kind::WaitPc:
            return waitPc(s, r);
        case Kind::Wait:
            // Counted from the end of the last step and not from the simulator's present time, so
            // several waits in a row add up exactly.
            failure = runThrough(mark_ + s.seconds);
            mark_ += s.seconds;
            break;
        case Kind::Send: {
            std::string problem;
            std::optional<std::string> text = substitute(s.text, problem);
            if (!text)
                return Failure{problem};
            // Sending takes no simulated time here: the bytes are handed to the terminal, and a
            // wait that follows counts from this moment.
            mark_ = now();
            for (char c : *text)
                terminals_[s.usart]->send(uint8_t(c), mark_);
            break;
        }
        case Kind::Drive: {
            lpc810cli::PinDrive d = *lpc810cli::parseDrive(s.text);
            mark_ = now();
            // The time in the drive counts from now, so 0 acts at once and a larger one during
            // later steps.
            if (d.level == lpc810cli::PinDrive::kVolts)
                sim_.driveVolts(mark_ + d.seconds, d.pin, d.volts);
            else
                sim_.drivePin(mark_ + d.seconds, d.pin, d.level);
            break;
        }
        case Kind::Press:
            failure = press(s);
            break;
        case Kind::Reset:
            sim_.reset(Syscon::kRstExt);
            mark_ = now();
            // What came before the reset answers no wait after it.
            for (Line &line : lines_)
                line.from = line.text.size();
            break;
        case Kind::Set:
            mark_ = now();
            failure = set(s);
            break;
        case Kind::Write:
            mark_ = now();
            failure = access(s);
            break;
        case Kind::ExpectPin:
            failure = held(s);
            break;
        case Kind::ExpectFrequency:
        case Kind::ExpectDuty:
        case Kind::ExpectEdges:
            failure = measure(s);
            break;
        case Kind::ExpectValue:
            // Looks at the core as it stands and leaves mark_ alone, so a check between two steps
            // does not shift the next one's interval.
            failure = access(s);
            break;
        case Kind::ExpectNoSerial:
            failure = noSerial(s);
            break;
        case Kind::ExpectPower: {
            std::string mode = PowerModes::kNames[sim_.chip().power().mode()];
            // Compared before the underscores are replaced, so the step has to hold the mode in
            // the spelling of kNames; only the message has hyphens.
            if (s.mode == mode)
                break;
            std::replace(mode.begin(), mode.end(), '_', '-'); // as the file names it
            failure = Failure{"the chip is " + (mode == "active" ? mode : "in " + mode)};
            break;
        }
        }
        r.seconds = mark_;
        return failure;
    }

    // The last lines each USART received, under the failure.
    void lastLines(Outcome &out) const {
        for (unsigned u = 0; u < 2; ++u) {
            const std::string &text = lines_[u].text;
            if (text.empty())
                continue;
            std::vector<std::string> shown;
            size_t from = 0;
            for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
                shown.push_back(text.substr(from, at - from));
            // A last line without its line end is shown too, as it is often where the firmware got
            // stuck.
            if (from < text.size())
                shown.push_back(text.substr(from));
            if (shown.size() > kLastLines)
                shown.erase(shown.begin(), shown.end() - long(kLastLines));
            out.log += scenario_.name + ":   last lines on USART" + std::to_string(u) + ":\n";
            for (const std::string &l : shown)
                out.log += scenario_.name + ":   | " + lpc810cli::escape(l) + "\n";
        }
    }

    void writeWaveform(Outcome &out, const std::string &path) {
        FILE *f = std::fopen(path.c_str(), "w");
        double end = now();
        if (f)
            history_.writeVcd(f, std::max(0.0, end - kWaveformSeconds), end);
        // Output is buffered, so a full disk may show only when the file is closed. A file that
        // could not be opened is not closed. Either way the scenario's result stands and just the
        // log tells of it.
        if (!f || std::fclose(f) != 0) {
            out.log += scenario_.name + ":   cannot write the waveform to " + path + "\n";
            return;
        }
        out.log += scenario_.name + ":   the pins' last second: " + path + "\n";
    }

    // These three are references, so what the caller passed in must live until the run is over.
    const Scenario &scenario_;
    const Image &image_;
    const RunSetup &setup_;
    Simulator sim_;
    BoardClock clock_;
    // Null if the setup built no board. Declared after the simulator and the clock it is built on,
    // so it is destroyed before them.
    std::unique_ptr<lpc810board::Board> board_;
    Lpc810::TerminalPort *terminals_[2] = {};
    Line lines_[2];
    // Kept for the whole scenario, across resets too, so a step can use what any earlier wait
    // captured.
    std::map<std::string, std::string> captures_;
    std::vector<std::string> names_; // of the present wait-serial's groups
    PinHistory history_;
    // The moment the last step ended: where the next one's waiting and intervals start.
    double mark_ = 0;
    // Asked at each received byte and each pin change; true ends the run. Both are empty except
    // while a step that needs one is running, since they refer to that step's variables.
    std::function<bool(unsigned usart)> serialWatch_;
    std::function<bool(const PinChange &)> pinWatch_;
    bool hit_ = false;
};

} // namespace

// Each call makes a new simulator and board, so scenarios run one after another do not affect each
// other through them.
Outcome runScenario(const Scenario &scenario, const Image &image, const RunSetup &setup,
                    const std::string &waveform) {
    return Run(scenario, image, setup).go(waveform);
}

} // namespace lpc810scenario
