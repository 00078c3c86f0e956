# Messages per second and round-trip time on loopback: our library beside
# raw ENet, in the same run.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
tarnhold_bench(net_bench LIBS net PkgConfig::ENET Threads::Threads)
