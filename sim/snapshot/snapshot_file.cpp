/*
 * Writes a board's state to a file and reads it back, refusing a file that is damaged or comes
 * from a different setup. Saving encodes the simulator's state behind a fixed header with its
 * origin and time, and ends with a SHA-256 of all that precedes it. Loading goes the other way:
 * decodeSnapshot checks sizes and digest, mismatch compares the origins, and only then does
 * restoreSnapshot hand the state to the simulator. Problems found on the way are thrown as
 * SnapshotError.
 */
#include "snapshot_file.h"

#include "simulator.h"
#include "state_io.h"

#include <openssl/evp.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lpc810sim {

namespace {

constexpr char kMagic[8] = {'L', 'P', 'C', '8', '1', '0', 'S', 'N'};
// A board's state is some kilobytes: a file far larger (a device, a stream) is no snapshot.
constexpr size_t kLargest = size_t(16) << 20;
// Magic, version, the two digests, terminals, time, the state's length; the check after it.
constexpr size_t kHeader = 8 + 4 + 32 + 32 + 4 + 8 + 8;

Digest sha256(std::span<const uint8_t> bytes) {
    Digest d;
    unsigned length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), d.data(), &length, EVP_sha256(), nullptr) != 1)
        throw SnapshotError("SHA-256 is not available");
    return d;
}

// Appends the value's bytes as they lie in memory, so T must be trivially copyable and the file
// takes the host's byte order, which the static_assert below pins down.
template <class T>
void put(std::vector<uint8_t> &out, T value) {
    uint8_t b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    out.insert(out.end(), b, b + sizeof value);
}

// Copies a value off the front and moves `in` past it. No length is checked here: the caller must
// first make sure that enough bytes are left.
template <class T>
T take(std::span<const uint8_t> &in) {
    T value;
    std::memcpy(&value, in.data(), sizeof value);
    in = in.subspan(sizeof value);
    return value;
}

// The whole file; throws SnapshotError with the system's reason.
std::vector<uint8_t> readFile(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        throw SnapshotError(std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    while (size_t n = std::fread(block, 1, sizeof block, f)) {
        bytes.insert(bytes.end(), block, block + n);
        // Tested after each block, so that an endless stream is given up at most 64 KiB past the
        // limit.
        if (bytes.size() > kLargest) {
            std::fclose(f);
            throw SnapshotError("larger than any snapshot (" + std::to_string(kLargest >> 20) +
                                " MiB)");
        }
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart. errno is saved
    // before fclose can change it.
    int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error != 0)
        throw SnapshotError(std::strerror(error));
    return bytes;
}

std::string terminals(uint32_t n) {
    return n == 1 ? "USART0's terminal only" : "terminals on USART0 and USART1 (--serial1)";
}

} // namespace

static_assert(std::endian::native == std::endian::little, "the file's numbers are little-endian");

SnapshotOrigin SnapshotOrigin::of(const Image &image, const std::string &boardFile,
                                  uint32_t terminals) {
    SnapshotOrigin o;
    o.image = sha256(image.flash);
    o.terminals = terminals;
    if (!boardFile.empty()) {
        try {
            o.board = sha256(readFile(boardFile));
        } catch (const SnapshotError &e) {
            throw SnapshotError(boardFile + ": " + e.what());
        }
    }
    return o;
}

std::vector<uint8_t> encodeSnapshot(const Snapshot &s) {
    std::vector<uint8_t> out;
    out.reserve(kHeader + s.state.size() + Digest().size());
    for (char c : kMagic)
        out.push_back(uint8_t(c));
    // The order and widths from here on must match the take calls in decodeSnapshot and the sum in
    // kHeader.
    put(out, kSnapshotVersion);
    put(out, s.origin.image);
    put(out, s.origin.board);
    put(out, s.origin.terminals);
    put(out, s.seconds);
    put(out, uint64_t(s.state.size()));
    out.insert(out.end(), s.state.begin(), s.state.end());
    // The digest is computed before put appends it, so it covers the header and state but not
    // itself.
    put(out, sha256(out));
    return out;
}

