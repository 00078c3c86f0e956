# Line breaking and the full layout of a 16,384-code-point label, beside a
# raw word-wrap loop over FreeType's cached metrics of the same text.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_LABEL_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
tarnhold_bench(label_layout LIBS engine bench_gl_context PkgConfig::BENCH_LABEL_FREETYPE)
