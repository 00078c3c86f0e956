tarnhold_bench(frame_pacing LIBS engine_platform engine_scene)
target_sources(frame_pacing PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/fake_glview.cpp")
