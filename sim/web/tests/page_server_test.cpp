// The server over real sockets, with a Boost.Beast client: the page's files, the checks of Host
// and Origin, and a WebSocket session.
#include "board.h"
#include "page_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace lpc810web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A board on an image of the firmware directory, served on a free port by a thread of its own.
struct Served {
    explicit Served(const std::string &name)
        : image(lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/" + name)),
          board(sim, name, 115200, lpc810sim::FrameFormat{}, [](const std::string &) {}) {}
    // Members are built in this order, and the later ones use the earlier: the simulator takes the
    // image, the board the simulator, and the thread the server, the board and the stop flag.
    lpc810sim::Image image;
    lpc810sim::Simulator sim{image};
    Board board;
    // Port 0 takes any free port, so tests can run side by side; the number really used comes from
    // port().
    Server server{0};
    std::string self = "127.0.0.1:" + std::to_string(server.port());
    std::atomic<bool> stop{false};
    // Starts serving as soon as it is built, so whatever it touches must be declared above it.
    std::thread thread{[this] { server.serve(board, [this] { return stop.load(); }); }};
    asio::io_context io;

    // The thread must have ended before the members it uses are destroyed, and destroying a
    // std::thread that was not joined would terminate the program.
    ~Served() {
        stop = true;
        thread.join();
    }

    tcp::socket connect() {
        tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
        return socket;
    }

    http::response<http::string_body> get(const std::string &target, const std::string &host,
                                          http::verb verb = http::verb::get) {
        beast::tcp_stream stream(connect());
        http::request<http::empty_body> request{verb, target, 11};
        request.set(http::field::host, host);
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        return response;
    }

    // A WebSocket to /ws with `origin` ("" for none); throws when the upgrade is refused.
    std::unique_ptr<websocket::stream<tcp::socket>> open(const std::string &origin) {
        auto ws = std::make_unique<websocket::stream<tcp::socket>>(connect());
        // The decorator runs on the upgrade request before it is sent. With an empty origin the
        // header is left out altogether, as by a client that is not a browser.
        ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type &r) {
            if (!origin.empty())
                r.set(http::field::origin, origin);
        }));
        // The Host sent is the server's own, so a refusal here comes down to the origin.
        ws->handshake(self, "/ws");
        return ws;
    }

    static std::string read(websocket::stream<tcp::socket> &ws) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
    // The first message with `text` in it, of the next few hundred (some seconds of updates);
    // "" if none has it. What the terminal received meanwhile goes to `output`.
    static std::string readUntil(websocket::stream<tcp::socket> &ws, const std::string &text,
                                 std::string *output = nullptr) {
        // The limit counts messages, not time: read() blocks until the next one arrives.
        for (int i = 0; i < 500; ++i) {
            std::string message = read(ws);
            size_t at = message.find("\"terminal\":\"");
            if (output && at != std::string::npos)
                *output += message.substr(at + 12, message.find('"', at + 12) - at - 12);
            if (message.find(text) != std::string::npos)
                return message;
        }
        return "";
    }
    static uint64_t number(const std::string &message, const std::string &field) {
        // The 3 covers two quotes and the colon: for "instructions", 12 letters long, the digits
        // start 15 characters on. A missing field gives 0.
        size_t at = message.find("\"" + field + "\":");
        return at == std::string::npos ? 0 : std::stoull(message.substr(at + field.size() + 3));
    }
};

// GoogleTest builds a fresh fixture for each test, so each has its own board, server and thread.
struct PageServerTest : testing::Test, Served {
    PageServerTest() : Served("section-table.elf") {}
};

TEST_F(PageServerTest, ServesThePageToItsOwnHostOnly) {
    auto page = get("/", self);
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
    EXPECT_NE(page.body().find("data-role=\"terminal\""), std::string::npos);
    for (const char *file : {"/board.js", "/board.css?v=1", "/favicon.svg"})
        EXPECT_EQ(get(file, self).result(), http::status::ok) << file;
    EXPECT_EQ(get("/", "localhost:" + std::to_string(server.port())).result(), http::status::ok);
    EXPECT_EQ(get("/missing", self).result(), http::status::not_found);
    EXPECT_EQ(get("/../etc/passwd", self).result(), http::status::not_found);
    EXPECT_EQ(get("/", "rebound.example:" + std::to_string(server.port())).result(),
              http::status::forbidden);
    EXPECT_EQ(get("/ws", self).result(), http::status::bad_request) << "not an upgrade";
    EXPECT_EQ(get("/", self, http::verb::post).result(), http::status::method_not_allowed);
    // A refusal ends the connection; a page's file keeps it for the next request.
    EXPECT_TRUE(page.keep_alive());
    EXPECT_FALSE(get("/missing", self).keep_alive());
}

