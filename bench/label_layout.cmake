find_package(PkgConfig REQUIRED)
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
tarnhold_bench(label_layout LIBS engine_text engine_platform PkgConfig::GLFW3 PkgConfig::GLEW)
