/*
 * Models the flash edge by edge: rising SCK edges gather bytes for received(), falling ones shift
 * out what outputByte() picks, and /CS frames each instruction. Programs and erases wait for /CS
 * to rise, when deselected() checks them and start() sets BUSY; finish() changes the array once
 * the clock reaches the end of the operation. Reads come from memory, and save() copies changes to
 * the file if there is one. The byte index, the bit to send and the whole-byte checks all derive
 * from bits_, so it must count every rising edge while selected.
 */
#include "spi_flash_25.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace lpc810board {

namespace {

enum Instruction : uint8_t {
    kWriteEnable = 0x06,
    kWriteDisable = 0x04,
    kReadStatus = 0x05,
    kJedec = 0x9F,
    kRead = 0x03,
    kFastRead = 0x0B,
    kPageProgram = 0x02,
    kSectorErase = 0x20,
    kHalfBlockErase = 0x52,
    kBlockErase = 0xD8,
    kChipErase = 0xC7,
    kChipErase2 = 0x60,
};

struct Erase {
    uint32_t size;
    double seconds;
};

// Anything but the three sized erases counts as a chip erase, so call this only with an erase
// instruction.
Erase erase(uint8_t instruction) {
    switch (instruction) {
    case kSectorErase:
        return {SpiFlash25::kSector, SpiFlash25::kSectorEraseSeconds};
    case kHalfBlockErase:
        return {SpiFlash25::kHalfBlock, SpiFlash25::kHalfBlockEraseSeconds};
    case kBlockErase:
        return {SpiFlash25::kBlock, SpiFlash25::kBlockEraseSeconds};
    default:
        return {SpiFlash25::kBytes, SpiFlash25::kChipEraseSeconds};
    }
}

bool known(uint8_t i) {
    for (uint8_t k :
         {kWriteEnable, kWriteDisable, kReadStatus, kJedec, kRead, kFastRead, kPageProgram,
          kSectorErase, kHalfBlockErase, kBlockErase, kChipErase, kChipErase2})
        if (i == k)
            return true;
    return false;
}

// Reads errno, so it has to be called before anything else can overwrite the failed call's value.
std::runtime_error fileError(const std::string &file, const char *what) {
    return std::runtime_error(file + ": " + what + ": " + std::strerror(errno));
}

} // namespace

SpiFlash25::SpiFlash25(Net &sck, Net &si, Net &so, Net &cs, Clock &clock, Config config)
    : si_(si), so_(so.attach("W25Q32FV DO", Net::Kind::kPushPull)), clock_(clock),
      config_(std::move(config)) {
    if (!config_.file.empty()) {
        const std::string &name = config_.file;
        errno = 0;
        file_.reset(std::fopen(name.c_str(), "r+b"));
        // "w+b" would empty an existing file, so it is tried only when the first open reports that
        // there is none.
        if (!file_ && errno == ENOENT)
            file_.reset(std::fopen(name.c_str(), "w+b"));
        if (!file_)
            throw fileError(name, "cannot open for reading and writing");
        size_t read = std::fread(memory_.data(), 1, kBytes, file_.get());
        if (std::ferror(file_.get()))
            throw fileError(name, "cannot read");
        // A file of exactly kBytes passes; reading one more byte is what tells a larger one apart.
        if (read == kBytes && std::fgetc(file_.get()) != EOF)
            throw std::runtime_error(name + ": larger than the W25Q32FV's " +
                                     std::to_string(kBytes) + " bytes");
        // memory_ starts out as FF, so the tail is already erased and only has to be written. A
        // 100-byte file gets bytes 100 to 4194303 added.
        if (read < kBytes && !save(uint32_t(read), kBytes - uint32_t(read)))
            throw fileError(name, "cannot write");
    }
    // Comes after the file handling, so a bad file throws even with this fault. Without listeners
    // the part sees no edges and DO is not driven.
    if (config_.fault == Fault::kNoAnswer)
        return;
    // The part starts deselected: a power-up with /CS low does not begin an instruction.
    cs.onChange([this](bool level, double seconds) { select(!level, seconds); });
    sck.onChange([this](bool level, double seconds) { edge(level, seconds); });
}

SpiFlash25::SpiFlash25(Net &sck, Net &si, Net &so, Net &cs, Clock &clock)
    : SpiFlash25(sck, si, so, cs, clock, Config{}) {}

void SpiFlash25::select(bool low, double seconds) {
    if (low) {
        selected_ = true;
        bits_ = 0;
        ignored_ = false;
        address_ = 0;
        dataBytes_ = 0;
        out_ = -1;
        // Bytes the master does not send stay FF, which leaves the array as it was when finish()
        // ANDs them in.
        program_.data.fill(0xFF);
        return;
    }
    // Must run before selected_ is cleared by the next line's logic and while bits_ and address_
    // still describe the instruction. A rise of /CS with no fall before it carries out nothing.
    if (selected_)
        deselected(seconds);
    selected_ = false;
    so_.set(Net::Drive::kReleased, seconds);
}

