// The label's life, font selection, text and box parameters, letter sprites
// and the atlas events. Sections: creation, font selection, text and box
// parameters, content update, letters, atlas events. The layout is in
// label_layout.cpp, effects and drawing in label_draw.cpp.

#include "engine/text/label.h"

#include "engine/core/event_custom.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/log.h"
#include "engine/core/utf8_routines.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/font_definition.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/scene/draw_node.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/text/font.h"
#include "engine/text/font_atlas.h"
#include "engine/text/font_atlas_cache.h"
#include "engine/text/font_char_map.h"
#include "engine/text/font_fnt.h"
#include "engine/text/font_freetype.h"
#include "engine/text/label_letter.h"

#include <cmath>
#include <cstdint>

namespace engine {

bool s_labelFullLayout = true;

namespace {

// Purge and reset of a TrueType atlas reach labels through these priorities.
constexpr std::int32_t kPurgeListenerPriority = 1;
constexpr std::int32_t kResetListenerPriority = 2;

// Tests the magnitude, so the bmFontSize_ default of -1 does not count as zero.
bool isNearlyZero(float value) {
    return std::fabs(value) < Node::kSizeTolerance;
}

float contentScaleFactor() {
    return Director::getInstance()->getContentScaleFactor();
}

bool sameColor(const Color4B& a, const Color4B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Takes the pointer by reference so that the caller's member becomes null and a second call does
// nothing.
template <typename T>
void releaseAndClear(T*& object) {
    if (object != nullptr) {
        object->release();
        object = nullptr;
    }
}

} // namespace

// --- creation --------------------------------------------------------------

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new Label(hAlignment, vAlignment);
    label->setSystemFontName(font);
    label->setSystemFontSize(fontSize);
    label->setDimensions(dimensions.width, dimensions.height);
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (!FileUtils::getInstance()->fileExists(fontFilePath)) {
        return nullptr;
    }
    auto* label = new Label(hAlignment, vAlignment);
    TTFConfig config(fontFilePath, fontSize);
    // setTTFConfigInternal does not record the requested size, so it is stored here first.
    label->originalFontSize_ = fontSize;
    // On failure the label has been reset, so the box and text are skipped and it stays an empty
    // system-font label.
    if (label->setTTFConfigInternal(config)) {
        label->setDimensions(dimensions.width, dimensions.height);
        label->setString(text);
    }
    label->autorelease();
    return label;
}

Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment) : fontConfig_(std::make_unique<TTFConfig>()) {
    // Must come before the alignments are stored, because reset puts them back to LEFT and TOP. It
    // also writes through fontConfig_, which the initialiser list has created by then.
    reset();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    hAlignment_ = hAlignment;
    vAlignment_ = vAlignment;
    customCommand_.func = nullptr;

    // The listeners capture this, so they must be gone from the dispatcher before the label is.
    // The destructor removes both before it gives up the label's references to them.
    purgeTextureListener_ = EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS,
                                                        [this](EventCustom* event) { onPurgeFontAtlas(event); });
    getEventDispatcher()->addEventListenerWithPriority(purgeTextureListener_, kPurgeListenerPriority);
    resetTextureListener_ = EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS,
                                                        [this](EventCustom* event) { onResetFontAtlas(event); });
    getEventDispatcher()->addEventListenerWithPriority(resetTextureListener_, kResetListenerPriority);
    // Kept alive by the label too: the director's reset drops every listener
    // before it releases the running scene and the labels in it.
    purgeTextureListener_->retain();
    resetTextureListener_->retain();
}

Label::~Label() {
    getEventDispatcher()->removeEventListener(purgeTextureListener_);
    getEventDispatcher()->removeEventListener(resetTextureListener_);
    purgeTextureListener_->release();
    resetTextureListener_->release();
    releaseSystemFontSprites();
    releaseFontAtlas();
    clearBatchNodes();
}

