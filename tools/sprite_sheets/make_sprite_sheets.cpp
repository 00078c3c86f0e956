// Writes the sprite sheets of the sprite tests and the reference picture of
// their test scene into a folder:
//
//     make_sprite_sheets <folder>
//
// The tests make the sheets themselves; the reference picture is kept under
// tests/fixtures/sprites/ so that a change of the drawing shows as a diff.

#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <cstdio>
#include <string>

namespace {

bool writeFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFile(path, text.data(), text.size());
}

bool writeBytes(const std::string& path, const sprite_sheet_fixtures::Bytes& bytes) {
    return writeFile(path, bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sprite_sheets <folder>\n");
        return 2;
    }
    using namespace sprite_sheet_fixtures;
    const std::string folder = std::string(argv[1]) + "/";
    const bool ok = writeBytes(folder + "sheet.png", texturePng()) &&
                    writeText(folder + "sheet2.plist", format2Sheet("sheet.png")) &&
                    writeText(folder + "sheet3.plist", format3Sheet("sheet.png")) &&
                    writeBytes(folder + "scene_reference.png", referenceScenePng());
    return ok ? 0 : 1;
}
