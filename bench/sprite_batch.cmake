# 2,000 sprites of one sheet in one batch node: draw calls and CPU time per
# frame. The atlas and the draw need GL, so the program opens a hidden GLFW
# window for its context.
tarnhold_bench(sprite_batch LIBS engine sprite_sheet_fixtures bench_gl_context)
