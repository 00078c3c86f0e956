# Loading a prototype table of 9,999 entries beside a raw decode, and world
# steps creating and removing 10,000 entities beside a plain vector with a
# free list.
tarnhold_bench(world_tables LIBS game_world entity_fixtures)
