# Twenty generated sprite sheets loaded through the game's sheet list to the
# last completion, beside a plain decode-parse-upload loop of the same files.
tarnhold_bench(sheet_loading LIBS game_common engine bench_gl_context sample_data)
