# One game-screen update (zone and information indicators, bars, level bar)
# over 500 zones and 5,000 robots, beside a raw loop of the seven zone scans.
tarnhold_bench(hud_update LIBS game_client test_support_game_world)
