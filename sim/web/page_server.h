#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace lpc810web {

class Board;

// The board's web server on 127.0.0.1: the page (GET /, its script and style sheet) and the
// WebSocket at /ws through which each page follows the board and sends its commands. Requests
// whose Host is not this server on the loopback interface are refused, and so are WebSocket
// upgrades from a page of another origin. Everything, the chip included, runs on one thread.
class Server {
  public:
    // Listens on 127.0.0.1:port (0: any free port); throws std::runtime_error with the reason.
    explicit Server(uint16_t port);
    ~Server();
    uint16_t port() const;
    // Runs the board and serves pages until `stop` says so (asked every tick).
    void serve(Board &board, const std::function<bool()> &stop);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lpc810web
