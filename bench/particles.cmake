# Particle systems as a busy battle has them: 80 systems of 4,096 particles
# stepped once per world step and their quads built once per frame, each
# beside a raw loop of the same arithmetic over plain arrays; and reading
# the 1,000-script particle file beside a bare tokenizer pass over it.
tarnhold_bench(particles LIBS game_renderer render_fixtures)
