#pragma once

#include "core.h"

#include <memory>

namespace armv6m::jit {

// The block translator for this host, or nullptr where there is none (the core then only
// interprets). One translator serves one core.
std::unique_ptr<Translator> makeTranslator();

} // namespace armv6m::jit
