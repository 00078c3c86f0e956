// The layout of atlas labels: line breaking, alignment, the overflow modes
// and the letter quads. Sections: layout entry, tokens, line breaking,
// alignment, quads, letter sprites, clamping and shrinking.

#include "engine/core/string_utils.h"
#include "engine/frame/director.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/text/font_atlas.h"
#include "engine/text/font_fnt.h"
#include "engine/text/label.h"
#include "engine/text/label_letter.h"

#include <algorithm>

namespace engine {

namespace {

constexpr char32_t kLineFeed = U'\n';
constexpr char32_t kCarriageReturn = U'\r';
// Tells the layout that the next letter does not advance the pen (the text
// field's caret overlaps the letter after it).
constexpr char32_t kNoAdvanceMark = U'\b';
constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr char32_t kSpace = 0x0020;

// Code points that never end a word.
bool isNonBreaking(char32_t character) {
    return character == 0x00A0 || character == 0x202F || character == 0x2007 || character == 0x2060;
}

float contentScaleFactor() {
    return Director::getInstance()->getContentScaleFactor();
}

} // namespace

// --- layout entry ------------------------------------------------------------

bool Label::layoutText() {
    if (fontAtlas_ == nullptr || utf32Text_.empty()) {
        setContentSize(Size(0.0f, 0.0f));
        return true;
    }
    ensureLetterDefinitions();
    prepareBatchNodes();
    if (batchNodes_.empty()) {
        return true;
    }
    if (batchNodes_.size() == 1) {
        TextureAtlas* atlas = batchNodes_.front()->getTextureAtlas();
        auto wanted = static_cast<std::int32_t>(utf32Text_.size());
        if (atlas->getCapacity() < wanted) {
            atlas->setCapacity(wanted);
        }
    }
    lengthOfString_ = 0;
    textDesiredHeight_ = 0.0f;
    linesWidth_.clear();
    breakLines();
    if (!s_labelFullLayout) {
        return true;
    }
    computeAlignmentOffset();
    if (overflow_ == Overflow::SHRINK && getRenderingFontSize() > 0.0f && isVerticalClamp()) {
        shrinkLabelToContentSize(&Label::isVerticalClamp);
    }
    if (!updateQuads()) {
        if (overflow_ == Overflow::SHRINK) {
            shrinkLabelToContentSize(&Label::isHorizontalClamp);
        }
        return false;
    }
    updateLabelLetters();
    updateColor();
    return true;
}

void Label::breakLines() {
    ensureLetterDefinitions();
    if (maxLineWidth_ > 0.0f && !lineBreakWithoutSpaces_) {
        multilineTextWrap(&Label::getFirstWordLen);
    } else {
        multilineTextWrap(&Label::getFirstCharLen);
    }
}

void Label::prepareBatchNodes() {
    const auto& textures = fontAtlas_->getTextures();
    for (auto page = static_cast<int>(batchNodes_.size());; ++page) {
        auto found = textures.find(page);
        if (found == textures.end()) {
            break;
        }
        SpriteBatchNode* batchNode = SpriteBatchNode::createWithTexture(found->second, kBatchNodeInitialCapacity);
        if (batchNode == nullptr) {
            break;
        }
        isOpacityModifyRGB_ = found->second->hasPremultipliedAlpha();
        blendFunc_ = batchNode->getBlendFunc();
        batchNode->setAnchorPoint(Vec2(0.0f, 1.0f));
        batchNode->setPosition(Vec2(0.0f, 0.0f));
        batchNode->retain();
        batchNodes_.push_back(batchNode);
    }
}

// Every letter is looked up once per text, atlas and set of definitions;
// layouts in between (a new width, line spacing or alignment) read the
// pointers kept here.
void Label::ensureLetterDefinitions() {
    if (!letterDefinitionsStale_ && definitionsAtlas_ == fontAtlas_ &&
        definitionsVersion_ == fontAtlas_->getDefinitionsVersion()) {
        return;
    }
    fontAtlas_->prepareLetterDefinitions(utf32Text_);
    buildLetterDefinitions();
    definitionsAtlas_ = fontAtlas_;
    definitionsVersion_ = fontAtlas_->getDefinitionsVersion();
    letterDefinitionsStale_ = false;
}

void Label::buildLetterDefinitions() {
    textLetterDefinitions_.resize(utf32Text_.size());
    for (std::size_t index = 0; index < utf32Text_.size(); ++index) {
        const char32_t character = utf32Text_[index];
        TextLetterDefinitions& defs = textLetterDefinitions_[index];
        defs.own = fontAtlas_->findValidLetterDefinition(character);
        // A no-break space is measured as a space.
        defs.measured = character == kNoBreakSpace ? fontAtlas_->findValidLetterDefinition(kSpace) : defs.own;
        defs.whitespace = isUnicodeWhitespace(character);
        defs.endsWord = !isNonBreaking(character) && (defs.whitespace || isCjkCodePoint(character));
    }
}

// --- tokens --------------------------------------------------------------------

int Label::getFirstCharLen(const std::u32string& /*text*/, int /*startIndex*/, int /*textLength*/) const {
    return 1;
}

int Label::getFirstWordLen(const std::u32string& text, int startIndex, int textLength) const {
    const float scale = bmfontScale_;
    const float csf = contentScaleFactor();
    int length = 0;
    int nextLetterX = 0;
    for (int index = startIndex; index < textLength; ++index) {
        const TextLetterDefinitions& defs = textLetterDefinitions_[static_cast<std::size_t>(index)];
        if (text[static_cast<std::size_t>(index)] == kLineFeed || defs.endsWord || defs.measured == nullptr) {
            break;
        }
        const FontLetterDefinition& def = *defs.measured;
        if (maxLineWidth_ > 0.0f) {
            float letterX = (static_cast<float>(nextLetterX) + def.offsetX * scale) / csf;
            if (letterX + def.width * scale > maxLineWidth_) {
                break;
            }
        }
        nextLetterX = static_cast<int>(static_cast<float>(def.xAdvance) * scale + additionalKerning_ +
                                       static_cast<float>(nextLetterX));
        ++length;
    }
    if (length == 0 && !text.empty()) {
        length = 1;
    }
    return length;
}

// --- line breaking ---------------------------------------------------------------

inline void Label::recordLetterInfo(int letterIndex, char32_t character, bool valid, float x, float y, int lineIndex) {
    auto index = static_cast<std::size_t>(letterIndex);
    if (index >= lettersInfo_.size()) {
        lettersInfo_.resize(index + 1);
    }
    LetterInfo& info = lettersInfo_[index];
    info.utf32Char = character;
    info.valid = valid;
    info.positionX = x;
    info.positionY = y;
    info.atlasIndex = -1;
    info.lineIndex = lineIndex;
}

void Label::recordPlaceholder(int letterIndex, char32_t character, int lineIndex) {
    recordLetterInfo(letterIndex, character, false, 0.0f, 0.0f, lineIndex);
}

bool Label::multilineTextWrap(TokenLengthFunction tokenLength) {
    const auto textLength = static_cast<int>(utf32Text_.size());
    lengthOfString_ = textLength;
    updateBMFontScale();
    // Every position gets its record below; the list only ever grows.
    if (lettersInfo_.size() < utf32Text_.size()) {
        lettersInfo_.resize(utf32Text_.size());
    }

    LineBreakState state;
    state.csf = contentScaleFactor();
    state.lineStep = lineHeight_ * bmfontScale_ + lineSpacing_ * state.csf;
    for (int index = 0; index < textLength;) {
        if (utf32Text_[static_cast<std::size_t>(index)] == kLineFeed) {
            breakAtLineFeed(state, index);
            ++index;
            continue;
        }
        int length = (this->*tokenLength)(utf32Text_, index, textLength);
        if (placeToken(state, index, length)) {
            index += length;
        }
    }
    finishLines(state);
    return true;
}

void Label::breakAtLineFeed(LineBreakState& state, int index) {
    linesWidth_.push_back(state.letterRight);
    recordPlaceholder(index, kLineFeed, state.lineIndex);
    state.letterRight = 0.0f;
    state.lineIndex += 1;
    state.nextTokenX = 0.0f;
    state.nextTokenY -= state.lineStep;
    // The spaces before the line feed count in the line they end; leaving
    // them in the running width would take them off the next line's width
    // again when that line wraps after leading spaces (down to a negative
    // width).
    state.trailingWhitespace = 0.0f;
}

void Label::wrapLine(LineBreakState& state, float whitespaceAtTokenStart) {
    linesWidth_.push_back(state.letterRight - whitespaceAtTokenStart);
    state.letterRight = 0.0f;
    state.lineIndex += 1;
    state.nextTokenX = 0.0f;
    state.trailingWhitespace = 0.0f;
    state.nextTokenY -= state.lineStep;
}

bool Label::placeToken(LineBreakState& state, int startIndex, int length) {
    const float scale = bmfontScale_;
    const float csf = state.csf;
    const auto textLength = static_cast<int>(utf32Text_.size());
    float tokenHighestY = state.highestY;
    float tokenLowestY = state.lowestY;
    float tokenRight = state.letterRight;
    float nextLetterX = state.nextTokenX;
    const float whitespaceAtTokenStart = state.trailingWhitespace;

    for (int letterIndex = startIndex; letterIndex < startIndex + length; ++letterIndex) {
        char32_t character = utf32Text_[static_cast<std::size_t>(letterIndex)];
        if (character == kCarriageReturn) {
            recordPlaceholder(letterIndex, character, state.lineIndex);
            continue;
        }
        if (character == kNoAdvanceMark) {
            state.nextChangesSize = false;
            recordPlaceholder(letterIndex, character, state.lineIndex);
            continue;
        }
        const TextLetterDefinitions& defs = textLetterDefinitions_[static_cast<std::size_t>(letterIndex)];
        if (defs.measured == nullptr) {
            recordPlaceholder(letterIndex, character, state.lineIndex);
            continue;
        }
        const FontLetterDefinition& def = *defs.measured;
        float letterX = (nextLetterX + def.offsetX * scale) / csf;
        if (enableWrap_ && maxLineWidth_ > 0.0f && state.nextTokenX > 0.0f &&
            letterX + def.width * scale > maxLineWidth_ && !defs.whitespace && state.nextChangesSize) {
            // The whole token goes again from its first letter on a new line.
            wrapLine(state, whitespaceAtTokenStart);
            return false;
        }
        float letterY = (state.nextTokenY - def.offsetY * scale) / csf;
        // Valid only when the atlas draws this very code point: a no-break
        // space measures like a space but draws only with a glyph of its own.
        recordLetterInfo(letterIndex, character, defs.own != nullptr, letterX, letterY, state.lineIndex);

        if (state.nextChangesSize) {
            float advance = static_cast<float>(def.xAdvance) * scale + additionalKerning_;
            if (horizontalKernings_ != nullptr && letterIndex < textLength - 1 &&
                static_cast<std::size_t>(letterIndex + 1) < horizontalKernings_->size()) {
                // Element i holds the kerning between letters i - 1 and i.
                advance += static_cast<float>((*horizontalKernings_)[static_cast<std::size_t>(letterIndex + 1)]);
            }
            nextLetterX += advance;
            tokenRight = nextLetterX / csf;
            if (defs.whitespace) {
                state.trailingWhitespace += advance / csf;
            } else {
                state.trailingWhitespace = 0.0f;
            }
        }
        state.nextChangesSize = true;
        tokenHighestY = std::max(tokenHighestY, letterY);
        tokenLowestY = std::min(tokenLowestY, letterY - def.height * scale);
    }
    state.nextTokenX = nextLetterX;
    state.letterRight = tokenRight;
    state.highestY = std::max(state.highestY, tokenHighestY);
    state.lowestY = std::min(state.lowestY, tokenLowestY);
    return true;
}

void Label::finishLines(const LineBreakState& state) {
    float longestLine = 0.0f;
    if (linesWidth_.empty()) {
        linesWidth_.push_back(state.letterRight);
        longestLine = state.letterRight;
    } else {
        linesWidth_.push_back(state.letterRight - state.trailingWhitespace);
        for (float width : linesWidth_) {
            longestLine = std::max(longestLine, width);
        }
    }
    numberOfLines_ = state.lineIndex + 1;
    const float lines = static_cast<float>(numberOfLines_);
    textDesiredHeight_ = lines * lineHeight_ * bmfontScale_ / state.csf;
    if (numberOfLines_ > 1) {
        textDesiredHeight_ += (lines - 1.0f) * lineSpacing_;
    }
    Size contentSize(labelWidth_, labelHeight_);
    if (labelWidth_ <= 0.0f) {
        contentSize.width = longestLine;
    }
    if (labelHeight_ <= 0.0f) {
        contentSize.height = textDesiredHeight_;
    }
    setContentSize(contentSize);

    tailoredTopY_ = contentSize.height;
    if (state.highestY > 0.0f) {
        tailoredTopY_ += state.highestY;
    }
    tailoredBottomY_ = 0.0f;
    if (state.lowestY < -textDesiredHeight_) {
        tailoredBottomY_ = textDesiredHeight_ + state.lowestY;
    }
}

// --- alignment -------------------------------------------------------------------

void Label::computeAlignmentOffset() {
    const Size& contentSize = Node::getContentSize();
    linesOffsetX_.clear();
    switch (hAlignment_) {
    case TextHAlignment::LEFT:
        linesOffsetX_.assign(static_cast<std::size_t>(numberOfLines_), 0.0f);
        break;
    case TextHAlignment::CENTER:
        for (float width : linesWidth_) {
            linesOffsetX_.push_back((contentSize.width - width) / 2.0f);
        }
        break;
    case TextHAlignment::RIGHT:
        for (float width : linesWidth_) {
            linesOffsetX_.push_back(contentSize.width - width);
        }
        break;
    }
    switch (vAlignment_) {
    case TextVAlignment::TOP:
        letterOffsetY_ = contentSize.height;
        break;
    case TextVAlignment::CENTER:
        letterOffsetY_ = (contentSize.height + textDesiredHeight_) / 2.0f;
        break;
    case TextVAlignment::BOTTOM:
        letterOffsetY_ = textDesiredHeight_;
        break;
    }
}

float Label::lineOffsetX(int lineIndex) const {
    auto index = static_cast<std::size_t>(lineIndex);
    return index < linesOffsetX_.size() ? linesOffsetX_[index] : 0.0f;
}

// --- quads -----------------------------------------------------------------------

bool Label::updateQuads() {
    for (SpriteBatchNode* batchNode : batchNodes_) {
        batchNode->getTextureAtlas()->removeAllQuads();
    }
    ensureLetterDefinitions();
    const Size& contentSize = Node::getContentSize();
    const QuadScales scales{updateLetterSpriteScale(nullptr), contentScaleFactor()};
    for (int index = 0; index < lengthOfString_; ++index) {
        LetterInfo& info = lettersInfo_[static_cast<std::size_t>(index)];
        const FontLetterDefinition* own = textLetterDefinitions_[static_cast<std::size_t>(index)].own;
        if (!info.valid || own == nullptr) {
            continue;
        }
        const FontLetterDefinition& def = *own;
        Rect rect(def.U, def.V, def.width, def.height);
        float py = info.positionY + letterOffsetY_;
        if (labelHeight_ > 0.0f) {
            clipVertically(def, rect, py);
        }
        float px = info.positionX + def.width / 2.0f * bmfontScale_ + lineOffsetX(info.lineIndex);
        if (labelWidth_ > 0.0f && isLetterHorizontallyClamped(px, info.lineIndex)) {
            if (overflow_ == Overflow::CLAMP) {
                rect.size.width = 0.0f;
            } else if (overflow_ == Overflow::SHRINK) {
                if (contentSize.width > def.width) {
                    return false;
                }
                rect.size.width = 0.0f;
            }
        }
        if (rect.size.height > 0.0f && rect.size.width > 0.0f) {
            insertLetterQuad(def, rect, scales, info, info.positionX + lineOffsetX(info.lineIndex), py);
        }
    }
    return true;
}

void Label::clipVertically(const FontLetterDefinition& def, Rect& rect, float& py) const {
    if (py > tailoredTopY_) {
        float excess = py - tailoredTopY_;
        rect.origin.y += excess;
        rect.size.height -= excess;
        py -= excess;
    }
    if (py - def.height * bmfontScale_ < tailoredBottomY_) {
        rect.size.height = py < tailoredBottomY_ ? 0.0f : py - tailoredBottomY_;
    }
}

// Appends the letter's quad to its page's atlas, written in place.
void Label::insertLetterQuad(const FontLetterDefinition& def, const Rect& rect, const QuadScales& scales,
                             LetterInfo& info, float x, float y) {
    const auto page = static_cast<std::size_t>(def.textureID);
    if (def.textureID < 0 || page >= batchNodes_.size()) {
        return;
    }
    TextureAtlas* atlas = batchNodes_[page]->getTextureAtlas();
    std::int32_t index = atlas->getTotalQuads();
    while (index >= atlas->getCapacity() || atlas->getCapacity() == atlas->getTotalQuads()) {
        std::int32_t grown = std::min(grownAtlasCapacity(atlas->getCapacity()), TextureAtlas::kMaxQuads);
        if (grown <= atlas->getCapacity() || !atlas->setCapacity(grown)) {
            // The atlas cannot hold another quad: the letter stays undrawn.
            return;
        }
    }
    info.atlasIndex = index;
    TexturedQuad& quad = atlas->getQuads()[index];
    writeLetterQuad(rect, scales, x, y, atlas->getTexture(), quad);
    // Counts the quad in; its bytes are already in place.
    atlas->updateQuad(quad, index);
}

// The quad of a letter sprite anchored at its top-left corner (x, y), scaled
// by the letter scale and showing that rectangle of the page: corners
// top-left, bottom-left, top-right, bottom-right. White until the label's
// colour is applied to all its quads.
void Label::writeLetterQuad(const Rect& rect, const QuadScales& scales, float x, float y, const Texture2D* page,
                            TexturedQuad& quad) {
    const float scale = scales.letter;
    const float width = rect.size.width;
    const float height = rect.size.height;
    const float bottom = y - scale * height;
    const float right = width * scale + x;
    const float top = height * scale + bottom;
    TexturedVertex* v = quad.vertices;
    v[0].position = Vec3(x, top, 0.0f);
    v[1].position = Vec3(x, bottom, 0.0f);
    v[2].position = Vec3(right, top, 0.0f);
    v[3].position = Vec3(right, bottom, 0.0f);
    const Color4B white{255, 255, 255, 255};
    for (TexturedVertex& vertex : quad.vertices) {
        vertex.color = white;
    }
    if (page == nullptr) {
        return;
    }
    const float csf = scales.content;
    const float pageWidth = static_cast<float>(page->getPixelsWide());
    const float pageHeight = static_cast<float>(page->getPixelsHigh());
    const float u = rect.origin.x * csf;
    const float v0 = rect.origin.y * csf;
    const float texLeft = u / pageWidth;
    const float texRight = (u + width * csf) / pageWidth;
    const float texTop = v0 / pageHeight;
    const float texBottom = (v0 + height * csf) / pageHeight;
    v[0].texCoord = Tex2F{texLeft, texTop};
    v[1].texCoord = Tex2F{texLeft, texBottom};
    v[2].texCoord = Tex2F{texRight, texTop};
    v[3].texCoord = Tex2F{texRight, texBottom};
}

bool Label::isLetterHorizontallyClamped(float centreX, int lineIndex) const {
    const float width = Node::getContentSize().width;
    if (centreX <= width && centreX >= 0.0f) {
        return false;
    }
    if (!enableWrap_) {
        return true;
    }
    auto line = static_cast<std::size_t>(lineIndex);
    return line < linesWidth_.size() && linesWidth_[line] > width;
}

// --- letter sprites ----------------------------------------------------------------

void Label::updateLabelLetters() {
    for (auto it = letters_.begin(); it != letters_.end();) {
        int index = it->first;
        Sprite* letter = it->second;
        if (index >= lengthOfString_) {
            Node::removeChild(letter, true);
            it = letters_.erase(it);
            continue;
        }
        refreshLetter(lettersInfo_[static_cast<std::size_t>(index)], letter);
        letter->setScale(updateLetterSpriteScale(letter));
        ++it;
    }
}

void Label::refreshLetter(const LetterInfo& info, Sprite* letter) {
    if (!info.valid) {
        letter->setTextureAtlas(nullptr);
        return;
    }
    FontLetterDefinition def;
    fontAtlas_->getLetterDefinitionForChar(info.utf32Char, def);
    SpriteBatchNode* batchNode = batchNodes_.at(static_cast<std::size_t>(def.textureID));
    letter->setTextureAtlas(batchNode->getTextureAtlas());
    letter->setTexture(fontAtlas_->getTexture(def.textureID));
    if (def.width <= 0.0f || def.height <= 0.0f) {
        letter->setTextureAtlas(nullptr);
        return;
    }
    letter->setTextureRect(Rect(def.U, def.V, def.width, def.height), false, Size(def.width, def.height));
    letter->setTextureAtlas(batchNode->getTextureAtlas());
    letter->setAtlasIndex(info.atlasIndex);
    // Refreshed letters sit where getLetter puts new ones, at the font's
    // scale, so that a bitmap font drawn scaled keeps them on their quads.
    letter->setPosition(info.positionX + bmfontScale_ * def.width / 2.0f + lineOffsetX(info.lineIndex),
                        info.positionY - bmfontScale_ * def.height / 2.0f + letterOffsetY_);
}

// --- clamping and shrinking -----------------------------------------------------------

bool Label::isVerticalClamp() const {
    return textDesiredHeight_ > Node::getContentSize().height;
}

bool Label::isHorizontalClamp() const {
    const float width = Node::getContentSize().width;
    FontLetterDefinition def;
    for (int index = 0; index < lengthOfString_; ++index) {
        const LetterInfo& info = lettersInfo_[static_cast<std::size_t>(index)];
        if (!info.valid) {
            continue;
        }
        fontAtlas_->getLetterDefinitionForChar(info.utf32Char, def);
        float centreX = info.positionX + def.width / 2.0f * bmfontScale_;
        if (labelWidth_ > 0.0f && centreX > width) {
            if (!enableWrap_) {
                return true;
            }
            auto line = static_cast<std::size_t>(info.lineIndex);
            if (line < linesWidth_.size() && linesWidth_[line] > width) {
                return true;
            }
        }
    }
    return false;
}

void Label::shrinkLabelToContentSize(bool (Label::*clampTest)() const) {
    const float fontSize = getRenderingFontSize();
    FontAtlas::LetterDefinitionMap backup = fontAtlas_->getLetterDefinitions();
    FontAtlas::LetterDefinitionMap working = backup;
    const float keptLineHeight = lineHeight_;
    int step = 0;
    bool shrunk = false;
    while ((this->*clampTest)()) {
        ++step;
        float newSize = fontSize - static_cast<float>(step);
        shrunk = true;
        if (newSize <= 0.0f) {
            break;
        }
        float scale = newSize / fontSize;
        fontAtlas_->swapLetterDefinitions(working);
        fontAtlas_->scaleFontLetterDefinition(scale);
        setLineHeight(keptLineHeight * scale);
        breakLines();
        computeAlignmentOffset();
        // The atlas now holds the scaled copy; the next step scales afresh.
        working = backup;
    }
    lineHeight_ = keptLineHeight;
    // The atlas holds either the originals (no step ran) or a scaled copy.
    FontAtlas::LetterDefinitionMap originals = backup;
    fontAtlas_->swapLetterDefinitions(originals);
    if (shrunk && fontSize - static_cast<float>(step) >= 0.0f) {
        applyFontSize(fontSize - static_cast<float>(step));
    }
}

void Label::updateBMFontScale() {
    if (currentLabelType_ != LabelType::BMFONT || fontAtlas_ == nullptr) {
        bmfontScale_ = 1.0f;
        return;
    }
    const auto* font = dynamic_cast<const FontFNT*>(fontAtlas_->getFont());
    if (font == nullptr || font->getOriginalFontSize() == 0) {
        bmfontScale_ = 1.0f;
        return;
    }
    bmfontScale_ = bmFontSize_ * contentScaleFactor() / static_cast<float>(font->getOriginalFontSize());
}

} // namespace engine
