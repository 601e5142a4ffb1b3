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
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # clang 14's function-type check puts data before each function that its assembler cannot
        # place beside the engine's meter code ("cannot represent a difference across sections").
        list(APPEND TONARA_SANITIZE -fno-sanitize=function)
    endif()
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
    # Without clang 14's function-type check, for the reason under TONARA_UBSAN.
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
    # Without statement frontiers (the markers of where each statement begins inside optimised code, for
    # stepping): their addresses were a quarter of each object's weight with its debug information, and
    # variables, types and lines stay whole; gdb steps by line as before.
    # Without variable-tracking assignments in optimised code (their finer locations of variables weighed a tenth
    # of each object and of its debug information, and took a twelfth of its compile time); variables keep the
    # locations variable tracking gives them.
    # A class's full description only where it is defined: in the object of the source named as its header
    # (Foo.cpp for Foo.h), templates and system types wherever used. Every other object described each class it
    # touched again, a quarter to a third of each library's debug information and a sixth of its compile time;
    # gdb finds the one full description from any object. A class of a header with no source of its name shows
    # as incomplete. A target compiled in unity batches (below) describes each class once a batch anyway, and
    # there no object is named as a header: it describes every class in full.
    set(TONARA_DEBUG_INFO $<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf> $<$<CONFIG:Debug,RelWithDebInfo>:-gz>
        $<$<CONFIG:Debug,RelWithDebInfo>:-gno-statement-frontiers> $<$<CONFIG:RelWithDebInfo>:-fno-var-tracking-assignments>
        $<$<AND:$<CONFIG:Debug,RelWithDebInfo>,$<NOT:$<BOOL:$<TARGET_PROPERTY:TONARA_UNITY_BATCHED>>>>:-femit-struct-debug-reduced>)
    set(TONARA_DEBUG_LINK $<$<CONFIG:Debug,RelWithDebInfo>:LINKER:--compress-debug-sections=zlib>)
endif()

# Test programs keep line tables only (-g1): enough for a failure's stack trace
# and for stepping by line, and a test object's full debug information was two
# thirds of its weight and half of a first build's folder (a test object at
# -g1 weighs under a third of one at -g). Sanitizer builds are at -g1 already. -DTONARA_FULL_TEST_DEBUG_INFO=ON gives the tests full
# debug information again, to look at a test's variables in gdb.
option(TONARA_FULL_TEST_DEBUG_INFO "Build the test programs with full debug information, as the libraries" OFF)
set(TONARA_TEST_DEBUG_INFO "")
if(NOT TONARA_FULL_TEST_DEBUG_INFO)
    set(TONARA_TEST_DEBUG_INFO $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()
# A test's own code (its cases, fixtures and GoogleTest's macros) at -O1: the
# code under test keeps its build's level, and a test object at -O1 compiles
# faster and weighs a tenth less than at -O2. Release builds, the benchmarks'
# measure, keep -O3 throughout; sanitizer builds are at -O1 already.
set(TONARA_TEST_OPTIMIZATION "")
if(NOT TONARA_SANITIZE)
    set(TONARA_TEST_OPTIMIZATION $<$<CONFIG:RelWithDebInfo>:-O1>)
endif()

# Unity builds: a library's or a test program's sources are compiled a few at a time, each batch
# one compiler run over a generated file that includes them, so the headers they share (the
# standard library, GoogleTest, the toolkit's and the models' own) are read once a batch rather
# than once a file: most of a file's compile time was those headers. Files whose names would clash
# go into different batches (_tonara_unity_scan says how they are read). On by default; off for
# the whole build with -DTONARA_UNITY_BUILD=OFF (every file its own compiler run again, for a
# developer who rebuilds one file at a time), for one target with
# set_target_properties(<target> PROPERTIES TONARA_UNITY_BUILD OFF), and for one file with
# set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON) beside a one-line
# reason. Files with compile options, definitions or include folders of their own, and generated
# ones, always compile alone. (CMake's own UNITY_BUILD includes each file by its absolute path,
# which enters the compiler cache's key through the batch and every __FILE__: a checkout in another
# folder, as each CI run is, found no batch directly in the cache and none whose files log their
# place (HDX's, for one) at all. These batches name each file by its path
# in the repository, found through the root include folder every target has, so a file's
# __FILE__ reads as it does compiled alone.)
option(TONARA_UNITY_BUILD "Compile each library's and test program's sources in batches, one compiler run a batch" ON)
set(TONARA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one batch of a unity build")

function(_tonara_unity_candidate target)
    if(TONARA_UNITY_BUILD)
        set_property(TARGET ${target} PROPERTY TONARA_UNITY_BUILD ON)
        # Once every directory has been read, so that a CMakeLists may still turn a target or a file off.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _tonara_write_unity_batches ${target})")
    endif()
endfunction()

# _tonara_unity_batchable(TARGET SOURCE OUT): whether SOURCE (absolute) may join a batch of TARGET.
function(_tonara_unity_batchable target source out)
    set(${out} FALSE PARENT_SCOPE)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<")
        return()
    endif()
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE in_build)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE in_repository)
    if(in_build OR NOT in_repository)
        return()
    endif()
    foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
            COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value "${source}" TARGET_DIRECTORY ${target} ${property})
        if(value)
            return()
        endif()
    endforeach()
    set(${out} TRUE PARENT_SCOPE)
