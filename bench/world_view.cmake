# A frame of the world view's generated scene with 200 boxes and 50 walking
# robots through the Game dialog's world view (shadows off, the whole-world
# shadow map, the near map over the low map) on a fixed camera path, beside a raw
# frame drawing the same boxes and ground through the render layer alone.
# The scene's game comes from the tests' world-view harness, so the
# benchmark is built with the tests.
if(TARGET test_support_world_view)
    tarnhold_bench(world_view LIBS test_support_world_view world_fixtures game_client bench_gl_context
                   test_support_counting_allocator)
    target_compile_definitions(world_view PRIVATE TARNHOLD_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
endif()
