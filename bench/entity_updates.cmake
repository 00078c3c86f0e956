# The server's entity updates (changed, walking, chatting robots) received
# and dispatched against 100 to 10,000 robots, beside raw programs doing the
# same work by hand, applying the fields only, and decoding only.
tarnhold_bench(entity_updates LIBS game_client fake_game_server)
