# libfuzzer_target(<target> <binary> SOURCES ... [DEPENDS ...] [INCLUDES ...] [DEFINES ...]
#                  SEEDS <dir>)
# Builds <binary> with clang's libFuzzer (clang++ whatever the host compiler is) as part of
# `all`, and adds the test <target>-short: five seconds from a fixed seed, the corpus growing in
# the build directory's fuzz-corpus, seeded from <dir>.
function(libfuzzer_target target binary)
    cmake_parse_arguments(FUZZ "" "SEEDS" "SOURCES;DEPENDS;INCLUDES;DEFINES" ${ARGN})
    find_program(FUZZ_CXX NAMES clang++-14 clang++ REQUIRED)
    set(bin ${CMAKE_CURRENT_BINARY_DIR}/${binary})
    list(TRANSFORM FUZZ_INCLUDES PREPEND -I)
    list(TRANSFORM FUZZ_DEFINES PREPEND -D)
    add_custom_command(OUTPUT ${bin}
        COMMAND ${FUZZ_CXX} -std=c++20 -O1 -g -Wall -Wextra -Werror ${FUZZ_DEFINES}
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            ${FUZZ_INCLUDES} ${FUZZ_SOURCES} -o ${bin}
        DEPENDS ${FUZZ_SOURCES} ${FUZZ_DEPENDS}
        COMMENT "Building ${binary} with clang's libFuzzer"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${bin})

    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus)
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${target}-short
        COMMAND ${bin} -max_total_time=5 -timeout=10 -seed=1 ${corpus} ${FUZZ_SEEDS})
    set_tests_properties(${target}-short PROPERTIES TIMEOUT 60)
endfunction()