endfunction()

# _tonara_unity_scan(FILE NAMES USINGS DIRECTIVES): the names FILE declares at namespace scope (its
# own classes, functions, constants and macros, read from the lines that start in the first column,
# as the code's format writes every declaration outside a class), the names its using-declarations
# bring in (as name=namespace::), and its using-directives (those for literal suffixes aside). Two
# files that declare one name may clash in one batch; a name a header declares is not seen here,
# nor a qualified member's definition (which cannot clash).
function(_tonara_unity_scan file out_names out_usings out_directives)
    set(identifier "[A-Za-z_][A-Za-z0-9_]*")
    file(STRINGS "${file}" lines REGEX "^(\\[\\[[^]]*\\]\\] *)?(#define|using|namespace|class|struct|union|enum|template|MATCHER|[A-Za-z_][^(={]*[ *&]${identifier} *([[(={;]|$))")
    set(names)
    set(usings)
    set(directives)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\\[\\[[^]]*\\]\\] *" "" line "${line}")
        if(line MATCHES "^#define +(${identifier})")
            list(APPEND names "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^using namespace +([A-Za-z0-9_:]+)")
            set(used "${CMAKE_MATCH_1}")
            if(NOT used MATCHES "literals$")
                list(APPEND directives "${used}")
            endif()
        elseif(line MATCHES "^using +(::)?(([A-Za-z0-9_]+::)+)(${identifier}) *;")
            list(APPEND usings "${CMAKE_MATCH_4}=${CMAKE_MATCH_2}")
        elseif(line MATCHES "^(namespace|using) +(${identifier}) *=")
            list(APPEND names "${CMAKE_MATCH_2}")
        elseif(line MATCHES "^(using|namespace|template *<[^>]*> *$)")
        elseif(line MATCHES "^(template *<.*> *)?(class|struct|union|enum) +(class +|struct +)?(${identifier})(.*)$")
            set(name "${CMAKE_MATCH_4}")
            set(rest "${CMAKE_MATCH_5}")
            if(NOT rest MATCHES "^ *(;|::)")
                list(APPEND names "${name}")
            endif()
        elseif(line MATCHES "^MATCHER[A-Z_0-9]*\\((${identifier})")
            list(APPEND names "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^[^(={]*[ *&](${identifier}) *([[(={;]|$)")
            set(name "${CMAKE_MATCH_1}")
            if(NOT name MATCHES "^(operator|explicit|const|constexpr|static|inline|virtual|override|final|noexcept)$")
                list(APPEND names "${name}")
            endif()
            # More constants declared on the same line: "kWidth = 220, kHeight = 150".
            string(REGEX MATCHALL ", *${identifier} *=" more "${line}")
            foreach(declared IN LISTS more)
                string(REGEX REPLACE "^, *(${identifier}) *=$" "\\1" declared "${declared}")
                list(APPEND names "${declared}")
            endforeach()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(REMOVE_DUPLICATES directives)
    list(SORT directives)
    list(REMOVE_DUPLICATES usings)
    set(${out_names} "${names}" PARENT_SCOPE)
    set(${out_usings} "${usings}" PARENT_SCOPE)
    set(${out_directives} "${directives}" PARENT_SCOPE)
endfunction()