// Brings the label back to an empty system-font label. The constructor uses it for the starting
// state, and the font selectors use it when no atlas is found, so a failed selection also loses
// the text, the box and the effects.
void Label::reset() {
    releaseSystemFontSprites();
    Node::removeAllChildrenWithCleanup(true);
    // The map holds plain pointers to children that were just removed, so its entries must go with
    // them.
    letters_.clear();
    underlineNode_ = nullptr;
    clearBatchNodes();
    lettersInfo_.clear();
    releaseFontAtlas();

    currentLabelType_ = LabelType::STRING_TEXTURE;
    contentDirty_ = false;
    utf32Text_.clear();
    utf8Text_.clear();
    numberOfLines_ = 0;
    bmFontPath_.clear();
    bmSubTextureKey_.clear();
    bmRect_ = Rect();
    bmRotated_ = false;
    *fontConfig_ = TTFConfig();
    outlineSize_ = 0.0f;
    systemFontDirty_ = false;
    systemFont_ = kDefaultSystemFontName;
    systemFontSize_ = kDefaultSystemFontSize;
    lengthOfString_ = 0;
    lineHeight_ = 0.0f;
    lineSpacing_ = 0.0f;
    additionalKerning_ = 0.0f;
    horizontalKernings_.reset();
    // Needed although releaseFontAtlas calls it too, since that call happens only when an atlas
    // was held.
    textOrFontChanged();
    lineBreakWithoutSpaces_ = false;
    maxLineWidth_ = 0.0f;
    labelDimensions_ = Size();
    labelWidth_ = 0.0f;
    labelHeight_ = 0.0f;
    hAlignment_ = TextHAlignment::LEFT;
    vAlignment_ = TextVAlignment::TOP;
    currentLabelEffect_ = LabelEffect::NORMAL;
    effectColorF_ = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    textColor_ = Color4B{255, 255, 255, 255};
    textColorF_ = Color4F(1.0f, 1.0f, 1.0f, 1.0f);
    Node::setColor(Color3B::WHITE);
    shadowDirty_ = false;
    shadowEnabled_ = false;
    useDistanceField_ = false;
    useA8Shader_ = false;
    uniformEffectColor_ = -1;
    uniformEffectType_ = -1;
    uniformTextColor_ = -1;
    blendFuncDirty_ = false;
    blendFunc_ = BlendFunc{BlendFunc::kOne, kOneMinusSrcAlpha};
    isOpacityModifyRGB_ = false;
    insideBounds_ = true;
    enableWrap_ = true;
    // Neither positive nor nearly zero, so updateLetterSpriteScale gives 1 until a bitmap font
    // size is set.
    bmFontSize_ = -1.0f;
    bmfontScale_ = 1.0f;
    overflow_ = Overflow::NONE;
    originalFontSize_ = 0.0f;
    boldEnabled_ = false;
    strikethroughEnabled_ = false;
    setRotationSkewX(0.0f);
}

void Label::releaseSystemFontSprites() {
    releaseAndClear(textSprite_);
    releaseAndClear(shadowSprite_);
}

void Label::clearBatchNodes() {
    for (SpriteBatchNode* batchNode : batchNodes_) {
        batchNode->release();
    }
    batchNodes_.clear();
}

// The cached letter definitions point to data of the atlas, so losing the atlas also drops them
// through textOrFontChanged.
void Label::releaseFontAtlas() {
    if (fontAtlas_ != nullptr) {
        FontAtlasCache::releaseFontAtlas(fontAtlas_);
        fontAtlas_ = nullptr;
        textOrFontChanged();
    }
}

// Invalidates what is cached per text position. It does not set contentDirty_, so a caller that
// wants a new layout has to do that itself.
void Label::textOrFontChanged() {
    kerningsStale_ = true;
    letterDefinitionsStale_ = true;
    letterMeasuresStale_ = true;
    letterTexCoordsStale_ = true;
    definitionsAtlas_ = nullptr;
    textLetterDefinitions_.clear();
}

std::string Label::getDescription() const {
    return "<Label | Tag = " + std::to_string(getTag()) + ", Label = >" + utf8Text_;
}

// --- font selection --------------------------------------------------------

const TTFConfig& Label::getTTFConfig() const {
    return *fontConfig_;
}

bool Label::setTTFConfig(const TTFConfig& ttfConfig) {
    // Recorded here and not in the internal version, so that passes which change the rendered size
    // leave the requested size known.
    originalFontSize_ = ttfConfig.fontSize;
    return setTTFConfigInternal(ttfConfig);
}

