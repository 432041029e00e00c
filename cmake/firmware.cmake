# lpc810_add_firmware(), with which every image is made: the five variants of the demo, the
# examples and any application of the user's own. Included by the firmware build's top level, so
# that every directory below it sees the function and its settings.
set(LPC810_SOURCE_DIR ${PROJECT_SOURCE_DIR}/src)
set(LPC810_IMAGE_DIR ${CMAKE_BINARY_DIR})

set(LPC810_TARGET_FLAGS -mcpu=cortex-m0plus -mthumb)
set(LPC810_CXX_FLAGS
    ${LPC810_TARGET_FLAGS}
    # Debug information for GDB; it stays in the ELF file and changes no byte of the image.
    -g
    # Freestanding: no library calls appear that the source does not make (printf stays printf,
    # copy loops stay loops), and no run-time support beyond libgcc's integer routines.
    $<$<COMPILE_LANGUAGE:CXX>:-ffreestanding -fno-builtin -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-use-cxa-atexit -fno-tree-loop-distribute-patterns>
    -fno-unwind-tables -fno-asynchronous-unwind-tables
    -ffunction-sections -fdata-sections
    # The default handlers must stay separate functions, each with its own loop.
    $<$<COMPILE_LANGUAGE:CXX>:-fno-ipa-icf>
    -Wall -Wextra -Werror)
