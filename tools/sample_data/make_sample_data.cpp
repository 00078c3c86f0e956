// Writes the generated files of the sample game data below a game folder:
//
//     make_sample_data <data/game folder>

#include "tools/sample_data/sample_data.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_data <game folder>\n");
        return 2;
    }
    if (!sample_data::writeSampleData(argv[1])) {
        std::fprintf(stderr, "cannot write the sample data below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
