/*
 * Creates engine labels and tracks who owns them. A handle borrows a label from the pool of its
 * font and size, or creates one, and gives it back on release; the cache instead keeps one shared
 * label for each font record and size until it is cleared. Both store raw pointers that carry one
 * reference, so each path that drops a pointer must release it or pass it on. Fonts, scale, texts
 * and the pool come from the dialog services.
 */
#include "classes/common/label_helper.h"

#include "classes/common/engine_helper.h"
#include "engine/core/log.h"
#include "engine/core/utf8_routines.h"
#include "engine/frame/director.h"
#include "engine/renderer/texture_2d.h"
#include "engine/text/font_atlas.h"
#include "engine/text/label.h"

#include <cmath>
#include <vector>

namespace {

constexpr float kMaxColorByte = 255.0f;

// The result points into the services' own vector, so use it at once and do not store it.
const FontRecord* fontRecordAt(std::int32_t index) {
    const std::vector<FontRecord>& records = GetDialogServices().GetFontRecords();
    if (index < 0 || static_cast<std::size_t>(index) >= records.size()) {
        engine::log("Font index %d outside the %zu font records: no label", index, records.size());
        return nullptr;
    }
    return &records[static_cast<std::size_t>(index)];
}

// Maps 0..1 to 0..255 by truncation: 0.5 gives 127.5 and so 127. Nothing is clamped, so callers
// keep the value in range.
std::uint8_t colorByte(float value) {
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(value * kMaxColorByte));
}

bool utf8ToUtf32(const std::string& text, std::u32string& out) {
    // Each code point takes at least one byte of UTF-8, so the byte count is room enough; the
    // extra element keeps the buffer non-empty for an empty text.
    std::vector<char32_t> buffer(text.size() + 1);
    const auto* source = reinterpret_cast<const std::uint8_t*>(text.data());
    char32_t* target = buffer.data();
    auto result = ConvertUtf8ToUtf32(&source, source + text.size(), &target, buffer.data() + buffer.size(), false);
    if (result != Utf8ConversionResult::Complete) {
        return false;
    }
    // The conversion moved target past the last code point written, which marks the end. On
    // failure out is left untouched.
    out.assign(buffer.data(), target);
    return true;
}

} // namespace

engine::Label* LabelHelper::CreateLabel(const std::string& text, const std::string& fontFile, float size) {
    // A label's glyphs need the GL context that comes with the director's
    // view: without one (a tool, a headless test) there is no label.
    engine::Director* director = engine::Director::getInstanceIfExists();
    if (director == nullptr || director->getOpenGLView() == nullptr) {
        engine::log("LabelHelper::CreateLabel: no view to draw labels in: no label");
        return nullptr;
    }
    // With a scale of 1.25, size 13 becomes 16.25 and then 16.
    const float scaled = std::trunc(GetDialogServices().GetInterfaceScale() * size);
    engine::Label* label = engine::Label::createWithTTF(text, fontFile, scaled);
    if (label == nullptr) {
        engine::log("LabelHelper::CreateLabel: no label of font \"%s\"", fontFile.c_str());
        return nullptr;
    }
    engine::FontAtlas* atlas = label->getFontAtlas();
    // Labels of one font and size share the atlas, so an earlier label may have switched it
    // already.
    if (atlas != nullptr && atlas->isAntialiasEnabled()) {
        atlas->disableAntialiasing();
    }
    return label;
}

