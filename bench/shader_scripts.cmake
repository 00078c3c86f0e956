# Reading the 3,000-shader script file, beside a bare tokenizer pass over it.
tarnhold_bench(shader_scripts LIBS game_renderer render_fixtures)
