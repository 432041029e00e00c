# Links the link fixture with one linker script and checks the outcome.
#   -DCXX=<cross compiler> -DSCRIPTS=<dir> -DSCRIPT=<file> -DOUT=<elf>
#   -DPAD=<definitions for the fixture, separated by commas>
#   -DEXPECT=<message the link must fail with>, or EXPECT unset: the link must succeed
string(REPLACE "," ";" definitions "${PAD}")
list(TRANSFORM definitions PREPEND -D)
execute_process(
    COMMAND ${CXX} -mcpu=cortex-m0plus -mthumb -ffreestanding -fno-exceptions -nostdlib
        -L${SCRIPTS} -T${SCRIPT} ${definitions} ${CMAKE_CURRENT_LIST_DIR}/link_fixture.cpp -o ${OUT}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT DEFINED EXPECT)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the link failed:\n${output}")
    endif()
    return()
endif()
if(result EQUAL 0)
    message(FATAL_ERROR "the link succeeded; expected it to fail with \"${EXPECT}\"")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the link failed without \"${EXPECT}\":\n${output}")
endif()
message(STATUS "refused: ${EXPECT}")
