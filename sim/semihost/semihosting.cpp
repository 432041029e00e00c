#include "semihosting.h"

#include <cmath>
#include <cstdio>

namespace lpc810sim {

namespace {

// Operations, in r0.
enum : uint32_t {
    kOpen = 0x01,
    kClose = 0x02,
    kWriteC = 0x03,
    kWrite0 = 0x04,
    kWrite = 0x05,
    kRead = 0x06,
    kIsTty = 0x09,
    kSeek = 0x0A,
    kFlen = 0x0C,
    kClock = 0x10,
    kTime = 0x11,
    kErrno = 0x13,
    kGetCmdline = 0x15,
    kExit = 0x18,
    kExitExtended = 0x20,
    kElapsed = 0x30,
    kTickFreq = 0x31,
};

constexpr uint32_t kFailed = 0xFFFFFFFF;
constexpr uint32_t kTicksPerSecond = 1000000000; // SYS_ELAPSED counts nanoseconds
// The features file: its magic and one byte of features, the extended exit and the stdout and
// stderr of ":tt" opened for writing and appending.
const std::string kFeaturesFile = std::string("SHFB") + char(0x03);
constexpr uint32_t kMaxString = 4096;

} // namespace

Semihosting::Semihosting(armv6m::Core &core, Host host) : core_(core), host_(std::move(host)) {
    core_.onBkpt([this](uint8_t imm) {
        if (imm != kBkpt)
            return false;
        call();
        return true;
    });
}

uint32_t Semihosting::word(uint32_t address) {
    uint32_t value = 0;
    core_.debugRead(address, 4, value);
    return value;
}

std::string Semihosting::bytes(uint32_t address, uint32_t length) {
    std::string out;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t b = 0;
        if (!core_.debugRead(address + i, 1, b))
            break;
        out += char(b);
    }
    return out;
}

std::string Semihosting::string(uint32_t address) {
    std::string out;
    for (uint32_t b = 0;
         out.size() < kMaxString && core_.debugRead(address + out.size(), 1, b) && b != 0;)
        out += char(b);
    return out;
}

bool Semihosting::put(uint32_t address, const std::string &data) {
    for (size_t i = 0; i < data.size(); ++i)
        if (!core_.debugWrite(address + uint32_t(i), 1, uint8_t(data[i])))
            return false;
    return true;
}

// ":tt" is the console: read for stdin, write for stdout, append for stderr (modes 0-3, 4-7,
// 8-11); ":semihosting-features" tells a C library what this side serves.
uint32_t Semihosting::open(uint32_t block) {
    std::string name = bytes(word(block), word(block + 8));
    uint32_t mode = word(block + 4);
    if (name == ":tt" && mode < 12)
        return mode < 4 ? kStdin : mode < 8 ? kStdout : kStderr;
    if (name == ":semihosting-features" && mode < 4) {
        featuresRead_ = 0;
        return kFeatures;
    }
    return kFailed;
}

// The bytes not written, 0 when all were.
uint32_t Semihosting::write(uint32_t block) {
    uint32_t handle = word(block), length = word(block + 8);
    if (handle != kStdout && handle != kStderr)
        return length;
    host_.write(bytes(word(block + 4), length), handle == kStderr);
    return 0;
}

// The bytes not read: the features file, and the console's input, which has none.
uint32_t Semihosting::read(uint32_t block) {
    uint32_t handle = word(block), length = word(block + 8);
    if (handle != kFeatures)
        return length;
    std::string part =
        kFeaturesFile.substr(std::min<size_t>(featuresRead_, kFeaturesFile.size()), length);
    if (!put(word(block + 4), part))
        return length;
    featuresRead_ += uint32_t(part.size());
    return length - uint32_t(part.size());
}

uint32_t Semihosting::commandLine(uint32_t block) {
    uint32_t buffer = word(block), size = word(block + 4);
    const std::string &line = host_.commandLine;
    if (line.size() + 1 > size || !put(buffer, line + '\0'))
        return kFailed;
    core_.debugWrite(block + 4, 4, uint32_t(line.size()));
    return 0;
}

// The status cut to the 8 bits a process's status has, never 0 when the firmware's is not.
void Semihosting::exit(uint32_t reason, uint32_t status) {
    if (status == 0)
        exit_ = reason == kApplicationExit ? 0 : 1;
    else
        exit_ = (status & 0xFF) != 0 ? int(status & 0xFF) : 1;
    host_.stop();
}

void Semihosting::call() {
    uint32_t op = core_.reg(0), arg = core_.reg(1), result = 0;
    double seconds = host_.seconds();
    switch (op) {
    case kOpen:
        result = open(arg);
        break;
    case kClose: {
        uint32_t handle = word(arg);
        result = handle >= kStdin && handle <= kFeatures ? 0 : kFailed;
        break;
    }
    case kWriteC:
        host_.write(bytes(arg, 1), false);
        return; // r0 is left as it was
    case kWrite0:
        host_.write(string(arg), false);
        return;
    case kWrite:
        result = write(arg);
        break;
    case kRead:
        result = read(arg);
        break;
    case kIsTty: {
        uint32_t handle = word(arg);
        result = handle >= kStdin && handle <= kStderr ? 1 : 0;
        break;
    }
    case kSeek:
        if (word(arg) == kFeatures) {
            featuresRead_ = word(arg + 4);
            result = 0;
        } else
            result = kFailed;
        break;
    case kFlen:
        result = word(arg) == kFeatures ? uint32_t(kFeaturesFile.size()) : kFailed;
        break;
    case kClock: // centiseconds since the run began
        result = uint32_t(std::floor(seconds * 100));
        break;
    case kTime: // seconds since 1970, which the run begins at: the same every run
        result = uint32_t(std::floor(seconds));
        break;
    case kErrno:
        result = 0;
        break;
    case kGetCmdline:
        result = commandLine(arg);
        break;
    case kExit: // the reason itself in r1; the application's exit is a success
        exit(arg, 0);
        break;
    case kExitExtended:
        exit(word(arg), word(arg + 4));
        break;
    case kElapsed: {
        uint64_t ticks = uint64_t(std::llround(seconds * kTicksPerSecond));
        result = core_.debugWrite(arg, 4, uint32_t(ticks)) &&
                         core_.debugWrite(arg + 4, 4, uint32_t(ticks >> 32))
                     ? 0
                     : kFailed;
        break;
    }
    case kTickFreq:
        result = kTicksPerSecond;
        break;
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "semihosting: operation 0x%02X is not served", op);
        host_.note(text);
        result = kFailed;
        break;
    }
    }
    core_.setReg(0, result);
}

} // namespace lpc810sim
