# Loading a world's entity file of 100,000 entities and applying 100,000
# network updates to actives, each beside a raw decode of the same bytes.
tarnhold_bench(entity_load LIBS game_entities entity_fixtures)
