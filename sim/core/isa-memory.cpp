#include "isa.h"

#include "scs.h"

#include <cstring>

namespace armv6m {

// Where an access out of line goes: into the direct region it lies in (r), to a fault when it is
// misaligned, runs over the end of its region or writes a read-only one, else to the bus.
Isa::Target Isa::target(const Core &c, uint32_t address, unsigned size, bool store,
                        const DirectRegion *&r) {
    if (address & (size - 1)) {
        return Target::fault;
    }
    if (address >= c.regionsEnd_) {
        return Target::bus;
    }
    for (unsigned i = 0; i < c.regionCount_; ++i) {
        r = &c.regions_[i];
        uint32_t offset = address - r->base;
        if (offset < r->size) {
            return offset <= r->size - size && (!store || r->writable) ? Target::region
                                                                       : Target::fault;
        }
    }
    return Target::bus;
}

// Accesses the inline paths leave: watched accesses, other direct regions, faults, the System
// Control Space, then the bus.
unsigned Isa::loadSlow(Core &c, uint32_t address, unsigned size, uint32_t &value) {
    if (!c.watchpoints_.empty() && c.watchAccess(address, size, false)) {
        return 0;
    }
    const DirectRegion *r;
    Target to = target(c, address, size, false, r);
    if (to == Target::region) {
        value = 0;
        std::memcpy(&value, r->data + (address - r->base), size);
        return timing::kMemory + r->waits;
    }
    bool ok = to == Target::bus && (Scs::contains(address) ? Scs::read(c, address, size, value)
                                                           : c.bus_.read(address, size, value));
    if (!ok) {
        return fault(c);
    }
    if (c.watch_.armed != 0 && (Scs::contains(address) || !c.bus_.readIsStable(address))) {
        c.watch_.quiet = false;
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
    const DirectRegion *r;
    Target to = target(c, address, size, true, r);
    if (to == Target::region) {
        std::memcpy(r->data + (address - r->base), &value, size);
        return timing::kMemory + r->waits;
    }
    bool ok = to == Target::bus && (Scs::contains(address) ? Scs::write(c, address, size, value)
                                                           : c.bus_.write(address, size, value));
    if (!ok) {
        return fault(c);
    }
    if (!Scs::contains(address)) {
        c.cycles_ += c.bus_.writeStall(); // the instruction goes on after the stall
    }
    return !Scs::contains(address) && c.bus_.singleCycle(address) ? timing::kSingleCycleIo
                                                                  : timing::kMemory;
}

} // namespace armv6m
