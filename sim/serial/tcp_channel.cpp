/*
 * Serves the serial line on a loopback port to one TCP client at a time. Clients are accepted only
 * within receive and awaitPeer, so one that connects waits in the listener's queue until either
 * runs. Bytes sent gather in out_ until flush pushes them, and a failed read or write drops the
 * client, which frees the line.
 */
#include "channel.h"
#include "fd_io.h"
#include "listener.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace lpc810serial {

namespace {

class TcpChannel : public Channel {
  public:
    explicit TcpChannel(uint16_t port) {
        lpc810net::Listener listener = lpc810net::listenOnLoopback(port, 4);
        if (listener.fd < 0)
            throw ChannelError("127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
        listener_ = listener.fd;
        // Taken from the listener, not the argument: with port 0, as the tests pass, where() must
        // still name the port in use.
        port_ = listener.port;
    }
    ~TcpChannel() override {
        drop();
        ::close(listener_);
    }

    std::string receive(size_t max) override {
        std::string in;
        admit();
        // Bytes read before the end of input are already in `in`, and still go to the caller when
        // the client is dropped.
        if (client_ >= 0 && !FdIo::drain(client_, in, max))
            drop();
        return in;
    }
    void send(uint8_t byte) override {
        if (client_ >= 0)
            out_ += char(byte);
    }
    void flush() override {
        if (client_ >= 0 && !FdIo::push(client_, out_))
            drop();
    }
    bool wait(double seconds) override {
        // With no client the listener is watched, so a new connection ends the wait and the next
        // receive() admits it.
        return FdIo::waitReadable(client_ >= 0 ? client_ : listener_, seconds);
    }
    bool awaitPeer(double seconds) override {
        if (client_ < 0 && FdIo::waitReadable(listener_, seconds))
            admit();
        return client_ >= 0;
    }
    std::string where() const override { return "127.0.0.1:" + std::to_string(port_); }

  private:
    // Takes the client that waits, if the line is free; turns away those that come while it is
    // not.
    void admit() {
        for (;;) {
            int fd = lpc810net::accept(listener_, SOCK_NONBLOCK);
            if (fd < 0)
                return;
            if (client_ < 0) {
                // A small buffer: what the board cannot take yet holds the client back soon.
                setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
                client_ = fd;
                // Goes round again, so that others already queued are turned away in the same
                // call.
                continue;
            }
            const std::string taken =
                "lpc810-sim: the serial line " + where() + " is taken by another client\r\n";
            ::send(fd, taken.data(), taken.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
        }
    }

    static constexpr int kReceiveBuffer = 64 * 1024;

    // The client left: the next one to connect gets the line.
    void drop() {
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
        out_.clear();
    }

    int listener_ = -1, client_ = -1;
    uint16_t port_ = 0;
    std::string out_;
};

} // namespace

std::unique_ptr<Channel> openTcp(uint16_t port) {
    return std::make_unique<TcpChannel>(port);
}

} // namespace lpc810serial
