# The world's visible-object collection on a crowded world (a still, a
# panning and a travelling camera) beside a raw loop of the same sphere
# tests over a plain vector.
tarnhold_bench(visible_objects LIBS game_world world_fixtures)
