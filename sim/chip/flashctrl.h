#pragma once

#include "peripheral.h"

namespace lpc810sim {

// The flash controller's FLASHCFG: FLASHTIM (bits 1:0) sets the flash access time to
// FLASHTIM + 1 system clocks. The signature generator (FMSSTART..FMSW0) is not modelled.
class FlashCtrl : public Peripheral {
  public:
    static constexpr uint32_t kBase = 0x40040000;
    // The LPC81x register descriptions disagree on the reset value: 0 (undocumented, and one
    // clock is too short above 20 MHz), 1 as on the LPC82x, or 2. We take 2, three clocks: it is
    // the value the newer LPC81x description gives, it is safe at every clock the part runs at,
    // and the published LPC810 loop and interrupt timings at 30 MHz fit it better than 1 (see
    // the README's timing section).
    static constexpr uint32_t kReset = 2;

    // changed: the access time changed.
    FlashCtrl(Notes &notes, std::function<void()> changed);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;

    // Wait states of a flash access: the clocks it takes beyond the first.
    unsigned waits() const { return flashcfg_ & 3; }

  private:
    void set(uint32_t value);

    Notes &notes_;
    std::function<void()> changed_;
    uint32_t flashcfg_ = kReset;
};

} // namespace lpc810sim
