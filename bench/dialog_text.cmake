# A chat box's text: a thousand chat lines appended to a wrapping text and a
# thousand unchanged rebuilds, beside an engine label measuring the same
# segments. The sample interface's fonts are read from data/game.
tarnhold_bench(dialog_text LIBS game_dialog bench_gl_context)
target_compile_definitions(dialog_text PRIVATE TARNHOLD_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
