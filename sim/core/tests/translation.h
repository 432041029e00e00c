#pragma once

#include "core.h"
#include "jit.h"

#include <cstdlib>
#include <memory>

namespace armv6m::test {

// With ARMV6M_TRANSLATE=N in the environment the core runs translated code, blocks of at most N
// instructions: 1 puts every instruction that tests step one at a time through the translator.
struct Translation {
    std::unique_ptr<Translator> translator;

    explicit Translation(Core &core) {
        if (const char *n = std::getenv("ARMV6M_TRANSLATE")) {
            translator = jit::makeTranslator(unsigned(std::strtoul(n, nullptr, 0)));
            core.setTranslator(translator.get());
        }
    }
};

} // namespace armv6m::test
