# The interface's frames (aiming and the automatic target choice) over 500
# robots of a generated world, beside the same terrain rays and world
# queries called directly.
tarnhold_bench(interface_update LIBS game_client test_support_game_world)
