#pragma once

#include <string>

namespace lpc810serial {

// Non-blocking reads and writes on a file descriptor.
struct FdIo {
    // Appends what can be read without waiting to `in` until it holds `max` bytes; false at the
    // end of input or an error.
    static bool drain(int fd, std::string &in, size_t max);
    // Writes what can be written without waiting from the front of `out`; false on an error.
    static bool push(int fd, std::string &out);
    // Waits up to `seconds` for `fd` to become readable; true if it did.
    static bool waitReadable(int fd, double seconds);
};

} // namespace lpc810serial
