# Draws 1k, 10k and 50k quads a frame through the renderer under Mesa: it
# opens its own hidden GLFW window and loads GLEW.
find_package(OpenGL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RENDERER_BATCHING_GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(RENDERER_BATCHING_GLEW REQUIRED IMPORTED_TARGET glew)
tarnhold_bench(renderer_batching LIBS engine_renderer engine_scene engine_platform engine_core test_support_view
    PkgConfig::RENDERER_BATCHING_GLFW3 PkgConfig::RENDERER_BATCHING_GLEW OpenGL::GL)
