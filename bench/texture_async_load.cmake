# Loading 100 PNG textures of 256 x 256 on the texture cache's loader thread
# while the main thread runs frames. The uploads need a GL context, so the
# program opens a hidden GLFW window.
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
pkg_check_modules(BENCH_GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(BENCH_GLEW REQUIRED IMPORTED_TARGET glew)
tarnhold_bench(texture_async_load LIBS engine_renderer engine_scene engine_platform PkgConfig::BENCH_GLFW3
               PkgConfig::BENCH_GLEW OpenGL::GL)
target_sources(texture_async_load PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/fake_glview.cpp")
