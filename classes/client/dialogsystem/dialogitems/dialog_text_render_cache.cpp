#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"

DialogTextRenderCache::DialogTextRenderCache(DialogText& owner) : owner_(owner) {}

DialogTextRenderCache::~DialogTextRenderCache() = default;

void DialogTextRenderCache::Build(bool clear) {
    clearTexts = clear;
}

void DialogTextRenderCache::Clear() {}

engine::Size DialogTextRenderCache::GetSize() const {
    return engine::Size(pixelWidth, pixelHeight);
}

std::int32_t DialogTextRenderCache::HitTest(const DialogInputRecord& /*record*/, std::string& /*out*/) const {
    return -1;
}

bool DialogTextRenderCache::GetLineText(std::string& /*out*/, std::int32_t /*index*/) const {
    return false;
}

std::uint32_t DialogTextRenderCache::ComputeCrc() const {
    return owner_.GetText().empty() ? kEmptyTextCrc : 0;
}
