#pragma once

#include "frame.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace lpc810sim {

// A USB-serial adapter on two lines at one baud rate and character shape. Its receiver decodes
// the board's TXD, sampling the middle of each bit, and delivers each character, or the error
// that spoiled it. Its transmitter sends queued bytes on its own line back to back, each no
// earlier than the time it was handed over. Times are in seconds.
class Terminal {
  public:
    enum class Error { Framing, Parity, Break };
    static const char *name(Error error) {
        static const char *const kNames[] = {"framing error", "parity error", "break"};
        return kNames[int(error)];
    }
    struct Hooks {
        std::function<void(uint8_t byte, double seconds)> byte;
        std::function<void(Error error, double seconds)> error;
    };

    Terminal(double baud, const FrameFormat &format, Hooks hooks);

    // Receiver: the board's line went to `level` at `seconds`; changes come in order of time.
    void edge(double seconds, bool level) { rx_.edge(seconds, level); }
    // Takes every sample that falls before `seconds`.
    void advanceTo(double seconds) { rx_.advanceTo(seconds); }
    // When the receiver must next be advanced on its own; infinity when it need not be.
    double nextSample() const { return rx_.nextDeadline(); }

    // Transmitter: `byte` goes out at `seconds` or as soon as the bytes queued for earlier (or
    // the same) times are sent.
    void send(uint8_t byte, double seconds);
    // A host end hands over at most kQueueLimit bytes ahead of the line: room() is what it may
    // still send at `seconds` (bytes queued for later times do not count). What a source has
    // beyond it stays with the source, whose writer is then held back by its pipe or socket.
    static constexpr size_t kQueueLimit = 4096;
    size_t room(double seconds) const;
    // The time of the transmit line's next change; infinity when nothing is left to send.
    double nextTxChange() const { return nextChange().seconds; }
    // Makes that change and gives the line's new level.
    bool takeTxChange();
    // The bytes and errors its receiver has handed to the hooks so far.
    uint64_t received() const { return received_; }

    // The receiver, the queue and the frame on the transmit line; the rate, the shape and the
    // hooks are the terminal's wiring.
    void state(StateIo &io) { io(rx_, queue_, txStart_, txFrame_, txNext_, received_); }

  private:
    struct Queued {
        uint8_t byte;
        double seconds;
        void state(StateIo &io) { io(byte, seconds); }
    };
    struct Change {
        double seconds;
        bool level;
        bool newFrame;     // the start bit of the next queued byte
        unsigned boundary; // otherwise the bit of the present frame that begins
    };
    Change nextChange() const;

    double bit_;
    FrameFormat format_;
    Hooks hooks_;
    FrameReceiver rx_;
    std::deque<Queued> queue_;
    // The frame on the transmit line: its start, levels (bit 0 the start bit) and the next
    // boundary to look at; before the first one, a frame that ended long ago.
    double txStart_;
    uint32_t txFrame_ = ~0u;
    unsigned txNext_;
    uint64_t received_ = 0;
};

} // namespace lpc810sim
