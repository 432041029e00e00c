#include "isa.h"

#include "scs.h"

namespace armv6m {

// Accesses outside the direct regions: the System Control Space, then the bus.
unsigned Isa::loadSlow(Core &c, uint32_t address, unsigned size, uint32_t &value) {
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
    bool ok = Scs::contains(address) ? Scs::write(c, address, size, value)
                                     : c.bus_.write(address, size, value);
    if (!ok) {
        return fault(c);
    }
    return !Scs::contains(address) && c.bus_.singleCycle(address) ? timing::kSingleCycleIo
                                                                  : timing::kMemory;
}

} // namespace armv6m
