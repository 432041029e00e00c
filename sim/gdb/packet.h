#pragma once

// Framing of GDB remote packets ($payload#xx) and the encodings inside them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace gdb {

// The modulo-256 sum of the payload, as sent after '#'.
uint8_t checksum(std::string_view payload);
// "$payload#xx".
std::string frame(std::string_view payload);

// Bytes as two lowercase hex digits each, and back (nullopt: odd length or not hex).
std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view hex);
// A number written most significant digit first, at most 32 bits (nullopt: empty, not hex, wider).
std::optional<uint32_t> parseNumber(std::string_view hex);
// A register value as the target stores it: four bytes, least significant first.
std::string hexWord(uint32_t value);
std::optional<uint32_t> parseWord(std::string_view hex);

// Binary data: '$', '#', '}' and '*' travel as '}' followed by the byte XOR 0x20.
std::string escapeBinary(std::string_view bytes);
// nullopt: the data ends inside an escape.
std::optional<std::string> unescapeBinary(std::string_view data);

// Splits the byte stream from the client into packets, acknowledgements and interrupts.
class Decoder {
  public:
    struct Event {
        enum class Kind {
            Packet,    // a payload with a good checksum
            Bad,       // a checksum that does not match or is not hex
            Oversize,  // a good checksum over a payload longer than the limit (dropped)
            Interrupt, // 0x03 between packets
            Ack,       // '+'
            Nak,       // '-'
        };
        Kind kind;
        std::string payload;
        bool operator==(const Event &) const = default;
    };

    explicit Decoder(size_t maxPayload) : max_(maxPayload) {}
    // Appends the events the bytes complete. A '$' always starts a new packet, so a truncated
    // one is dropped; bytes between packets other than the ones above are ignored.
    void feed(std::string_view bytes, std::deque<Event> &events);

  private:
    enum class State { Idle, Body, Sum1, Sum2 };
    void start();

    size_t max_;
    State state_ = State::Idle;
    std::string body_;
    bool oversize_ = false;
    uint8_t sum_ = 0;     // of the body as received
    uint8_t claimed_ = 0; // the checksum digits
};

} // namespace gdb
