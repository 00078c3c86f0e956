# Server messages a frame through the client's reception and dispatch, and
# kept messages offered again every frame, beside a raw receive of the same
# packets from the network library with a switch on the first byte.
tarnhold_bench(client_receive LIBS game_client fake_game_server)
