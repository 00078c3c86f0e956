# The terrain's height and ray queries and its mesh data beside raw loops
# over the same samples.
tarnhold_bench(terrain LIBS game_world)
