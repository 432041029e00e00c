#include "channel.h"
#include "fd_io.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lpc810serial {

namespace {

class StdioChannel : public Channel {
  public:
    explicit StdioChannel(bool lineWise) : lineWise_(lineWise) {
        struct stat in {};
        stream_ = fstat(STDIN_FILENO, &in) == 0 && (S_ISFIFO(in.st_mode) || S_ISSOCK(in.st_mode));
        // A file or /dev/null: read its first bytes now, so that the end of a short one is
        // known from the start. They reach the chip at the first slice all the same.
        if (!stream_ && !isatty(STDIN_FILENO))
            open_ = FdIo::drain(STDIN_FILENO, pending_, kAhead);
    }

    std::string receive(size_t max) override {
        std::string in = pending_.substr(0, max);
        pending_.erase(0, in.size());
        if (open_)
            open_ = FdIo::drain(STDIN_FILENO, in, max);
        return in;
    }
    void send(uint8_t byte) override {
        if (!lineWise_) {
            std::fputc(byte, stdout);
            return;
        }
        line_ += char(byte);
        if (byte == '\n')
            flush();
    }
    // A partial line too: whatever has arrived is shown.
    void flush() override {
        std::fwrite(line_.data(), 1, line_.size(), stdout);
        std::fflush(stdout);
        line_.clear();
    }
    bool wait(double seconds) override {
        if (open_)
            return FdIo::waitReadable(STDIN_FILENO, seconds);
        usleep(useconds_t(seconds * 1e6));
        return false;
    }

    bool live() const override { return stream_ && open_; }
    bool mayReceive() const override { return open_ || !pending_.empty(); }

  private:
    static constexpr size_t kAhead = 4096;

    bool lineWise_;
    bool stream_; // a pipe or a socket
    bool open_ = true;
    std::string pending_; // read before the first slice
    std::string line_;
};

} // namespace

std::unique_ptr<Channel> openStdio(bool lineWise) {
    return std::make_unique<StdioChannel>(lineWise);
}

} // namespace lpc810serial
