#include "channel.h"

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace lpc810serial {
namespace {

// More than any test sends.
constexpr size_t kAll = 1 << 20;

// What the channel receives within about a second, until `size` bytes have come.
std::string receiveUpTo(Channel &channel, size_t size) {
    std::string in;
    for (int i = 0; i < 100 && in.size() < size; ++i) {
        in += channel.receive(kAll);
        if (in.size() < size)
            channel.wait(0.01);
    }
    return in;
}

// A client's read of up to `size` bytes, waiting up to a second.
std::string readUpTo(int fd, size_t size) {
    std::string in;
    for (int i = 0; i < 100 && in.size() < size; ++i) {
        char buffer[64];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            in.append(buffer, size_t(n));
        else
            usleep(10000);
    }
    return in;
}

int connectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This blocking connect needs no accept by the channel, since the kernel completes it from the
    // listen queue. The socket becomes non-blocking only afterwards, for readUpTo.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

uint16_t portOf(const Channel &channel) {
    std::string where = channel.where();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(where.rfind("127.0.0.1:", 0), 0u) << where;
    return uint16_t(std::stoi(where.substr(where.find(':') + 1)));
}

TEST(TcpChannel, RawBytesBothWaysOneClientAtATime) {
    auto channel = openTcp(0);
    uint16_t port = portOf(*channel);
    int first = connectTo(port);
    ASSERT_EQ(write(first, "ab\0\xff", 4), 4);
    EXPECT_EQ(receiveUpTo(*channel, 4), std::string("ab\0\xff", 4));
    for (char c : std::string("\r\nx"))
        channel->send(uint8_t(c));
    channel->flush();
    EXPECT_EQ(readUpTo(first, 3), "\r\nx");

    // A second client hears that the line is taken, in one line, and is closed.
    int second = connectTo(port);
    const std::string taken = "lpc810-sim: the serial line 127.0.0.1:" + std::to_string(port) +
                              " is taken by another client\r\n";
    EXPECT_EQ(receiveUpTo(*channel, 1), "");
    EXPECT_EQ(readUpTo(second, taken.size() + 1), taken);
    char byte;
    EXPECT_EQ(read(second, &byte, 1), 0) << "closed";
    close(second);
    // Once the first has left, the next one to connect has the line.
    close(first);
    EXPECT_EQ(receiveUpTo(*channel, 1), "");
    int third = connectTo(port);
    ASSERT_EQ(write(third, "3", 1), 1);
    EXPECT_EQ(receiveUpTo(*channel, 1), "3");
    channel->send('y');
    channel->flush();
    EXPECT_EQ(readUpTo(third, 1), "y");
    close(third);
}

// Without a client, awaitPeer waits out its time; it is true as soon as one connects, and stays
// true while that one has the line.
TEST(TcpChannel, AwaitPeerTillAClientConnects) {
    auto channel = openTcp(0);
    EXPECT_FALSE(channel->awaitPeer(0.05));
    int client = connectTo(portOf(*channel));
    EXPECT_TRUE(channel->awaitPeer(5));
    channel->send('!');
    channel->flush();
    EXPECT_EQ(readUpTo(client, 1), "!") << "the client has the line";
    EXPECT_TRUE(channel->awaitPeer(0));
    close(client);
}

// What the board sent while nobody was connected, or to a client that left before it went out,
// is not the next client's.
TEST(TcpChannel, NextClientGetsNothingMeantForNobody) {
    auto channel = openTcp(0);
    uint16_t port = portOf(*channel);
    channel->send('e'); // no client yet
    int first = connectTo(port);
    channel->receive(kAll); // takes it
    channel->send('1');
    channel->flush();
    EXPECT_EQ(readUpTo(first, 1), "1");
    for (char c : std::string("lost"))
        channel->send(uint8_t(c));
    close(first);
    EXPECT_EQ(channel->receive(kAll), ""); // sees it leave
    int second = connectTo(port);
    channel->receive(kAll);
    channel->send('y');
    channel->flush();
    EXPECT_EQ(readUpTo(second, 1), "y");
    close(second);
}

TEST(TcpChannel, PortInUseIsAnError) {
    auto channel = openTcp(0);
    try {
        openTcp(portOf(*channel));
        FAIL() << "a second channel on the same port";
    } catch (const ChannelError &e) {
        // The message ends with the errno text, which tells a taken port from other failures.
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
}

TEST(PtyChannel, ClientOnThePathTalksRawWithoutEcho) {
    auto channel = openPty();
    ASSERT_EQ(channel->where().rfind("/dev/pts/", 0), 0u) << channel->where();
    int client = open(channel->where().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(client, 0);
    ASSERT_EQ(write(client, "hi\r", 3), 3);
    EXPECT_EQ(receiveUpTo(*channel, 3), "hi\r") << "no translation of CR";
    for (char c : std::string("ok\n"))
        channel->send(uint8_t(c));
    channel->flush();
    EXPECT_EQ(readUpTo(client, 3), "ok\n") << "no CR added";
    EXPECT_EQ(receiveUpTo(*channel, 1), "") << "what the board sends is not echoed back";
    close(client);
}

// stdin and stdout of the channel swapped for a file descriptor of the test's for its lifetime.
class Redirected {
  public:
    Redirected(int fd, int to) : fd_(fd), saved_(dup(fd)) {
        std::fflush(stdout);
        dup2(to, fd);
    }
    ~Redirected() {
        std::fflush(stdout);
        dup2(saved_, fd_);
        close(saved_);
    }

  private:
    int fd_, saved_;
};

// A pipe paces the run while its writer may still send; once it has ended, it no longer does,
// and nothing more will come. A file holds all it ever will from the start.
TEST(StdioChannel, LiveWhileAPipeMaySendMore) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    bool liveOpen, liveAfterData, liveEnded, mayReceiveEnded;
    std::string data, afterEnd;
    {
        Redirected in(STDIN_FILENO, pipeFds[0]);
        close(pipeFds[0]);
        auto channel = openStdio(false);
        liveOpen = channel->live();
        EXPECT_EQ(write(pipeFds[1], "ab", 2), 2);
        data = receiveUpTo(*channel, 2);
        liveAfterData = channel->live();
        close(pipeFds[1]);
        afterEnd = channel->receive(kAll);
        liveEnded = channel->live();
        mayReceiveEnded = channel->mayReceive();
    }
    EXPECT_TRUE(liveOpen);
    EXPECT_EQ(data, "ab");
    EXPECT_TRUE(liveAfterData);
    EXPECT_EQ(afterEnd, "");
    EXPECT_FALSE(liveEnded);
    EXPECT_FALSE(mayReceiveEnded);
}

// A file is not live; once its bytes are taken nothing more may come. A large one is read only
// as far as it is taken (the file's offset shows how far), a few kilobytes ahead at most.
TEST(StdioChannel, FileIsReadAsItIsTakenAndNotLive) {
    FILE *file = std::tmpfile();
    std::string text;
    for (int i = 0; text.size() < 1000000; ++i)
        text += std::to_string(i) + "\n";
    std::fputs(text.c_str(), file);
    std::fflush(file);
    std::rewind(file);
    Redirected in(STDIN_FILENO, fileno(file));
    auto channel = openStdio(false);
    EXPECT_FALSE(channel->live());
    std::string got = channel->receive(10);
    EXPECT_EQ(got, text.substr(0, 10));
    EXPECT_LE(lseek(STDIN_FILENO, 0, SEEK_CUR), 10 + 4096);
    EXPECT_TRUE(channel->mayReceive());
    while (got.size() < text.size() + 1) {
        std::string more = channel->receive(1000);
        if (more.empty())
            break;
        got += more;
    }
    EXPECT_EQ(got, text);
    EXPECT_FALSE(channel->mayReceive());
    std::fclose(file);
}

// Each kind of source gives at most what it is asked for and keeps the rest, in order; a
// writer that goes on is held back by the full pipe, pseudo-terminal or socket once the channel
// stops taking.
struct Source {
    const char *name;
    struct Opened {
        std::unique_ptr<Redirected> stdin; // for the stdio channel's lifetime
        std::unique_ptr<Channel> channel;
        int writer; // the other end, non-blocking
    };
    std::function<Opened()> open;
};

void PrintTo(const Source &s, std::ostream *os) {
    *os << s.name;
}

class Bounded : public testing::TestWithParam<Source> {};

TEST_P(Bounded, TakesWhatItIsAskedForAndHoldsTheWriterBack) {
    auto [redirected, channel, writer] = GetParam().open();
    ASSERT_EQ(write(writer, "0123456789", 10), 10);
    std::string first;
    for (int i = 0; i < 100 && first.empty(); ++i) {
        first = channel->receive(4);
        channel->wait(0.01);
    }
    EXPECT_EQ(first, "0123");
    EXPECT_EQ(receiveUpTo(*channel, 6), "456789");
    // The writer fills what lies between it and the channel, far less than it has to send.
    const std::string block(4096, 'x');
    size_t sent = 0;
    for (int idle = 0; idle < 20 && sent < (64u << 20);) {
        ssize_t n = write(writer, block.data(), block.size());
        if (n > 0) {
            sent += size_t(n);
            idle = 0;
        } else {
            ++idle;
            usleep(1000);
        }
        channel->receive(16);
    }
    EXPECT_LT(sent, 16u << 20);
    close(writer);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Bounded,
    testing::Values(Source{"Tcp",
                           [] {
                               auto channel = openTcp(0);
                               int client = connectTo(portOf(*channel));
                               return Source::Opened{nullptr, std::move(channel), client};
                           }},
                    Source{"Pty",
                           [] {
                               auto channel = openPty();
                               int client =
                                   open(channel->where().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                               return Source::Opened{nullptr, std::move(channel), client};
                           }},
                    Source{"StdinPipe",
                           [] {
                               int fds[2];
                               EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0);
                               auto in = std::make_unique<Redirected>(STDIN_FILENO, fds[0]);
                               close(fds[0]);
                               auto channel = openStdio(false);
                               return Source::Opened{std::move(in), std::move(channel), fds[1]};
                           }}),
    [](const auto &info) { return std::string(info.param.name); });

// What the board sends reaches stdout by flush() at the latest; line-wise, each line as soon as
// its end arrives, and a partial one at flush().
TEST(StdioChannel, OutputLineWiseOrAtFlush) {
    for (bool lineWise : {false, true}) {
        FILE *file = std::tmpfile();
        std::string atNewline, atFlush;
        auto shown = [&] {
            std::fflush(stdout);
            std::string text(64, '\0');
            text.resize(size_t(pread(fileno(file), text.data(), text.size(), 0)));
            return text;
        };
        {
            Redirected out(STDOUT_FILENO, fileno(file));
            auto channel = openStdio(lineWise);
            for (char c : std::string("ab\nc"))
                channel->send(uint8_t(c));
            if (lineWise)
                atNewline = shown();
            channel->flush();
            atFlush = shown();
        }
        if (lineWise) {
            EXPECT_EQ(atNewline, "ab\n");
        }
        EXPECT_EQ(atFlush, "ab\nc") << lineWise;
        std::fclose(file);
    }
}

} // namespace
} // namespace lpc810serial