// Selects the atlas, then the effect, then the shader, in that order, because the shader update
// has to see the final effect and distance field flags. originalFontSize_ is left alone unless the
// atlas is missing and the label is reset.
bool Label::setTTFConfigInternal(const TTFConfig& ttfConfig) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(ttfConfig);
    if (atlas == nullptr) {
        reset();
        return false;
    }
    // Set before setFontAtlas, which for other types forces the NORMAL effect and updates the
    // shader itself. For TTF both are left to the code below.
    currentLabelType_ = LabelType::TTF;
    setFontAtlas(atlas, ttfConfig.distanceFieldEnabled, true);
    *fontConfig_ = ttfConfig;
    // An outline excludes the distance field, so this has to follow setFontAtlas, which may just
    // have stored the flags of the requested config.
    if (fontConfig_->outlineSize >= 1) {
        fontConfig_->distanceFieldEnabled = false;
        useDistanceField_ = false;
        useA8Shader_ = false;
        currentLabelEffect_ = LabelEffect::OUTLINE;
    } else {
        currentLabelEffect_ = LabelEffect::NORMAL;
    }
    updateShaderProgram();
    // The style flags only switch styles on here; a config with a flag cleared does not undo a
    // style enabled earlier.
    if (ttfConfig.italics) {
        enableItalics();
    }
    if (ttfConfig.bold) {
        enableBold();
    }
    if (ttfConfig.underline) {
        enableUnderline();
    }
    if (ttfConfig.strikethrough) {
        enableStrikethrough();
    }
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset, float fontSize) {
    return setBMFontFilePath(bmfontFilePath, Rect(imageOffset.x, imageOffset.y, 0.0f, 0.0f), false, fontSize);
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, float fontSize) {
    return setBMFontFilePath(bmfontFilePath, Rect(), false, fontSize);
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Rect& imageRect, bool imageRotated,
                              float fontSize) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageRect, imageRotated);
    // setBMFontSizeInternal passes this label's own members as arguments, and reset clears those,
    // so the arguments must not be read after it.
    if (atlas == nullptr) {
        reset();
        return false;
    }
    bmRect_ = imageRect;
    bmRotated_ = imageRotated;
    // An empty key tells setBMFontSizeInternal to select the font again by rectangle and not by
    // sub-texture.
    bmSubTextureKey_.clear();
    applyBMFont(atlas, bmfontFilePath, fontSize);
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const std::string& subTextureKey, float fontSize) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, subTextureKey);
    if (atlas == nullptr) {
        reset();
        return false;
    }
    bmSubTextureKey_ = subTextureKey;
    applyBMFont(atlas, bmfontFilePath, fontSize);
    return true;
}

// Settles the size and then installs the atlas. Size 0 means the font's own size converted by the
// content scale: an original size of 32 at scale 2 gives 16. A positive size is taken as given,
// and a clearly negative one leaves bmFontSize_ unchanged.
void Label::applyBMFont(FontAtlas* atlas, const std::string& bmfontFilePath, float fontSize) {
    const auto* font = dynamic_cast<const FontFNT*>(atlas->getFont());
    if (isNearlyZero(fontSize) && font != nullptr) {
        bmFontSize_ = static_cast<float>(font->getOriginalFontSize()) / contentScaleFactor();
    }
    if (fontSize > 0.0f) {
        bmFontSize_ = fontSize;
    }
    bmFontPath_ = bmfontFilePath;
    currentLabelType_ = LabelType::BMFONT;
    setFontAtlas(atlas, false, false);
}

bool Label::setCharMap(const std::string& plistFile) {
    return applyCharMap(FontAtlasCache::getFontAtlasCharMap(plistFile));
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    return applyCharMap(FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startCharMap));
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    return applyCharMap(FontAtlasCache::getFontAtlasCharMap(charMapFile, itemWidth, itemHeight, startCharMap));
}

