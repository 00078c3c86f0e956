#pragma once

#include "classes/common/dialog_services.h"
#include "engine/core/color.h"
#include "engine/core/geometry.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace engine {
class Label;
} // namespace engine

// How the game makes its texts: TrueType labels sized by the interface
// scale with aliased glyphs, reused by font and size through the dialog
// system's label pool (LabelHandle) or its label cache (LabelCache). Main
// thread only.

namespace LabelHelper {

// An autoreleased label at the interface-scaled size, truncated to whole
// points so that each font and size shares one atlas; its atlas is switched
// to nearest filtering. Null, with a log line, when the font cannot be had.
engine::Label* CreateLabel(const std::string& text, const std::string& fontFile, float size);

// What a new label of the pool gets once: aligned top-left, anchored at its
// top-left corner, no wrapping by the engine (the dialog texts wrap their
// own text).
void PreparePooledLabel(engine::Label& label);

} // namespace LabelHelper

// The pool key of a font and size.
constexpr std::int32_t kLabelKeySizeFactor = 65536;
constexpr std::int32_t LabelPoolKey(std::int32_t size, std::int32_t fontId) {
    return size * kLabelKeySizeFactor + fontId;
}

// One label for a world object's name or marker, returned to the pool of
// its font and size when no longer needed.
class LabelHandle {
public:
    LabelHandle() = default;
    ~LabelHandle();
    LabelHandle(const LabelHandle&) = delete;
    LabelHandle& operator=(const LabelHandle&) = delete;

    // Takes a pooled label of the font and size as its last user left it,
    // or makes one aligned top-left, anchored at its top-left corner and not
    // wrapping.
    void Acquire(const FontRecord& font, std::int32_t size);
    // The same for a named font set, its size changed by `sizeChange`;
    // nothing (with a log line) when the set names no known font record.
    void AcquireByFontName(const std::string& name, std::int32_t sizeChange = 0);
    // Gives the label back to its pool (or releases an unpooled one).
    void Release();

    // Top-left coordinates, rounded.
    void SetPosition(float x, float y);
    void SetColor(float alpha, float red, float green, float blue);
    void SetText(const char* text);
    // The current text's size; (0, 0) without a label.
    engine::Size GetContentSize() const;

    engine::Label* GetLabel() const { return label_; }
    std::int32_t GetKey() const { return key_; }

private:
    engine::Label* label_ = nullptr;
    std::int32_t key_ = 0;
};

// One label per font record and size for texts drawn through a shared
// label; the dialog system owns it.
class LabelCache {
public:
    // Key of the localised text of the characters prepared in advance.
    static constexpr const char* kGlyphTextKey = "label_helper_cache";

    LabelCache() = default;
    ~LabelCache();
    LabelCache(const LabelCache&) = delete;
    LabelCache& operator=(const LabelCache&) = delete;

    // The cached label, made on first use; null (with a log line) for a font
    // index outside the records or a font that cannot be had.
    engine::Label* GetLabel(std::int32_t fontIndex, std::int32_t size);
    // Reads the glyph text; empty when it is missing or not valid UTF-8.
    void LoadGlyphText();
    const std::u32string& GetGlyphText() const { return glyphText_; }
    void Clear();

private:
    std::unordered_map<std::int32_t, std::unordered_map<std::int32_t, engine::Label*>> labels_;
    std::u32string glyphText_;
};
