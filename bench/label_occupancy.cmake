# Placing 1,000 world labels on a 1920 x 1080 window's occupancy bitmap,
# beside a pixel-by-pixel loop over the same bitmap.
tarnhold_bench(label_occupancy LIBS game_renderer)
