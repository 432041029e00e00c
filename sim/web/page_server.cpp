#include "page_server.h"

#include "assets.h"
#include "board.h"
#include "listener.h"
#include "page_protocol.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <optional>
#include <set>
#include <stdexcept>

namespace lpc810web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// How often the board runs and every page hears of it.
constexpr auto kTick = std::chrono::milliseconds(20);
// A page that falls this many messages behind is dropped (it reconnects and starts afresh).
constexpr size_t kMaxQueued = 500;
// The largest request body and WebSocket message taken from a page; also the kernel's receive
// buffer of a page's socket, so that a page held back (see Page::readWhenRoom) is held soon.
constexpr size_t kMaxMessage = 64 * 1024;
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// Connections at most, pages and HTTP alike. At the limit a new one takes the place of the
// oldest that has not finished sending a request, or is closed if every one has.
constexpr size_t kMaxConnections = 64;
// After the listener fails (out of file descriptors), how long it is left alone.
constexpr auto kAcceptBackOff = std::chrono::milliseconds(100);

// Shares the storage of `text`, which must outlive the result.
std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Page;
class Connection;

// What the connections share: the board, the pages that follow it, the port for the checks, the
// HTTP connections oldest first.
struct Hub {
    Board &board;
    uint16_t port;
    std::set<std::shared_ptr<Page>> pages;
    std::list<std::weak_ptr<Connection>> connections;
    void broadcast(const std::string &message);
    // Makes room for one more connection (see kMaxConnections); false if there is none.
    bool makeRoom();
};

// A page's WebSocket: it gets the board on connecting, then every update, and sends commands.
class Page : public std::enable_shared_from_this<Page> {
  public:
    Page(beast::tcp_stream stream, Hub &hub)
        : ws_(std::move(stream)), hub_(hub), wait_(ws_.get_executor()) {}

    void accept(const http::request<http::string_body> &request) {
        beast::get_lowest_layer(ws_).expires_never();
        beast::error_code ignored; // the kernel's default then, a larger one
        beast::get_lowest_layer(ws_).socket().set_option(
            asio::socket_base::receive_buffer_size(kMaxMessage), ignored);
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(kMaxMessage);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            if (error)
                return;
            // Pages already there hear what is pending first, so that the board the new page
            // gets and the updates after it do not overlap.
            self->hub_.broadcast(self->hub_.board.update());
            self->hub_.pages.insert(self);
            self->send(self->hub_.board.snapshot());
            self->read();
        });
    }

    void send(std::string message) {
        // At one update per 20 ms tick, 500 messages are about 10 s of updates.
        if (queue_.size() >= kMaxQueued) {
            leave();
            return;
        }
        queue_.push_back(std::move(message));
        // The message being written stays at the front until its write ends, so a size of 1 means
        // that none is under way. Beast allows one write at a time; later messages are sent by the
        // handler of the write before them.
        if (queue_.size() == 1)
            write();
    }

  private:
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, size_t) {
            if (error) {
                self->leave();
                return;
            }
            std::string message = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            std::string why;
            if (auto command = parseCommand(message, &why, self->hub_.board.vdd()))
                why = self->hub_.board.apply(*command, wallSeconds());
            else if (why.empty())
                why = "not a command: " + message.substr(0, 80);
            if (!why.empty())
                self->send("{\"type\":\"error\",\"text\":" + jsonString(why) + "}");
            self->readWhenRoom();
        });
    }

    // While the terminal has text from the pages waiting, the page is not read: its messages
    // stay in the socket and TCP holds the browser back.
    void readWhenRoom() {
        if (!hub_.board.inputWaiting())
            return read();
        wait_.expires_after(kTick);
        wait_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error)
                self->readWhenRoom();
        });
    }

    void write() {
        ws_.text(true);
        // The buffer points into the queued string without copying it. Adding to the back of a
        // deque leaves its other elements in place, so the string stays valid until pop_front.
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code error, size_t) {
                            if (error) {
                                self->leave();
                                return;
                            }
                            self->queue_.pop_front();
                            if (!self->queue_.empty())
                                self->write();
                        });
    }

    // May run more than once for a page: closing the socket makes pending operations end with an
    // error, and their handlers come here again. By then the erase finds nothing and the close
    // error is ignored.
    void leave() {
        hub_.pages.erase(shared_from_this());
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    websocket::stream<beast::tcp_stream> ws_;
    Hub &hub_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    asio::steady_timer wait_;
};

void Hub::broadcast(const std::string &message) {
    // A page may leave while it is sent to.
    for (const std::shared_ptr<Page> &page : std::vector(pages.begin(), pages.end()))
        page->send(message);
}

