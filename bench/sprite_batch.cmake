# 2,000 sprites of one sheet in one batch node: draw calls and CPU time per
# frame. The atlas and the draw need GL, so the program opens a hidden GLFW
# window for its context.
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
pkg_check_modules(SPRITE_BENCH_GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(SPRITE_BENCH_GLEW REQUIRED IMPORTED_TARGET glew)
tarnhold_bench(sprite_batch LIBS engine_scene engine_platform test_support_view sprite_sheet_fixtures
               PkgConfig::SPRITE_BENCH_GLFW3 PkgConfig::SPRITE_BENCH_GLEW OpenGL::GL)
