#include "channel.h"
#include "fd_io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lpc810serial {

namespace {

class TcpChannel : public Channel {
  public:
    explicit TcpChannel(uint16_t port) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            fail("socket");
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            fail("127.0.0.1:" + std::to_string(port));
        if (listen(listener_, 4) != 0)
            fail("listen");
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~TcpChannel() override {
        drop();
        ::close(listener_);
    }

    std::string receive() override {
        std::string in;
        if (client_ < 0)
            client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client_ >= 0 && !FdIo::drain(client_, in))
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
        return FdIo::waitReadable(client_ >= 0 ? client_ : listener_, seconds);
    }
    std::string where() const override { return "127.0.0.1:" + std::to_string(port_); }

  private:
    [[noreturn]] void fail(const std::string &what) {
        std::string reason = what + ": " + std::strerror(errno);
        if (listener_ >= 0)
            ::close(listener_);
        throw ChannelError(reason);
    }
    // The client left: the next one in the queue gets the line.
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
