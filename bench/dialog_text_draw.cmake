# A busy interface's drawing pass: 300 texts of 50 coloured runs drawn by the
# dialog system, beside visiting the same labels directly.
tarnhold_bench(dialog_text_draw LIBS game_dialog bench_gl_context)
target_compile_definitions(dialog_text_draw PRIVATE TARNHOLD_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
