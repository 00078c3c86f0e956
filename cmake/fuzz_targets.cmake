# libFuzzer targets: built with clang apart from the main (g++) tree, and run
# briefly by the test command.
#
# fuzz/CMakeLists.txt names each target in one line:
#
#     tarnhold_fuzz_target(<source>.cpp LIBS <library>... [SEEDS <tool> [<arg>...] | SEED_FOLDER <folder>]
#                          [RUNS <count>])
#
# LIBS are the targets the fuzzer links (engine, game_common, ...). SEEDS is
# a generator target of this tree, run as `<tool> <arg>... <folder>` before
# each run to write the seed inputs; generated seeds are never committed.
# SEED_FOLDER names a folder of hand-made seed files instead.
# RUNS is the number of inputs the short run tries (kTarnholdFuzzDefaultRuns
# when not given): the whole set must stay well under two minutes on two cores.
#
# In the main tree (TARNHOLD_FUZZ_TESTS, on with the sanitizer test build) each
# target becomes a ctest test labelled "fuzz" with a fixed seed, and
# tarnhold_fuzz_finish() adds the clang build of every target, in
# <build>/fuzz-clang, configured like the "fuzz" preset: ASan + UBSan,
# coverage for libFuzzer in every library, only the fuzz targets and what
# they link built. In that clang tree (TARNHOLD_BUILD_FUZZ) the same lines
# make the fuzzer executables.

include(ExternalProject)

set(TARNHOLD_FUZZ_DEFAULT_RUNS 20000)
# The libFuzzer seed of every short run, so that a run repeats exactly.
set(TARNHOLD_FUZZ_SEED 1)
# Seconds one input may take before the short run counts it as a hang.
set(TARNHOLD_FUZZ_INPUT_TIMEOUT_SECONDS 20)
# Seconds a whole short run may take.
set(TARNHOLD_FUZZ_TEST_TIMEOUT_SECONDS 110)
set(TARNHOLD_FUZZ_CLANG_DIR "${CMAKE_BINARY_DIR}/fuzz-clang")
set(TARNHOLD_FUZZ_BUILD_JOBS 2 CACHE STRING "Parallel jobs of the clang build of the fuzz targets")

function(tarnhold_fuzz_target source)
    cmake_parse_arguments(ARG "" "RUNS;SEED_FOLDER" "LIBS;SEEDS" ${ARGN})
    if(NOT ARG_LIBS)
        message(FATAL_ERROR "tarnhold_fuzz_target(${source}): name the libraries it links with LIBS")
    endif()
    get_filename_component(name "${source}" NAME_WE)
    set_property(GLOBAL APPEND PROPERTY TARNHOLD_FUZZ_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    if(TARNHOLD_BUILD_FUZZ)
        add_executable(${name} "${source}")
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    elseif(TARNHOLD_FUZZ_TESTS)
        set_property(GLOBAL APPEND PROPERTY TARNHOLD_FUZZ_TARGETS ${name})
        _tarnhold_fuzz_test(${name} "${ARG_RUNS}" "${ARG_SEEDS}" "${ARG_SEED_FOLDER}")
    endif()
endfunction()

# The short run of one target: seeds written afresh into an empty folder, the
# clang-built fuzzer run over them with a fixed seed and run count.
function(_tarnhold_fuzz_test name runs seeds seed_folder)
    if(NOT runs)
        set(runs ${TARNHOLD_FUZZ_DEFAULT_RUNS})
    endif()
    set(seed_tool "")
    set(seed_args "")
    if(seeds)
        list(POP_FRONT seeds tool)
        set(seed_tool "$<TARGET_FILE:${tool}>")
        # One argument through ctest: the script splits it again.
        list(JOIN seeds " " seed_args)
    endif()
    add_test(NAME fuzz.${name}
             COMMAND "${CMAKE_COMMAND}" "-DFUZZER=${TARNHOLD_FUZZ_CLANG_DIR}/fuzz/${name}"
                     "-DWORK_DIR=${CMAKE_BINARY_DIR}/fuzz/${name}" "-DRUNS=${runs}" "-DSEED=${TARNHOLD_FUZZ_SEED}"
                     "-DINPUT_TIMEOUT=${TARNHOLD_FUZZ_INPUT_TIMEOUT_SECONDS}" "-DSEED_TOOL=${seed_tool}"
                     "-DSEED_ARGS=${seed_args}" "-DSEED_FOLDER=${seed_folder}" -P "${PROJECT_SOURCE_DIR}/cmake/run_fuzz_target.cmake")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${TARNHOLD_FUZZ_TEST_TIMEOUT_SECONDS})
