# Tonara.cmake: the warning set, sanitizers and the two helpers every component uses.
include_guard(GLOBAL)
include(GoogleTest)

set(TONARA_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

set(TONARA_SANITIZE "")
if(TONARA_ASAN)
    list(APPEND TONARA_SANITIZE -fsanitize=address -fno-omit-frame-pointer)
endif()
if(TONARA_UBSAN)
    list(APPEND TONARA_SANITIZE -fsanitize=undefined -fno-sanitize-recover=undefined)
endif()
if(TONARA_TSAN)
    list(APPEND TONARA_SANITIZE -fsanitize=thread)
endif()
# g++ 12 reports maybe-uninitialized falsely inside the standard library
# (std::function in std::regex's state machine) once the sanitizers'
# instrumentation changes what it inlines, and under ThreadSanitizer it
# reports stringop-overflow for writes to the last byte of a vector it can no
# longer prove non-empty. Sanitizer builds keep both warnings but do not fail
# on them; ordinary builds still do. (Code with a std::atomic_thread_fence
# leaves the fence out of thread-sanitizer builds, which do not follow fences
# and where g++ warns at each one.)
if(TONARA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND TONARA_WARNINGS -Wno-error=maybe-uninitialized -Wno-error=stringop-overflow)
endif()
# g++ 12 at -O3 reports overlapping copies inside the standard library's own
# string concatenation ("literal" + std::string and its kin), copies that cannot
# overlap, in every file that builds such a string: a known false report of that
# compiler, gone in g++ 13. Its Release builds leave -Wrestrict out; the -O2
# builds (the tests' and the sanitizers') still check it in every file.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND TONARA_WARNINGS $<$<CONFIG:Release>:-Wno-restrict>)
endif()
if(TONARA_FUZZ)
    # libFuzzer comes with clang only: say so now rather than fail at the first link.
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TONARA_FUZZ needs clang, and this build uses ${CMAKE_CXX_COMPILER_ID} "
            "(${CMAKE_CXX_COMPILER}). Configure a fresh build folder with "
            "CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTONARA_FUZZ=ON")
    endif()
    # Every library is instrumented for coverage, so the fuzzers see inside it.
    # Undefined behaviour aborts, so the fuzzer keeps the input as a crash.
    # clang 14's function-type check puts data before each function that its
    # assembler cannot place beside the engine's meter code ("cannot represent a
    # difference across sections"); the fuzzers lose only that one check.
    list(APPEND TONARA_SANITIZE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
        -fno-sanitize-recover=undefined)
endif()

# Debug information is nearly all of a build's weight: with it inside every
# object, each test executable carried its libraries' whole, some 180 MB
# apiece. Ordinary g++ builds keep it split out, once per object file in a
# .dwo beside it (gdb reads it there), and compressed; objects, archives and
# executables keep only the line tables and what points to the rest.
# Sanitizer and fuzz builds keep it whole for their reports' symbolizers.
# Changing how it is kept recompiles everything, so a build folder configured
# before the option existed keeps the old way until asked
# (-DTONARA_SPLIT_DEBUG_INFO=ON); a new folder splits it.
if(NOT DEFINED CACHE{TONARA_SPLIT_DEBUG_INFO} AND EXISTS "${CMAKE_BINARY_DIR}/CMakeCache.txt")
    set(tonara_split_default OFF)
else()
    set(tonara_split_default ON)
endif()
option(TONARA_SPLIT_DEBUG_INFO "Keep g++'s debug information beside each object (.dwo), compressed" ${tonara_split_default})
set(TONARA_DEBUG_INFO "")
set(TONARA_DEBUG_LINK "")
if(TONARA_SPLIT_DEBUG_INFO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TONARA_SANITIZE)
    set(TONARA_DEBUG_INFO $<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf> $<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
    set(TONARA_DEBUG_LINK $<$<CONFIG:Debug,RelWithDebInfo>:LINKER:--compress-debug-sections=zlib>)
endif()

# The repository root is an include directory for everyone: stand-ins are
# included by path ("platform/Foundation/Value.h").
function(tonara_apply_defaults target)
    target_compile_options(${target} PRIVATE ${TONARA_WARNINGS} ${TONARA_SANITIZE} ${TONARA_DEBUG_INFO})
    target_link_options(${target} PRIVATE ${TONARA_SANITIZE} ${TONARA_DEBUG_LINK})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# tonara_library(NAME SOURCES a.cpp ... [INCLUDE dir ...] [DEPS lib ...])
# A static library. INCLUDE directories are public, so a library's users can
# include its headers by file name ("HDXError.h").
function(tonara_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDE;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    tonara_apply_defaults(${name})
    if(ARG_INCLUDE)
        target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# The main() every test executable shares: it sets the environment every test
# needs itself, so that a test executable run by hand behaves as under ctest.
add_library(tonara_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
tonara_apply_defaults(tonara_test_main)
target_link_libraries(tonara_test_main PUBLIC GTest::gtest)

# tonara_tests(NAME [SERIAL] SOURCES a.cpp ... [DEPS lib ...])
# One GoogleTest executable; each test is its own CTest entry and process.
# SERIAL: ctest runs each of its tests while no other runs, for suites that
# measure audio played on the real clock between processes, where a machine
# loaded by the rest of the suite drops periods the product would not.
function(tonara_tests name)
    cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tonara_apply_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock tonara_test_main)
    # The label, the executable's name, lets scripts/sanitize.sh pick suites (ctest -L).
    # A test's own TIMEOUT outranks ctest --timeout, so slower builds raise it here.
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${TONARA_TEST_TIMEOUT} LABELS ${name} RUN_SERIAL ${serial})
endfunction()

# tonara_area(PREFIX AREA TESTS_DIR [DEPS ...] [TEST_DEPS ...]), from an area's own
# src/<AREA>/CMakeLists.txt: the library <PREFIX><AREA> from that folder's *.cpp, and its
# tests <PREFIX><AREA>Tests from TESTS_DIR/<AREA>/*.cpp when there are any. Each
# deliverable split into areas names its own one-line wrapper (hdx_area, tnaudio_area, ...).
function(tonara_area prefix area tests_dir)
    cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    tonara_library(${prefix}${area} SOURCES ${sources} INCLUDE ${CMAKE_CURRENT_SOURCE_DIR} DEPS ${ARG_DEPS})
    file(GLOB tests CONFIGURE_DEPENDS ${tests_dir}/${area}/*.cpp)
    if(tests)
        tonara_tests(${prefix}${area}Tests SOURCES ${tests} DEPS ${prefix}${area} ${ARG_TEST_DEPS})
    endif()
endfunction()

# tonara_release_without_gcc_warnings(WARNINGS name ... SOURCES file ...)
# Lets the files through warnings that g++ reports falsely at -O3 only, in the
# Release build with g++ alone: every other build still checks them. Each call
# says why they are false there. The files belong to targets of the calling
# directory.
function(tonara_release_without_gcc_warnings)
    cmake_parse_arguments(ARG "" "" "WARNINGS;SOURCES" ${ARGN})
    list(TRANSFORM ARG_WARNINGS PREPEND "-Wno-")
    set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_OPTIONS
        "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:${ARG_WARNINGS}>")
endfunction()

# tonara_executable(NAME SOURCES a.cpp ... [DEPS lib ...])
function(tonara_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tonara_apply_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
