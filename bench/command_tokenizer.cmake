# One megabyte of shader-script-like text through the console tokenizer,
# beside a plain split on blanks of the same text.
tarnhold_bench(command_tokenizer LIBS game_common)
