#include "fake_target.h"
#include "packet.h"
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace gdb {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using End = Server::End;

const std::string kRegs = "0d:00040010;0e:f9ffffff;0f:00010000;";

// A raw connection; every read gives up after a few seconds, so a server that hangs fails the
// test instead of blocking it.
class Client {
  public:
    explicit Client(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        timeval timeout{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // What arrives until it ends with `end`, the connection closes or the reads time out.
    std::string readUntil(std::string_view end) {
        std::string got;
        char buffer[4096];
        while (!std::string_view(got).ends_with(end)) {
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, size_t(n));
        }
        return got;
    }
    // Sends `unit` over and over, up to `limit` bytes, for as long as the server takes them
    // within `patienceMs` each time; gives the bytes sent.
    size_t flood(std::string_view unit, size_t limit, int patienceMs) {
        std::string block;
        while (block.size() < 64 * 1024)
            block += unit;
        size_t sent = 0;
        while (sent < limit) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, patienceMs) <= 0)
                break;
            size_t at = sent % block.size();
            ssize_t n = ::send(fd_, block.data() + at, std::min(block.size() - at, limit - sent),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0)
                sent += size_t(n);
        }
        return sent;
    }
    // True when the server closes the connection (rather than the read timing out).
    bool closedByServer() {
        char byte;
        return recv(fd_, &byte, 1, 0) == 0;
    }
    void close() {
        ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    bool connected_ = false;
};

struct ServerTest : testing::Test {
    FakeTarget target;
    // Port 0 lets the system choose a free one; clients ask port() for it.
    Server server{0};
    std::atomic<bool> quit{false};
    // Declared last, so it starts after the members it uses are built and is destroyed before
    // them. The destructor of a future from std::async waits for serve() to return.
    std::future<End> served = std::async(std::launch::async, [this] {
        return server.serve(target, [this] { return quit.load(); });
    });

    // Set before the members go, or a test that failed early would hang in the destructor of
    // `served`.
    ~ServerTest() override { quit = true; }
    End end() {
        if (served.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "serve() did not return";
            // Without this get() would block for good. As get() empties the future, end() can be
            // called once in a test.
            quit = true;
        }
        return served.get();
    }
    // Sends the packet and expects its acknowledgement and reply.
    void exchange(Client &client, std::string_view payload, std::string_view reply) {
        client.send(frame(payload));
        // Holds only while acknowledgements are on; NoAckMode compares the replies itself after
        // switching.
        const std::string expected = "+" + frame(reply);
        EXPECT_EQ(client.readUntil(expected), expected) << payload;
    }
};

struct Hostile {
    const char *name;
    std::string input;
    std::string answer; // what the server sends back for it
};

void PrintTo(const Hostile &c, std::ostream *os) {
    *os << c.name;
}

class HostileInput : public ServerTest, public testing::WithParamInterface<Hostile> {};

// Each input, then a good packet that must still be answered.
TEST_P(HostileInput, LeavesTheServerServing) {
    Client client(server.port());
    ASSERT_TRUE(client.connected());
    client.send(GetParam().input);
    client.send(frame("qC"));
    const std::string expected = GetParam().answer + "+" + frame("QC1");
    EXPECT_EQ(client.readUntil(frame("QC1")), expected);
    exchange(client, "D", "OK");
    EXPECT_EQ(end(), End::Detached);
}

const std::string kOversize = frame(std::string(5000, 'm'));

INSTANTIATE_TEST_SUITE_P(
    Stream, HostileInput,
    testing::Values(Hostile{"Garbage", "hello\r\n\x00\xff\x80"s, ""},
                    Hostile{"BadChecksum", "$qC#00", "-"}, Hostile{"NotHexChecksum", "$qC#zz", "-"},
                    Hostile{"Truncated", "$qSupp", ""}, Hostile{"TruncatedChecksum", "$qC#b", "-"},
                    Hostile{"LoneDollar", "$", ""},
                    Hostile{"Oversize", kOversize, "+" + frame("E01")},
                    Hostile{"BinaryWithEscapes", frame("X10000000,5:}\x03}\x04}]}\x0a\x03"s),
                            "+" + frame("OK")},
                    Hostile{"EscapeAtEnd", frame("X10000000,1:}"), "+" + frame("E01")},
                    Hostile{"InterruptWhileHalted", "\x03", ""},
                    Hostile{"Unknown", frame("vMustReplyEmpty"), "+" + frame("")},
                    Hostile{"Empty", "$#00", "+$#00"},
                    Hostile{"Resend", frame("?") + "-", "+" + frame("S05") + frame("S05")},
                    Hostile{"BadRegister", frame("p99999999999"), "+" + frame("E01")},
                    Hostile{"HugeRead", frame("mffffffff,ffffffff"), "+" + frame("E01")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerTest, SecondClientIsRefused) {
    Client first(server.port());
    // The reply proves that the first client has been accepted before the second one tries.
    exchange(first, "qC", "QC1");
    Client second(server.port());
    EXPECT_TRUE(second.closedByServer());
    exchange(first, "?", "S05");
    exchange(first, "D", "OK");
    EXPECT_EQ(end(), End::Detached);
}

// The 0x03 may come in its own segment or right behind the packet that started the run.
TEST_F(ServerTest, InterruptStopsTheRun) {
    Client client(server.port());
    client.send(frame("c"));
    // The plus shows that the packet was taken, so the 0x03 that follows travels separately.
    EXPECT_EQ(client.readUntil("+"), "+");
    client.send("\x03");
    EXPECT_EQ(client.readUntil(frame("T02" + kRegs)), frame("T02" + kRegs));
    // One send carries all three, so the server has to find the interrupt behind the packet and
    // keep qC until the run has stopped.
    client.send(frame("vCont;c") + "\x03" + frame("qC"));
    EXPECT_EQ(client.readUntil(frame("QC1")), "+" + frame("T02" + kRegs) + "+" + frame("QC1"));
    // k is acknowledged but has no reply; the closed connection is the answer.
    client.send(frame("k"));
    EXPECT_EQ(client.readUntil("+"), "+");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(end(), End::Killed);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"resume", "resume"}));
}

