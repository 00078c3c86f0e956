# A frame of 500 passive objects of 10 models through the scene back-end
# (draw calls and occlusion queries a frame), as 500 entities and as 10
# entities of 50 instances, beside raw glDrawElements of the same buffers.
tarnhold_bench(scene_backend LIBS game_renderer render_fixtures bench_gl_context)
target_compile_definitions(scene_backend PRIVATE TARNHOLD_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
