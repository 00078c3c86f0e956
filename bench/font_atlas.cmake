# Glyphs per second filling TrueType atlases. The pages are GL textures, so
# the program opens a hidden GLFW window for its context.
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
pkg_check_modules(BENCH_GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(BENCH_GLEW REQUIRED IMPORTED_TARGET glew)
tarnhold_bench(font_atlas LIBS engine_text PkgConfig::BENCH_GLFW3 PkgConfig::BENCH_GLEW OpenGL::GL)
