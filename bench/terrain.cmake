# The terrain's height and ray queries and its mesh data beside raw loops
# over the same samples; the world load task beside a raw read of its files.
tarnhold_bench(terrain LIBS game_world world_fixtures entity_fixtures)
