# What a player waits for while the game updates: 200 small requests through
# the HTTP client, and files through the downloader at 8 transfers, each
# beside raw libcurl doing the same transfers; served by the tests' nginx.
if(TARGET test_support_http)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BENCH_LIBCURL REQUIRED IMPORTED_TARGET libcurl)
    tarnhold_bench(http_download LIBS engine test_support_http PkgConfig::BENCH_LIBCURL)
endif()
