#include "server.h"

#include "listener.h"
#include "packet.h"
#include "protocol.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

namespace gdb {
namespace {

constexpr int kPollMs = 100;
// What the server takes from the socket at a time, and at most per poll while the target runs.
constexpr size_t kChunk = 16 * 1024, kDrainPerPoll = 64 * kChunk;
// Packets that arrive while the target runs wait for the stop reply, up to this many bytes of
// them; beyond it nothing more is read and TCP holds the client back. The kernel's receive
// buffer is kept as small, so that a client that floods the server is held back soon.
constexpr size_t kHeldLimit = 64 * 1024;
constexpr int kReceiveBuffer = 64 * 1024;
// A client that stops reading is dropped after this long.
constexpr timeval kSendTimeout{5, 0};
// How long a closing connection waits for the client to read the last reply and close.
constexpr auto kLinger = std::chrono::milliseconds(250);

using Event = Decoder::Event;

// One connected client: its byte stream as events, and the replies framed for it.
class Session {
  public:
    Session(int fd, int listener) : fd_(fd), listener_(listener) {
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    }
    ~Session() {
        // Let the last reply reach the client before the connection goes.
        shutdown(fd_, SHUT_WR);
        auto deadline = std::chrono::steady_clock::now() + kLinger;
        for (char sink[256]; !dropped_ && std::chrono::steady_clock::now() < deadline;) {
            if (wait(kPollMs))
                receive(sink, sizeof sink);
        }
        close(fd_);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Server::End serve(Target &target, const std::function<bool()> &quit);

  private:
    bool wait(int ms);
    ssize_t receive(char *buffer, size_t size);
    bool pump(int ms);
    Event next();
    bool interrupted(const std::function<bool()> &quit);
    void send(std::string_view payload);
    void sendRaw(std::string_view bytes);

    int fd_, listener_;
    Decoder decoder_{Protocol::kPacketSize};
    std::deque<Event> events_;
    size_t held_ = 0;  // bytes in events_
    std::string last_; // the last packet sent, for a '-'
    bool noAck_ = false, dropped_ = false, quitting_ = false;
};

Server::End Session::serve(Target &target, const std::function<bool()> &quit) {
    Protocol protocol(target);
    auto interrupted = [&] { return this->interrupted(quit); };
    for (;;) {
        if (events_.empty()) {
            if (dropped_)
                return Server::End::Dropped;
            if (quit())
                return Server::End::Quit;
            pump(kPollMs);
            continue;
        }
        Event event = next();
        switch (event.kind) {
        case Event::Kind::Ack:       // dropped as they come
        case Event::Kind::Interrupt: // halted already
            break;
        case Event::Kind::Nak:
            if (!noAck_)
                sendRaw(last_);
            break;
        case Event::Kind::Bad:
            if (!noAck_)
                sendRaw("-");
            break;
        case Event::Kind::Oversize:
            if (!noAck_)
                sendRaw("+");
            send("E01");
            break;
        case Event::Kind::Packet: {
            if (!noAck_)
                sendRaw("+");
            Protocol::Reply reply = protocol.handle(event.payload, interrupted);
            if (dropped_)
                return Server::End::Dropped;
            if (quitting_)
                return Server::End::Quit;
            for (const auto &packet : reply.packets)
                send(packet);
            switch (reply.next) {
            case Protocol::Next::Serve:
                break;
            case Protocol::Next::NoAck:
                noAck_ = true;
                break;
            case Protocol::Next::Detach:
                return Server::End::Detached;
            case Protocol::Next::Kill:
                return Server::End::Killed;
            case Protocol::Next::Ended:
                return Server::End::Ended;
            }
            break;
        }
        }
    }
}

bool Session::wait(int ms) {
    pollfd fd{fd_, POLLIN, 0};
    return poll(&fd, 1, ms) > 0;
}

ssize_t Session::receive(char *buffer, size_t size) {
    // Zero means the client closed its side. The excluded errors only mean that no data is ready
    // now, so the connection stays.
    ssize_t n = recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        dropped_ = true;
    return n;
}

size_t cost(const Event &event) {
    return sizeof event + event.payload.size();
}

// Waits up to `ms` for the client, decodes what it sent and turns other clients away; true if
// it read a full chunk. Acknowledgements ask for nothing and are dropped as they come. With
// kHeldLimit bytes of events waiting, the client is not read, only watched for hanging up.
bool Session::pump(int ms) {
    bool room = held_ < kHeldLimit;
    pollfd fds[] = {{fd_, short(room ? POLLIN : POLLRDHUP), 0}, {listener_, POLLIN, 0}};
    if (poll(fds, 2, ms) <= 0)
        return false;
    if (fds[1].revents & POLLIN) {
        int other = lpc810net::accept(listener_, 0);
        if (other >= 0)
            close(other);
    }
    if (!room && fds[0].revents)
        dropped_ = true;
    if (!room || !fds[0].revents)
        return false;
    char buffer[kChunk];
    ssize_t n = receive(buffer, sizeof buffer);
    if (n <= 0)
        return false;
    std::deque<Event> events;
    decoder_.feed(std::string_view(buffer, size_t(n)), events);
    for (Event &event : events) {
        if (event.kind == Event::Kind::Ack)
            continue;
        held_ += cost(event);
        events_.push_back(std::move(event));
    }
    return size_t(n) == sizeof buffer;
}

Event Session::next() {
    Event event = std::move(events_.front());
    events_.pop_front();
    held_ -= cost(event);
    return event;
}

// Polled while the target runs: a 0x03 from the client, a dropped connection or `quit` stop
// it. Whatever else arrives waits in the queue for the stop reply to go out first.
bool Session::interrupted(const std::function<bool()> &quit) {
    for (size_t read = 0; read < kDrainPerPoll && pump(0); read += kChunk) {
    }
    auto interrupt = std::find_if(events_.begin(), events_.end(),
                                  [](const Event &e) { return e.kind == Event::Kind::Interrupt; });
    if (interrupt != events_.end()) {
        held_ -= cost(*interrupt);
        events_.erase(interrupt);
        return true;
    }
    quitting_ = quit();
    return dropped_ || quitting_;
}

void Session::send(std::string_view payload) {
    last_ = frame(payload);
    sendRaw(last_);
}

void Session::sendRaw(std::string_view bytes) {
    while (!bytes.empty() && !dropped_) {
        // One call may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL turns
        // a closed connection into an error instead of a fatal SIGPIPE; an expired send timeout
        // also ends up as dropped_.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            dropped_ = true;
            break;
        }
        bytes.remove_prefix(size_t(n));
    }
}

// Reads errno, so it must be called before anything else can change it.
std::runtime_error failure(uint16_t port) {
    return std::runtime_error("port " + std::to_string(port) + ": " + std::strerror(errno));
}

} // namespace

Server::Server(uint16_t port) : port_(port) {
    lpc810net::Listener listener = lpc810net::listenOnLoopback(port, 1);
    if (listener.fd < 0)
        throw failure(port);
    listener_ = listener.fd;
    // For port 0 this is the port really chosen, which port() then reports.
    port_ = listener.port;
}

Server::~Server() {
    close(listener_);
}

Server::End Server::serve(Target &target, const std::function<bool()> &quit) {
    for (;;) {
        if (quit())
            return End::Quit;
        pollfd fd{listener_, POLLIN, 0};
        if (poll(&fd, 1, kPollMs) <= 0)
            continue;
        int client = lpc810net::accept(listener_, 0);
        if (client >= 0)
            return Session(client, listener_).serve(target, quit);
    }
}

} // namespace gdb