bool Label::applyCharMap(FontAtlas* atlas) {
    if (atlas == nullptr) {
        reset();
        return false;
    }
    // The type goes first, since setFontAtlas reads it to decide whether to reset the effect and
    // update the shader.
    currentLabelType_ = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

// Swaps the atlas and takes a reference to the new one. Null is accepted and leaves the label
// without an atlas, in which case updateContent takes the system-font path.
void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader) {
    if (atlas != nullptr) {
        // Done before the early return: reselecting the atlas already held must also cancel a
        // pending switch to the system font, or updateContent would drop that atlas.
        systemFontDirty_ = false;
    }
    if (atlas == fontAtlas_) {
        return;
    }
    if (atlas != nullptr) {
        // The new atlas is retained before the old one is let go, so it stays alive through the
        // swap.
        atlas->retain();
    }
    if (fontAtlas_ != nullptr) {
        // There is one batch node per page of the old atlas, so none of them fits the new one.
        clearBatchNodes();
        releaseFontAtlas();
    }
    fontAtlas_ = atlas;
    textOrFontChanged();
    if (fontAtlas_ != nullptr) {
        // Replaces a height given earlier through setLineHeight; onResetFontAtlas saves and
        // restores it for this reason.
        lineHeight_ = fontAtlas_->getLineHeight();
        contentDirty_ = true;
        systemFontDirty_ = false;
    }
    useDistanceField_ = distanceFieldEnabled;
    useA8Shader_ = useA8Shader;
    if (currentLabelType_ != LabelType::TTF) {
        currentLabelEffect_ = LabelEffect::NORMAL;
        updateShaderProgram();
    }
}

void Label::setSystemFontName(const std::string& systemFont) {
    if (systemFont != systemFont_) {
        systemFont_ = systemFont;
        // The type changes at once, but an atlas still held is dropped later, when updateContent
        // sees systemFontDirty_.
        currentLabelType_ = LabelType::STRING_TEXTURE;
        systemFontDirty_ = true;
    }
}

void Label::setSystemFontSize(float fontSize) {
    if (systemFontSize_ != fontSize) {
        systemFontSize_ = fontSize;
        originalFontSize_ = fontSize;
        currentLabelType_ = LabelType::STRING_TEXTURE;
        systemFontDirty_ = true;
    }
}

void Label::setFontDefinition(const FontDefinition& textDefinition) {
    systemFont_ = textDefinition.fontName;
    systemFontSize_ = static_cast<float>(textDefinition.fontSize);
    // The casts need both alignment enumerations to number their values alike.
    hAlignment_ = static_cast<TextHAlignment>(textDefinition.alignment);
    vAlignment_ = static_cast<TextVAlignment>(textDefinition.vertAlignment);
    setDimensions(textDefinition.dimensions.width, textDefinition.dimensions.height);
    const Color3B& fill = textDefinition.fontFillColor;
    setTextColor(Color4B{fill.r, fill.g, fill.b, textDefinition.fontAlpha});
    outlineSize_ = 0.0f;
    if (textDefinition.shadow.shadowEnabled) {
        // The opacity is a fraction from 0 to 1: 0.5 gives 127.5, which is cut to an alpha of 127.
        auto alpha = static_cast<std::uint8_t>(textDefinition.shadow.shadowOpacity * 255.0f);
        enableShadow(Color4B{0, 0, 0, alpha}, textDefinition.shadow.shadowOffset,
                     static_cast<int>(textDefinition.shadow.shadowBlur));
    }
}

// --- text and box parameters -------------------------------------------------

bool Label::convertText(const std::string& utf8Text, bool logTooLong) {
    if (utf8Text.empty()) {
        utf32Text_.clear();
        return true;
    }
    // A code point takes at least one byte in UTF-8, so the byte count is enough room. The surplus
    // is cut after the conversion: a two-byte letter reserves two places and fills one.
    std::u32string converted(utf8Text.size(), U'\0');
    const auto* source = reinterpret_cast<const std::uint8_t*>(utf8Text.data());
    char32_t* target = converted.data();
    auto result = ConvertUtf8ToUtf32(&source, source + utf8Text.size(), &target, target + converted.size(), false);
    // Returns before utf32Text_ is assigned, so text that does not convert leaves the previous
    // code points in place.
    if (result != Utf8ConversionResult::Complete) {
        return false;
    }
    converted.resize(static_cast<std::size_t>(target - converted.data()));
    // The limit applies to converted code points and not to bytes, so the cut cannot split a
    // multi-byte sequence. 17000 code points become 16384.
    if (converted.size() > kMaxStringLength) {
        if (logTooLong) {
            log("Error: Label text is too long %zu > %d and it will be truncated!", converted.size(),
                static_cast<int>(kMaxStringLength));
        }
        converted.resize(kMaxStringLength);
    }
    utf32Text_ = std::move(converted);
    return true;
}