Snapshot decodeSnapshot(std::span<const uint8_t> bytes) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw SnapshotError("not a snapshot file");
    std::span<const uint8_t> in = bytes.subspan(sizeof kMagic);
    if (in.size() < 4)
        throw SnapshotError("truncated: it ends in its header");
    // The version first: another version may lay out the rest differently.
    if (uint32_t version = take<uint32_t>(in); version != kSnapshotVersion)
        throw SnapshotError("format version " + std::to_string(version) +
                            ", this lpc810-sim reads version " + std::to_string(kSnapshotVersion));
    // Once this holds, the fixed fields below can be taken without further checks.
    if (bytes.size() < kHeader)
        throw SnapshotError("truncated: it ends in its header");
    Snapshot s;
    s.origin.image = take<Digest>(in);
    s.origin.board = take<Digest>(in);
    s.origin.terminals = take<uint32_t>(in);
    s.seconds = take<double>(in);
    uint64_t length = take<uint64_t>(in);
    constexpr uint64_t kFrame = kHeader + Digest().size();
    // A damaged length near the 64-bit limit would wrap round to a small total; held at the
    // maximum, it fails the next check as truncated. For a state of 1000 bytes, whole is 1000 + 96
    // + 32 = 1128.
    uint64_t whole = length > UINT64_MAX - kFrame ? UINT64_MAX : length + kFrame;
    if (bytes.size() < whole)
        throw SnapshotError("truncated: " + std::to_string(bytes.size()) + " bytes of the " +
                            std::to_string(whole) + " its header promises");
    if (bytes.size() > whole)
        throw SnapshotError("damaged: " + std::to_string(bytes.size() - whole) +
                            " bytes after its end");
    // The two checks above leave bytes exactly `whole` long, so the state and the digest after it
    // both lie within `in`.
    std::span<const uint8_t> state = in.first(length), check = in.subspan(length);
    if (sha256(bytes.first(kHeader + length)) != take<Digest>(check))
        throw SnapshotError("damaged: its check does not match its contents");
    s.state.assign(state.begin(), state.end());
    return s;
}

// Gives the first difference found, in the order image, board file, terminals; an empty string
// means the origins agree, and readSnapshot goes on only then.
std::string mismatch(const SnapshotOrigin &saved, const SnapshotOrigin &here) {
    if (saved.image != here.image)
        return "saved from another image";
    if (saved.board != here.board) {
        Digest none{};
        if (saved.board == none)
            return "saved from a board without a board file, this one has one";
        if (here.board == none)
            return "saved from a board with a board file (--board), this one has none";
        return "saved with another board file";
    }
    if (saved.terminals != here.terminals)
        return "saved from a board with " + terminals(saved.terminals) + ", this one has " +
               terminals(here.terminals);
    return "";
}

void saveSnapshot(Simulator &sim, const SnapshotOrigin &origin, double seconds,
                  const std::string &path) {
    std::vector<uint8_t> bytes = encodeSnapshot({origin, seconds, sim.saveState()});
    // Written beside it first, so that a failed write leaves an older file as it was.
    std::string partial = path + ".partial";
    FILE *f = std::fopen(partial.c_str(), "wb");
    bool written = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved at once, as the fclose below may overwrite errno.
    int error = errno;
    // fclose writes out what is still buffered, so a full disk may show only here. If fwrite had
    // already failed, its error is the one kept.
    if (f != nullptr && std::fclose(f) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && std::rename(partial.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        // With f null this call made no partial file, so there is none of its own to remove.
        if (f != nullptr)
            std::remove(partial.c_str());
        throw SnapshotError(std::strerror(error));
    }
}

Snapshot readSnapshot(const std::string &path, const SnapshotOrigin &here) {
    Snapshot s = decodeSnapshot(readFile(path));
    if (std::string problem = mismatch(s.origin, here); !problem.empty())
        throw SnapshotError(problem);
    return s;
}

// An intact file may still hold a state this board cannot take; loadState finds that out, and its
// StateError becomes the SnapshotError that callers of this code expect.
void restoreSnapshot(Simulator &sim, const Snapshot &snapshot) {
    try {
        sim.loadState(snapshot.state);
    } catch (const StateError &e) {
        throw SnapshotError(std::string("does not fit this board: ") + e.what());
    }
}

double loadSnapshot(Simulator &sim, const SnapshotOrigin &origin, const std::string &path) {
    // The file and its origin are checked in full before the simulator is touched, so a file
    // refused here leaves the board as it was.
    Snapshot s = readSnapshot(path, origin);
    restoreSnapshot(sim, s);
    return s.seconds;
}

} // namespace lpc810sim
