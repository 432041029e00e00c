#pragma once

#include "core.h"

#include <memory>

namespace armv6m::jit {

constexpr unsigned kMaxBlock = 48; // instructions

// The block translator for this host, or nullptr where there is none (the core then only
// interprets). One translator serves one core. Blocks hold at most `maxBlock` instructions.
std::unique_ptr<Translator> makeTranslator(unsigned maxBlock = kMaxBlock);

} // namespace armv6m::jit
