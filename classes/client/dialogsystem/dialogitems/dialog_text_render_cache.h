#pragma once

// The laid-out labels of a text: one pooled engine label per run of the
// text (text_markup.h's run walk), positioned relative to the block's
// top-left corner. Labels come from the label pool of the text's font and
// size and go back to it, so a text is laid out without new labels once the
// pool holds enough. Main thread only.

#include "engine/core/geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Label;
} // namespace engine

class DialogServices;
class DialogText;
class LabelPool;
struct DialogInputRecord;
struct FontRecord;
struct TextColor;

class DialogTextRenderCache {
public:
    // The CRC of an empty text.
    static constexpr std::uint32_t kEmptyTextCrc = 0xFFFFFFFFu;

    explicit DialogTextRenderCache(DialogText& owner);
    ~DialogTextRenderCache();
    DialogTextRenderCache(const DialogTextRenderCache&) = delete;
    DialogTextRenderCache& operator=(const DialogTextRenderCache&) = delete;

    // Lays the owner's text out into labels; each label's position is its
    // run's pen position (pixels, y downwards) until the text places it.
    void Build(bool clearTexts);
    // Gives every label back to the pool.
    void Clear();
    // The block's size in pixels.
    engine::Size GetSize() const;
    // The index of the run under the record's cursor (its text copied to
    // `out`), or -1.
    std::int32_t HitTest(const DialogInputRecord& record, std::string& out) const;
    bool GetLineText(std::string& out, std::int32_t index) const;
    std::uint32_t ComputeCrc() const;

    std::vector<engine::Label*> labels;
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    // Interface units.
    float width = 0.0f;
    float height = 0.0f;
    std::uint32_t storedCrc = 0;
    std::int32_t poolKey = 0;
    bool clearTexts = false;

private:
    // The owner's dialog system, or the installed services for a text made
    // without one.
    const DialogServices& Services() const;
    LabelPool* Pool() const;
    // The owner's font record; null (logged once) outside the font list.
    const FontRecord* FontOfOwner();
    // Makes a label run at pen position (x, y) from `recycled`, or from a new
    // label when there is none; answers the run's width in pixels.
    float AddLabel(const std::string& text, const TextColor& color, float x, float y, engine::Label* recycled,
                   const FontRecord& font);

    DialogText& owner_;
    bool fontFailureLogged_ = false;
};
