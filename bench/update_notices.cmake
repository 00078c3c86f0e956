# One frame of the update scene with 200 rising notices, beside a raw loop
# moving 200 labels. Labels need a GL context: run under xvfb-run.
tarnhold_bench(update_notices LIBS game_update bench_gl_context)
