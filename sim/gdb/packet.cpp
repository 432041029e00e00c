/*
 * Encodes and decodes what travels on the wire: checksummed frames, hex text and escaped binary
 * data. Outgoing payloads pass through frame, while incoming bytes go to Decoder::feed, whose
 * state lasts between calls so that a packet may arrive in pieces. The checksum covers bytes as
 * they travel, so escaping must come before framing and unescaping after decoding. Malformed text
 * yields nullopt rather than a partial result.
 */
#include "packet.h"

namespace gdb {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool needsEscape(char c) {
    return c == '$' || c == '#' || c == '}' || c == '*';
}

} // namespace

uint8_t checksum(std::string_view payload) {
    uint8_t sum = 0;
    for (char c : payload)
        sum = uint8_t(sum + uint8_t(c));
    return sum;
}

std::string frame(std::string_view payload) {
    uint8_t sum = checksum(payload);
    std::string out = "$";
    out += payload;
    out += '#';
    out += kDigits[sum >> 4];
    out += kDigits[sum & 15];
    return out;
}

std::string toHex(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        out += kDigits[uint8_t(c) >> 4];
        out += kDigits[uint8_t(c) & 15];
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // For "4f", hi is 4 and lo is 15, giving 0x4f.
        out += char(hi << 4 | lo);
    }
    return out;
}

std::optional<uint32_t> parseNumber(std::string_view hex) {
    if (hex.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : hex) {
        int d = digit(c);
        if (d < 0)
            return std::nullopt;
        // The 64-bit accumulator lets the range check see the overflow: "100000000" reaches 2^32
        // at its ninth digit and is refused. Leading zeros cost nothing, so length alone is no
        // limit.
        value = value << 4 | unsigned(d);
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return uint32_t(value);
}

std::string hexWord(uint32_t value) {
    // Shifting fixes the byte order whatever the host's own: 0x08000123 becomes "23010008".
    const char bytes[] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    return toHex(std::string_view(bytes, 4));
}

std::optional<uint32_t> parseWord(std::string_view hex) {
    auto bytes = hex.size() == 8 ? fromHex(hex) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t((*bytes)[size_t(i)]);
    return value;
}

std::string escapeBinary(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (needsEscape(c)) {
            out += '}';
            // '#' (0x23) travels as '}' and 0x03, so a raw '#' can only end a packet.
            out += char(c ^ 0x20);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescapeBinary(std::string_view data) {
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '}') {
            out += data[i];
        } else if (++i < data.size()) {
            out += char(data[i] ^ 0x20);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

void Decoder::start() {
    state_ = State::Body;
    body_.clear();
    oversize_ = false;
    sum_ = 0;
}

void Decoder::feed(std::string_view bytes, std::deque<Event> &events) {
    using Kind = Event::Kind;
    for (char c : bytes) {
        switch (state_) {
        case State::Idle:
            if (c == '$')
                start();
            else if (c == '\x03')
                events.push_back({Kind::Interrupt, {}});
            else if (c == '+')
                events.push_back({Kind::Ack, {}});
            else if (c == '-')
                events.push_back({Kind::Nak, {}});
            break;
        case State::Body:
            if (c == '$') {
                start();
            } else if (c == '#') {
                state_ = State::Sum1;
            } else {
                // Bytes beyond the limit still count towards the sum, so an overlong packet that
                // arrived intact is told apart from a damaged one.
                sum_ = uint8_t(sum_ + uint8_t(c));
                if (body_.size() < max_)
                    body_ += c;
                else
                    oversize_ = true;
            }
            break;
        case State::Sum1:
        case State::Sum2: {
            int d = digit(c);
            if (d < 0) {
                // Not a checksum: the packet is lost, and the byte may begin the next one.
                events.push_back({Kind::Bad, {}});
                state_ = State::Idle;
                // The state must be Idle before the byte is fed again, or this call would recurse
                // without end. In "$g#$" the second '$' thus opens a new packet.
                feed(std::string_view(&c, 1), events);
                break;
            }
            if (state_ == State::Sum1) {
                claimed_ = uint8_t(d << 4);
                state_ = State::Sum2;
                break;
            }
            // The payload "g" sums to 0x67: '6' gave 0x60 and '7' completes it.
            claimed_ = uint8_t(claimed_ | d);
            state_ = State::Idle;
            if (claimed_ != sum_)
                events.push_back({Kind::Bad, {}});
            else if (oversize_)
                events.push_back({Kind::Oversize, {}});
            else
                events.push_back({Kind::Packet, std::move(body_)});
            // A moved-from string has unspecified contents, so it is emptied explicitly.
            body_.clear();
            break;
        }
        }
    }
}

} // namespace gdb
