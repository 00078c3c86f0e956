# FindPath across its window on open ground and through a maze, each beside
# a plain breadth-first search of the same cells.
tarnhold_bench(world_queries LIBS game_world)
