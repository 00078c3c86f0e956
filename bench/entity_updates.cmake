# The server's entity updates (changed, walking, chatting robots) dispatched
# against 2,000 robots, beside a raw bit-stream decoding of the same fields.
tarnhold_bench(entity_updates LIBS game_client)
