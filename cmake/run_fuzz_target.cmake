# One short, repeatable run of a fuzz target (cmake -P), as the "fuzz" tests
# run it: FUZZER, WORK_DIR, RUNS, SEED, INPUT_TIMEOUT, and optionally
# SEED_TOOL with SEED_ARGS (blank-separated) to write the seed inputs, or
# SEED_FOLDER, a folder of seed files to copy.
# A crash, sanitizer report, leak or hang fails the run and leaves the input
# in WORK_DIR to replay with `<fuzzer> <input>`.

foreach(required FUZZER WORK_DIR RUNS SEED INPUT_TIMEOUT)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "run_fuzz_target: ${required} is not set")
    endif()
endforeach()
if(NOT EXISTS "${FUZZER}")
    message(FATAL_ERROR "run_fuzz_target: ${FUZZER} is not built (build the dev preset)")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/seeds" "${WORK_DIR}/corpus")

if(SEED_TOOL)
    separate_arguments(seed_args UNIX_COMMAND "${SEED_ARGS}")
    execute_process(COMMAND "${SEED_TOOL}" ${seed_args} "${WORK_DIR}/seeds" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "run_fuzz_target: the seed generator ${SEED_TOOL} failed (${result})")
    endif()
endif()

if(SEED_FOLDER)
    file(GLOB seed_files "${SEED_FOLDER}/*")
    file(COPY ${seed_files} DESTINATION "${WORK_DIR}/seeds")
endif()

# New inputs go to the corpus folder, so the seeds stay as generated.
# close_fd_mask=3: the target's own log lines would flood the test log;
# libFuzzer and the sanitizers still report on their own copy of stderr.
execute_process(COMMAND "${FUZZER}" "-seed=${SEED}" "-runs=${RUNS}" "-timeout=${INPUT_TIMEOUT}" -close_fd_mask=3
                        -print_final_stats=1 "-artifact_prefix=${WORK_DIR}/" "${WORK_DIR}/corpus"
                        "${WORK_DIR}/seeds"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "run_fuzz_target: ${FUZZER} failed (${result}); its input is in ${WORK_DIR}")
endif()
