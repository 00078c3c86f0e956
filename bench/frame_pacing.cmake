tarnhold_bench(frame_pacing LIBS engine view_fixtures)
