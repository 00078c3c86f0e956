# The check of each downloaded game data file (size and MD5) on files of 1,
# 10 and 50 MB, beside a raw MD5 loop over fread blocks of the same files.
tarnhold_bench(asset_verify LIBS game_update)
