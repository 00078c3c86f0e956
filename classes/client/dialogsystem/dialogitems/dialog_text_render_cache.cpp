/*
 * Turns the owner's marked up text into labels, one for each run, and answers questions about
 * their size, their texts and the run under a point. Build returns the old labels through Clear,
 * takes recycled ones from the pool's free list for the font and size, makes new ones when that
 * list is empty, and then measures the result. The pool key, the labels and the clear flag belong
 * together: they describe the last build, and Clear relies on them. ComputeCrc gives a number for
 * the owner's present state, for comparison with an earlier one.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"

#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/common/engine_helper.h"
#include "classes/common/label_helper.h"
#include "classes/entities/var_id.h"
#include "engine/core/log.h"
#include "engine/text/label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Sections: the pool and the labels; Build; size, hit test and run texts;
// the change check.

namespace {

// Room for the CRC's number fields: two floats, five ints, four floats.
constexpr std::size_t kCrcFieldChars = 256;

float minX(const engine::Rect& r) {
    return r.origin.x;
}
float maxX(const engine::Rect& r) {
    return r.origin.x + r.size.width;
}
float minY(const engine::Rect& r) {
    return r.origin.y;
}
float maxY(const engine::Rect& r) {
    return r.origin.y + r.size.height;
}

} // namespace

DialogTextRenderCache::DialogTextRenderCache(DialogText& owner) : owner_(owner) {}

DialogTextRenderCache::~DialogTextRenderCache() {
    // Clear reaches the pool through owner_ and reads clearTexts, so the owner must still be alive
    // and the flag may be reset only afterwards.
    Clear();
    pixelWidth = pixelHeight = width = height = 0.0f;
    storedCrc = 0;
    clearTexts = false;
}

// ---- the pool and the labels

const DialogServices& DialogTextRenderCache::Services() const {
    if (const DialogSystem* system = owner_.GetDialogSystem()) {
        return *system;
    }
    return GetDialogServices();
}

LabelPool* DialogTextRenderCache::Pool() const {
    return Services().GetLabelPool();
}

void DialogTextRenderCache::Clear() {
    if (labels.empty()) {
        return;
    }
    LabelPool* pool = Pool();
    if (pool != nullptr) {
        pool->GetFreeList(poolKey);
    }
    // Back in reverse, so that the next build, which takes from the end,
    // hands every run the label it had.
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
        engine::Label* label = *it;
        // The flag is the one given to the build that filled these labels. The content is updated
        // at once, so the label enters the pool already empty.
        if (clearTexts) {
            label->setString("");
            label->updateContent();
        }
        if (pool != nullptr) {
            // The cache's reference goes to the pool with the label, so it is not released here.
            // Without a pool the reference is dropped instead.
            pool->Recycle(poolKey, label);
        } else {
            label->release();
        }
    }
    labels.clear();
}

// The result points into the services' font list and holds only while that list is unchanged;
// Build uses it within one call. A bad index is logged once for each cache, not on every build.
const FontRecord* DialogTextRenderCache::FontOfOwner() {
    const std::vector<FontRecord>& fonts = Services().GetFontRecords();
    const std::int32_t font = owner_.Font;
    if (font >= 0 && static_cast<std::size_t>(font) < fonts.size()) {
        return &fonts[static_cast<std::size_t>(font)];
    }
    if (!fontFailureLogged_) {
        fontFailureLogged_ = true;
        engine::log("DialogText %d: font %d is not in the %zu fonts of the interface: the text is not shown", owner_.Id,
                    font, fonts.size());
    }
    return nullptr;
}

// Returns the label's width, by which the caller moves its pen. When no label can be made the
// result is 0, so the run is left out and the next one starts in its place.
float DialogTextRenderCache::AddLabel(const std::string& text, const TextColor& color, float x, float y,
                                      engine::Label* recycled, const FontRecord& font) {
    engine::Label* label = recycled;
    if (label == nullptr) {
        label = LabelHelper::CreateLabel("", font.fontFile, static_cast<float>(owner_.Size));
        if (label == nullptr) {
            return 0.0f;
        }
        // A new label needs a reference of its own here; a recycled one comes with the reference
        // the pool held.
        label->retain();
        LabelHelper::PreparePooledLabel(*label);
    }
    // Only the placement is rounded, while the caller's pen keeps the fraction, so errors do not
    // add up: three runs, each 10.4 wide, start at 0, 10 and 21, where rounded widths would put
    // the third at 20.
    const float px = std::round(x);
    const float py = std::round(y);
    const engine::Vec2& current = label->getPosition();
    if (current.x != px || current.y != py) {
        label->setPosition(px, py);
    }
    label->setString(text);
    label->setTextColor(engine::Color4B{TextMarkup::ColorByte(color.red), TextMarkup::ColorByte(color.green),
                                        TextMarkup::ColorByte(color.blue), TextMarkup::ColorByte(color.alpha)});
    labels.push_back(label);
    // The width is read just below, so a changed text must be laid out first or the old width
    // would be returned.
    if (label->isContentDirty()) {
        label->updateContent();
    }
    return label->getContentSize().width;
}

// ---- Build

void DialogTextRenderCache::Build(bool clear) {
    // Must come before the flag and the key change: the old labels have to go back under the key,
    // and with the flag, they were built with.
    Clear();
    clearTexts = clear;
    poolKey = LabelPoolKey(owner_.Size, owner_.Font);
    LabelPool* pool = Pool();
    std::vector<engine::Label*>* freeList = pool != nullptr ? &pool->GetFreeList(poolKey) : nullptr;
    // An empty text does not look for a font, so it logs no failure. With no font there are no
    // labels and the sizes below come out as 0.
    const FontRecord* font = owner_.GetText().empty() ? nullptr : FontOfOwner();
    if (font != nullptr) {
        const TextColor* color = owner_.GetColor();
        const float lineHeight = static_cast<float>(owner_.Size) * owner_.GetInterfaceScaleOfText();
        float penX = 0.0f;
        std::int32_t line = 0;
        TextMarkup::WalkRuns(
            owner_.GetText(), color != nullptr ? *color : TextColor{}, [&](const TextMarkup::TextRun& run) {
                if (run.line != line) {
                    line = run.line;
                    penX = 0.0f;
                }
                engine::Label* recycled = nullptr;
                if (freeList != nullptr && !freeList->empty()) {
                    recycled = freeList->back();
                    freeList->pop_back();
                }
                penX += AddLabel(run.text, run.color, penX, static_cast<float>(line) * lineHeight, recycled, *font);
            });
    }
    const engine::Size size = GetSize();
    pixelWidth = size.width;
    pixelHeight = size.height;
    const float scale = owner_.GetInterfaceScaleOfText();
    // The size without the interface scale: 150 pixels at scale 1.5 give 100. A scale of 0 gives 0
    // instead of a division by zero.
    width = scale != 0.0f ? pixelWidth / scale : 0.0f;
    height = scale != 0.0f ? pixelHeight / scale : 0.0f;
}

// ---- size, hit test and run texts

engine::Size DialogTextRenderCache::GetSize() const {
    if (labels.empty()) {
        return engine::Size();
    }
    // The bounds start at 0, so the origin is part of the measure: a single label from x 5 to 45
    // gives a width of 45, not 40.
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    for (const engine::Label* label : labels) {
        const engine::Rect box = label->getBoundingBox();
        left = std::min(left, minX(box));
        right = std::max(right, maxX(box));
        bottom = std::min(bottom, minY(box));
        top = std::max(top, maxY(box));
    }
    return engine::Size(right - left, top - bottom);
}

std::int32_t DialogTextRenderCache::HitTest(const DialogInputRecord& record, std::string& out) const {
    const engine::Vec2 point(record.x, FlipY(record.y));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const engine::Rect box = labels[i]->getBoundingBox();
        // Edges count as inside and the first match wins, so a point at x 40 between runs that
        // span 0 to 40 and 40 to 65 belongs to the first. On a miss the result is -1 and out is
        // untouched.
        if (point.x >= minX(box) && point.x <= maxX(box) && point.y >= minY(box) && point.y <= maxY(box)) {
            out = labels[i]->getString();
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

bool DialogTextRenderCache::GetLineText(std::string& out, std::int32_t index) const {
    // The sign is tested before the cast, which would turn a negative index into a huge one. On
    // failure out keeps its value.
    if (index < 0 || static_cast<std::size_t>(index) >= labels.size() ||
        labels[static_cast<std::size_t>(index)] == nullptr) {
        return false;
    }
    out = labels[static_cast<std::size_t>(index)]->getString();
    return true;
}

// ---- the change check

// The key of the last build stands in the string, not the owner's font and
// size: a change of those alone, like one of the alignment, keeps the CRC.
std::uint32_t DialogTextRenderCache::ComputeCrc() const {
    const std::string& text = owner_.GetText();
    // All empty texts share one value, wherever the owner stands and whatever its colour.
    if (text.empty()) {
        return kEmptyTextCrc;
    }
    char fields[kCrcFieldChars];
    std::string input = text;
    // Three decimals are kept, so positions 1.0001 and 1.0004 both read 1.000 and do not count as
    // a change.
    std::snprintf(fields, sizeof fields, "%.3f %.3f %d %d %d %d %d", static_cast<double>(owner_.placedX),
                  static_cast<double>(owner_.placedY), poolKey, owner_.X, owner_.Y, owner_.W, owner_.H);
    input += fields;
    if (const TextColor* color = owner_.GetColor()) {
        std::snprintf(fields, sizeof fields, " %.3f %.3f %.3f %.3f", static_cast<double>(color->alpha),
                      static_cast<double>(color->red), static_cast<double>(color->green),
                      static_cast<double>(color->blue));
        input += fields;
    } else {
        // An owner without a colour adds a fixed text, which differs from the four numbers that
        // any set colour writes.
        input += " 1.0";
    }
    return ComputeVarId(input);
}