// While the target runs, a client that keeps sending packets is held back by TCP once a few
// kilobytes wait in the server; the flood is far more than the kernel's buffers on both ends.
TEST_F(ServerTest, PacketsWhileRunningPushBack) {
    Client client(server.port());
    client.send(frame("c"));
    EXPECT_EQ(client.readUntil("+"), "+");
    const std::string packet = frame(std::string(4000, 'm'));
    constexpr size_t kFlood = 64 << 20;
    size_t sent = client.flood(packet, kFlood, 1000);
    EXPECT_LT(sent, kFlood / 8);
    quit = true;
    EXPECT_EQ(end(), End::Quit);
}

// Acknowledgements ask for nothing: a flood of them is read and dropped, and the 0x03 behind
// it still stops the run.
TEST_F(ServerTest, InterruptBehindAFloodOfAcks) {
    Client client(server.port());
    client.send(frame("c"));
    EXPECT_EQ(client.readUntil("+"), "+");
    constexpr size_t kFlood = 8 << 20;
    EXPECT_EQ(client.flood("+", kFlood, 10000), kFlood);
    client.send("\x03");
    EXPECT_EQ(client.readUntil(frame("T02" + kRegs)), frame("T02" + kRegs));
    exchange(client, "qC", "QC1");
    exchange(client, "D", "OK");
    EXPECT_EQ(end(), End::Detached);
}

TEST_F(ServerTest, DroppedWhileRunning) {
    Client client(server.port());
    client.send(frame("c"));
    EXPECT_EQ(client.readUntil("+"), "+");
    // No stop is scripted, so resume() ends only when the callback it polls returns true; the lost
    // connection has to be noticed from there.
    client.close();
    EXPECT_EQ(end(), End::Dropped);
}

TEST_F(ServerTest, DroppedWhileHalted) {
    Client client(server.port());
    exchange(client, "qC", "QC1");
    client.close();
    EXPECT_EQ(end(), End::Dropped);
}

TEST_F(ServerTest, RunEnds) {
    target.stops.push_back({Stop::Kind::Ended, 0, 0, 0, {}});
    Client client(server.port());
    exchange(client, "c", "W00");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(end(), End::Ended);
}

TEST_F(ServerTest, NoAckMode) {
    Client client(server.port());
    // The switch takes effect after this reply, which is still acknowledged.
    exchange(client, "QStartNoAckMode", "OK");
    // With acknowledgements off, the bad checksum brings no minus: only the good packet behind it
    // is answered.
    client.send("$qC#00" + frame("qC"));
    EXPECT_EQ(client.readUntil(frame("QC1")), frame("QC1"));
    client.send(frame("D"));
    EXPECT_EQ(client.readUntil(frame("OK")), frame("OK"));
    EXPECT_EQ(end(), End::Detached);
}

TEST_F(ServerTest, QuitWhileWaitingForAClient) {
    quit = true;
    EXPECT_EQ(end(), End::Quit);
}

TEST_F(ServerTest, QuitWhileRunning) {
    Client client(server.port());
    client.send(frame("c"));
    EXPECT_EQ(client.readUntil("+"), "+");
    quit = true;
    EXPECT_EQ(end(), End::Quit);
}

// Out of file descriptors, a client is refused at once rather than left in the backlog with the
// listener readable (and the server polling it in a loop); then the next one is served.
TEST_F(ServerTest, OutOfDescriptorsAClientIsRefused) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int lowest = dup(0); // every descriptor below it is taken
    ::close(lowest);
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowest + 1); // room for the client's socket only
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    bool refused;
    {
        Client client(server.port());
        refused = client.connected() && client.closedByServer();
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(refused);
    Client client(server.port());
    exchange(client, "qC", "QC1");
    exchange(client, "D", "OK");
    EXPECT_EQ(end(), End::Detached);
}

TEST_F(ServerTest, PortInUse) {
    try {
        // The constructor must throw by itself; serve() is never called on this one.
        Server other(server.port());
        ADD_FAILURE() << "a second server on the same port";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("port " + std::to_string(server.port()) + ": "))
            << e.what();
    }
    quit = true;
    EXPECT_EQ(end(), End::Quit);
}

} // namespace
} // namespace gdb
