# libFuzzer targets, built in the clang sanitizer tree (TARNHOLD_BUILD_FUZZ,
# the dev preset) beside the tests, and run briefly by the test command.
#
# fuzz/CMakeLists.txt names each target in one line:
#
#     tarnhold_fuzz_target(<source>.cpp LIBS <library>... [SEEDS <tool> [<arg>...] | SEED_FOLDER <folder>]
#                          [RUNS <count>] [ENTRY <function>])
#
# LIBS are the targets the fuzzer links (engine, game_common, ...). SEEDS is
# a generator target of this tree, run as `<tool> <arg>... <folder>` before
# each run to write the seed inputs; generated seeds are never committed.
# SEED_FOLDER names a folder of hand-made seed files instead.
# RUNS is the number of inputs the short run tries (kTarnholdFuzzDefaultRuns
# when not given): the whole set must stay well under two minutes on two cores.
# ENTRY names the entry function of a source that a test suite feeds too: the
# source defines <function> instead of LLVMFuzzerTestOneInput and is compiled
# once, into the object library <source>_entry, which the fuzz target and the
# suite both link; the fuzz target's link names it LLVMFuzzerTestOneInput.
#
# With the tests on too, each target becomes a ctest test labelled "fuzz"
# with a fixed seed.

set(TARNHOLD_FUZZ_DEFAULT_RUNS 20000)
# The libFuzzer seed of every short run, so that a run repeats exactly.
set(TARNHOLD_FUZZ_SEED 1)
# Seconds one input may take before the short run counts it as a hang.
set(TARNHOLD_FUZZ_INPUT_TIMEOUT_SECONDS 20)
# Seconds a whole short run may take.
set(TARNHOLD_FUZZ_TEST_TIMEOUT_SECONDS 110)

function(tarnhold_fuzz_target source)
    cmake_parse_arguments(ARG "" "RUNS;SEED_FOLDER;ENTRY" "LIBS;SEEDS" ${ARGN})
    if(NOT ARG_LIBS)
        message(FATAL_ERROR "tarnhold_fuzz_target(${source}): name the libraries it links with LIBS")
    endif()
    get_filename_component(name "${source}" NAME_WE)
    set_property(GLOBAL APPEND PROPERTY TARNHOLD_FUZZ_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    if(ARG_ENTRY AND (TARNHOLD_BUILD_FUZZ OR TARNHOLD_BUILD_TESTS))
        add_library(${name}_entry OBJECT "${source}")
        target_link_libraries(${name}_entry PUBLIC ${ARG_LIBS})
    endif()
    if(TARNHOLD_BUILD_FUZZ)
        # A tree from before the fuzz targets were built in it kept each short
        # run's inputs in a folder named after the target, where the target
        # now goes; those inputs are written afresh by every run.
        if(IS_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}")
            file(REMOVE_RECURSE "${CMAKE_CURRENT_BINARY_DIR}/${name}")
        endif()
        if(ARG_ENTRY)
            add_executable(${name} $<TARGET_OBJECTS:${name}_entry>)
            target_link_libraries(${name} PRIVATE ${name}_entry)
            target_link_options(${name} PRIVATE -fsanitize=fuzzer "LINKER:--defsym=LLVMFuzzerTestOneInput=${ARG_ENTRY}")
        else()
            add_executable(${name} "${source}")
            target_link_libraries(${name} PRIVATE ${ARG_LIBS})
            target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        endif()
        if(TARNHOLD_BUILD_TESTS)
            _tarnhold_fuzz_test(${name} "${ARG_RUNS}" "${ARG_SEEDS}" "${ARG_SEED_FOLDER}")
        endif()
    endif()
endfunction()

# The short run of one target: seeds written afresh into an empty folder, the
# fuzzer run over them with a fixed seed and run count.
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
             COMMAND "${CMAKE_COMMAND}" "-DFUZZER=$<TARGET_FILE:${name}>"
                     "-DWORK_DIR=${CMAKE_BINARY_DIR}/fuzz-runs/${name}" "-DRUNS=${runs}" "-DSEED=${TARNHOLD_FUZZ_SEED}"
                     "-DINPUT_TIMEOUT=${TARNHOLD_FUZZ_INPUT_TIMEOUT_SECONDS}" "-DSEED_TOOL=${seed_tool}"
                     "-DSEED_ARGS=${seed_args}" "-DSEED_FOLDER=${seed_folder}" -P "${PROJECT_SOURCE_DIR}/cmake/run_fuzz_target.cmake")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${TARNHOLD_FUZZ_TEST_TIMEOUT_SECONDS})
endfunction()

# Called once, after the last tarnhold_fuzz_target: every source in the
# folder must be a registered target (a fuzzer nothing builds checks
# nothing).
function(tarnhold_fuzz_finish)
    get_property(registered GLOBAL PROPERTY TARNHOLD_FUZZ_SOURCES)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(source IN LISTS sources)
        if(NOT source IN_LIST registered)
            message(FATAL_ERROR "${source} is no fuzz target: name it with tarnhold_fuzz_target() in "
                                "${CMAKE_CURRENT_LIST_FILE}")
        endif()
    endforeach()
endfunction()