void Label::setString(const std::string& text) {
    // Setting the same text again costs no layout and keeps the cached letter data.
    if (text == utf8Text_) {
        return;
    }
    utf8Text_ = text;
    contentDirty_ = true;
    convertText(utf8Text_, true);
    textOrFontChanged();
}

void Label::setDimensions(float width, float height) {
    // With RESIZE_HEIGHT the height follows the text, so a given height is replaced by 0 before
    // the comparison and cannot make the label dirty by itself.
    if (overflow_ == Overflow::RESIZE_HEIGHT) {
        height = 0.0f;
    }
    if (height == labelHeight_ && width == labelWidth_) {
        return;
    }
    labelWidth_ = width;
    labelHeight_ = height;
    labelDimensions_ = Size(width, height);
    // The box width also becomes the wrapping width, so a different setMaxLineWidth value has to
    // be set after the dimensions.
    maxLineWidth_ = width;
    contentDirty_ = true;
    // A new box may have room for larger text, so shrinking starts over from the requested size
    // and not from the last shrunken one.
    if (overflow_ == Overflow::SHRINK && originalFontSize_ > 0.0f) {
        restoreOriginalFontSize();
    }
}

// Selects the font again at the requested size without laying out, unlike applyFontSize, so the
// caller's dirty mark still leads to a lazy layout. Character maps have no size to restore.
void Label::restoreOriginalFontSize() {
    switch (currentLabelType_) {
    case LabelType::TTF: {
        TTFConfig config = *fontConfig_;
        config.fontSize = originalFontSize_;
        setTTFConfigInternal(config);
        break;
    }
    case LabelType::BMFONT:
        setBMFontSizeInternal(originalFontSize_);
        break;
    case LabelType::STRING_TEXTURE:
        setSystemFontSize(originalFontSize_);
        break;
    case LabelType::CHARMAP:
        break;
    }
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment != hAlignment_ || vAlignment != vAlignment_) {
        hAlignment_ = hAlignment;
        vAlignment_ = vAlignment;
        contentDirty_ = true;
    }
}

void Label::setLineHeight(float height) {
    // System-font labels ignore a line height, and getLineHeight reports 0 for them.
    if (currentLabelType_ != LabelType::STRING_TEXTURE && lineHeight_ != height) {
        lineHeight_ = height;
        contentDirty_ = true;
    }
}

float Label::getLineHeight() const {
    return currentLabelType_ == LabelType::STRING_TEXTURE ? 0.0f : lineHeight_ * bmfontScale_;
}

void Label::setAdditionalKerning(float space) {
    if (currentLabelType_ != LabelType::STRING_TEXTURE && additionalKerning_ != space) {
        // The cached letter measures are kept for one kerning value, so marking the content dirty
        // is enough and the text is not declared changed.
        additionalKerning_ = space;
        contentDirty_ = true;
    }
}

void Label::setLineSpacing(float height) {
    if (lineSpacing_ != height) {
        lineSpacing_ = height;
        contentDirty_ = true;
    }
}

void Label::setMaxLineWidth(float maxLineWidth) {
    if (maxLineWidth_ != maxLineWidth) {
        maxLineWidth_ = maxLineWidth;
        contentDirty_ = true;
    }
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace) {
    if (lineBreakWithoutSpaces_ != breakWithoutSpace) {
        lineBreakWithoutSpaces_ = breakWithoutSpace;
        contentDirty_ = true;
    }
}

void Label::setOverflow(Overflow overflow) {
    if (overflow_ != overflow) {
        overflow_ = overflow;
        contentDirty_ = true;
    }
}

void Label::enableWrap(bool enable) {
    if (enable == enableWrap_ || overflow_ == Overflow::RESIZE_HEIGHT) {
        return;
    }
    // Stored before applyFontSize, which lays the text out at once and must already see the new
    // mode.
    enableWrap_ = enable;
    // Undoes an earlier shrink of a point or more: with 20 requested and 14 rendered the
    // difference is 6, so 20 is applied again. With 19.5 rendered nothing changes.
    if (originalFontSize_ - getRenderingFontSize() >= 1.0f) {
        applyFontSize(originalFontSize_);
    }
    contentDirty_ = true;
}

