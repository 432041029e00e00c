/*
 * Opens the GDB server and serves a session over the simulator, turning the way it ended into the
 * text the run reports.
 */
#include "debugging.h"

#include "board_target.h"
#include "signals.h"

#include <cstdio>

namespace lpc810cli {

std::unique_ptr<gdb::Server> openGdb(int port, const char *orElse) {
    try {
        auto server = std::make_unique<gdb::Server>(uint16_t(port));
        std::fprintf(stderr,
                     "lpc810-sim: GDB server on 127.0.0.1:%u, the chip held at its first "
                     "instruction until a debugger continues%s\n",
                     unsigned(server->port()), orElse);
        return server;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lpc810-sim: --gdb: %s\n", e.what());
        return nullptr;
    }
}

std::string debug(lpc810sim::Simulator &sim, gdb::Server &server, double until,
                  const std::function<void()> &slice,
                  const std::function<std::optional<int>()> &exited, lpc810replay::Inputs &door,
                  const gdb::BoardTarget::Snapshots &snapshots) {
    // The interrupt flag is read inside a lambda at each check, so a signal that comes during the
    // session is seen.
    gdb::BoardTarget target(sim, {until, slice, [] { return interrupted != 0; }, exited},
                            snapshots);
    // The journal hooks go in before serving starts, since the debugger may ask to go back as soon
    // as it has control.
    target.journal({[&door] { return door.mark(); }, [&door](size_t m) { door.replayFrom(m); }});
    switch (server.serve(target, [] { return interrupted != 0; })) {
    case gdb::Server::End::Detached:
        return "";
    case gdb::Server::End::Killed:
        return "killed by the debugger";
    case gdb::Server::End::Dropped:
        return "debugger disconnected";
    case gdb::Server::End::Ended:
        return target.endReason();
    case gdb::Server::End::Quit:
        // Only Quit leaves the switch; the other cases return from inside it.
        break;
    }
    return "interrupted";
}

} // namespace lpc810cli