function(_tonara_write_unity_batches target)
    get_target_property(on ${target} TONARA_UNITY_BUILD)
    if(NOT on)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(batchable)
    set(alone)
    foreach(source IN LISTS sources)
        set(path "${source}")
        if(NOT IS_ABSOLUTE "${path}" AND NOT path MATCHES "^\\$<")
            set(path "${source_dir}/${path}")
        endif()
        _tonara_unity_batchable(${target} "${path}" ok)
        if(ok)
            list(APPEND batchable "${path}")
        else()
            list(APPEND alone "${source}")
        endif()
    endforeach()
    list(LENGTH batchable count)
    if(count LESS 2)
        return()
    endif()
    # Files go into the first batch where none of the names they keep to themselves is taken and
    # whose files bring the same namespaces into scope (a using-directive reaches every later file).
    set(batches)
    set(batch_count 0)
    foreach(path IN LISTS batchable)
        _tonara_unity_scan("${path}" names usings directives)
        set(chosen -1)
        foreach(index RANGE ${batch_count})
            if(index EQUAL batch_count)
                break()
            endif()
            list(LENGTH batch_${index}_files size)
            if(size GREATER_EQUAL TONARA_UNITY_BATCH_SIZE OR NOT "${directives}" STREQUAL "${batch_${index}_directives}")
                continue()
            endif()
            # A name is taken by another file's own declaration of it, or by a using-declaration
            # that brings in another namespace's; one using-declaration may stand in many files.
            set(free TRUE)
            foreach(name IN LISTS names)
                if(name IN_LIST batch_${index}_names OR name IN_LIST batch_${index}_used)
                    set(free FALSE)
                    break()
                endif()
            endforeach()
            foreach(using IN LISTS usings)
                string(REGEX REPLACE "=.*" "" name "${using}")
                if(name IN_LIST batch_${index}_names
                        OR (name IN_LIST batch_${index}_used AND NOT using IN_LIST batch_${index}_usings))
                    set(free FALSE)
                    break()
                endif()
            endforeach()
            if(free)
                set(chosen ${index})
                break()
            endif()
        endforeach()
        if(chosen EQUAL -1)
            set(chosen ${batch_count})
            math(EXPR batch_count "${batch_count} + 1")
            set(batch_${chosen}_files)
            set(batch_${chosen}_names)
            set(batch_${chosen}_usings)
            set(batch_${chosen}_used)
            set(batch_${chosen}_directives "${directives}")
        endif()
        list(APPEND batch_${chosen}_files "${path}")
        list(APPEND batch_${chosen}_names ${names})
        list(APPEND batch_${chosen}_usings ${usings})
        foreach(using IN LISTS usings)
            string(REGEX REPLACE "=.*" "" name "${using}")
            list(APPEND batch_${chosen}_used ${name})
        endforeach()
    endforeach()
    foreach(index RANGE ${batch_count})
        if(index EQUAL batch_count)
            break()
        endif()
        list(LENGTH batch_${index}_files size)
        if(size EQUAL 1)
            list(APPEND alone ${batch_${index}_files})
            continue()
        endif()
        set(content "")
        foreach(path IN LISTS batch_${index}_files)
            file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${path}")
            string(APPEND content "#include \"${name}\"\n")
        endforeach()
        _tonara_write_unity_batch("${binary_dir}/unity/${target}-${index}.cpp" "${content}")
        list(APPEND batches "${binary_dir}/unity/${target}-${index}.cpp")
    endforeach()
    if(NOT batches)
        return()
    endif()
    # g++ takes every file a batch includes for a header, where a class in an anonymous namespace that
    # a named class builds on (a test's fixture under TEST_F) would be defined again in each file that
    # included it; these files are included once, into one batch.
    set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${batches})
    set_property(TARGET ${target} PROPERTY TONARA_UNITY_BATCHED ON)
endfunction()

function(_tonara_write_unity_batch file content)
    # Written only when it changes, so that configuring again recompiles nothing.
    file(CONFIGURE OUTPUT "${file}" CONTENT "// Made by cmake/Tonara.cmake: one compiler run for these sources.\n${content}" @ONLY)
endfunction()

# The repository root is an include directory for everyone: stand-ins are
# included by path ("platform/Foundation/Value.h").
function(tonara_apply_defaults target)
    target_compile_options(${target} PRIVATE ${TONARA_WARNINGS} ${TONARA_SANITIZE} ${TONARA_DEBUG_INFO})
    target_link_options(${target} PRIVATE ${TONARA_SANITIZE} ${TONARA_DEBUG_LINK})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# The project's own libraries are shared objects, so that each executable