// An HTTP connection: the page's files, or the upgrade to a page's WebSocket.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, Hub &hub) : stream_(std::move(socket)), hub_(hub) {}

    // Waiting for a request, or for the rest of one.
    bool waiting() const { return waiting_; }
    void close() {
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    void read() {
        waiting_ = true;
        parser_.emplace();
        parser_->header_limit(8 * 1024);
        parser_->body_limit(kMaxMessage);
        stream_.expires_after(kRequestTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, size_t) {
                             if (!error)
                                 self->handle(self->parser_->release());
                         });
    }

  private:
    void handle(http::request<http::string_body> request) {
        waiting_ = false;
        // With two, a proxy in front and this server could each go by a different one.
        if (request.count(http::field::host) != 1)
            return respond(request, http::status::bad_request, "text/plain",
                           "one Host header expected\n");
        if (!allowedHost(view(request[http::field::host]), hub_.port))
            return respond(request, http::status::forbidden, "text/plain", "forbidden host\n");
        if (request.target() == "/ws") {
            if (!websocket::is_upgrade(request))
                return respond(request, http::status::bad_request, "text/plain",
                               "a WebSocket upgrade was expected\n");
            if (!allowedOrigin(view(request[http::field::origin]), hub_.port))
                return respond(request, http::status::forbidden, "text/plain",
                               "forbidden origin\n");
            std::make_shared<Page>(std::move(stream_), hub_)->accept(request);
            return;
        }
        if (request.method() != http::verb::get)
            return respond(request, http::status::method_not_allowed, "text/plain", "only GET\n");
        const Asset *asset = findAsset(view(request.target()));
        if (asset == nullptr)
            return respond(request, http::status::not_found, "text/plain", "not found\n");
        respond(request, http::status::ok, asset->type, asset->body);
    }

    void respond(const http::request<http::string_body> &request, http::status status,
                 std::string_view type, std::string_view body) {
        // async_write refers to the response without copying it; the handler's shared pointer
        // keeps it alive until the write is done.
        auto response =
            std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "lpc810-sim");
        response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Content-Security-Policy",
                      "default-src 'self'; frame-ancestors 'none'; base-uri 'none'");
        // A reply other than 200 ends the connection, whatever the client asked for.
        response->keep_alive(request.keep_alive() && status == http::status::ok);
        response->body() = std::string(body);
        // Works out Content-Length from the body, so the body must be set first.
        response->prepare_payload();
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code error, size_t) {
                              if (error)
                                  return;
                              // The next request is read only once this response is written, which
                              // keeps the answers in order. Otherwise shutting down the sending
                              // side tells the client that nothing more follows.
                              if (response->keep_alive())
                                  self->read();
                              else
                                  self->stream_.socket().shutdown(tcp::socket::shutdown_send,
                                                                  error);
                          });
    }

    beast::tcp_stream stream_;
    Hub &hub_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool waiting_ = false;
};

bool Hub::makeRoom() {
    connections.remove_if([](const std::weak_ptr<Connection> &c) { return c.expired(); });
    if (connections.size() + pages.size() < kMaxConnections)
        return true;
    for (const std::weak_ptr<Connection> &weak : connections) {
        std::shared_ptr<Connection> connection = weak.lock();
        if (connection->waiting()) {
            connection->close();
            connections.remove_if(
                [&](const std::weak_ptr<Connection> &c) { return c.lock() == connection; });
            return true;
        }
    }
    return false;
}

} // namespace

struct Server::Impl {
    // Declared before the acceptor, which is built on it and must be destroyed first.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    uint16_t port = 0;
};

Server::Server(uint16_t port) : impl_(std::make_unique<Impl>()) {
    lpc810net::Listener listener = lpc810net::listenOnLoopback(port, 16);
    if (listener.fd < 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    // The acceptor takes over the descriptor and closes it when destroyed. The socket is already
    // listening, so clients that connect before serve is called wait in its queue.
    impl_->acceptor.assign(tcp::v4(), listener.fd);
    impl_->port = listener.port;
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Server::~Server() = default;

uint16_t Server::port() const {
    return impl_->port;
}

void Server::serve(Board &board, const std::function<bool()> &stop) {
    asio::io_context &io = impl_->io;
    Hub hub{board, impl_->port, {}, {}};
    asio::steady_timer backOff(io);
    std::function<void()> accept = [&] {
        impl_->acceptor.async_accept([&](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::no_descriptors || error.value() == ENFILE) {
                lpc810net::turnAway(impl_->acceptor.native_handle());
                backOff.expires_after(kAcceptBackOff);
                backOff.async_wait([&](beast::error_code) { accept(); });
                return;
            }
            if (!error && hub.makeRoom()) {
                auto connection = std::make_shared<Connection>(std::move(socket), hub);
                hub.connections.push_back(connection);
                connection->read();
            }
            accept();
        });
    };
    accept();
    asio::steady_timer timer(io);
    std::function<void()> tick = [&] {
        board.advance(wallSeconds());
        hub.broadcast(board.update());
        if (stop()) {
            io.stop();
            return;
        }
        timer.expires_after(kTick);
        timer.async_wait([&](beast::error_code) { tick(); });
    };
    tick();
    io.run();
}

} // namespace lpc810web
