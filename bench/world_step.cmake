# World steps over persons and robots with items, the robots' stat rebuild
# after item updates beside the same effects applied from flat arrays, and
# robot and item updates beside bare bit-stream reads.
tarnhold_bench(world_step LIBS game_world)