# holds its own code and loads the stack it uses, rather than carrying a copy
# of it: statically linked, the 140-odd test programs held some 4 GB between
# them and each link read the whole stack. Every library keeps the default
# visibility and is linked without -Bsymbolic, so that an inline function's
# static, a template's static member and a process-wide slot are one object
# in the process, whichever library asks first. A library's compile commands
# are the same as a static one's (position-independent code is on everywhere,
# and no <name>_EXPORTS macro is defined), so either kind reuses the other's
# objects from the compiler cache. The fuzz build, a folder of its own with a
# few dozen programs, keeps static libraries.
if(TONARA_FUZZ)
    set(tonara_shared_default OFF)
else()
    set(tonara_shared_default ON)
endif()
option(TONARA_SHARED_LIBRARIES "Build the project's own libraries as shared objects" ${tonara_shared_default})

# tonara_library(NAME [STATIC] SOURCES a.cpp ... [INCLUDE dir ...] [DEPS lib ...])
# A shared library (a static one with STATIC, or in a build with
# TONARA_SHARED_LIBRARIES off). INCLUDE directories are public, so a library's
# users can include its headers by file name ("HDXError.h").
function(tonara_library name)
    cmake_parse_arguments(ARG "STATIC" "" "SOURCES;INCLUDE;DEPS" ${ARGN})
    if(TONARA_SHARED_LIBRARIES AND NOT ARG_STATIC)
        add_library(${name} SHARED ${ARG_SOURCES})
        set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
        # A self-contained program's archive of this library is made once every directory
        # has been read, where the system libraries this directory found must still be seen.
        get_directory_property(found IMPORTED_TARGETS)
        foreach(imported IN LISTS found)
            get_target_property(global ${imported} IMPORTED_GLOBAL)
            if(NOT global)
                set_target_properties(${imported} PROPERTIES IMPORTED_GLOBAL TRUE)
            endif()
        endforeach()
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    tonara_apply_defaults(${name})
    _tonara_unity_candidate(${name})
    if(ARG_INCLUDE)
        target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# tonara_library_group(NAME MEMBERS lib ...): libraries whose code calls round
# in a circle, listed in the order they build on each other. Static archives
# may link round a circle; shared objects may not. So in a shared build a
# member links the members before it and, where it named a later one (or an
# aggregate such as Kestrel2 that holds one), takes from it just what compiling
# needs: its headers and definitions, in the order it had them, so that every
# compile command stays as it was. The later members' symbols are found when
# the process loads: whatever links a member from outside the group links the
# whole group (the target NAME), and so loads every member, once. Runs once
# every directory has been read, when the members and aggregates are complete.
function(tonara_library_group name)
    cmake_parse_arguments(ARG "" "" "MEMBERS" ${ARGN})
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_MEMBERS})
    if(TONARA_SHARED_LIBRARIES)
        # A deferred call's arguments are read when it runs: spell them out now.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _tonara_cut_library_group ${name} ${ARG_MEMBERS})")
    endif()
endfunction()

