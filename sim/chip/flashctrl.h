#pragma once

#include "peripheral.h"

namespace lpc810sim {

// The flash controller's FLASHCFG: FLASHTIM (bits 1:0) sets the flash access time to
// FLASHTIM + 1 system clocks. The signature generator (FMSSTART..FMSW0) is not modelled.
class FlashCtrl : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40040000;
    // The register descriptions disagree on the reset value: 0 in an older LPC81x one (not
    // documented; one clock is too short above 20 MHz), 2 (three clocks) in a newer one, 1 (two
    // clocks) for the LPC82x. We take 1: the published LPC810 loop and interrupt timings at
    // 30 MHz, of a program that by all that was published of it never writes FLASHCFG, come out
    // right with two clocks and a sixth to a third too slow with three (docs/models.md, "Timing").
    static constexpr uint32_t kReset = 1;

    // changed: the access time changed.
    FlashCtrl(Notes &notes, std::function<void()> changed);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    // Wait states of a flash access: the clocks it takes beyond the first.
    unsigned waits() const { return flashcfg_ & 3; }

    void state(StateIo &io) {
        io.section("flashctrl");
        io(flashcfg_);
    }

  private:
    void set(uint32_t value);

    Notes &notes_;
    std::function<void()> changed_;
    uint32_t flashcfg_ = kReset;
};

} // namespace lpc810sim