// A request must name one host: none or two (the first of them this server) is a bad request.
TEST_F(PageServerTest, OneHostHeaderOnly) {
    for (const std::string &hosts :
         {std::string(), "Host: " + self + "\r\nHost: rebound.example\r\n"}) {
        beast::tcp_stream stream(connect());
        std::string request = "GET / HTTP/1.1\r\n" + hosts + "\r\n";
        asio::write(stream, asio::buffer(request));
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        EXPECT_EQ(response.result(), http::status::bad_request) << hosts;
        EXPECT_EQ(response.body(), "one Host header expected\n");
    }
}

TEST_F(PageServerTest, APortInUseIsAnError) {
    try {
        // The fixture's server still holds this port, so the constructor has to throw.
        Server second(server.port());
        ADD_FAILURE() << "a second server on " << server.port();
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos)
            << e.what();
    }
}

TEST_F(PageServerTest, RefusesTheWebSocketToAPageOfAnotherOrigin) {
    // The last origin has the right host but another port, which makes it another origin.
    for (const char *origin : {"http://evil.example", "null", "http://127.0.0.1:1"}) {
        try {
            open(origin);
            ADD_FAILURE() << origin << " was let in";
        } catch (const beast::system_error &e) {
            // The code tells a declined upgrade from a connection that failed for another reason.
            EXPECT_EQ(e.code(), websocket::error::upgrade_declined) << origin;
        }
    }
}

TEST_F(PageServerTest, APageGetsTheBoardThenUpdatesAndMayDriveIt) {
    auto ws = open("http://" + self);
    std::string first = read(*ws);
    EXPECT_EQ(first.rfind("{\"type\":\"board\"", 0), 0u) << first.substr(0, 80);
    EXPECT_NE(first.find("\"image\":\"section-table.elf\""), std::string::npos);
    EXPECT_EQ(read(*ws).rfind("{\"type\":\"update\"", 0), 0u);

    ws->write(asio::buffer(std::string("jump 0x100")));
    EXPECT_NE(readUntil(*ws, "not a command: jump 0x100"), "");
    // Refused with what is wrong: the argument, or the part the board does not have.
    ws->write(asio::buffer(std::string("temperature room 300")));
    EXPECT_NE(readUntil(*ws, "temperature: give a sensor's name and deg C, -55 to 125"), "");
    ws->write(asio::buffer(std::string("part-press io P1")));
    EXPECT_NE(readUntil(*ws, "no part called 'io': the board has no parts"), "");

    // The greeting comes about a second after reset: at 100 times real time, well within the
    // updates read here.
    ws->write(asio::buffer(std::string("speed 100")));
    std::string output;
    readUntil(*ws, "Hello, LPC810!", &output);
    EXPECT_NE(output.find("Hello, LPC810!"), std::string::npos);
    // A second page connects and is given the same board.
    auto other = open("");
    std::string board = read(*other);
    EXPECT_NE(board.find("Hello, LPC810!"), std::string::npos);
}

// Text a page sends faster than the serial line carries waits on the board, one message of it;
// meanwhile the page is not read, and TCP holds it back long before all it has is sent.
TEST_F(PageServerTest, APageThatSendsTooMuchIsHeldBack) {
    auto ws = open("");
    const std::string text = "send " + std::string(60000, 'x');
    // A masked text frame with a mask of zeros, so the payload goes as it is.
    std::string frame = {
        char(0x81), char(0xfe), char(text.size() >> 8), char(text.size() & 0xff), 0, 0, 0, 0};
    frame += text;
    constexpr size_t kMessages = 200;
    int fd = ws->next_layer().native_handle();
    size_t sent = 0;
    while (sent < kMessages * frame.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0)
            break;
        size_t at = sent % frame.size();
        ssize_t n = ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN)
            break;
        if (n > 0)
            sent += size_t(n);
    }
    EXPECT_LT(sent, kMessages / 2 * frame.size());
}

