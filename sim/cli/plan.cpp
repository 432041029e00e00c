/*
 * Turns the parsed options into plans that the rest of the command can use without parsing text
 * again. Each check either stores its value in the plan or gives up at once, so later options are
 * not looked at after the first bad one. checkRun settles the end of the run first, then the
 * texts, the board through checkBoard, the serial lines, the event pins and the saves. checkCode
 * is a separate step because it looks up names and addresses in an image, which has to be read
 * before it.
 */
#include "plan.h"

#include "symbols.h"
#include "voltage_series.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace lpc810cli {

namespace {

// Without --for or --timeout, a run with --expect gives up after this long.
constexpr double kDefaultTimeout = 10;

// The line "OPTION TEXT: PROBLEM" on stderr.
void refuse(const char *option, const std::string &text, const std::string &problem) {
    std::fprintf(stderr, "lpc810-sim: %s %s: %s\n", option, text.c_str(), problem.c_str());
}

// `value`, or nullopt after refusing the option.
template <class T>
std::optional<T> checked(std::optional<T> value, const char *option, const std::string &text,
                         const std::string &problem) {
    // The nullopt is handed back after the message, so callers only test the result and return.
    if (!value)
        refuse(option, text, problem);
    return value;
}

std::optional<double> checkDuration(const char *option, const std::string &text) {
    return checked(parseDuration(text), option, text, "give a number with us, ms, s, min or h");
}

bool checkDrives(const Options &o, BoardPlan &plan) {
    for (const std::string &d : o.drives) {
        auto drive = checked(parseDrive(d), "--drive", escape(d),
                             "expected PIO0_n=LEVEL@TIME with LEVEL 0, 1, z or a voltage from 0 to "
                             "5 V (1.25V, 800mV), or PIO0_n=FILE.csv");
        if (!drive)
            return false;
        if (drive->level == PinDrive::kSeries) {
            std::vector<lpc810sim::Simulator::VoltPoint> points;
            try {
                for (const VoltagePoint &p : readVoltageSeries(drive->series))
                    points.push_back({p.seconds, p.volts});
            } catch (const SeriesError &e) {
                refuse("--drive", escape(d), escape(e.what()));
                return false;
            }
            // Only a drive at level kSeries adds an entry here, in option order, so the nth entry
            // belongs to the nth such drive and not to drives[n]. One level drive followed by two
            // CSV drives gives three drives and two series, and series[0] goes with drives[1].
            plan.series.push_back(std::move(points));
        }
        plan.drives.push_back(*drive);
    }
    return true;
}

bool checkTexts(const Options &o, RunPlan &plan) {
    for (auto [option, given, texts] : {std::tuple{"--expect", &o.expected, &plan.expected},
                                        std::tuple{"--fail-text", &o.failTexts, &plan.failTexts}})
        for (const std::string &t : *given) {
            std::optional<std::string> text = unescape(t);
            // An empty text becomes nullopt so that it takes the same refusal as a bad escape.
            if (text && text->empty())
                text.reset();
            if (!checked(text, option, t,
                         "give a text, with \\n, \\r, \\t, \\\\ or \\xNN for special characters"))
                return false;
            texts->push_back(*text);
        }
    return true;
}

bool checkSerial(const Options &o, RunPlan &plan) {
    auto serial = checked(parseSerial(o.serial), "--serial", o.serial,
                          "expected stdio, pty or tcp:PORT[,wait]");
    if (!serial)
        return false;
    plan.serial = *serial;
    if (o.serial1.empty())
        return true;
    // From here nullopt means a refusal: the text did not parse, or both lines asked for stdio. An
    // absent --serial1 has already returned above and leaves the field empty, which stands for no
    // second line.
    plan.serial1 = parseSerial(o.serial1);
    // Both ends on stdio would mix the two lines.
    if (plan.serial1 && plan.serial1->kind == SerialSpec::Kind::Stdio &&
        serial->kind == SerialSpec::Kind::Stdio)
        plan.serial1.reset();
    return checked(plan.serial1, "--serial1", o.serial1,
                   "expected stdio (if --serial is not), pty or tcp:PORT[,wait]")
        .has_value();
}

} // namespace