set(LPC810_INCLUDES ${LPC810_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/cmsis)

# The start-up variants: linker script, console front end, clock setup, start-up sources (the
# vector table's beside them).
set(LPC810_STARTUP_section-table
    section-table.ld printf ON startup_lpc8xx_section_table.cpp)
set(LPC810_STARTUP_section-table-noclock
    section-table.ld printf OFF startup_lpc8xx_section_table.cpp)
set(LPC810_STARTUP_bounds-word bounds-word.ld rprintf ON startup_lpc8xx_bounds_word.cpp)
set(LPC810_STARTUP_bounds-byte bounds-byte.ld rprintf ON startup_lpc8xx_bounds_byte.cpp)
set(LPC810_STARTUP_region-table
    region-table.ld rprintf ON startup_lpc8xx_region_table.cpp region_start.S)
foreach(variant IN LISTS LPC810_VARIANTS)
    if(NOT DEFINED LPC810_STARTUP_${variant})
        message(FATAL_ERROR "variant ${variant} is listed in cmake/variants.cmake but has no start-up")
    endif()
endforeach()

file(GLOB LPC810_LINKER_SCRIPTS ${LPC810_SOURCE_DIR}/lpc810-*.ld)

# Debian's Python with its pyelftools, for tools/mend-debug-info.
find_program(LPC810_PYTHON python3 HINTS /usr/bin REQUIRED)
execute_process(COMMAND ${LPC810_PYTHON} -c "import elftools" RESULT_VARIABLE no_elftools
                OUTPUT_QUIET ERROR_QUIET)
if(no_elftools)
    message(FATAL_ERROR "${LPC810_PYTHON} cannot import elftools: apt-get install python3-pyelftools")
endif()

# lpc810_add_firmware(<name> SOURCES <source>... [STARTUP <variant>] [KEEP <symbol>...])
# Builds <name>.elf, .bin, .hex and .map in the firmware build directory from the application's
# sources, the start-up of <variant> (default section-table) and the firmware library, and
# gives the image a line in the size table. The sources see the firmware's headers and, in an
# rprintf variant, LPC810_RPRINTF; they are compiled in the object library <name>-sources, the
# target for any further settings of theirs. KEEP names symbols kept even when nothing uses them.
# In a directory that sets LPC810_APPLICATIONS, the sources build with -Og under LPC810_DEBUG:
# every line and function of theirs a place to stop, at some cost in size; the library keeps its
# build type's optimisation (-Os).
function(lpc810_add_firmware name)
    cmake_parse_arguments(PARSE_ARGV 1 FW "" "STARTUP" "SOURCES;KEEP")
    if(FW_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "lpc810_add_firmware(${name}): unknown arguments ${FW_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT FW_SOURCES)
        message(FATAL_ERROR "lpc810_add_firmware(${name}): no SOURCES")
    endif()
    # An application copied from an example keeps the example's name: say so, not CMake's
    # "cannot create target".
    get_property(from GLOBAL PROPERTY LPC810_IMAGE_FROM_${name})
    if(from)
        message(FATAL_ERROR "lpc810_add_firmware(${name}): ${from} makes an image called ${name} "
                            "already; give this one a name of its own")
    elseif(TARGET ${name})
        message(FATAL_ERROR "lpc810_add_firmware(${name}): the build has a target called ${name}; "
                            "give the image another name")
    endif()
    set_property(GLOBAL PROPERTY LPC810_IMAGE_FROM_${name} ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT FW_STARTUP)
        set(FW_STARTUP section-table)
    endif()
    if(NOT DEFINED LPC810_STARTUP_${FW_STARTUP})
        message(FATAL_ERROR "lpc810_add_firmware(${name}): STARTUP ${FW_STARTUP} is none of "
                            "${LPC810_VARIANTS}")
    endif()
    set(startup ${LPC810_STARTUP_${FW_STARTUP}})
    list(POP_FRONT startup script console clock_setup)
    list(TRANSFORM startup PREPEND ${LPC810_SOURCE_DIR}/)

    # The application's objects go first, the library's after them, the start-up's last (the
    # linker script puts its code first all the same).
    add_library(${name}-sources OBJECT ${FW_SOURCES})
    if(LPC810_DEBUG AND LPC810_APPLICATIONS)
        target_compile_options(${name}-sources PRIVATE -Og)
    endif()
    add_executable(${name} ${LPC810_SOURCE_DIR}/startup_lpc8xx_vectors.cpp ${startup})
    foreach(target ${name} ${name}-sources)
        target_compile_options(${target} PRIVATE ${LPC810_CXX_FLAGS})
        target_include_directories(${target} PRIVATE ${LPC810_INCLUDES})
        if(NOT clock_setup)
            target_compile_definitions(${target} PRIVATE LPC810_NO_CLOCK_SETUP)
        endif()
        if(console STREQUAL "rprintf")
            target_compile_definitions(${target} PRIVATE LPC810_RPRINTF)
        endif()
    endforeach()
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${name}-sources>
                                   $<TARGET_OBJECTS:lpc810_console_${console}>
                                   $<TARGET_OBJECTS:lpc810_drivers>)

    set(keep ${FW_KEEP})
    list(TRANSFORM keep PREPEND "-Wl,--require-defined=")
    set(out ${LPC810_IMAGE_DIR}/${name})
    target_link_options(${name} PRIVATE
        ${LPC810_TARGET_FLAGS} -nostdlib -Wl,--gc-sections
        -L${LPC810_SOURCE_DIR} -T${script} -Wl,-Map=${out}.map ${keep})
    target_link_libraries(${name} PRIVATE gcc)
    set_target_properties(${name} PROPERTIES
        SUFFIX ".elf"
        RUNTIME_OUTPUT_DIRECTORY ${LPC810_IMAGE_DIR}
        LINK_DEPENDS
        "${LPC810_SOURCE_DIR}/${script};${LPC810_LINKER_SCRIPTS};${PROJECT_SOURCE_DIR}/tools/mend-debug-info")
    # The debug information of what --gc-sections dropped would claim address 0, where the vector
    # table is, and the assembler's function entries carry the Thumb bit: mended in the ELF file.
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${LPC810_PYTHON} ${PROJECT_SOURCE_DIR}/tools/mend-debug-info ${out}.elf
        COMMAND ${CMAKE_OBJCOPY} -O binary ${out}.elf ${out}.bin
        COMMAND ${CMAKE_OBJCOPY} -O ihex ${out}.elf ${out}.hex
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY LPC810_IMAGES ${name})
    lpc810_images_in(${CMAKE_CURRENT_SOURCE_DIR} key)
    set_property(GLOBAL APPEND PROPERTY ${key} ${name})
