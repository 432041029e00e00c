/*
 * Takes a socket from creation to listening in one call, with one cleanup path once the descriptor
 * exists.
 */
#include "listener.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lpc810net {

Listener listenOnLoopback(uint16_t port, int backlog) {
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
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) < 0 || listen(fd, backlog) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) < 0) {
        // close() may overwrite errno, which the caller reads for the reason.
        int error = errno;
        close(fd);
        errno = error;
        return {-1, port};
    }
    // getsockname() has refilled address, so a request for port 0 returns the one the kernel
    // picked.
    return {fd, ntohs(address.sin_port)};
}

} // namespace lpc810net
