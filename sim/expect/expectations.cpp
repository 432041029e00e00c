/*
 * Matches serial output against the expected and fail texts as a stream, without storing all of
 * it. Each byte is appended to two short tails, one per kind of text, which are compared at their
 * ends and then trimmed to the longest length that can still matter. Fail texts are compared
 * first, so they win when one byte completes both kinds.
 */
#include "expectations.h"

#include <algorithm>

namespace lpc810sim {

Expectations::Expectations(std::vector<std::string> expected, std::vector<std::string> failTexts)
    : expected_(std::move(expected)), failTexts_(std::move(failTexts)) {
    for (const std::string &f : failTexts_)
        longestFail_ = std::max(longestFail_, f.size());
}

bool Expectations::feed(uint8_t byte) {
    bool allSeen = next_ == expected_.size();
    if (!failure_.empty() || (allSeen && !expected_.empty()))
        return false;
    recent_ += char(byte);
    for (const std::string &f : failTexts_) {
        if (!f.empty() && endsWith(recent_, f)) {
            failure_ = f;
            return true;
        }
    }
    keepLast(recent_, longestFail_);
    if (allSeen) // only fail texts are watched
        return false;

    sinceMatch_ += char(byte);
    while (next_ < expected_.size() && endsWith(sinceMatch_, expected_[next_])) {
        ++next_;
        // Starting afresh keeps one text's bytes from counting towards the next: "ababa" holds
        // "aba" only once here.
        sinceMatch_.clear();
    }
    if (next_ == expected_.size())
        return true;
    keepLast(sinceMatch_, expected_[next_].size());
    return false;
}

Expectations::Outcome Expectations::outcome() const {
    if (!failure_.empty())
        return Outcome::Failed;
    return next_ == expected_.size() ? Outcome::Met : Outcome::Pending;
}

bool Expectations::endsWith(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void Expectations::keepLast(std::string &text, size_t length) {
    if (text.size() > length)
        text.erase(0, text.size() - length);
}

} // namespace lpc810sim
