# The terrain loader's strip over a 255 x 255 window, in 16-bit and 32-bit
# indices, beside a raw strip loop writing the same indices.
tarnhold_bench(terrain_indices LIBS game_world)