std::optional<BoardPlan> checkBoard(const Options &o) {
    if (!(o.baud >= 1 && o.baud <= 10e6)) { // NaN too
        std::fprintf(stderr, "lpc810-sim: --baud %g: give a rate from 1 to 10000000\n", o.baud);
        return std::nullopt;
    }
    // The range is tested in the negative so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(o.vdd >= 1.8 && o.vdd <= 3.6)) {
        std::fprintf(stderr, "lpc810-sim: --vdd %g: give a supply from 1.8 to 3.6 V\n", o.vdd);
        return std::nullopt;
    }
    BoardPlan plan;
    plan.image = o.image;
    plan.baud = o.baud;
    plan.vdd = o.vdd;
    plan.fastForward = !o.noFastForward;
    plan.translate = !o.noJit;
    plan.zeroWait = o.zeroWait;
    plan.boardFile = o.boardFile;
    plan.flashFile = o.flashFile;
    if (!checkDrives(o, plan))
        return std::nullopt;
    auto frame = checked(parseFrame(o.frame), "--frame", o.frame,
                         "expected data bits 7-9, parity N, E or O, stop bits 1 or 2, e.g. 8N1");
    if (!frame)
        return std::nullopt;
    plan.frame = *frame;
    for (const std::string &text : o.sends) {
        auto send = checked(parseSend(text), "--send", text,
                            "expected TEXT@TIME with the escapes \\n \\r \\t \\\\ \\xNN");
        if (!send)
            return std::nullopt;
        plan.sends.push_back(*send);
    }
    return plan;
}

std::optional<RunPlan> checkRun(const Options &o) {
    RunPlan plan;
    // Without --for this stays kForever and nothing is parsed: the assignment in the condition
    // below runs only when the option was given.
    std::optional<double> duration = lpc810sim::Simulator::kForever;
    if (o.forGiven && !(duration = checkDuration("--for", o.duration)))
        return std::nullopt;
    plan.until = *duration;
    // The default applies only when texts are expected and no --for bounds the wait. --fail-text
    // alone does not bring it in.
    if (o.timeoutGiven || (!o.expected.empty() && !o.forGiven)) {
        std::optional<double> timeout = kDefaultTimeout;
        if (o.timeoutGiven && !(timeout = checkDuration("--timeout", o.timeout)))
            return std::nullopt;
        // This must compare before the next line lowers `until`, or it could never be true. --for
        // 5s with --timeout 2s gives timed = true and until = 2; --for 2s with --timeout 5s gives
        // false and 2. Equal times count as the --for.
        plan.timed = *timeout < plan.until;
        plan.until = std::min(plan.until, *timeout);
    }
    if (!checkTexts(o, plan))
        return std::nullopt;
    std::optional<BoardPlan> board = checkBoard(o);
    if (!board)
        return std::nullopt;
    plan.board = std::move(*board);
    // Skipped loop iterations make no bus accesses, so a trace needs every one executed.
    plan.board.fastForward = plan.board.fastForward && o.traceFile.empty();
    if (!checkSerial(o, plan))
        return std::nullopt;
    // One bit per pin: without --event-pins all six are set, 0x3F. Otherwise the mask starts at 0
    // and collects bits, so PIO0_2 and PIO0_5 give 0x04 | 0x20 = 0x24, and a pin named twice
    // changes nothing.
    plan.eventMask = o.eventPins.empty() ? 0x3F : 0;
    for (const std::string &p : o.eventPins) {
        auto pin = checked(parsePin(p), "--event-pins", p, "expected PIO0_0 to PIO0_5");
        if (!pin)
            return std::nullopt;
        plan.eventMask |= 1u << *pin;
    }
    if (!plan.saves.check(o.saveAt))
        return std::nullopt;
    return plan;
}

std::optional<CodePlan> checkCode(const Options &o, const lpc810sim::Image &image) {
    CodePlan plan;
    auto find = [&image](const char *option, const std::string &text) {
        std::optional<uint32_t> address = lpc810sim::parseCodeAddress(image, text);
        if (!address)
            refuse(option, escape(text), lpc810sim::codeAddressProblem(image, text));
        return address;
    };
    // An empty text skips the lookup and leaves its address nullopt, so only a name that was given
    // can be refused.
    for (auto [option, text, address] :
         {std::tuple{"--trace-start", &o.traceStart, &plan.traceStart},
          std::tuple{"--trace-stop", &o.traceStop, &plan.traceStop}})
        if (!text->empty() && !(*address = find(option, *text)))
            return std::nullopt;
    // Addresses keep the order of the names, duplicates included, because Probes::writeResults
    // pairs o.measured[i] with the measured entry at i.
    for (const std::string &name : o.measured) {
        std::optional<uint32_t> address = find("--measure", name);
        if (!address)
            return std::nullopt;
        plan.measured.push_back(*address);
    }
    return plan;
}

} // namespace lpc810cli
