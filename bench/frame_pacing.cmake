tarnhold_bench(frame_pacing LIBS engine)
target_sources(frame_pacing PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/fake_gl_view.cpp")
