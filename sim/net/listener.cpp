/*
 * Opens loopback listeners and accepts from them, holding one spare descriptor on /dev/null so
 * that a process out of descriptors can still take a waiting connection and drop it. Opening a
 * listener or accepting tops the spare up, turning a client away spends it, and spareLock guards
 * it each time.
 */
#include "listener.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lpc810net {

namespace {

// The spare descriptor, opened with the first listener while descriptors are still to be had.
std::mutex spareLock;
int spare = -1;

// The caller holds spareLock. When open() fails, spare stays -1 and a later call tries again.
void keepSpare() {
    if (spare < 0)
        spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

int accept(int listener, int flags) {
    {
        // Released before accept4(), since turnAway() takes the same lock, which is not recursive.
        std::lock_guard lock(spareLock);
        keepSpare(); // again, should the last turnAway have found none to reopen it with
    }
    int fd = accept4(listener, nullptr, nullptr, flags | SOCK_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        int error = errno;
        turnAway(listener);
        errno = error;
    }
    return fd;
}

void turnAway(int listener) {
    std::lock_guard lock(spareLock);
    if (spare < 0)
        return;
    // Frees the one descriptor that accept4() needs next.
    close(spare);
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        close(fd);
    spare = -1;
    keepSpare();
}

Listener listenOnLoopback(uint16_t port, int backlog) {
    {
        std::lock_guard lock(spareLock);
        keepSpare();
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return {-1, port};
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // For port 0 the system picks the port, and getsockname() writes it back into `address` for
    // the return below.
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) < 0 || listen(fd, backlog) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) < 0) {
        // close() may change errno, which the caller reads.
        int error = errno;
        close(fd);
        errno = error;
        return {-1, port};
    }
    return {fd, ntohs(address.sin_port)};
}

} // namespace lpc810net