float Label::getRenderingFontSize() const {
    switch (currentLabelType_) {
    case LabelType::BMFONT:
        return bmFontSize_;
    case LabelType::TTF:
        return fontConfig_->fontSize;
    case LabelType::STRING_TEXTURE:
        return systemFontSize_;
    case LabelType::CHARMAP:
        // A character map has no font size, so its scaled line height stands in for one.
        return textSprite_ != nullptr ? 0.0f : lineHeight_ * bmfontScale_;
    }
    return 0.0f;
}

// Changes the rendered size and lays out immediately, so that a caller can measure the result.
// setDimensions uses restoreOriginalFontSize instead to stay lazy.
void Label::applyFontSize(float fontSize) {
    switch (currentLabelType_) {
    case LabelType::TTF: {
        TTFConfig config = *fontConfig_;
        config.fontSize = fontSize;
        setTTFConfigInternal(config);
        break;
    }
    case LabelType::BMFONT:
        // Size 0 would make applyBMFont fall back to the font's own size, the opposite of
        // shrinking, so a tiny positive size is passed. This branch returns without a layout and
        // leaves the label dirty.
        if (isNearlyZero(fontSize)) {
            setBMFontSizeInternal(kNearZeroBMFontSize);
            return;
        }
        setBMFontSizeInternal(fontSize);
        break;
    case LabelType::STRING_TEXTURE:
        setSystemFontSize(fontSize);
        break;
    case LabelType::CHARMAP:
        break;
    }
    updateContent();
}

void Label::setBMFontSizeInternal(float fontSize) {
    if (currentLabelType_ != LabelType::BMFONT) {
        return;
    }
    // Repeats the selection the way it was first made, by sub-texture key or by rectangle.
    if (!bmSubTextureKey_.empty()) {
        setBMFontFilePath(bmFontPath_, bmSubTextureKey_, fontSize);
    } else {
        setBMFontFilePath(bmFontPath_, bmRect_, bmRotated_, fontSize);
    }
    // Needed because setFontAtlas returns early when the size change yields the same atlas, and so
    // would not mark the label.
    contentDirty_ = true;
}

