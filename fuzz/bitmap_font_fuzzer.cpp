// Feeds arbitrary bytes to the BMFont reader as a .fnt file, text or binary
// ("BMF") by its first bytes, and asks a font made of what it read for the
// kerning of a text.

#include "engine/core/autorelease_pool.h"
#include "engine/text/font_fnt.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The reader takes a file by name: one file per process, rewritten per input.
const std::string& fontPath() {
    static const std::string path = "/tmp/tarnhold-bitmap-font-fuzz-" + std::to_string(getpid()) + ".fnt";
    return path;
}

bool writeFontFile(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(fontPath().c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeFontFile(data, size)) {
        return 0;
    }
    engine::FontFNT* font = engine::FontFNT::create(fontPath());
    if (font != nullptr) {
        int letters = 0;
        std::vector<int> kernings;
        font->getHorizontalKerningForTextUTF32(U"AVATo\U0001F600", letters, &kernings);
    }
    // The configuration map keeps a font's configuration by path, and the font
    // and configuration are autoreleased: free both as a frame's end would.
    engine::FNTConfigRemoveCache();
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
