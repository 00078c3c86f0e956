# A frame of 100 skinned robots of 5,000 vertices: drawn from the skinned-
# vertex cache, skinned again each frame (with and without normals), beside
# raw loops over the same arrays (weighted matrices, and with the normals).
tarnhold_bench(skinning LIBS game_renderer bench_gl_context)
