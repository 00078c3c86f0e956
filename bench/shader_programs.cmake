# The surface programs of a test scene built by the shader program manager,
# beside raw glCompileShader/glLinkProgram of the same prepared sources.
tarnhold_bench(shader_programs LIBS game_renderer bench_gl_context)
target_compile_definitions(shader_programs PRIVATE TARNHOLD_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
