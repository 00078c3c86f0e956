#pragma once

#include "classes/common/label_pool.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

// What the shared helpers (sprite shaders, label helpers) read of the dialog
// system: the interface scale and offsets, the shader and font records, the
// font sets, the label pool and the localised texts. The dialog system
// installs itself when it is made; until then the helpers see scale 1, no
// offsets, no records, no font sets, no pool and no texts.

// A shader record: the sprite names text and the element it was read from,
// whose "ColorARGB" and "OffsetRect" attributes refine it (null when the
// record came from elsewhere).
struct ShaderRecord {
    std::string name;
    const tinyxml2::XMLElement* element = nullptr;
};

// A font record: the font file and the id that labels of it are pooled by.
struct FontRecord {
    std::string fontFile;
    std::int32_t fontId = 0;
};

// A named font set: which font record, at which size.
struct FontSet {
    std::int32_t fontIndex = 0;
    std::int32_t size = 0;
};

class DialogServices {
public:
    virtual ~DialogServices() = default;

    virtual float GetInterfaceScale() const { return 1.0f; }
    // An offset applies while the scale is below its threshold.
    virtual float GetInterfaceOffsetX() const { return 0.0f; }
    virtual float GetInterfaceOffsetY() const { return 0.0f; }
    virtual float GetOffsetThresholdX() const { return 0.0f; }
    virtual float GetOffsetThresholdY() const { return 0.0f; }
    // Shader record n, counted from 1; null outside 1..count.
    virtual const ShaderRecord* GetShaderRecord(std::int32_t /*oneBasedIndex*/) const { return nullptr; }
    virtual const std::vector<FontRecord>& GetFontRecords() const;
    virtual bool FindFontSet(const std::string& /*name*/, FontSet& /*found*/) const { return false; }
    virtual LabelPool* GetLabelPool() const { return nullptr; }
    // The localised text of a key; false when there is none.
    virtual bool FindLocalizedText(const std::string& /*key*/, std::string& /*text*/) const { return false; }
};

// Installs the dialog system's services (null: the defaults again). The
// caller keeps the object alive while installed.
void SetDialogServices(const DialogServices* services);
const DialogServices& GetDialogServices();

// "%f %f %f %f" read as alpha, red, green, blue in 0..255 (missing numbers
// are 0, values outside are clamped); the bytes come back as red, green,
// blue, alpha.
struct ColorRGBA {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
};
ColorRGBA ParseColorARGB(const char* text);
