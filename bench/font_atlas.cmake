# Glyphs per second filling TrueType atlases. The pages are GL textures, so
# the program opens a hidden GLFW window for its context.
tarnhold_bench(font_atlas LIBS engine bench_gl_context)
