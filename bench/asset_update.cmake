# What a player waits for while the game's data updates: manifests of 20,000
# assets and their difference, unpacking, applying 20,000 files and a whole
# update from the tests' nginx with its longest main-thread frame, each beside
# the raw library (RapidJSON, minizip, rename).
if(TARGET test_support_http)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BENCH_ASSET_MINIZIP REQUIRED IMPORTED_TARGET minizip)
    tarnhold_bench(asset_update LIBS engine asset_fixtures test_support_http PkgConfig::BENCH_ASSET_MINIZIP)
endif()