# _tonara_holds_member(ITEM MEMBERS OUT): whether ITEM is one of MEMBERS or an
# aggregate (a project interface library) that links one.
function(_tonara_holds_member item members out)
    set(${out} FALSE PARENT_SCOPE)
    if(item IN_LIST members)
        set(${out} TRUE PARENT_SCOPE)
    elseif(TARGET ${item})
        get_target_property(type ${item} TYPE)
        get_target_property(imported ${item} IMPORTED)
        if(type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
            get_target_property(inner ${item} INTERFACE_LINK_LIBRARIES)
            foreach(link IN LISTS inner)
                _tonara_holds_member("${link}" "${members}" held)
                if(held)
                    set(${out} TRUE PARENT_SCOPE)
                    return()
                endif()
            endforeach()
        endif()
    endif()
endfunction()

# _tonara_compile_only(ITEM MEMBERS OUT): the name of an interface library that gives
# what ITEM gives compiling, links nothing of the group, and links the rest as ITEM did.
function(_tonara_compile_only item members out)
    set(${out} ${item}-compile-only PARENT_SCOPE)
    if(TARGET ${item}-compile-only)
        return()
    endif()
    add_library(${item}-compile-only INTERFACE)
    foreach(usage INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
        get_target_property(value ${item} INTERFACE_${usage})
        if(value)
            set_property(TARGET ${item}-compile-only PROPERTY INTERFACE_${usage} ${value})
        endif()
    endforeach()
    get_property(links GLOBAL PROPERTY _tonara_interface_of_${item})
    if(NOT links)
        get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    endif()
    set(mapped)
    foreach(link IN LISTS links)
        _tonara_holds_member("${link}" "${members}" held)
        if(held)
            _tonara_compile_only(${link} "${members}" link)
        endif()
        list(APPEND mapped ${link})
    endforeach()
    set_property(TARGET ${item}-compile-only PROPERTY INTERFACE_LINK_LIBRARIES ${mapped})
endfunction()

function(_tonara_cut_library_group name)
    set(members ${ARGN})
    # Every member's interface as it was, for the compile-only stand-ins made from it.
    foreach(member IN LISTS members)
        get_target_property(interface ${member} INTERFACE_LINK_LIBRARIES)
        set_property(GLOBAL PROPERTY _tonara_interface_of_${member} ${interface})
    endforeach()
    set(later ${members})
    foreach(member IN LISTS members)
        list(REMOVE_ITEM later ${member})
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_property(links GLOBAL PROPERTY _tonara_interface_of_${member})
            if(property STREQUAL "LINK_LIBRARIES")
                get_target_property(links ${member} LINK_LIBRARIES)
            endif()
            set(mapped)
            foreach(link IN LISTS links)
                _tonara_holds_member("${link}" "${later}" held)
                if(held)
                    _tonara_compile_only(${link} "${members}" link)
                endif()
                list(APPEND mapped ${link})
            endforeach()
            set_property(TARGET ${member} PROPERTY ${property} ${mapped})
        endforeach()
        # Users outside the group load all of it; members link only the earlier ones.
        # The compiler links --as-needed, which would leave out a member a user
        # does not call itself, though another member does.
        set_property(TARGET ${name} PROPERTY INTERFACE_LINK_OPTIONS LINKER:--no-as-needed)
        set_property(TARGET ${member} APPEND PROPERTY INTERFACE_LINK_LIBRARIES
            "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:TONARA_LIBRARY_GROUP>>>:${name}>")
        set_property(TARGET ${member} PROPERTY TONARA_LIBRARY_GROUP ${name})
    endforeach()
endfunction()

# The main() every test executable shares: it sets the environment every test
# needs itself, so that a test executable run by hand behaves as under ctest.
add_library(tonara_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
tonara_apply_defaults(tonara_test_main)
target_link_libraries(tonara_test_main PUBLIC GTest::gtest)

# tonara_tests(NAME [SERIAL [ALONE_LANE LANE]] SOURCES a.cpp ... [DEPS lib ...])
# One GoogleTest executable; each test is its own CTest entry and process.
# SERIAL: ctest runs each of its tests while no other runs, for suites that
# measure audio played on the real clock between processes, where a machine
# loaded by the rest of the suite drops periods the product would not.
# ALONE_LANE: the tests that run alone fall into lanes that share nothing (a
# PipeWire graph of each test's own, say, against the simulated world's shared
# server), and scripts/ctest-lanes.sh runs the lanes side by side, each one test
# at a time; without it a suite is in the lane of those not named.
function(tonara_tests name)
    cmake_parse_arguments(ARG "SERIAL" "ALONE_LANE" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tonara_apply_defaults(${name})
    target_compile_options(${name} PRIVATE ${TONARA_TEST_DEBUG_INFO} ${TONARA_TEST_OPTIMIZATION})
    _tonara_unity_candidate(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock tonara_test_main)
    # The label, the executable's name, lets scripts/sanitize.sh pick suites (ctest -L).
    # A test's own TIMEOUT outranks ctest --timeout, so slower builds raise it here.
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
        _tonara_list_alone_label(${name} "${ARG_ALONE_LANE}")
    endif()
    # NO_PRETTY_VALUES: a value-parameterised test is named by its parameter's name or index, never
    # by the value gtest prints (" # GetParam() = 96-byte object <...>", "(32000, 44100)"): ctest's
    # record of test times takes a name up to its first space, so such a test was never timed, was
    # started last in every run and, slow under a sanitizer, ended the run alone.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES TIMEOUT ${TONARA_TEST_TIMEOUT} LABELS ${name} RUN_SERIAL ${serial})
endfunction()

# tonara_test_runs_alone(TEST [ALONE_LANE LANE]): a test of the calling directory (add_test) that
# runs on the real clock between processes runs alone, as tonara_tests(... SERIAL) runs a suite's:
# ctest runs it while no other of its run does, and it is labelled with its own name.
function(tonara_test_runs_alone test)
    cmake_parse_arguments(ARG "" "ALONE_LANE" "" ${ARGN})
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE LABELS ${test})
    _tonara_list_alone_label(${test} "${ARG_ALONE_LANE}")
endfunction()

function(_tonara_list_alone_label label lane)
    if(lane AND NOT lane MATCHES "^[a-z][a-z0-9-]*$")
        message(FATAL_ERROR "alone lane \"${lane}\" of ${label}: a lane is named in lower-case letters, digits and dashes")
    endif()
    if(lane)
        set_property(GLOBAL APPEND PROPERTY _tonara_alone_labels "${label} ${lane}")
    else()
        set_property(GLOBAL APPEND PROPERTY _tonara_alone_labels ${label})
    endif()
endfunction()

# The labels of the tests that run alone, one a line and each followed by its lane where it has
# one, in <build>/tonara-alone-labels.txt: scripts/ctest-lanes.sh runs each lane's one at a time,
# the lanes side by side, beside the other tests, which it lowers in priority below them. A test
# made to run alone by its own RUN_SERIAL, not through the two helpers above, is not listed and
# runs alone only among the other tests.
function(_tonara_write_alone_labels)
    get_property(labels GLOBAL PROPERTY _tonara_alone_labels)
    list(REMOVE_DUPLICATES labels)
    list(SORT labels)
    list(JOIN labels "\n" text)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/tonara-alone-labels.txt CONTENT "${text}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tonara_write_alone_labels)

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

# tonara_executable(NAME [SELF_CONTAINED] SOURCES a.cpp ... [DEPS lib ...])
# SELF_CONTAINED: for a program that runs with rights its caller lacks (set-user-id)
# or whose signature vouches for its code: it must not load the project's code from
# a folder its caller can write, so it links static archives of its libraries'
# objects (the same objects, archived thin, only the members it uses) and carries
# no run path; it needs only the system's own shared libraries. Also for a program
# that holds a library's objects itself, so that it loads no second copy of them.
function(tonara_executable name)
    cmake_parse_arguments(ARG "SELF_CONTAINED" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tonara_apply_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(ARG_SELF_CONTAINED)
        add_test(NAME ${name}.self-contained COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}>
            -DBUILD_DIR=${CMAKE_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckSelfContained.cmake)
    endif()
    if(ARG_SELF_CONTAINED AND TONARA_SHARED_LIBRARIES)
        set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON)
        # After the library groups are cut, so that the archives link what the libraries do.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _tonara_link_self_contained ${name})")
    endif()
endfunction()

# _tonara_static_items(ITEMS OUT): ITEMS with each of the project's shared libraries
# replaced by its static archive (made on first use), aggregates opened.
function(_tonara_static_items items out)
    set(result)
    foreach(item IN LISTS items)
        if(item MATCHES "^::@")
            continue()
        endif()
        if(NOT TARGET ${item})
            list(APPEND result ${item})
            continue()
        endif()
        get_target_property(type ${item} TYPE)
        get_target_property(imported ${item} IMPORTED)
        if(imported)
            list(APPEND result ${item})
        elseif(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
            _tonara_static_archive(${item})
            list(APPEND result ${item}-static)
        else()
            list(APPEND result ${item})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_tonara_static_archive library)
    if(TARGET ${library}-static)
        return()
    endif()
    # Made before its links are, which may lead back to it round a circle.
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        add_library(${library}-static INTERFACE)
        get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
    else()
        add_library(${library}-static STATIC $<TARGET_OBJECTS:${library}>)
        set_target_properties(${library}-static PROPERTIES STATIC_LIBRARY_OPTIONS --thin
            EXCLUDE_FROM_ALL ON LINK_INTERFACE_MULTIPLICITY 8)
        get_target_property(links ${library} LINK_LIBRARIES)
    endif()
    get_target_property(group ${library} TONARA_LIBRARY_GROUP)
    if(group)
        # A member of a circle links the whole circle again; archives may go round it.
        list(APPEND links ${group})
    endif()
    _tonara_static_items("${links}" static_links)
    list(REMOVE_ITEM static_links ${library}-static)
    target_link_libraries(${library}-static INTERFACE ${static_links})
    foreach(usage INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_OPTIONS)
        get_target_property(value ${library} INTERFACE_${usage})
        if(value)
            set_property(TARGET ${library}-static APPEND PROPERTY INTERFACE_${usage} ${value})
        endif()
    endforeach()
endfunction()

function(_tonara_link_self_contained name)
    get_target_property(links ${name} LINK_LIBRARIES)
    _tonara_static_items("${links}" static_links)
    set_property(TARGET ${name} PROPERTY LINK_LIBRARIES ${static_links})
endfunction()
