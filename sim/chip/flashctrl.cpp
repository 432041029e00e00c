#include "flashctrl.h"

namespace lpc810sim {

namespace {
constexpr uint32_t kFlashcfg = 0x010;
constexpr uint32_t kFlashtim = 3;
constexpr uint32_t kFlashtimReserved = 3;
constexpr Register kRegisters[] = {
    {kFlashcfg, "FLASHCFG", 0, FlashCtrl::kReset},
};
} // namespace

FlashCtrl::FlashCtrl(Notes &notes, std::function<void()> changed)
    : Peripheral("FLASHCTRL", kRegisters), notes_(notes), changed_(std::move(changed)) {}

void FlashCtrl::reset() {
    set(kReset);
}

bool FlashCtrl::read(uint32_t offset, unsigned, uint32_t &value) {
    if (offset != kFlashcfg)
        return false;
    value = flashcfg_;
    return true;
}

// Bits 31:2 are to be written back as read; FLASHTIM 3 is reserved, and taken here as the four
// clocks the field's rule gives.
bool FlashCtrl::write(uint32_t offset, unsigned, uint32_t value) {
    if (offset != kFlashcfg)
        return false;
    if ((value & ~kFlashtim) != (flashcfg_ & ~kFlashtim))
        notes_.once("FLASHCTRL.FLASHCFG: reserved bits 31:2 written with other values than read");
    if ((value & kFlashtim) == kFlashtimReserved)
        notes_.once("FLASHCTRL.FLASHCFG: FLASHTIM 3 is reserved; modelled as 4 clocks");
    set(value);
    return true;
}

void FlashCtrl::set(uint32_t value) {
    unsigned before = waits();
    flashcfg_ = value;
    if (waits() != before && changed_)
        changed_();
}

} // namespace lpc810sim
