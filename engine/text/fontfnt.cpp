/*
 * Ties a bitmap font to a reference-counted configuration, which it holds for its whole life and
 * asks for the font size, while loading, parsing and atlas creation here yield null.
 */
#include "engine/text/fontfnt.h"

namespace engine {

BMFontConfiguration* BMFontConfiguration::create(const std::string&) {
    return nullptr;
}

BMFontConfiguration::~BMFontConfiguration() = default;

std::unique_ptr<std::set<std::uint32_t>> BMFontConfiguration::parseConfigFile(const std::string&) {
    return nullptr;
}

std::unique_ptr<std::set<std::uint32_t>> BMFontConfiguration::parseBinaryConfigFile(const std::uint8_t*, std::size_t,
                                                                                    const std::string&) {
    return nullptr;
}

BMFontConfiguration* FNTConfigLoadFile(const std::string&) {
    return nullptr;
}

void FNTConfigRemoveCache() {}

FontFNT* FontFNT::create(const std::string&, const Rect&, bool) {
    return nullptr;
}

FontFNT::FontFNT(BMFontConfiguration* configuration, const Rect& imageRectInPoints, bool imageRotated)
    : configuration_(configuration), imageRectInPoints_(imageRectInPoints), imageRotated_(imageRotated) {
    // The configuration must not be null: it is used here without a test, and this reference is
    // paired with the release in the destructor.
    configuration_->retain();
}

FontFNT::~FontFNT() {
    configuration_->release();
}

FontAtlas* FontFNT::createFontAtlas() {
    return nullptr;
}

std::vector<int>* FontFNT::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                            std::vector<int>*) const {
    outNumLetters = static_cast<int>(text.size());
    return nullptr;
}

int FontFNT::getOriginalFontSize() const {
    // Label::applyBMFont divides this by the content scale factor when it is asked for size 0.
    return configuration_->getFontSize();
}

} // namespace engine
