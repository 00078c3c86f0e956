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
    fontAtlas_->prepareLetterDefinitions(utf32Text_);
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
    if (reusedLetter_ != nullptr) {
        reusedLetter_->setBatchNode(batchNodes_.front());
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

// --- tokens --------------------------------------------------------------------

int Label::getFirstCharLen(const std::u32string& /*text*/, int /*startIndex*/, int /*textLength*/) const {
    return 1;
}

int Label::getFirstWordLen(const std::u32string& text, int startIndex, int textLength) const {
    const float scale = bmfontScale_;
    const float csf = contentScaleFactor();
    int length = 0;
    int nextLetterX = 0;
    FontLetterDefinition def;
    for (int index = startIndex; index < textLength; ++index) {
        char32_t character = text[static_cast<std::size_t>(index)];
        if (character == kLineFeed) {
            break;
        }
        if (!isNonBreaking(character) && (isUnicodeWhitespace(character) || isCjkCodePoint(character))) {
            break;
        }
        if (!getFontLetterDef(character, def)) {
            break;
        }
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

bool Label::getFontLetterDef(char32_t character, FontLetterDefinition& letterDef) const {
    // A no-break space is measured as a space.
    char32_t lookedUp = character == kNoBreakSpace ? kSpace : character;
    return fontAtlas_->getLetterDefinitionForChar(lookedUp, letterDef);
}

// --- line breaking ---------------------------------------------------------------

void Label::recordLetterInfo(int letterIndex, char32_t character, bool valid, float x, float y, int lineIndex) {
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
    FontLetterDefinition def;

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
        if (!getFontLetterDef(character, def)) {
            recordPlaceholder(letterIndex, character, state.lineIndex);
            continue;
        }
        float letterX = (nextLetterX + def.offsetX * scale) / csf;
        if (enableWrap_ && maxLineWidth_ > 0.0f && state.nextTokenX > 0.0f &&
            letterX + def.width * scale > maxLineWidth_ && !isUnicodeWhitespace(character) && state.nextChangesSize) {
            // The whole token goes again from its first letter on a new line.
            wrapLine(state, whitespaceAtTokenStart);
            return false;
        }
        float letterY = (state.nextTokenY - def.offsetY * scale) / csf;
        // Valid only when the atlas draws this very code point: a no-break
        // space measures like a space but draws only with a glyph of its own.
        FontLetterDefinition own;
        bool valid = fontAtlas_->getLetterDefinitionForChar(character, own);
        recordLetterInfo(letterIndex, character, valid, letterX, letterY, state.lineIndex);

        if (state.nextChangesSize) {
            float advance = static_cast<float>(def.xAdvance) * scale + additionalKerning_;
            if (horizontalKernings_ != nullptr && letterIndex < textLength - 1 &&
                static_cast<std::size_t>(letterIndex + 1) < horizontalKernings_->size()) {
                // Element i holds the kerning between letters i - 1 and i.
                advance += static_cast<float>((*horizontalKernings_)[static_cast<std::size_t>(letterIndex + 1)]);
            }
            nextLetterX += advance;
            tokenRight = nextLetterX / csf;
            if (isUnicodeWhitespace(character)) {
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
    const Size& contentSize = Node::getContentSize();
    FontLetterDefinition def;
    for (int index = 0; index < lengthOfString_; ++index) {
        LetterInfo& info = lettersInfo_[static_cast<std::size_t>(index)];
        if (!info.valid) {
            continue;
        }
        fontAtlas_->getLetterDefinitionForChar(info.utf32Char, def);
        reusedRect_ = Rect(def.U, def.V, def.width, def.height);
        float py = info.positionY + letterOffsetY_;
        if (labelHeight_ > 0.0f) {
            clipVertically(def, py);
        }
        float px = info.positionX + def.width / 2.0f * bmfontScale_ + lineOffsetX(info.lineIndex);
        if (labelWidth_ > 0.0f && isLetterHorizontallyClamped(px, info.lineIndex)) {
            if (overflow_ == Overflow::CLAMP) {
                reusedRect_.size.width = 0.0f;
            } else if (overflow_ == Overflow::SHRINK) {
                if (contentSize.width > def.width) {
                    return false;
                }
                reusedRect_.size.width = 0.0f;
            }
        }
        if (reusedRect_.size.height > 0.0f && reusedRect_.size.width > 0.0f) {
            insertLetterQuad(def, info, info.positionX + lineOffsetX(info.lineIndex), py);
        }
    }
    return true;
}

void Label::clipVertically(const FontLetterDefinition& def, float& py) {
    if (py > tailoredTopY_) {
        float excess = py - tailoredTopY_;
        reusedRect_.origin.y += excess;
        reusedRect_.size.height -= excess;
        py -= excess;
    }
    if (py - def.height * bmfontScale_ < tailoredBottomY_) {
        reusedRect_.size.height = py < tailoredBottomY_ ? 0.0f : py - tailoredBottomY_;
    }
}

void Label::insertLetterQuad(const FontLetterDefinition& def, LetterInfo& info, float x, float y) {
    if (reusedLetter_ == nullptr) {
        return;
    }
    reusedLetter_->setTextureRect(reusedRect_, false, reusedRect_.size);
    reusedLetter_->setPosition(x, y);
    float scale = updateLetterSpriteScale(reusedLetter_);
    reusedLetter_->setScale(scale);

    SpriteBatchNode* batchNode = batchNodes_.at(static_cast<std::size_t>(def.textureID));
    TextureAtlas* atlas = batchNode->getTextureAtlas();
    std::int32_t index = atlas->getTotalQuads();
    while (index >= atlas->getCapacity() || atlas->getCapacity() == atlas->getTotalQuads()) {
        std::int32_t grown = std::min(grownAtlasCapacity(atlas->getCapacity()), TextureAtlas::kMaxQuads);
        if (grown <= atlas->getCapacity() || !atlas->setCapacity(grown)) {
            // The atlas cannot hold another quad: the letter stays undrawn.
            return;
        }
    }
    info.atlasIndex = index;
    reusedLetter_->setBatchNode(batchNode);
    reusedLetter_->setAtlasIndex(index);
    atlas->insertQuad(reusedLetter_->getQuad(), index);
    reusedLetter_->setDirty(true);
    reusedLetter_->updateTransform();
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
