# One game-screen update (zone and information indicators, bars, level bar)
# over 500 zones and 5,000 robots, as the screen's rules do it and as its
# work function runs it on the sample Game layout, beside a raw loop of the
# seven zone scans. The sample interface is read from data/game; its labels
# need a GL context (xvfb-run). The robots come from the tests' game-world
# fixture, so the benchmark is built with the tests.
if(TARGET test_support_game_world)
    tarnhold_bench(hud_update LIBS game_client test_support_game_world bench_gl_context)
    target_compile_definitions(hud_update PRIVATE TARNHOLD_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
    add_dependencies(hud_update sample_data_files)
endif()
