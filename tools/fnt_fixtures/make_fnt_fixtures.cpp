// Writes the grid bitmap font in both .fnt forms into a folder:
//   make_fnt_fixtures <folder>  ->  <folder>/grid.fnt (text), grid_bin.fnt (binary)
// The page image "fixture.png" (128 x 128) is the caller's to provide.

#include "tools/fnt_fixtures/fnt_fixtures.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kCellWidth = 12;
constexpr int kCellHeight = 16;
constexpr int kColumns = 10;

bool writeFile(const std::string& path, const void* bytes, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fnt_fixtures <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    fnt_fixtures::Font font = fnt_fixtures::gridFont(kCellWidth, kCellHeight, kColumns);
    std::string text = fnt_fixtures::textFnt(font);
    fnt_fixtures::Bytes binary = fnt_fixtures::binaryFnt(font);
    if (!writeFile(folder + "/grid.fnt", text.data(), text.size()) ||
        !writeFile(folder + "/grid_bin.fnt", binary.data(), binary.size())) {
        std::fprintf(stderr, "make_fnt_fixtures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
