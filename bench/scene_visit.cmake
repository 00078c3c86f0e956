tarnhold_bench(scene_visit LIBS engine)
