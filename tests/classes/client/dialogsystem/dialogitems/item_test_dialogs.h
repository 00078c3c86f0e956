#pragma once

#include "classes/client/dialogsystem/dialog_system.h"
#include "engine/platform/system_font_locator.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Dialog systems for item tests that draw without an interface
// configuration.

// Shader records 1..n are the given pictures.
class ListedShaderDialogs : public DialogSystem {
public:
    explicit ListedShaderDialogs(std::vector<ShaderRecord> shaderRecords) : records(std::move(shaderRecords)) {}

    const ShaderRecord* GetShaderRecord(std::int32_t n) const override {
        if (n < 1 || n > static_cast<std::int32_t>(records.size())) {
            return nullptr;
        }
        return &records[static_cast<std::size_t>(n - 1)];
    }
    std::int32_t GetShaderCount() const override { return static_cast<std::int32_t>(records.size()); }

    std::vector<ShaderRecord> records;
};

// A dialog system whose font 0 is the system's DejaVu Sans; false when the
// font is not installed.
class FontDialogs : public DialogSystem {
public:
    bool UseDejaVuSans() {
        engine::SystemFontLocator locator;
        engine::SystemFontLocator::FontFile font;
        if (!locator.locate("DejaVu Sans", font)) {
            return false;
        }
        fonts = {FontRecord{font.path, 0}};
        return true;
    }

    const std::vector<FontRecord>& GetFontRecords() const override { return fonts; }
    std::vector<FontRecord> fonts;
};
