#include "channel.h"
#include "fd_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace lpc810serial {

namespace {

// The master side is ours; the simulator keeps the slave side open too, so that the line stays
// up while no client has it, and sets it raw, so that nothing the board sends is echoed back.
class PtyChannel : public Channel {
  public:
    PtyChannel() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            fail("cannot make a pseudo-terminal");
        const char *name = ptsname(master_);
        if (name == nullptr)
            fail("cannot name the pseudo-terminal");
        path_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        termios raw{};
        if (slave_ < 0 || tcgetattr(slave_, &raw) != 0)
            fail("cannot open " + path_);
        cfmakeraw(&raw);
        if (tcsetattr(slave_, TCSANOW, &raw) != 0)
            fail("cannot set " + path_ + " raw");
    }
    ~PtyChannel() override { close(); }

    std::string receive(size_t max) override {
        std::string in;
        FdIo::drain(master_, in, max);
        return in;
    }
    // While nobody reads the line, what the board sends beyond a backlog is lost, as it would be
    // on a wire with nobody listening.
    void send(uint8_t byte) override {
        if (out_.size() < kBacklog)
            out_ += char(byte);
    }
    void flush() override { FdIo::push(master_, out_); }
    bool wait(double seconds) override { return FdIo::waitReadable(master_, seconds); }
    std::string where() const override { return path_; }

  private:
    static constexpr size_t kBacklog = 1 << 16;

    [[noreturn]] void fail(const std::string &what) {
        std::string reason = what + ": " + std::strerror(errno);
        close();
        throw ChannelError(reason);
    }
    void close() {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
        slave_ = master_ = -1;
    }

    int master_ = -1, slave_ = -1;
    std::string path_;
    std::string out_;
};

} // namespace

std::unique_ptr<Channel> openPty() {
    return std::make_unique<PtyChannel>();
}

} // namespace lpc810serial
