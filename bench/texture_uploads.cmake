# 200 PNG textures through the render layer's loader and its budgeted
# uploads, beside plain decodes and glTexImage2D calls. Needs an X display.
tarnhold_bench(texture_uploads LIBS game_renderer engine bench_gl_context)
