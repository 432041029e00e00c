#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace lpc810serial {

// A channel that cannot be opened: the reason, for one line of the command's output.
struct ChannelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The host end of the board's serial line: bytes from the board go out to a file descriptor and
// bytes that come in are handed over as they are read, as many as the board's end has room for.
class Channel {
  public:
    virtual ~Channel() = default;
    // What has come in, at most `max` bytes; "" when nothing has. The rest is not read: it waits
    // in the pipe, pseudo-terminal or socket, whose writer is held back when that is full.
    virtual std::string receive(size_t max) = 0;
    // A byte from the board; it goes out at the next flush() at the latest.
    virtual void send(uint8_t byte) = 0;
    virtual void flush() = 0;
    // Blocks until input may be there (true) or `seconds` have passed.
    virtual bool wait(double seconds) = 0;
    // Waits up to `seconds` for someone at the other end; true once there is. Only a socket can
    // be without: until a client connects.
    virtual bool awaitPeer(double) { return true; }
    // Where a client finds the line ("/dev/pts/3", "127.0.0.1:5555"); "" for stdio.
    virtual std::string where() const { return ""; }
    // Someone at the other end may still send, at a pace of their own: simulated time should
    // then run no faster than wall-clock time, so that what they send arrives as it comes.
    virtual bool live() const { return true; }
    // Input may still come: a firmware asleep until it does is not asleep for ever.
    virtual bool mayReceive() const { return true; }
};

// stdin and stdout. stdin stays as it is (a terminal keeps its line mode); its end sends nothing
// more. It is live while it is a pipe or a socket that has not ended; a terminal, where a person
// types at a run that is meant to go fast, and a file are not. With `lineWise`, output goes to
// stdout a whole line at a time.
std::unique_ptr<Channel> openStdio(bool lineWise);
// A new pseudo-terminal in raw mode, for a terminal program or socat on its other end.
std::unique_ptr<Channel> openPty();
// A listening socket on 127.0.0.1:`port` (0: any free port) that serves one client at a time
// with raw bytes both ways; what the board sends while no client is connected is dropped. A
// client that comes while another has the line is told so in one line and closed.
std::unique_ptr<Channel> openTcp(uint16_t port);

} // namespace lpc810serial
