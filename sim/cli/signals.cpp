/*
 * Sets one process-wide flag when a signal asks the program to end.
 */
#include "signals.h"

#include <csignal>

namespace lpc810cli {

std::atomic<int> interrupted = 0;

void endOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int) { interrupted = 1; });
}

} // namespace lpc810cli
