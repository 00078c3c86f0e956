#pragma once

#include <cstdint>
#include <string>

struct _FcConfig;

namespace engine {

// Finds the font file of a family name through fontconfig, which substitutes
// its closest face for a family it does not have, as a desktop's font mapper
// does.
class SystemFontLocator {
public:
    struct FontFile {
        std::string path;
        std::int32_t index = 0; // face within a collection
    };

    SystemFontLocator();
    ~SystemFontLocator();
    SystemFontLocator(const SystemFontLocator&) = delete;
    SystemFontLocator& operator=(const SystemFontLocator&) = delete;

    // The regular, upright face closest to `family`; false when fontconfig
    // could not start or knows no scalable font at all.
    bool locate(const std::string& family, FontFile& found) const;

private:
    _FcConfig* config_;
};

} // namespace engine
