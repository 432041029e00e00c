#pragma once

// A saved board in a file, so that a long boot is paid once:
//   "LPC810SN"  magic
//   u32         format version (kSnapshotVersion)
//   32 bytes    SHA-256 of the flashed image's bytes
//   32 bytes    SHA-256 of the board file's text (zeros without a board file)
//   u32         the serial terminals attached (1: USART0's, 2: USART1's too)
//   f64         the simulated time it was saved at
//   u64, bytes  the board's state (Simulator::saveState)
//   32 bytes    SHA-256 of everything before it
// All numbers little-endian.
#include "image.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lpc810sim {

class Simulator;

constexpr uint32_t kSnapshotVersion = 1;

// A snapshot file that cannot be written, read or used here; what() is the reason, without the
// file's name.
class SnapshotError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using Digest = std::array<uint8_t, 32>;

// What a board's state depends on besides itself: a snapshot loads only into a board of the
// same image, board file and terminals.
struct SnapshotOrigin {
    Digest image{};
    Digest board{}; // zeros: no board file
    uint32_t terminals = 1;
    bool operator==(const SnapshotOrigin &) const = default;

    // Throws SnapshotError when the board file cannot be read.
    static SnapshotOrigin of(const Image &image, const std::string &boardFile, uint32_t terminals);
};

struct Snapshot {
    SnapshotOrigin origin;
    double seconds = 0; // when it was saved
    std::vector<uint8_t> state;
};

std::vector<uint8_t> encodeSnapshot(const Snapshot &snapshot);
// Throws SnapshotError for bytes that are not a whole, undamaged snapshot of this version.
Snapshot decodeSnapshot(std::span<const uint8_t> bytes);
// Why a snapshot saved from `saved` does not fit a board of `here`; empty when it does.
std::string mismatch(const SnapshotOrigin &saved, const SnapshotOrigin &here);

// The board of `sim` to `path`, saved as of `seconds`. Throws SnapshotError.
void saveSnapshot(Simulator &sim, const SnapshotOrigin &origin, double seconds,
                  const std::string &path);
// The snapshot in `path`, checked to fit a board of `here`. Throws SnapshotError.
Snapshot readSnapshot(const std::string &path, const SnapshotOrigin &here);
// The board of `sim` as `snapshot` has it. Throws SnapshotError when its state does not fit
// the board, which is then in no state to run on.
void restoreSnapshot(Simulator &sim, const Snapshot &snapshot);
// Both: the board of `sim` from `path`, the board as it was unless its state does not fit;
// the time it was saved at.
double loadSnapshot(Simulator &sim, const SnapshotOrigin &origin, const std::string &path);

} // namespace lpc810sim
