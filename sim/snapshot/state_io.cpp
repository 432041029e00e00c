/*
 * Copies raw bytes between the fields and a saved state; a load takes them off the front of in_,
 * so what remains is always the unread part.
 */
#include "state_io.h"

namespace lpc810sim {

void StateIo::bytes(void *p, size_t n) {
    if (out_) {
        auto *b = static_cast<const uint8_t *>(p);
        out_->insert(out_->end(), b, b + n);
        return;
    }
    // Tested before the copy, so a short snapshot throws instead of reading past its end.
    if (n > in_.size())
        throw StateError("the snapshot ends early");
    std::memcpy(p, in_.data(), n);
    in_ = in_.subspan(n);
}

void StateIo::section(const char *name) {
    std::string mark = name;
    // Saving writes this copy unchanged; loading overwrites it with the snapshot's mark, so only a
    // load can find a difference.
    std::string seen = mark;
    field(seen);
    if (seen != mark)
        throw StateError("the snapshot has \"" + seen.substr(0, 40) + "\" where the board has " +
                         mark);
}

void StateIo::finish() const {
    if (loading() && !in_.empty())
        throw StateError("the snapshot has " + std::to_string(in_.size()) +
                         " bytes more than the board");
}

} // namespace lpc810sim