void SpiFlash25::edge(bool rising, double seconds) {
    if (!selected_)
        return;
    if (rising) {
        shiftIn_ = uint8_t(shiftIn_ << 1 | si_.level());
        if (++bits_ % 8 == 0)
            received(shiftIn_);
        return;
    }
    // The falling edge that starts a byte (the first one in mode 3, the one after the eighth
    // rising edge in mode 0) loads it; each falling edge shifts out one bit.
    if (bits_ % 8 == 0)
        out_ = outputByte();
    // The bit comes from the count of rising edges: at bits_ = 8 the shift is 7 and the MSB goes
    // out, at bits_ = 15 it is 0 and the LSB does.
    Net::Drive d = out_ < 0                        ? Net::Drive::kReleased
                   : (out_ >> (7 - bits_ % 8)) & 1 ? Net::Drive::kHigh
                                                   : Net::Drive::kLow;
    so_.set(d, seconds);
}

void SpiFlash25::received(uint8_t byte) {
    // Index of the byte just completed: 8 bits give 0, the instruction, and 32 bits give 3, the
    // last address byte.
    unsigned n = bits_ / 8 - 1;
    if (n == 0) {
        instruction_ = byte;
        if (!known(byte))
            noteOnce(byte);
        // While a program or erase runs the part hears only Read Status.
        ignored_ = !known(byte) || (busy() && byte != kReadStatus);
        return;
    }
    if (ignored_)
        return;
    switch (instruction_) {
    case kRead:
    case kFastRead:
    case kPageProgram:
    case kSectorErase:
    case kHalfBlockErase:
    case kBlockErase:
        if (n <= 3) {
            // A23 and A22 lie beyond the 4 MB and are ignored.
            address_ = ((address_ << 8) | byte) & (kBytes - 1);
            return;
        }
        if (instruction_ == kPageProgram) {
            // Past the end of the page the address wraps to its start and overwrites.
            program_.data[(address_ + dataBytes_) % kPage] = byte;
            ++dataBytes_;
        }
        return;
    default:
        return;
    }
}

int SpiFlash25::outputByte() const {
    // Whole bytes received so far. A read has taken its instruction and three address bytes at k =
    // 4, so that is where the byte at address_ itself goes out; the fast read starts one later.
    unsigned k = bits_ / 8;
    if (ignored_ || k == 0)
        return -1;
    switch (instruction_) {
    case kJedec:
        return k <= kJedecId.size() ? kJedecId[k - 1] : -1;
    case kReadStatus:
        return status_; // as it stands as each byte starts
    case kRead:
        // The address counter rolls over from the top of the array to 0.
        return k >= 4 ? memory_[(address_ + k - 4) % kBytes] : -1;
    case kFastRead:
        return k >= 5 ? memory_[(address_ + k - 5) % kBytes] : -1; // after the dummy byte
    default:
        return -1;
    }
}

// Instructions that write take effect as /CS goes high, and only when it goes high right after
// the eighth bit of their last byte.
void SpiFlash25::deselected(double seconds) {
    if (ignored_ || bits_ < 8) // not even the instruction
        return;
    bool whole = bits_ % 8 == 0;
    unsigned bytes = bits_ / 8;
    // A malformed program or erase also costs the write enable, so the master has to send Write
    // Enable again before the next attempt.
    auto refuse = [this] { status_ &= uint8_t(~kWel); };
    Operation op;
    double duration = 0;
    switch (instruction_) {
    case kWriteEnable:
        if (whole)
            status_ |= kWel;
        return;
    case kWriteDisable:
        if (whole)
            status_ &= uint8_t(~kWel);
        return;
    case kPageProgram:
        if (!(status_ & kWel))
            return;
        // Five bytes are the instruction, three of address and at least one of data.
        if (!whole || bytes < 5)
            return refuse();
        op = program_;
        // The data is already placed by its offset in the page, so the operation covers the whole
        // page from its base.
        op.address = address_ & ~(kPage - 1);
        op.length = kPage;
        duration = kPageProgramSeconds;
        break;
    case kSectorErase:
    case kHalfBlockErase:
    case kBlockErase:
    case kChipErase:
    case kChipErase2: {
        if (!(status_ & kWel))
            return;
        Erase e = erase(instruction_);
        // A chip erase is the instruction alone; the others need their three address bytes as
        // well.
        if (!whole || bytes != (e.size == kBytes ? 1 : 4))
            return refuse();
        // The sizes are powers of two, so the mask finds the start of the unit: address 12345h in
        // a sector erase gives 12000h. A chip erase receives no address and starts at 0.
        op.address = address_ & ~(e.size - 1);
        op.length = e.size;
        op.erase = true;
        duration = e.seconds;
        break;
    }
    default:
        return;
    }
    start(op, duration, seconds);
}

