# A thousand frames of the interface's update with aiming and the automatic
# target choice over 500 robots of a generated world, beside the same
# terrain rays and world queries called directly.
tarnhold_bench(interface_update LIBS game_client)
