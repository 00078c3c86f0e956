# Draws 1k, 10k and 50k quads a frame through the renderer under Mesa, in a
# hidden GLFW window of its own.
tarnhold_bench(renderer_batching LIBS engine bench_gl_context)