void SpiFlash25::start(const Operation &op, double duration, double seconds) {
    // A copy, because Read Status transactions during the operation reset program_ on each select.
    pending_ = op;
    status_ |= kBusy;
    // With kStaysBusy no end is scheduled, so finish() does not run and the array keeps its old
    // contents.
    if (config_.fault != Fault::kStaysBusy)
        finishAt_ = clock_.atPending(seconds + duration, [this] { finish(); });
}

void SpiFlash25::finish() {
    // Cleared first, so a later snapshot does not re-arm an operation that has ended.
    finishAt_.reset();
    uint8_t *at = memory_.data() + pending_.address;
    if (pending_.erase)
        std::fill(at, at + pending_.length, 0xFF);
    else
        for (uint32_t i = 0; i < pending_.length; ++i)
            at[i] &= pending_.data[i]; // programming only clears bits
    // A failed write is only reported: the array in memory has changed all the same, and BUSY and
    // WEL clear below.
    if (!save(pending_.address, pending_.length) && config_.note)
        config_.note(config_.file + ": cannot write: " + std::strerror(errno));
    status_ &= uint8_t(~(kBusy | kWel));
}

bool SpiFlash25::save(uint32_t address, uint32_t length) {
    // Having no file counts as success. The seek is also what C requires when a stream turns from
    // reading to writing, and the flush hands the bytes on at once.
    FILE *f = file_.get();
    return !f ||
           (std::fseek(f, long(address), SEEK_SET) == 0 &&
            std::fwrite(memory_.data() + address, 1, length, f) == length && std::fflush(f) == 0);
}

// The array as its sectors that are not blank: most of the 4 MB usually is.
void SpiFlash25::state(lpc810sim::StateIo &io) {
    io.section("w25q32");
    static const std::vector<uint8_t> kBlank(kSector, 0xFF);
    auto blank = [this](uint32_t s) {
        return std::memcmp(memory_.data() + s * kSector, kBlank.data(), kSector) == 0;
    };
    std::vector<uint16_t> used;
    std::vector<uint8_t> bytes;
    // Saving lists the sectors in rising order, which the load below depends on. When loading, the
    // loop is skipped and io fills both vectors.
    for (uint32_t s = 0; !io.loading() && s < kBytes / kSector; ++s)
        if (!blank(s)) {
            used.push_back(uint16_t(s));
            bytes.insert(bytes.end(), memory_.begin() + s * kSector,
                         memory_.begin() + (s + 1) * kSector);
        }
    io(used, bytes, noted_, status_, pending_, selected_, bits_, shiftIn_, instruction_);
    io(ignored_, address_, dataBytes_, out_, program_, finishAt_);
    if (!io.loading())
        return;
    // Checked before the loop, which takes pointers into bytes at one whole sector for each entry
    // of used.
    if (bytes.size() != used.size() * kSector)
        throw lpc810sim::StateError("the snapshot's W25Q32FV array is damaged");
    // The file holds the array as it was: only the sectors that change are written.
    size_t next = 0;
    bool saved = true;
    for (uint32_t s = 0; s < kBytes / kSector; ++s) {
        uint8_t *sector = memory_.data() + s * kSector;
        // Walks used in step with the sectors; one that is not listed was blank when saved.
        const uint8_t *loaded =
            next < used.size() && used[next] == s ? bytes.data() + next++ * kSector : kBlank.data();
        if (std::memcmp(sector, loaded, kSector) == 0)
            continue;
        std::memcpy(sector, loaded, kSector);
        // &= still calls save() after a failure, so the remaining sectors get written.
        saved &= save(s * kSector, kSector);
    }
    // An entry left over was out of order, listed twice or beyond the last sector, so the walk did
    // not reach it.
    if (next != used.size())
        throw lpc810sim::StateError("the snapshot's W25Q32FV array is damaged");
    if (finishAt_)
        clock_.rearm(*finishAt_, [this] { finish(); });
    if (!saved && config_.note)
        config_.note(config_.file + ": cannot write: " + std::strerror(errno));
}

void SpiFlash25::noteOnce(uint8_t instruction) {
    // Without a note function the instruction is not marked, as nobody has been told.
    if (noted_[instruction] || !config_.note)
        return;
    noted_[instruction] = true;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02Xh", instruction);
    config_.note(std::string("W25Q32FV: instruction ") + hex + " is not modelled: ignored");
}

} // namespace lpc810board