endfunction()

# Called once, after the last tarnhold_fuzz_target: every source in the
# folder must be a registered target (a fuzzer nothing builds checks
# nothing), and the main tree gets the clang build of them all.
function(tarnhold_fuzz_finish)
    get_property(registered GLOBAL PROPERTY TARNHOLD_FUZZ_SOURCES)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(source IN LISTS sources)
        if(NOT source IN_LIST registered)
            message(FATAL_ERROR "${source} is no fuzz target: name it with tarnhold_fuzz_target() in "
                                "${CMAKE_CURRENT_LIST_FILE}")
        endif()
    endforeach()
    if(TARNHOLD_FUZZ_TESTS)
        _tarnhold_fuzz_clang_build()
    endif()
endfunction()

function(_tarnhold_fuzz_find_clang)
    find_program(TARNHOLD_FUZZ_CXX NAMES clang++-14 clang++)
    find_program(TARNHOLD_FUZZ_CC NAMES clang-14 clang)
    if(NOT TARNHOLD_FUZZ_CXX OR NOT TARNHOLD_FUZZ_CC)
        message(FATAL_ERROR "The fuzz targets need clang (scripts/install-deps installs clang-14), "
                            "or configure with -DTARNHOLD_FUZZ_TESTS=OFF")
    endif()
    execute_process(COMMAND "${TARNHOLD_FUZZ_CXX}" -print-resource-dir OUTPUT_VARIABLE resource_dir
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(GLOB libfuzzer "${resource_dir}/lib/linux/libclang_rt.fuzzer-*.a")
    if(NOT libfuzzer)
        message(FATAL_ERROR "${TARNHOLD_FUZZ_CXX} has no libFuzzer (scripts/install-deps installs "
                            "libclang-rt-14-dev), or configure with -DTARNHOLD_FUZZ_TESTS=OFF")
    endif()
endfunction()

function(_tarnhold_fuzz_clang_build)
    _tarnhold_fuzz_find_clang()
    get_property(targets GLOBAL PROPERTY TARNHOLD_FUZZ_TARGETS)
    # -O1 and line tables only, as fuzzing builds go: most of the speed of -O2
    # at a fraction of the compile time, and stack traces with lines.
    set(flags "-O1 -gline-tables-only")
    ExternalProject_Add(fuzz_targets
        SOURCE_DIR "${PROJECT_SOURCE_DIR}"
        BINARY_DIR "${TARNHOLD_FUZZ_CLANG_DIR}"
        PREFIX "${CMAKE_BINARY_DIR}/fuzz-clang-steps"
        CMAKE_GENERATOR "${CMAKE_GENERATOR}"
        CMAKE_CACHE_ARGS
            "-DCMAKE_C_COMPILER:FILEPATH=${TARNHOLD_FUZZ_CC}"
            "-DCMAKE_CXX_COMPILER:FILEPATH=${TARNHOLD_FUZZ_CXX}"
            "-DCMAKE_BUILD_TYPE:STRING=RelWithDebInfo"
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO:STRING=${flags}"
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=${flags}"
            "-DTARNHOLD_SANITIZE:BOOL=ON"
            "-DTARNHOLD_BUILD_FUZZ:BOOL=ON"
            "-DTARNHOLD_BUILD_TESTS:BOOL=OFF"
            "-DTARNHOLD_BUILD_BENCH:BOOL=OFF"
        BUILD_COMMAND "${CMAKE_COMMAND}" --build "${TARNHOLD_FUZZ_CLANG_DIR}" --target ${targets}
                      --parallel ${TARNHOLD_FUZZ_BUILD_JOBS}
        BUILD_ALWAYS TRUE
        INSTALL_COMMAND ""
        USES_TERMINAL_CONFIGURE TRUE
        USES_TERMINAL_BUILD TRUE)
endfunction()
