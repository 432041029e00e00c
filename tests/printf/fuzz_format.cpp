// libFuzzer target: arbitrary formats and arguments through sprintf and printf.
//
// The input is the format up to its first NUL byte (the whole input if there is none); the bytes
// after it feed the arguments. The harness scans the format with its own model of the grammar to
// learn which conversions take an argument and of which kind, and passes exactly those, well
// typed. It checks that the engine reads nothing past the format's NUL (the format lives in an
// exactly sized heap block), writes nothing past result + 1 bytes of the buffer (the rest is
// sentinel-filled and the block ends soon after), stores the NUL at the result, and sends the
// console the same characters as it stores, as many as it reports.
#include "console_capture.h"
#include "format_call.h"
#include "printf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxArgs = 6;
constexpr long kMaxWidth = 1 << 16; // keeps a single run short
constexpr std::size_t kSlack = 32;
constexpr char kSentinel = '\xA5';

// Argument material taken from the input bytes after the format; zeros once they run out.
class ArgBytes {
  public:
    ArgBytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    int word() {
        std::uint32_t w = 0;
        for (int k = 0; k < 4; ++k)
            w = w << 8 | byte();
        return static_cast<int>(w);
    }

    // A string of up to 63 bytes in its own exactly sized block, or a null pointer.
    const char *string(std::vector<std::unique_ptr<char[]>> &keep) {
        const std::uint8_t head = byte();
        if (head == 0xFF)
            return nullptr;
        std::string s;
        for (int n = head % 64; n > 0 && pos_ < size_; --n) {
            const char c = static_cast<char>(byte());
            if (c == '\0')
                break;
            s += c;
        }
        keep.push_back(std::make_unique<char[]>(s.size() + 1));
        std::memcpy(keep.back().get(), s.c_str(), s.size() + 1);
        return keep.back().get();
    }

  private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

struct Model {
    std::vector<FormatArg> args;
    std::size_t bound = 0; // the most characters the format can deliver
};

// The harness's own reading of the format: "%", at most one "-", zeros, digits, one letter.
// Returns false for inputs outside the harness's limits.
bool scan(const char *f, ArgBytes &bytes, std::vector<std::unique_ptr<char[]>> &keep, Model &m) {
    while (*f) {
        if (*f++ != '%') {
            ++m.bound;
            continue;
        }
        if (*f == '%') {
            ++f;
            ++m.bound;
            continue;
        }
        if (*f == '-')
            ++f;
        std::uint32_t width = 0; // wraps like the engine's
        while (*f >= '0' && *f <= '9')
            width = width * 10 + static_cast<std::uint32_t>(*f++ - '0');
        if (*f == '\0')
            break;
        const char letter = *f++;
        std::size_t text;
        if (letter == 'd' || letter == 'u' || letter == 'x' || letter == 'X' || letter == 'c') {
            m.args.push_back(intArg(bytes.word()));
            text = 11;
        } else if (letter == 's') {
            const char *s = bytes.string(keep);
            m.args.push_back(strArg(s));
            text = s ? std::strlen(s) : 6;
        } else {
            continue;
        }
        const long w = static_cast<std::int32_t>(width);
        if (w > kMaxWidth || m.args.size() > kMaxArgs)
            return false;
        m.bound += w > static_cast<long>(text) ? static_cast<std::size_t>(w) : text;
    }
    return true;
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const void *nul = std::memchr(data, 0, size);
    const std::size_t length = nul ? static_cast<const std::uint8_t *>(nul) - data : size;
    auto format = std::make_unique<char[]>(length + 1);
    std::memcpy(format.get(), data, length);
    format[length] = '\0';

    ArgBytes bytes(data + length, size - length);
    if (nul)
        bytes.byte();
    std::vector<std::unique_ptr<char[]>> keep;
    Model model;
    if (!scan(format.get(), bytes, keep, model))
        return -1;

    const std::size_t capacity = model.bound + 1 + kSlack;
    auto out = std::make_unique<char[]>(capacity);
    std::memset(out.get(), kSentinel, capacity);
    const int stored = callFormat<kMaxArgs>(
        [&](const char *f, auto... args) { return lpc810::sprintf(out.get(), f, args...); },
        format.get(), model.args);

    check(stored >= 0 && static_cast<std::size_t>(stored) <= model.bound);
    check(std::strlen(out.get()) == static_cast<std::size_t>(stored));
    for (std::size_t k = static_cast<std::size_t>(stored) + 1; k < capacity; ++k)
        check(out[k] == kSentinel);

    consoleBytes().clear();
    const int sent =
        callFormat<kMaxArgs>([](const char *f, auto... args) { return lpc810::printf(f, args...); },
                             format.get(), model.args);
    check(sent == stored);
    check(consoleBytes() == std::string(out.get(), static_cast<std::size_t>(stored)));
    return 0;
}
