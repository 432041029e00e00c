// The server over real sockets, with a Boost.Beast client: the page's files, the checks of Host
// and Origin, and a WebSocket session.
#include "board.h"
#include "page_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lpc810web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct PageServerTest : testing::Test {
    lpc810sim::Image image = lpc810sim::loadImage(LPC810_FIRMWARE_DIR "/section-table.elf");
    lpc810sim::Simulator sim{image};
    Board board{sim, "section-table.elf", 115200, lpc810sim::FrameFormat{},
                [](const std::string &) {}};
    Server server{0};
    std::string self = "127.0.0.1:" + std::to_string(server.port());
    std::atomic<bool> stop{false};
    std::thread thread{[this] { server.serve(board, [this] { return stop.load(); }); }};
    asio::io_context io;

    ~PageServerTest() override {
        stop = true;
        thread.join();
    }

    tcp::socket connect() {
        tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
        return socket;
    }

    http::response<http::string_body> get(const std::string &target, const std::string &host) {
        beast::tcp_stream stream(connect());
        http::request<http::empty_body> request{http::verb::get, target, 11};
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
        ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type &r) {
            if (!origin.empty())
                r.set(http::field::origin, origin);
        }));
        ws->handshake(self, "/ws");
        return ws;
    }

    static std::string read(websocket::stream<tcp::socket> &ws) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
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
}

TEST_F(PageServerTest, APortInUseIsAnError) {
    try {
        Server second(server.port());
        ADD_FAILURE() << "a second server on " << server.port();
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("Address already in use"), std::string::npos)
            << e.what();
    }
}

TEST_F(PageServerTest, RefusesTheWebSocketToAPageOfAnotherOrigin) {
    for (const char *origin : {"http://evil.example", "null", "http://127.0.0.1:1"}) {
        try {
            open(origin);
            ADD_FAILURE() << origin << " was let in";
        } catch (const beast::system_error &e) {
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
    std::string reply;
    for (int i = 0; i < 100 && reply.find("\"error\"") == std::string::npos; ++i)
        reply = read(*ws);
    EXPECT_NE(reply.find("not a command: jump 0x100"), std::string::npos);

    // The greeting comes about a second after reset: at 100 times real time, well within the
    // updates read here.
    ws->write(asio::buffer(std::string("speed 100")));
    std::string output;
    for (int i = 0; i < 500 && output.find("Hello, LPC810!") == std::string::npos; ++i) {
        std::string update = read(*ws);
        size_t at = update.find("\"terminal\":\"");
        if (at != std::string::npos)
            output += update.substr(at + 12, update.find('"', at + 12) - at - 12);
    }
    EXPECT_NE(output.find("Hello, LPC810!"), std::string::npos);
    // A second page connects and is given the same board.
    auto other = open("");
    std::string board = read(*other);
    EXPECT_NE(board.find("Hello, LPC810!"), std::string::npos);
}

} // namespace
} // namespace lpc810web
