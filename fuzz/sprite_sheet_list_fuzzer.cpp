// Feeds arbitrary bytes to the sprite-sheet list reader as the list file,
// and every "ColorARGB" and "OffsetRect" attribute the bytes parse into to
// the shader records' readers.

#include "classes/common/dialog_services.h"
#include "classes/common/sprite_shader.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/platform/file_utils.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

char listFolder[] = "/tmp/sprite-sheet-list-fuzz-XXXXXX";

// The run leaves no folder behind.
void removeListFolder() {
    std::remove((std::string(listFolder) + "/list.xml").c_str());
    rmdir(listFolder);
}

// A folder of this process for the list file, searched alone.
const std::string& workFolder() {
    static const std::string folder = [] {
        const char* made = mkdtemp(listFolder);
        std::string path = made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
        if (made != nullptr) {
            std::atexit(removeListFolder);
        }
        engine::FileUtils::getInstance()->setSearchPaths({path});
        return path;
    }();
    return folder;
}

bool writeList(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen((workFolder() + "list.xml").c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void readRecordAttributes(const tinyxml2::XMLElement* element, int depth) {
    // Deep documents are tinyxml2's to refuse; the walk stays shallow.
    constexpr int kMaxDepth = 64;
    for (; element != nullptr && depth < kMaxDepth; element = element->NextSiblingElement()) {
        if (const char* color = element->Attribute("ColorARGB")) {
            ParseColorARGB(color);
        }
        if (const char* offset = element->Attribute("OffsetRect")) {
            SpriteShader shader;
            shader.SetOffsetRect(offset);
        }
        readRecordAttributes(element->FirstChildElement(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!writeList(data, size)) {
        return 0;
    }
    SpriteSheetManager::getInstance()->LoadList("list.xml");
    SpriteSheetManager::destroyInstance();

    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) == tinyxml2::XML_SUCCESS) {
        readRecordAttributes(document.RootElement(), 0);
    }
    return 0;
}
