/*
 * Searches for the PLL settings that turn an input clock into the wanted system clock, then
 * programs them in two steps. setPll checks the request, tries each multiplier with each system
 * divider, and powers and sets up the PLL. switchToPll, to be called after the lock, moves the
 * chip onto it. The divider is found in the first step but written in the second, so divider_
 * carries it between the two calls.
 */
#include "power_api.h"

namespace lpc810sim {

namespace {

constexpr uint32_t kSyscon = 0x40048000;
constexpr uint32_t kPllCtrl = kSyscon + 0x008, kMainClkSel = kSyscon + 0x070,
                   kMainClkUen = kSyscon + 0x074, kAhbClkDiv = kSyscon + 0x078,
                   kPdRunCfg = kSyscon + 0x238;
constexpr uint32_t kSysPllPd = 1u << 7;
constexpr uint32_t kMainPllOut = 3;
// The PLL's limits (LPC81x): input 10-25 MHz, output up to 100 MHz, its oscillator
// (2 * P * output) 156-320 MHz, M 1-32, P 1, 2, 4 or 8.
constexpr uint32_t kInMinKhz = 10000, kInMaxKhz = 25000, kOutMaxKhz = 100000;
constexpr uint32_t kCcoMinKhz = 156000, kCcoMaxKhz = 320000;

} // namespace

void PowerApi::setPll(const uint32_t p[4], uint32_t out[2]) {
    const uint32_t in = p[0], want = p[1], mode = p[2];
    out[1] = 0;
    // The frequency test comes before the mode test, so a request wrong in both reports 1. The
    // result's clock stays 0 on every failure.
    if (in < kInMinKhz || in > kInMaxKhz || want == 0 || want > kMaxKhz) {
        out[0] = 1;
        return;
    }
    if (mode > 3) {
        out[0] = 2;
        return;
    }
    // Clocks compared in kHz times 255 * 32, where every divided output is whole.
    bool found = false;
    uint64_t best = 0;
    uint32_t bestM = 0, bestP = 0, bestDiv = 0;
    for (uint32_t m = 1; m <= 32; ++m) {
        uint32_t fout = m * in;
        if (fout > kOutMaxKhz)
            break;
        uint32_t pExp = 0;
        // Takes the smallest P that lifts the oscillator to 156 MHz. For a 12 MHz output, 24, 48
        // and 96 MHz are too low, and pExp 3 gives 192 MHz. A doubling from below 156 MHz stays
        // below 312 MHz, inside the upper limit.
        while (pExp < 4 && 2 * (1u << pExp) * fout < kCcoMinKhz)
            ++pExp;
        if (pExp == 4 || 2 * (1u << pExp) * fout > kCcoMaxKhz)
            continue;
        for (uint32_t div = 1; div <= 255; ++div) {
            uint64_t sys = uint64_t(fout) * 1000 / div; // Hz
            uint64_t wanted = uint64_t(want) * 1000;
            if (sys > uint64_t(kMaxKhz) * 1000)
                continue;
            bool fits = false;
            uint64_t score = 0; // lower is better
            switch (mode) {
            case 0:
                // sys is cut to whole Hz, so the remainder must be 0 too, or a fractional clock
                // could pass as equal.
                fits = sys == wanted && uint64_t(fout) * 1000 % div == 0;
                break;
            case 1:
                fits = sys <= wanted;
                score = wanted - (fits ? sys : 0);
                break;
            case 2:
                fits = sys >= wanted;
                score = fits ? sys - wanted : 0;
                break;
            default:
                fits = true;
                score = sys > wanted ? sys - wanted : wanted - sys;
                break;
            }
            // The strict comparison keeps the first of equal candidates, the one with the lowest
            // M: 12 MHz from 12 MHz takes M 1 with divider 1, not M 2 with divider 2.
            if (fits && (!found || score < best)) {
                found = true;
                best = score;
                bestM = m;
                bestP = pExp;
                bestDiv = div;
            }
        }
    }
    if (!found) {
        out[0] = 3;
        return;
    }
    out[0] = 0;
    out[1] = bestM * in / bestDiv;
    divider_ = bestDiv;
    registers_.write(kPdRunCfg, registers_.read(kPdRunCfg) & ~kSysPllPd);
    // The field holds M - 1, with the exponent of P from bit 5: 24 MHz from 12 MHz has M 2 and P
    // 4, so 1 | 2 << 5 = 0x41.
    registers_.write(kPllCtrl, (bestM - 1) | bestP << 5);
}

void PowerApi::switchToPll() {
    // The divider goes in before the source changes. The PLL's output may be up to 100 MHz, and
    // the system clock would run at that rate if the order were reversed.
    registers_.write(kAhbClkDiv, divider_);
    registers_.write(kMainClkSel, kMainPllOut);
    // The new source is taken over when the update bit goes from 0 to 1, hence both writes.
    registers_.write(kMainClkUen, 0);
    registers_.write(kMainClkUen, 1);
}

uint32_t PowerApi::setPower(const uint32_t p[3]) {
    if (p[0] == 0 || p[0] > kMaxKhz / 1000)
        return 1;
    return p[1] > 3 ? 2 : 0;
}

} // namespace lpc810sim
