# Loading 100 PNG textures of 256 x 256 on the texture cache's loader thread
# while the main thread runs frames. The uploads need a GL context, so the
# program opens a hidden GLFW window.
tarnhold_bench(texture_async_load LIBS engine bench_gl_context)
