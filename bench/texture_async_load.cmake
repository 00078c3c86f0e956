# Loading 100 PNG textures of 256 x 256 on the texture cache's loader thread
# while the main thread runs paced frames, beside a plain thread decoding
# the same files with libpng and the frames uploading them. The uploads need
# a GL context, so the program opens a hidden GLFW window.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_LIBPNG REQUIRED IMPORTED_TARGET libpng)
tarnhold_bench(texture_async_load LIBS engine bench_gl_context PkgConfig::BENCH_LIBPNG)
