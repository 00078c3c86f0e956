# The interface's frames (aiming and the automatic target choice) over 500
# robots of a generated world, beside the same terrain rays and world
# queries called directly. The world comes from the tests' game-world
# fixture, so the benchmark is built with the tests.
if(TARGET test_support_game_world)
    tarnhold_bench(interface_update LIBS game_client test_support_game_world)
endif()
