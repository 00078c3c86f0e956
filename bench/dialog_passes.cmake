# The dialog system's costs a player waits for or feels: the configuration's
# load at start (a generated 200-dialog interface beside tinyxml2 parsing the
# same files), then the passes and the input over a large item tree.
tarnhold_bench(dialog_passes LIBS game_dialog)