void LabelHelper::PreparePooledLabel(engine::Label& label) {
    label.setAlignment(engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    label.setAnchorPoint(engine::Vec2(0.0f, 1.0f));
    label.setDimensions(0.0f, 0.0f);
    label.enableWrap(false);
}

LabelHandle::~LabelHandle() {
    Release();
}

void LabelHandle::Acquire(const FontRecord& font, std::int32_t size) {
    // Giving the old label back first means that a failure below leaves the handle empty, and that
    // asking for the same font and size again can return the very same label.
    Release();
    // Size 12 of font id 3 gives 12 * 65536 + 3 = 786435.
    const std::int32_t key = LabelPoolKey(size, font.fontId);
    if (LabelPool* pool = GetDialogServices().GetLabelPool()) {
        std::vector<engine::Label*>& freeList = pool->GetFreeList(key);
        if (!freeList.empty()) {
            // The pool's reference passes to the handle with the pointer, so there is no retain
            // here. The label keeps its old text, colour and position until the caller sets them.
            label_ = freeList.back();
            freeList.pop_back();
            key_ = key;
            return;
        }
    }
    engine::Label* label = LabelHelper::CreateLabel("", font.fontFile, static_cast<float>(size));
    if (label == nullptr) {
        return;
    }
    // The new label is autoreleased; this reference keeps it alive for the handle and later for
    // the pool.
    label->retain();
    LabelHelper::PreparePooledLabel(*label);
    label_ = label;
    key_ = key;
}

// When the font set or its record is not found, Acquire is not reached and the handle keeps the
// label it had.
void LabelHandle::AcquireByFontName(const std::string& name, std::int32_t sizeChange) {
    FontSet set;
    if (!GetDialogServices().FindFontSet(name, set)) {
        engine::log("No font set \"%s\": no label", name.c_str());
        return;
    }
    if (const FontRecord* record = fontRecordAt(set.fontIndex)) {
        Acquire(*record, set.size + sizeChange);
    }
}

void LabelHandle::Release() {
    LabelPool* pool = GetDialogServices().GetLabelPool();
    // Recycle takes over the reference, so only the other branch releases. Clearing both fields
    // afterwards makes a second call do nothing.
    if (label_ != nullptr && key_ != 0 && pool != nullptr) {
        pool->Recycle(key_, label_);
    } else if (label_ != nullptr) {
        label_->release();
    }
    label_ = nullptr;
    key_ = 0;
}

void LabelHandle::SetPosition(float x, float y) {
    if (label_ == nullptr) {
        return;
    }
    const float px = std::round(x);
    // Flipping comes before rounding, so the values compared below are whole numbers like those
    // set last time, and an unmoved label costs no engine call.
    const float py = std::round(FlipY(y));
    const engine::Vec2& current = label_->getPosition();
    if (current.x != px || current.y != py) {
        label_->setPosition(px, py);
    }
}

void LabelHandle::SetColor(float alpha, float red, float green, float blue) {
    if (label_ != nullptr) {
        // Alpha is the first parameter here but the last member of the engine colour.
        label_->setTextColor(engine::Color4B{colorByte(red), colorByte(green), colorByte(blue), colorByte(alpha)});
    }
}

void LabelHandle::SetText(const char* text) {
    if (label_ != nullptr) {
        label_->setString(text != nullptr ? text : "");
    }
}

engine::Size LabelHandle::GetContentSize() const {
    if (label_ == nullptr) {
        return engine::Size();
    }
    // Text set since the last layout is laid out now; otherwise the size could still be that of
    // the previous text.
    if (label_->isContentDirty()) {
        label_->updateContent();
    }
    return label_->getContentSize();
}

LabelCache::~LabelCache() {
    Clear();
}

// The key is the unscaled size, so a cached label keeps the interface scale it was made with until
// Clear. Failures are not stored and are tried again on the next call.
engine::Label* LabelCache::GetLabel(std::int32_t fontIndex, std::int32_t size) {
    auto& bySize = labels_[fontIndex];
    auto found = bySize.find(size);
    if (found != bySize.end()) {
        return found->second;
    }
    const FontRecord* record = fontRecordAt(fontIndex);
    if (record == nullptr) {
        return nullptr;
    }
    engine::Label* label = LabelHelper::CreateLabel("", record->fontFile, static_cast<float>(size));
    if (label == nullptr) {
        return nullptr;
    }
    label->retain();
    bySize[size] = label;
    return label;
}

void LabelCache::LoadGlyphText() {
    glyphText_.clear();
    std::string text;
    if (!GetDialogServices().FindLocalizedText(kGlyphTextKey, text) || !utf8ToUtf32(text, glyphText_)) {
        glyphText_.clear();
    }
}

void LabelCache::Clear() {
    // The map holds raw pointers, so the references must be released before the entries go. The
    // glyph text stays.
    for (auto& bySize : labels_) {
        for (auto& entry : bySize.second) {
            entry.second->release();
        }
    }
    labels_.clear();
}
