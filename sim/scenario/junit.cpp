/*
 * Turns the outcomes of scenario runs into one JUnit XML report. Each run becomes a suite whose
 * cases are put together first, since the counts and the time stand in the suite's opening tag,
 * and for the same reason the suites are gathered before the root element is printed. Text from
 * scenarios and firmware goes through the escaping helpers, one for element content and a stricter
 * one for attributes. Nothing is written to the output until the single print at the end.
 */
#include "junit.h"

#include "options.h"

#include <algorithm>

namespace lpc810scenario {

namespace {

// Markup escaped, and what XML 1.0 cannot hold (control characters, bytes that are not ASCII)
// as the command line's escapes; line ends kept.
std::string xml(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += c;
            break;
        default:
            out += lpc810cli::escape(std::string(1, c));
        }
    }
    return out;
}

// An XML parser turns a raw line end inside an attribute into a space, so it is written as a
// character reference. This has to come after xml(), which would otherwise escape the reference's
// own ampersand.
std::string attribute(const std::string &text) {
    std::string out;
    for (char c : xml(text))
        out += c == '\n' ? std::string("&#10;") : std::string(1, c);
    return out;
}

// Fixed notation with nine decimals, so that a short time never comes out with an exponent:
// 0.00000125 gives 0.000001250.
std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", x);
    return text;
}

} // namespace

void writeJunit(FILE *out, const std::vector<Ran> &runs) {
    unsigned tests = 0, failures = 0, errors = 0, skipped = 0;
    std::string suites;
    for (const Ran &r : runs) {
        const Outcome &o = r.outcome;
        std::string name = r.scenario.name.empty() ? r.file : r.scenario.name;
        std::string cases;
        unsigned t = 0, f = 0, e = 0, s = 0;
        // Such a run has no step results to show, so it counts as one test and one error, and the
        // loop over the steps is skipped by its condition.
        if (o.status == kBadInput) {
            ++t;
            ++e;
            cases += "    <testcase classname=\"" + attribute(name) +
                     "\" name=\"scenario\" time=\"0\">\n      <error type=\"bad input\" "
                     "message=\"" +
                     attribute(o.problem) + "\"/>\n    </testcase>\n";
        }
        double before = 0;
        for (size_t i = 0; o.status != kBadInput && i < r.scenario.steps.size(); ++i) {
            const Step &step = r.scenario.steps[i];
            const StepResult &res = o.steps[i];
            ++t;
            // Negative when the awaited text came before this step began: with before at 0.5 and
            // the text at 0.2 it is -0.3, which is written as 0, and before stays at 0.5.
            double took = res.status == StepResult::Status::NotRun ? 0 : res.seconds - before;
            // A wait for serial text that came during an earlier step passes at that text's
            // time, before the step began: the next one starts where the latest ended.
            before =
                res.status == StepResult::Status::NotRun ? before : std::max(before, res.seconds);
            cases += "    <testcase classname=\"" + attribute(name) + "\" name=\"" +
                     attribute(std::to_string(i + 1) + " " + step.label) + "\" file=\"" +
                     attribute(r.file) + "\" line=\"" + std::to_string(step.line) + "\" time=\"" +
                     number(took < 0 ? 0 : took) + "\"";
            switch (res.status) {
            case StepResult::Status::Passed:
                cases += "/>\n";
                // Goes on with the next step at once, since the element has closed itself and must
                // not get the closing tag below.
                continue;
            case StepResult::Status::NotRun:
                ++s;
                cases += ">\n      <skipped message=\"" +
                         attribute(o.problem.empty() ? "after a failed step" : o.problem) +
                         "\"/>\n";
                break;
            case StepResult::Status::Failed: {
                // The run's status speaks for this step, because a run ends at its first failed
                // step.
                bool stopped = o.status == kFirmwareStopped;
                ++(stopped ? e : f);
                const char *tag = stopped ? "error" : "failure";
                cases += ">\n      <" + std::string(tag) + " type=\"" +
                         (stopped ? "firmware stopped" : "not met") + "\" message=\"" +
                         attribute(res.seen) + "\">" + xml(o.log) + "</" + tag + ">\n";
                break;
            }
            }
            cases += "    </testcase>\n";
        }
        tests += t;
        failures += f;
        errors += e;
        skipped += s;
        suites += "  <testsuite name=\"" + attribute(name) + "\" tests=\"" + std::to_string(t) +
                  "\" failures=\"" + std::to_string(f) + "\" errors=\"" + std::to_string(e) +
                  "\" skipped=\"" + std::to_string(s) + "\" time=\"" + number(o.seconds) + "\">\n" +
                  cases;
        // USART1's text gets a heading only if there is any, so a scenario that uses USART0 alone
        // shows its output unadorned.
        if (!o.serial[0].empty() || !o.serial[1].empty())
            suites += "    <system-out>" + xml(o.serial[0]) +
                      (o.serial[1].empty() ? "" : "\nUSART1:\n" + xml(o.serial[1])) +
                      "</system-out>\n";
        suites += "  </testsuite>\n";
    }
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"lpc810-sim "
                 "test\" tests=\"%u\" failures=\"%u\" errors=\"%u\" skipped=\"%u\">\n%s"
                 "</testsuites>\n",
                 tests, failures, errors, skipped, suites.c_str());
}

} // namespace lpc810scenario