endfunction()

# A test of image <name> in the simulator, for CTest in the firmware build: `lpc810-sim run
# <name>.elf ARGS...`, whose exit status is the verdict (0 for an --expect met or a run that ends
# as asked; see the exit statuses in docs/simulator.md). `make test APP=DIR` runs the application's tests.
function(lpc810_add_test test)
    cmake_parse_arguments(PARSE_ARGV 1 T "" "IMAGE" "ARGS")
    if(NOT T_IMAGE OR T_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "lpc810_add_test(${test}): give IMAGE <name> and ARGS for lpc810-sim run")
    endif()
    add_test(NAME ${test} COMMAND ${LPC810_SIM} run ${LPC810_IMAGE_DIR}/${T_IMAGE}.elf ${T_ARGS})
    set_tests_properties(${test} PROPERTIES TIMEOUT 60)
endfunction()

# A scenario file as a test, for CTest in the firmware build: `lpc810-sim test --image
# <image>.elf ARGS... <file>`, whose exit status is the verdict (0 when every step passes; see
# docs/scenarios.md). <file> is relative to the calling CMakeLists.txt's directory; the image run is
# the build's <image> (default: the first image this directory makes), in place of the file's own
# image:, which the file may leave out. ARGS (--junit FILE, --no-jit, ...) are relative to the
# test's directory in the build.
function(lpc810_add_scenario test)
    cmake_parse_arguments(PARSE_ARGV 1 T "" "SCENARIO;IMAGE" "ARGS")
    if(NOT T_SCENARIO OR T_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "lpc810_add_scenario(${test}): give SCENARIO <file.yaml>, maybe IMAGE "
                            "<name> and ARGS for lpc810-sim test")
    endif()
    cmake_path(ABSOLUTE_PATH T_SCENARIO BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${T_SCENARIO})
        message(FATAL_ERROR "lpc810_add_scenario(${test}): ${T_SCENARIO} does not exist")
    endif()
    if(NOT T_IMAGE)
        lpc810_images_in(${CMAKE_CURRENT_SOURCE_DIR} key)
        get_property(images GLOBAL PROPERTY ${key})
        if(NOT images)
            message(FATAL_ERROR "lpc810_add_scenario(${test}): this directory makes no image yet; "
                                "call lpc810_add_firmware first or give IMAGE <name>")
        endif()
        list(GET images 0 T_IMAGE)
    endif()
    add_test(NAME ${test} COMMAND ${LPC810_SIM} test --image ${LPC810_IMAGE_DIR}/${T_IMAGE}.elf
                                  ${T_ARGS} ${T_SCENARIO})
    set_tests_properties(${test} PROPERTIES TIMEOUT 60)
endfunction()

# The name of the global property that lists the images made in directory <dir>.
function(lpc810_images_in dir out)
    file(REAL_PATH ${dir} dir)
    string(MD5 hash ${dir})
    set(${out} LPC810_IMAGES_IN_${hash} PARENT_SCOPE)
endfunction()


# A size table line for every image, printed by every build, whether or not anything changed.
# Called once, after the last image.
function(lpc810_size_table)
    get_property(images GLOBAL PROPERTY LPC810_IMAGES)
    set(commands "")
    foreach(image IN LISTS images)
        list(APPEND commands COMMAND ${PROJECT_SOURCE_DIR}/tools/size-report
                             ${LPC810_IMAGE_DIR}/${image}.elf)
    endforeach()
    add_custom_target(size ALL ${commands} DEPENDS ${images} COMMENT "Size table" VERBATIM)
endfunction()
