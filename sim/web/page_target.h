#pragma once

#include "board.h"
#include "board_target.h"
#include "server.h"

#include <optional>
#include <set>
#include <tuple>

namespace lpc810web {

// The board behind the page as a debugger's target, served from a thread of its own while the
// page's loop runs the board: the debugger's reads, writes, steps and resets are BoardTarget's,
// made with the board's lock held; a continue hands the chip to the page's loop, which runs it
// at the page's speed until it stops (see Board's debugger members). The first call attaches
// the debugger; the end of the target lets go of the chip, its breakpoints and watchpoints
// removed, and the board runs on.
class PageTarget : public gdb::Target {
  public:
    explicit PageTarget(Board &board, gdb::BoardTarget::Snapshots snapshots = {})
        : board_(board), snapshots_(std::move(snapshots)) {}
    ~PageTarget() override;

    uint32_t readRegister(unsigned n) override;
    void writeRegister(unsigned n, uint32_t value) override;
    bool readMemory(uint32_t address, uint8_t *data, size_t length) override;
    bool writeMemory(uint32_t address, const uint8_t *data, size_t length) override;
    bool insertPoint(Point type, uint32_t address, uint32_t length) override;
    bool removePoint(Point type, uint32_t address, uint32_t length) override;
    gdb::Stop step() override;
    gdb::Stop resume(const std::function<bool()> &interrupted) override;
    void reset() override;
    std::string monitor(const std::string &command) override;

  private:
    // `f` on the BoardTarget, the board's lock held.
    template <class F>
    auto held(F f) {
        std::optional<decltype(f(std::declval<gdb::BoardTarget &>()))> result;
        board_.debug([&] {
            if (!target_)
                target_.emplace(board_.simulator(), gdb::BoardTarget::Options{}, snapshots_);
            result.emplace(f(*target_));
        });
        return *result;
    }

    Board &board_;
    gdb::BoardTarget::Snapshots snapshots_;
    std::optional<gdb::BoardTarget> target_;
    std::set<std::tuple<Point, uint32_t, uint32_t>> points_;
};

// Serves debuggers on `server`, one after the other, until `quit` says so.
void serveDebuggers(Board &board, gdb::Server &server, const std::function<bool()> &quit,
                    const gdb::BoardTarget::Snapshots &snapshots = {});

} // namespace lpc810web
