/*
 * Moves bytes between a file descriptor and strings the caller keeps: poll comes before each read,
 * and what push cannot send yet stays in the string for the next call.
 */
#include "fd_io.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lpc810serial {

bool FdIo::drain(int fd, std::string &in, size_t max) {
    char buffer[4096];
    while (in.size() < max) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return true;
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, max - in.size()));
        if (n > 0) {
            in.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        return false;
    }
    return true;
}

bool FdIo::push(int fd, std::string &out) {
    while (!out.empty()) {
        ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A pseudo-terminal is no socket: send fails on it with ENOTSOCK, and plain write takes
        // over.
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, out.data(), out.size());
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        out.erase(0, size_t(n));
    }
    return true;
}

bool FdIo::waitReadable(int fd, double seconds) {
    pollfd p{fd, POLLIN, 0};
    // Rounded up, so that 0.0004 s waits 1 ms and not 0, which would return at once.
    return poll(&p, 1, int(seconds * 1000) + 1) > 0;
}

} // namespace lpc810serial
