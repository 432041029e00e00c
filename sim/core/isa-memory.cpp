#include "isa.h"

#include "scs.h"

#include <cstring>

namespace armv6m {

// A misaligned access, or one that runs over the end of a direct region or writes a read-only one.
bool Isa::misfit(const Core &c, uint32_t address, unsigned size) {
    if (address & (size - 1)) {
        return true;
    }
    for (unsigned i = 0; i < c.regionCount_; ++i) {
        if (address - c.regions_[i].base < c.regions_[i].size) {
            return true;
        }
    }
    return false;
}

// The direct region an access out of line reaches: one the inline paths do not (or none while
// watchpoints are set), for an aligned access that the region allows.
const DirectRegion *Isa::servedRegion(const Core &c, uint32_t address, unsigned size, bool store) {
    const DirectRegion *r = c.regionOf(address, size);
    if (r == nullptr || (address & (size - 1)) != 0 || (store && !r->writable)) {
        return nullptr;
    }
    return r;
}

// Accesses the inline paths leave: watched accesses, other direct regions, faults, the System
// Control Space, then the bus.
unsigned Isa::loadSlow(Core &c, uint32_t address, unsigned size, uint32_t &value) {
    if (!c.watchpoints_.empty() && c.watchAccess(address, size, false)) {
        return 0;
    }
    if (const DirectRegion *r = servedRegion(c, address, size, false)) {
        value = 0;
        std::memcpy(&value, r->data + (address - r->base), size);
        return timing::kMemory + r->waits;
    }
    if (misfit(c, address, size)) {
        return fault(c);
    }
    bool ok = Scs::contains(address) ? Scs::read(c, address, size, value)
                                     : c.bus_.read(address, size, value);
    if (!ok) {
        return fault(c);
    }
    if (c.watch_.armed && (Scs::contains(address) || !c.bus_.readIsStable(address))) {
        c.watch_.clean = false;
    }
    return !Scs::contains(address) && c.bus_.singleCycle(address) ? timing::kSingleCycleIo
                                                                  : timing::kMemory;
}

unsigned Isa::storeSlow(Core &c, uint32_t address, unsigned size, uint32_t value) {
    if (size < 4) {
        value &= (1u << (8 * size)) - 1;
    }
    if (!c.watchpoints_.empty() && c.watchAccess(address, size, true)) {
        return 0;
    }
    if (const DirectRegion *r = servedRegion(c, address, size, true)) {
        std::memcpy(r->data + (address - r->base), &value, size);
        return timing::kMemory + r->waits;
    }
    if (misfit(c, address, size)) {
        return fault(c);
    }
    bool ok = Scs::contains(address) ? Scs::write(c, address, size, value)
                                     : c.bus_.write(address, size, value);
    if (!ok) {
        return fault(c);
    }
    return !Scs::contains(address) && c.bus_.singleCycle(address) ? timing::kSingleCycleIo
                                                                  : timing::kMemory;
}

} // namespace armv6m
