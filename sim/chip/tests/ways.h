#pragma once

#include <ostream>
#include <string>

namespace lpc810sim {

// Every way of running: translated or interpreted, fast-forward on or off.
struct Way {
    bool translated, fastForward;
};
inline constexpr Way kWays[] = {{true, true}, {true, false}, {false, true}, {false, false}};

inline std::string name(const Way &w) {
    return std::string(w.translated ? "translated" : "interpreted") +
           (w.fastForward ? "" : ", no fast-forward");
}
inline void PrintTo(const Way &w, std::ostream *os) {
    *os << name(w);
}

} // namespace lpc810sim