// A raw connection that sends nothing; `closed` tells whether the server has closed it.
struct Silent {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~Silent() { close(fd); }
    bool connect(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    // Waits up to `ms` for the server's end of the connection.
    bool closed(int ms) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        return poll(&p, 1, ms) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }
};

// Connections that never finish a request are dropped, oldest first, to make room for new ones.
TEST_F(PageServerTest, TheOldestHalfOpenConnectionsMakeRoom) {
    std::vector<std::unique_ptr<Silent>> silent(80);
    for (auto &s : silent) {
        s = std::make_unique<Silent>();
        ASSERT_TRUE(s->connect(server.port()));
    }
    EXPECT_EQ(get("/", self).result(), http::status::ok);
    EXPECT_TRUE(silent.front()->closed(5000)) << "the oldest";
    EXPECT_FALSE(silent.back()->closed(200)) << "the newest";
}

// Out of file descriptors, a client is refused at once instead of waiting unheard (and the
// listener, readable with nobody able to take the connection, spinning the server); once
// descriptors are to be had again, the page is served.
TEST_F(PageServerTest, OutOfDescriptorsAClientIsRefusedAtOnce) {
    Silent client;
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int lowest = dup(0); // every descriptor below it is taken
    close(lowest);
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    ASSERT_TRUE(client.connect(server.port()));
    bool refused = client.closed(5000);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(get("/", self).result(), http::status::ok);
}

TEST_F(PageServerTest, PauseStepAndRun) {
    auto ws = open("");
    ws->write(asio::buffer(std::string("pause")));
    std::string paused = readUntil(*ws, "\"state\":\"paused\"");
    ASSERT_NE(paused, "");
    uint64_t instructions = number(paused, "instructions");
    // A later update must show the same count, or the chip ran on after the pause.
    EXPECT_EQ(number(readUntil(*ws, "\"update\""), "instructions"), instructions) << "paused";
    ws->write(asio::buffer(std::string("step")));
    // A step runs exactly one instruction and leaves the board paused.
    std::string stepped = readUntil(*ws, "\"instructions\":" + std::to_string(instructions + 1));
    ASSERT_NE(stepped, "") << "one instruction";
    EXPECT_NE(stepped.find("\"state\":\"paused\""), std::string::npos);
    ws->write(asio::buffer(std::string("run")));
    std::string running = readUntil(*ws, "\"state\":\"running\"");
    ASSERT_NE(running, "");
    // The count must pass the stepped one; had no update come, number() would give 0 and fail
    // this.
    EXPECT_GT(number(readUntil(*ws, "\"update\""), "instructions"), instructions + 1);
}

// A firmware that prints "start" and faults: the page hears why it stopped, and Reset runs it
// again, to the same fault.
struct StoppingFirmware : testing::Test, Served {
    StoppingFirmware() : Served("test-fault-after-print.elf") {}
};

TEST_F(StoppingFirmware, ThePageHearsWhyAndResetStartsItAgain) {
    auto ws = open("");
    std::string output;
    std::string stopped = readUntil(*ws, "\"state\":\"stopped\"", &output);
    ASSERT_NE(stopped, "");
    EXPECT_NE(stopped.find("\"reason\":\"loop in HardFault_Handler\""), std::string::npos);
    // A stopped board must still report itself as stopped after either command.
    for (const char *command : {"step", "run"}) { // nothing to run
        ws->write(asio::buffer(std::string(command)));
        EXPECT_NE(readUntil(*ws, "\"state\":\"stopped\""), "") << command;
    }
    ws->write(asio::buffer(std::string("reset")));
    EXPECT_NE(readUntil(*ws, "\"terminal\":\"start\\u000a\"", &output), "");
    EXPECT_NE(readUntil(*ws, "\"state\":\"stopped\"", &output), "");
    // Both runs add to the same string, so it must hold exactly one "start" from before the reset
    // and one from after it.
    EXPECT_EQ(output, "start\\u000astart\\u000a");
}

} // namespace
} // namespace lpc810web