void Label::setTextColor(const Color4B& color) {
    // The platform renders a system-font label into a texture, so a new colour needs a new sprite.
    // Atlas labels are not laid out again for it.
    if (currentLabelType_ == LabelType::STRING_TEXTURE && !sameColor(color, textColor_)) {
        contentDirty_ = true;
    }
    textColor_ = color;
    textColorF_ = Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

const Size& Label::getContentSize() const {
    // The size is known only after a layout, so a pending one runs now. The cast lets this const
    // getter do that work.
    if (systemFontDirty_ || contentDirty_) {
        const_cast<Label*>(this)->updateContent();
    }
    return Node::getContentSize();
}

Rect Label::getBoundingBox() const {
    // Called for its side effect: it runs a pending layout so that the node's box is computed from
    // the current size.
    getContentSize();
    return Node::getBoundingBox();
}

int Label::getStringLength() const {
    if (systemFontDirty_ || contentDirty_) {
        const_cast<Label*>(this)->updateContent();
    }
    return lengthOfString_;
}

int Label::getStringNumLines() const {
    if (systemFontDirty_ || contentDirty_) {
        const_cast<Label*>(this)->updateContent();
    }
    return numberOfLines_;
}

// --- content update --------------------------------------------------------

void Label::updateContent() {
    // Has to come before the branch on fontAtlas_ below, because dropping the atlas is what sends
    // the label down the system-font path.
    if (systemFontDirty_) {
        if (fontAtlas_ != nullptr) {
            clearBatchNodes();
            releaseFontAtlas();
        }
        systemFontDirty_ = false;
    }
    // Done for both paths: the system-font path makes new sprites, and an atlas label must hold
    // none, since getLetter takes a text sprite to mean there are no letters.
    releaseSystemFontSprites();

    bool finished = true;
    if (fontAtlas_ != nullptr) {
        // The UTF-32 text is kept in step with the UTF-8 one by setString;
        // the kernings depend on the text and the font only.
        if (kerningsStale_) {
            fetchKernings();
            kerningsStale_ = false;
        }
        // When the layout reports false, contentDirty_ stays set and the next request tries again.
        finished = layoutText();
    } else {
        FontDefinition fontDefinition = getFontDefinition();
        createSpriteForSystemFont(fontDefinition);
        if (shadowEnabled_) {
            createShadowSpriteForSystemFont(fontDefinition);
        }
    }
    // Runs last because it reads the line widths, offsets and text height that the layout has just
    // written.
    updateUnderline();
    if (finished) {
        contentDirty_ = false;
    }
}

void Label::fetchKernings() {
    // The cached advances include the pair kernings, so they are out of date as soon as those are
    // fetched.
    letterMeasuresStale_ = true;
    int letterCount = 0;
    // The old table is passed along for reuse. The font may return that same table, a new one that
    // the label then owns, or null for no kerning.
    std::vector<int>* kernings =
        fontAtlas_->getFont()->getHorizontalKerningForTextUTF32(utf32Text_, letterCount, horizontalKernings_.get());
    if (kernings == nullptr) {
        horizontalKernings_.reset();
    } else if (kernings != horizontalKernings_.get()) {
        // Reached only for a different pointer; resetting to the table already held would delete
        // it while it is still in use.
        horizontalKernings_.reset(kernings);
    }
}

void Label::updateUnderline() {
    if (underlineNode_ == nullptr) {
        return;
    }
    underlineNode_->clear();
    const Color3B& displayed = getDisplayedColor();
    if (numberOfLines_ > 0) {
        float lineHeight = textDesiredHeight_ / static_cast<float>(numberOfLines_);
        underlineNode_->setLineWidth(lineHeight / kUnderlineWidthDivisor);
        Color4F colour(displayed.r / 255.0f, displayed.g / 255.0f, displayed.b / 255.0f, 1.0f);
        for (int line = 0; line < numberOfLines_; ++line) {
            float y = static_cast<float>(numberOfLines_ - line - 1) * lineHeight;
            if (strikethroughEnabled_) {
                y += lineHeight / 2.0f;
            }
            float offsetX = linesOffsetX_[static_cast<std::size_t>(line)];
            float width = linesWidth_[static_cast<std::size_t>(line)];
            underlineNode_->drawLine(Vec2(offsetX, y), Vec2(width + offsetX, y), colour);
        }
    } else if (textSprite_ != nullptr) {
        // Without line data the whole sprite counts as one line, and the stroke takes the sprite's
        // colour.
        const Size& spriteSize = textSprite_->getContentSize();
        underlineNode_->setLineWidth(spriteSize.height / kUnderlineWidthDivisor);
        float y = strikethroughEnabled_ ? spriteSize.height / 2.0f : 0.0f;
        const Color3B& spriteColour = textSprite_->getDisplayedColor();
        underlineNode_->drawLine(
            Vec2(0.0f, y), Vec2(spriteSize.width, y),
            Color4F(spriteColour.r / 255.0f, spriteColour.g / 255.0f, spriteColour.b / 255.0f, 1.0f));
    }
}

// --- letters -----------------------------------------------------------------

Sprite* Label::getLetter(int letterIndex) {
    // Tested before the layout, so asking a system-font label for a letter does not trigger one.
    if (systemFontDirty_ || currentLabelType_ == LabelType::STRING_TEXTURE) {
        return nullptr;
    }
    if (contentDirty_) {
        updateContent();
    }
    // The length is valid only after the layout above, so the range check has to follow it.
    if (textSprite_ != nullptr || letterIndex < 0 || letterIndex >= lengthOfString_) {
        return nullptr;
    }
    const LetterInfo& info = lettersInfo_[static_cast<std::size_t>(letterIndex)];
    if (!info.valid || info.atlasIndex < 0) {
        return nullptr;
    }
    auto found = letters_.find(letterIndex);
    if (found != letters_.end()) {
        return found->second;
    }
    LabelLetter* letter = makeLetter(info);
    if (letter == nullptr) {
        return nullptr;
    }
    addChild(letter);
    // The map keeps a plain pointer while the label owns the letter as a child; the removal
    // overrides below keep the two in step.
    letters_[letterIndex] = letter;
    return letter;
}

LabelLetter* Label::makeLetter(const LetterInfo& info) {
    FontLetterDefinition def;
    fontAtlas_->getLetterDefinitionForChar(info.utf32Char, def);
    // A glyph without area still gets an empty letter, so the caller has a node for that position.
    if (def.width <= 0.0f || def.height <= 0.0f) {
        return LabelLetter::create();
    }
    // The position and scale below depend on bmfontScale_, so it is refreshed first.
    updateBMFontScale();
    // at throws when the page has no batch node, so batch nodes must exist for the page before a
    // letter is made.
    auto* batchNode = batchNodes_.at(static_cast<std::size_t>(def.textureID));
    Rect textureRect(def.U, def.V, def.width, def.height);
    LabelLetter* letter = LabelLetter::createWithTexture(fontAtlas_->getTexture(def.textureID), textureRect);
    if (letter == nullptr) {
        return nullptr;
    }
    // The label draws the glyph from the batch node's atlas itself, and the letter is tied to that
    // same quad by atlas and index, so the sprite stays hidden.
    letter->Sprite::setVisible(false);
    letter->setTextureAtlas(batchNode->getTextureAtlas());
    letter->setAtlasIndex(info.atlasIndex);
    float offsetX = linesOffsetX_[static_cast<std::size_t>(info.lineIndex)];
    // Turns the top-left corner into the sprite's centre and adds the alignment offsets. With x
    // 10, width 20, scale 0.5 and line offset 3 the centre is 10 + 5 + 3 = 18.
    letter->setPosition(info.positionX + bmfontScale_ * def.width / 2.0f + offsetX,
                        info.positionY - bmfontScale_ * def.height / 2.0f + letterOffsetY_);
    letter->setOpacity(getOpacity());
    letter->setScale(updateLetterSpriteScale(letter));
    return letter;
}

// Gives the font scale for a bitmap font with a positive size, 0 for a size of nearly zero, and 1
// otherwise, including the unset size of -1.
float Label::updateLetterSpriteScale(Sprite* /*sprite*/) const {
    if (currentLabelType_ == LabelType::BMFONT && bmFontSize_ > 0.0f) {
        return bmfontScale_;
    }
    return isNearlyZero(bmFontSize_) ? 0.0f : 1.0f;
}

void Label::removeAllChildrenWithCleanup(bool cleanup) {
    Node::removeAllChildrenWithCleanup(cleanup);
    letters_.clear();
    // The underline node was a child too.
    underlineNode_ = nullptr;
}

void Label::removeChild(Node* child, bool cleanup) {
    // This may destroy the child, so the code after it only compares the pointer and does not
    // follow it.
    Node::removeChild(child, cleanup);
    for (auto it = letters_.begin(); it != letters_.end(); ++it) {
        if (it->second == child) {
            letters_.erase(it);
            break;
        }
    }
    if (child == underlineNode_) {
        underlineNode_ = nullptr;
    }
}

// --- atlas events --------------------------------------------------------------

void Label::onPurgeFontAtlas(EventCustom* event) {
    // Both listeners hear about every atlas, so the event is matched by address against the atlas
    // this label holds.
    if (fontAtlas_ == nullptr || currentLabelType_ != LabelType::TTF || event->getUserData() != fontAtlas_) {
        return;
    }
    // The letters stay children of the label through the purge but must let go of the texture of
    // the vanishing page.
    for (auto& [index, letter] : letters_) {
        letter->setTexture(nullptr);
    }
    clearBatchNodes();
    // The reset event that follows names the same atlas: remember it for
    // that comparison only, the reference is gone.
    purgedAtlas_ = fontAtlas_;
    releaseFontAtlas();
}

void Label::onResetFontAtlas(EventCustom* event) {
    if (purgedAtlas_ == nullptr || currentLabelType_ != LabelType::TTF || event->getUserData() != purgedAtlas_) {
        return;
    }
    // Cleared first, so a second reset event without a new purge is ignored.
    purgedAtlas_ = nullptr;
    // setTTFConfig installs an atlas and with it that atlas's line height, so a custom height is
    // saved across the call.
    float keptLineHeight = lineHeight_;
    setTTFConfig(*fontConfig_);
    setLineHeight(keptLineHeight);
    // The indices are copied because getLetter can insert into letters_, which could invalidate an
    // iteration over the map.
    std::vector<int> indices;
    for (const auto& entry : letters_) {
        indices.push_back(entry.first);
    }
    for (int index : indices) {
        // The result is not needed: the first call runs the pending layout.
        getLetter(index);
    }
}

} // namespace engine
