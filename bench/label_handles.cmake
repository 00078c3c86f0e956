# Two hundred world labels a frame through the label pool, beside making the
# same labels anew every frame.
tarnhold_bench(label_handles LIBS game_common engine bench_gl_context)
