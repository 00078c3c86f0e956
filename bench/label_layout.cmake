tarnhold_bench(label_layout LIBS engine bench_gl_context)
