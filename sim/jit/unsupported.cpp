// Hosts without a translator: the core interprets everything.
#include "jit.h"

namespace armv6m::jit {

std::unique_ptr<Translator> makeTranslator(unsigned) {
    return nullptr;
}

} // namespace armv6m::jit
