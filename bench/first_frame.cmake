# The program's first frame beside a raw window's: each start a process of
# its own. The program side is the program's own entry built with a hook that
# reports its first buffer swap and then closes the window; the raw side is a
# small GLFW program. Both run on a copy of the sample data.
if(TARGET tarnhold)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(FIRST_FRAME_GLFW3 REQUIRED IMPORTED_TARGET glfw3)
    pkg_check_modules(FIRST_FRAME_GLEW REQUIRED IMPORTED_TARGET glew)
    find_package(OpenGL REQUIRED)
    add_executable(first_frame_program "${PROJECT_SOURCE_DIR}/app/main.cpp" first_frame_swap_hook.cpp)
    target_include_directories(first_frame_program PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(first_frame_program PRIVATE game engine PkgConfig::FIRST_FRAME_GLEW PkgConfig::FIRST_FRAME_GLFW3
                                                      OpenGL::GL ${CMAKE_DL_LIBS})
    add_executable(first_frame_raw_window first_frame_raw_window.cpp)
    target_include_directories(first_frame_raw_window PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(first_frame_raw_window PRIVATE PkgConfig::FIRST_FRAME_GLFW3 PkgConfig::FIRST_FRAME_GLEW
                                                         OpenGL::GL)
    tarnhold_bench(first_frame)
    target_include_directories(first_frame PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_definitions(first_frame PRIVATE TARNHOLD_DATA_DIR="${PROJECT_SOURCE_DIR}/data"
        TARNHOLD_FIRST_FRAME_PROGRAM="$<TARGET_FILE:first_frame_program>"
        TARNHOLD_FIRST_FRAME_RAW_WINDOW="$<TARGET_FILE:first_frame_raw_window>")
    add_dependencies(first_frame first_frame_program first_frame_raw_window sample_data_files entity_sample_data
                     world_sample_data)
endif()
