# A menu's long list: 1,000 rows measured through their prototype and laid
# out, then 100 scroll steps over them, beside one engine label laying out
# the same texts. The sample interface's fonts are read from data/game.
tarnhold_bench(dialog_list LIBS game_dialog bench_gl_context)
target_compile_definitions(dialog_list PRIVATE TARNHOLD_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
