/*
 * Finds the table row that covers an offset and derives register names and access properties from
 * it.
 */
#include "peripheral.h"

namespace lpc810sim {

const Register *Peripheral::find(uint32_t offset, unsigned *index) const {
    for (const Register &r : registers_) {
        // An offset below the row's wraps to a huge distance and fails the count test. For offset
        // 0x24, a row at 0x04 with stride 0x10 and count 4 gives distance 0x20, index 2.
        uint32_t distance = offset - r.offset;
        if (distance % r.stride == 0 && distance / r.stride < r.count) {
            if (index != nullptr)
                *index = distance / r.stride;
            return &r;
        }
    }
    return nullptr;
}

std::string Peripheral::registerName(uint32_t offset) const {
    unsigned index = 0;
    const Register *r = find(offset, &index);
    std::string name = std::string(name_) + "." + (r ? r->name : "?");
    if (r != nullptr && r->count > 1)
        name += std::to_string(index);
    return name;
}

bool Peripheral::readIsStable(uint32_t offset) const {
    const Register *r = find(offset);
    return r == nullptr || !r->has(kUnstable);
}

bool Peripheral::subword(uint32_t offset) const {
    const Register *r = find(offset);
    return r != nullptr && r->has(kSubword);
}

} // namespace lpc810sim
