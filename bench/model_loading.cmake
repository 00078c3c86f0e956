# Parsing a 50,000-vertex model with normals and tangents beside a raw parse
# making the same arrays, the reader without lighting beside raw decodes of
# its bytes; full versus fast smooth normals of a skinned surface.
tarnhold_bench(model_loading LIBS game_renderer render_fixtures)
