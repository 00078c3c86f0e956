# Helpers shared by every folder's CMakeLists.txt.
#
# A folder is one library target made of every .cpp file in it, so adding a
# file pair never needs an edit here; CONFIGURE_DEPENDS makes Ninja notice new
# files on the next build.

# SUBFOLDERS names folders below this one whose sources, at any depth, belong
# to the same library (a subsystem split into folders for reading).
function(tarnhold_library target)
    cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE;SUBFOLDERS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
    foreach(subfolder IN LISTS ARG_SUBFOLDERS)
        file(GLOB_RECURSE sub_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/*.cpp")
        list(APPEND sources ${sub_sources})
    endforeach()
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    else()
        # A folder whose first sources a later change brings: keep the target
        # so that dependants can already name it.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LIBS})
    endif()
endfunction()

# The GL test programs' sanitizer settings, as a test property so that a plain
# ctest run uses them too. Under AddressSanitizer their leak check is on, as
# everywhere (the GL fixture keeps Mesa's driver loaded so that its memory is
# not mistaken for ours). The sanitizer's tracking of dynamically loaded
# libraries' thread-local blocks is off: with Mesa's driver loaded it now and
# then records a stale block, and the leak check then crashes at exit after
# every case passed; our own code keeps nothing only in such blocks.
# Under ThreadSanitizer every
# test program reads a suppression file that names libraries which are not
# instrumented and whose threads' hand-offs look like races (Mesa's software
# driver, GLib's D-Bus thread); it names those libraries only, so our own races
# still fail the tests.
set(TARNHOLD_TEST_ENVIRONMENT "")
set(TARNHOLD_GL_TEST_ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0")
if(TARNHOLD_TSAN)
    set(TARNHOLD_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp")
    set(TARNHOLD_GL_TEST_ENVIRONMENT "${TARNHOLD_TEST_ENVIRONMENT}")
endif()

# A test program runs its cases in a few processes (googletest's sharding),
# not one process per case: starting a sanitized process, and for a GL program
# a window and a software GL context, costs more than most cases do. So every
# case must pass after other cases of its program ran in the same process.
# TARNHOLD_TEST_PER_CASE=ON registers each case on its own instead, to find a
# case that depends on running first; running the program directly with
# --gtest_filter does the same for one case.
set(TARNHOLD_TEST_SHARDS 3 CACHE STRING "Processes each test program's cases are spread over")
option(TARNHOLD_TEST_PER_CASE "Register every test case as a ctest test of its own" OFF)

# tarnhold_test_program(<executable> LABELS <labels> [SERIAL] [ENVIRONMENT <vars>])
function(tarnhold_test_program executable)
    cmake_parse_arguments(ARG "SERIAL" "" "LABELS;ENVIRONMENT" ${ARGN})
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    if(TARNHOLD_TEST_PER_CASE)
        # gtest_discover_tests splits a list value and would drop the later
        # properties: one label and one variable only.
        list(GET ARG_LABELS 0 label)
        gtest_discover_tests(${executable} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS "${label}" TIMEOUT 300 RUN_SERIAL ${serial} ENVIRONMENT "${ARG_ENVIRONMENT}")
        return()
    endif()
    foreach(index RANGE 1 ${TARNHOLD_TEST_SHARDS})
        math(EXPR shard "${index} - 1")
        set(name "${executable}.${index}of${TARNHOLD_TEST_SHARDS}")
        add_test(NAME ${name} COMMAND ${executable} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600 RUN_SERIAL ${serial}
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${TARNHOLD_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};${ARG_ENVIRONMENT}")
    endforeach()
endfunction()

# Most of a test file's compile time goes to the standard library's and
# googletest's headers. With TARNHOLD_TEST_BATCH_SIZE above 1 (the dev preset)
# a test program's files are compiled in batches: each batch is one generated
# file that includes up to that many of them, so those headers are read once
# a batch. Names at file scope, unnamed namespaces included, must therefore not
# repeat between the files of one test program. The batches name their files
# relative to the checkout, so that the compiler cache serves another clone of
# the tree too. At 1 (the default, and the release preset's) every file is
# compiled on its own, which keeps each file complete without its neighbours'
# includes.
set(TARNHOLD_TEST_BATCH_SIZE 1 CACHE STRING "Test files compiled together as one translation unit (1: each on its own)")

# tarnhold_test_sources(<out-var> <executable> <sources...>): the sources to
# give add_executable.
function(tarnhold_test_sources out executable)
    set(sources ${ARGN})
    list(LENGTH sources total)
    if(TARNHOLD_TEST_BATCH_SIZE LESS_EQUAL 1 OR total LESS_EQUAL 1)
        set(${out} ${sources} PARENT_SCOPE)
        return()
    endif()
    list(SORT sources)
    # Batches of near-equal size (nine files make five and four, not eight
    # and one), so that they compile in about the same time.
    math(EXPR count "(${total} + ${TARNHOLD_TEST_BATCH_SIZE} - 1) / ${TARNHOLD_TEST_BATCH_SIZE}")
    set(batches)
    set(first 0)
    foreach(batch RANGE 1 ${count})
        math(EXPR last "${total} * ${batch} / ${count}")
        set(content "// Generated by the build: one translation unit for these test files.\n")
        math(EXPR final "${last} - 1")
        foreach(index RANGE ${first} ${final})
            list(GET sources ${index} source)
            file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
            string(APPEND content "#include \"${relative}\"\n")
        endforeach()
        set(batch_file "${CMAKE_CURRENT_BINARY_DIR}/${executable}_batch_${batch}.cpp")
        # Rewritten only when its list changed, so a new configure run
        # rebuilds nothing.
        file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${content}" @ONLY)
        list(APPEND batches "${batch_file}")
        set(first ${last})
    endforeach()
    # Listed for editors; the batches compile them.
    set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY TRUE)
    set(${out} ${batches} ${sources} PARENT_SCOPE)
endfunction()

# One test executable per source folder: tarnhold_tests(<suite> [LIBRARY <target>])
# tests <target>, by default the target named <suite> (the engine's folders all
# test the one "engine" library, each in a suite of its own). Files ending in
# _gl_test.cpp need a GL context: they go into a second executable labelled
# "gl", run with TARNHOLD_GL_TEST_ENVIRONMENT. SERIAL runs a suite's tests
# alone: suites that measure delivery over loopback or real-time audio output
# must not compete with a full parallel run for the CPU.
function(tarnhold_tests target)
    cmake_parse_arguments(ARG "SERIAL" "LIBRARY" "LIBS" ${ARGN})
    set(library ${target})
    if(ARG_LIBRARY)
        set(library ${ARG_LIBRARY})
    endif()
    set(serial)
    if(ARG_SERIAL)
        set(serial SERIAL)
    endif()
    file(GLOB all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    file(GLOB gl CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_gl_test.cpp")
    set(plain ${all})
    if(gl)
        list(REMOVE_ITEM plain ${gl})
    endif()
    if(plain)
        tarnhold_test_sources(plain ${target}_tests ${plain})
        add_executable(${target}_tests ${plain})
        target_link_libraries(${target}_tests PRIVATE ${library} ${ARG_LIBS} test_support GTest::gmock GTest::gtest_main)
        tarnhold_test_program(${target}_tests LABELS ${target} ${serial} ENVIRONMENT "${TARNHOLD_TEST_ENVIRONMENT}")
    endif()
    if(gl)
        tarnhold_test_sources(gl ${target}_gl_tests ${gl})
        add_executable(${target}_gl_tests ${gl})
        target_link_libraries(${target}_gl_tests PRIVATE ${library} ${ARG_LIBS} test_support_gl GTest::gmock GTest::gtest_main)
        tarnhold_test_program(${target}_gl_tests LABELS gl ${target} ENVIRONMENT "${TARNHOLD_GL_TEST_ENVIRONMENT}")
    endif()
endfunction()
