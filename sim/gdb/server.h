#pragma once

// The GDB remote protocol over TCP on the loopback interface, one client at a time.

#include "target.h"

#include <cstdint>
#include <functional>

namespace gdb {

class Server {
  public:
    enum class End {
        Detached, // the client detached: the run goes on without it
        Killed,   // the client ended the run
        Dropped,  // the connection went away
        Ended,    // the run is over (W00 sent)
        Quit,     // `quit` said so
    };

    // Listens on 127.0.0.1:port (0: a free port). Throws std::runtime_error("port N: <why>").
    explicit Server(uint16_t port);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    uint16_t port() const { return port_; }
    // Waits for a client and serves it, the target halted at first. `quit` is polled at least
    // every 100 ms, also while the target runs. Other clients are refused meanwhile.
    End serve(Target &target, const std::function<bool()> &quit);

  private:
    int listener_ = -1;
    uint16_t port_ = 0;
};

} // namespace gdb
