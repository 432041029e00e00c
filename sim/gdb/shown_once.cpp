/*
 * Wraps both hooks so that a call passes only when received() is above the highest count already
 * passed on.
 */
#include "shown_once.h"

#include <memory>

namespace gdb {

using lpc810sim::Terminal;

Terminal::Hooks shownOnce(std::function<uint64_t()> received, Terminal::Hooks hooks) {
    // On the heap because `fresh` is copied into both wrappers, and std::function may copy those:
    // they must all advance one count.
    auto shown = std::make_shared<uint64_t>(0);
    auto fresh = [received = std::move(received), shown] {
        if (received() <= *shown)
            return false;
        *shown = received();
        return true;
    };
    Terminal::Hooks once;
    if (hooks.byte)
        once.byte = [fresh, byte = std::move(hooks.byte)](uint8_t b, double seconds) {
            if (fresh())
                byte(b, seconds);
        };
    if (hooks.error)
        once.error = [fresh, error = std::move(hooks.error)](Terminal::Error e, double seconds) {
            if (fresh())
                error(e, seconds);
        };
    return once;
}

} // namespace gdb
