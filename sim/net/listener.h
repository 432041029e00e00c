#pragma once

// A TCP listener on the loopback interface only, for the servers the simulator offers (the GDB
// server, the serial line's socket): nothing outside the machine can connect.
#include <cstdint>

namespace lpc810net {

struct Listener {
    int fd;        // non-blocking, close-on-exec; -1 when it could not be made
    uint16_t port; // the one it got: the one asked for, or a free one for 0
};

// Listens on 127.0.0.1:port with SO_REUSEADDR. On failure, fd is -1 and errno says why.
Listener listenOnLoopback(uint16_t port, int backlog);

// accept4() with `flags` (SOCK_CLOEXEC is always added). Out of file descriptors (EMFILE,
// ENFILE) the connection that waits is turned away (see turnAway); -1 then, errno as accept4 set.
int accept(int listener, int flags);
// Takes the connection waiting on `listener` with a descriptor kept spare for this and closes it
// at once: the client hears that it is refused, and the listener stops being readable, so that
// a server out of descriptors does not spin on it.
void turnAway(int listener);

} // namespace lpc810net
