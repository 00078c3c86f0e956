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
#include <cmath>
#include <cstdlib>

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

// Pixels to points. Dividing by one changes nothing, so the common unscaled
// case skips the division.
inline float inPoints(float pixels, float csf) {
    return csf == 1.0f ? pixels : pixels / csf;
}

// Floats count whole numbers exactly below this.
constexpr float kExactFloatIntegers = 16777216.0f;

} // namespace

// --- layout entry ------------------------------------------------------------

bool Label::layoutText() {
    // An empty text or a missing atlas still counts as a finished layout: the size becomes zero
    // and no line or letter data is touched, so the steps below may rely on an atlas and at least
    // one letter.
    if (fontAtlas_ == nullptr || utf32Text_.empty()) {
        setContentSize(Size(0.0f, 0.0f));
        return true;
    }
    // The order matters: looking the letters up prepares their glyphs in the atlas, which is when
    // pages can appear, and prepareBatchNodes then makes a node for each page it finds.
    ensureLetterDefinitions();
    prepareBatchNodes();
    if (batchNodes_.empty()) {
        return true;
    }
    // With a single page every letter lands in the same atlas, so its size is known in advance: a
    // text of 40 letters needs at most 40 quads. Growing once here spares insertLetterQuad from
    // growing it while it writes. With several pages the split is not known yet, and each page
    // grows on demand.
    if (batchNodes_.size() == 1) {
        TextureAtlas* atlas = batchNodes_.front()->getTextureAtlas();
        auto wanted = static_cast<std::int32_t>(utf32Text_.size());
        if (atlas->getCapacity() < wanted) {
            atlas->setCapacity(wanted);
        }
    }
    lengthOfString_ = 0;
    textDesiredHeight_ = 0.0f;
    // finishLines reads an empty linesWidth_ as the sign of a single-line text, so widths left
    // from the previous layout have to go before the lines are broken.
    linesWidth_.clear();
    breakLines();
    // At this point finishLines has already set the content size and the line count, so a
    // measuring-only layout can stop before alignment, quads and colours.
    if (!s_labelFullLayout) {
        return true;
    }
    computeAlignmentOffset();
    // Height is tested before any quad is written, because the line count already decides it.
    // Width is tested letter by letter inside updateQuads, since it needs the alignment offsets.
    if (overflow_ == Overflow::SHRINK && getRenderingFontSize() > 0.0f && isVerticalClamp()) {
        shrinkLabelToContentSize(&Label::isVerticalClamp);
    }
    // updateQuads gives up only in SHRINK mode, when a letter sticks out sideways. The quads are
    // then incomplete, so the letter sprites and colours are left alone and the caller gets false.
    if (!updateQuads()) {
        if (overflow_ == Overflow::SHRINK) {
            shrinkLabelToContentSize(&Label::isHorizontalClamp);
        }
        return false;
    }
    // Letter sprites may write into the quads; without any, the quads hold
    // the label's colour already.
    quadsHoldColour_ = letters_.empty();
    // Runs after updateQuads because each sprite takes over the atlas index its letter was given
    // there, and before updateColor so that colours are applied to the final set of letters.
    updateLabelLetters();
    updateColor();
    quadsHoldColour_ = false;
    return true;
}

void Label::breakLines() {
    // Repeated here because the shrink loop calls breakLines directly after exchanging the atlas
    // definitions; the pointers kept per letter must belong to the definitions now in the atlas.
    ensureLetterDefinitions();
    // Whole words matter only when there is a width to break at. Without one, or when breaking
    // inside words is allowed, single letters serve as tokens and placeToken may wrap between any
    // two of them.
    if (maxLineWidth_ > 0.0f && !lineBreakWithoutSpaces_) {
        multilineTextWrap(&Label::getFirstWordLen);
    } else {
        multilineTextWrap(&Label::getFirstCharLen);
    }
}

void Label::prepareBatchNodes() {
    const auto& textures = fontAtlas_->getTextures();
    // Starts at the number of nodes already made, so existing nodes stay and only new pages get
    // one. Node i belongs to page i, which is what lets a definition's textureID index batchNodes_
    // and quadPages_ directly. The walk ends at the first page number the atlas lacks.
    for (auto page = static_cast<int>(batchNodes_.size());; ++page) {
        auto found = textures.find(page);
        if (found == textures.end()) {
            break;
        }
        SpriteBatchNode* batchNode = SpriteBatchNode::createWithTexture(found->second, kBatchNodeInitialCapacity);
        if (batchNode == nullptr) {
            break;
        }
        // Opacity handling and blending are kept once for the whole label, so the values of the
        // last page added win.
        isOpacityModifyRGB_ = found->second->hasPremultipliedAlpha();
        blendFunc_ = batchNode->getBlendFunc();
        batchNode->setAnchorPoint(Vec2(0.0f, 1.0f));
        batchNode->setPosition(Vec2(0.0f, 0.0f));
        // batchNodes_ holds plain pointers, so the label keeps a reference of its own for as long
        // as a node is in the list.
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
    // Preparing comes before the lookups, so glyphs new to this text exist when they are searched
    // for. The version is read only after both, since preparing may itself change the definitions,
    // and an earlier reading would make the next call look everything up again.
    fontAtlas_->prepareLetterDefinitions(utf32Text_);
    buildLetterDefinitions();
    letterMeasuresStale_ = true;
    letterTexCoordsStale_ = true;
    definitionsAtlas_ = fontAtlas_;
    definitionsVersion_ = fontAtlas_->getDefinitionsVersion();
    letterDefinitionsStale_ = false;
}

void Label::buildLetterDefinitions() {
    textLetterDefinitions_.resize(utf32Text_.size());
    for (std::size_t index = 0; index < utf32Text_.size(); ++index) {
        const char32_t character = utf32Text_[index];
        TextLetterDefinitions& defs = textLetterDefinitions_[index];
        // Points into the atlas rather than holding a copy, and stays null when the atlas has no
        // usable glyph. The version check in ensureLetterDefinitions is what guards against
        // reading it after the definitions have changed.
        defs.own = fontAtlas_->findValidLetterDefinition(character);
        // A no-break space is measured as a space.
        defs.measured = character == kNoBreakSpace ? fontAtlas_->findValidLetterDefinition(kSpace) : defs.own;
        defs.whitespace = isUnicodeWhitespace(character);
        // The non-breaking test comes first and overrides the whitespace one, so such a space
        // stays inside its word. CJK characters end a word each, which allows a line break between
        // any two of them although no space separates them.
        defs.endsWord = !isNonBreaking(character) && (defs.whitespace || isCjkCodePoint(character));
    }
}

// --- tokens --------------------------------------------------------------------

int Label::getFirstCharLen(const std::u32string& /*text*/, int /*startIndex*/, int /*textLength*/) const {
    return 1;
}

// A letter that ends a word is not part of the word before it but forms a token of its own, so "ab
// cd" gives "ab", " " and "cd". With a width limit a word too long for one line is cut at the last
// letter that fits, and the rest becomes the next token.
int Label::getFirstWordLen(const std::u32string& text, int startIndex, int textLength) const {
    const LetterMeasure* measures = letterMeasures_.data();
    const float maxWidth = maxLineWidth_;
    int index = startIndex;
    if (!(maxWidth > 0.0f)) {
        while (index < textLength && (measures[index].flags & kMeasureEndsToken) == 0) {
            ++index;
        }
    } else if (wholeWordSteps_) {
        index = wordEnd<true>(measures, startIndex, textLength, maxWidth, wrapScaleFactor_);
    } else {
        index = wordEnd<false>(measures, startIndex, textLength, maxWidth, wrapScaleFactor_);
    }
    int length = index - startIndex;
    // A length of zero would leave multilineTextWrap at the same index forever. It arises when the
    // first letter ends words itself, such as a space, or when a single letter is wider than the
    // line; either is then taken alone.
    if (length == 0 && !text.empty()) {
        length = 1;
    }
    return length;
}

// The end of the word from startIndex, or of its part that fits in the line.
// The running width is truncated to whole pixels after every letter; with
// whole steps that is exactly an integer sum.
template <bool kWholeSteps>
int Label::wordEnd(const LetterMeasure* measures, int startIndex, int textLength, float maxWidth, float csf) {
    // Counting starts at zero, as on a fresh line, so the token returned fits a line of its own
    // even if it does not fit behind the text already placed. With steps and widths of 10, no
    // offsets and a limit of 35, the third letter ends at 30 and the fourth would end at 40, so
    // the word part has three letters.
    int nextLetterX = 0;
    int index = startIndex;
    for (; index < textLength; ++index) {
        const LetterMeasure& m = measures[index];
        if ((m.flags & kMeasureEndsToken) != 0) {
            break;
        }
        const float letterX = inPoints(static_cast<float>(nextLetterX) + m.offsetX, csf);
        if (letterX + m.width > maxWidth) {
            break;
        }
        if constexpr (kWholeSteps) {
            nextLetterX += m.wholeWordStep;
        } else {
            // The fraction is dropped after each letter, not once at the end: steps of 10.6 give
            // 10, then 20, where a plain sum would reach 21.2.
            nextLetterX = static_cast<int>(m.wordStep + static_cast<float>(nextLetterX));
        }
    }
    return index;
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
    // Minus one stands for a letter without a quad; insertLetterQuad replaces it when the letter
    // is actually drawn.
    info.atlasIndex = -1;
    info.lineIndex = lineIndex;
}

void Label::recordPlaceholder(int letterIndex, char32_t character, int lineIndex) {
    recordLetterInfo(letterIndex, character, false, 0.0f, 0.0f, lineIndex);
}

bool Label::multilineTextWrap(TokenLengthFunction tokenLength) {
    const auto textLength = static_cast<int>(utf32Text_.size());
    lengthOfString_ = textLength;
    // Must precede both the measures, which have this scale multiplied in, and the line step
    // below.
    updateBMFontScale();
    // Every position gets its record below; the list only ever grows.
    if (lettersInfo_.size() < utf32Text_.size()) {
        lettersInfo_.resize(utf32Text_.size());
    }
    ensureLetterMeasures();

    LineBreakState state;
    state.csf = contentScaleFactor();
    wrapScaleFactor_ = state.csf;
    // The pen runs in pixels while line spacing is given in points, hence the factor. A line
    // height of 20, spacing of 4 and content scale of 2 give a step of 28 pixels, or 14 points: 10
    // for the line and 4 for the gap.
    state.lineStep = lineHeight_ * bmfontScale_ + lineSpacing_ * state.csf;
    for (int index = 0; index < textLength;) {
        if (utf32Text_[static_cast<std::size_t>(index)] == kLineFeed) {
            breakAtLineFeed(state, index);
            ++index;
            continue;
        }
        int length = (this->*tokenLength)(utf32Text_, index, textLength);
        // When the token does not fit, placeToken has started a new line and the same index is
        // tried again. The second try cannot fail, because nothing stands on the new line yet.
        if (placeToken(state, index, length)) {
            index += length;
        }
    }
    finishLines(state);
    return true;
}

// Turns the definitions into per-letter numbers with the font scale and extra kerning applied, so
// that measuring and placing only add. They are kept until the definitions, the scale, the extra
// kerning or the text length change.
void Label::ensureLetterMeasures() {
    const float scale = bmfontScale_;
    if (!letterMeasuresStale_ && measuresScale_ == scale && measuresAdditionalKerning_ == additionalKerning_ &&
        letterMeasures_.size() == utf32Text_.size()) {
        return;
    }
    const std::size_t count = utf32Text_.size();
    letterMeasures_.resize(count);
    const std::vector<int>* kernings = horizontalKernings_.get();
    std::int64_t wholeWidth = 0;
    bool whole = true;
    for (std::size_t index = 0; index < count; ++index) {
        const char32_t character = utf32Text_[index];
        const TextLetterDefinitions& defs = textLetterDefinitions_[index];
        LetterMeasure& m = letterMeasures_[index];
        m = LetterMeasure{};
        m.flags = measureFlags(character, defs);
        // A letter without a definition keeps zero measures; its flags already make it a token of
        // its own that takes up no width.
        if (defs.measured == nullptr) {
            continue;
        }
        const FontLetterDefinition& def = *defs.measured;
        m.offsetX = def.offsetX * scale;
        m.offsetY = def.offsetY * scale;
        m.width = def.width * scale;
        m.height = def.height * scale;
        // Offsets and advances are pixels and go through inPoints later, while width and height
        // are used as points directly. Pair kerning is left out of this step, so finding a word's
        // end ignores it and only the placing in placeToken applies it.
        m.wordStep = static_cast<float>(def.xAdvance) * scale + additionalKerning_;
        float advance = m.wordStep;
        // Element i holds the kerning between letters i - 1 and i.
        if (kernings != nullptr && index + 1 < count && index + 1 < kernings->size()) {
            advance += static_cast<float>((*kernings)[index + 1]);
        }
        m.advance = advance;
        // One fractional step is enough to send the whole text to the float path: 12 and 9
        // qualify, 12.5 does not.
        if (whole && std::trunc(m.wordStep) == m.wordStep && std::fabs(m.wordStep) < kExactFloatIntegers) {
            m.wholeWordStep = static_cast<std::int32_t>(m.wordStep);
            wholeWidth += std::abs(static_cast<std::int64_t>(m.wholeWordStep));
        } else {
            whole = false;
        }
    }
    // Absolute values are summed so that negative steps cannot hide a large intermediate position.
    // While the total stays below the limit, every running position is exact as a float too, and
    // both versions of wordEnd agree.
    wholeWordSteps_ = whole && static_cast<float>(wholeWidth) < kExactFloatIntegers;
    measuresScale_ = scale;
    measuresAdditionalKerning_ = additionalKerning_;
    letterMeasuresStale_ = false;
}

std::uint32_t Label::measureFlags(char32_t character, const TextLetterDefinitions& defs) {
    std::uint32_t flags = 0;
    if (character == kLineFeed || defs.endsWord || defs.measured == nullptr) {
        flags |= kMeasureEndsToken;
    }
    // Placeholders keep one record per code point, so that an index into the text is also an index
    // into lettersInfo_, but they are neither drawn nor given any width.
    if (character == kCarriageReturn || character == kNoAdvanceMark || defs.measured == nullptr) {
        flags |= kMeasurePlaceholder;
    }
    if (character == kNoAdvanceMark) {
        flags |= kMeasureNoAdvance;
    }
    if (defs.whitespace) {
        flags |= kMeasureWhitespace;
    }
    if (defs.own != nullptr) {
        flags |= kMeasureDrawable;
    }
    return flags;
}

void Label::breakAtLineFeed(LineBreakState& state, int index) {
    // A line ended by a line feed keeps the width of its trailing spaces, unlike one ended by
    // wrapping.
    linesWidth_.push_back(state.letterRight);
    recordPlaceholder(index, kLineFeed, state.lineIndex);
    state.letterRight = 0.0f;
    state.lineIndex += 1;
    state.nextTokenX = 0.0f;
    // The y axis points up and the first line starts the text block, so each following line lies a
    // step lower, towards negative values.
    state.nextTokenY -= state.lineStep;
    // The spaces before the line feed count in the line they end; leaving
    // them in the running width would take them off the next line's width
    // again when that line wraps after leading spaces (down to a negative
    // width).
    state.trailingWhitespace = 0.0f;
}

void Label::wrapLine(LineBreakState& state, float whitespaceAtTokenStart) {
    // The spaces stay on the line they were placed on and merely stop counting. With letters of 10
    // and a space of 5, wrapping after "ab " records 20 instead of 25, so centred and
    // right-aligned lines are placed by their visible part.
    linesWidth_.push_back(state.letterRight - whitespaceAtTokenStart);
    state.letterRight = 0.0f;
    state.lineIndex += 1;
    state.nextTokenX = 0.0f;
    state.trailingWhitespace = 0.0f;
    state.nextTokenY -= state.lineStep;
}

bool Label::placeToken(LineBreakState& state, int startIndex, int length) {
    const LetterMeasure* measures = letterMeasures_.data();
    const char32_t* text = utf32Text_.data();
    LetterInfo* infos = lettersInfo_.data();
    const float csf = state.csf;
    const float maxWidth = maxLineWidth_;
    // Only a token that follows something on its line may wrap. At the start of a line it is
    // placed however wide it is; otherwise a letter wider than the limit would be moved down
    // endlessly.
    const bool mayWrap = enableWrap_ && maxWidth > 0.0f && state.nextTokenX > 0.0f;
    const int lineIndex = state.lineIndex;
    const float tokenY = state.nextTokenY;
    // Positions and extents are gathered in locals and written back only once the whole token is
    // placed. A token that turns out not to fit therefore leaves no trace in the line's width; the
    // letter records already written are overwritten by the second try.
    float tokenHighestY = state.highestY;
    float tokenLowestY = state.lowestY;
    float tokenRight = state.letterRight;
    float nextLetterX = state.nextTokenX;
    float trailingWhitespace = state.trailingWhitespace;
    const float whitespaceAtTokenStart = trailingWhitespace;
    bool changesSize = state.nextChangesSize;

    for (int letterIndex = startIndex; letterIndex < startIndex + length; ++letterIndex) {
        const LetterMeasure& m = measures[letterIndex];
        LetterInfo& info = infos[letterIndex];
        if ((m.flags & kMeasurePlaceholder) != 0) {
            // The flag has to outlive this letter and even the token, since the overlapped letter
            // can come in the next one, so it travels in the state. The letter after the mark is
            // drawn at the pen position without moving it, and the one after that lands on the
            // same spot.
            if ((m.flags & kMeasureNoAdvance) != 0) {
                changesSize = false;
            }
            info = LetterInfo{text[letterIndex], false, 0.0f, 0.0f, -1, lineIndex};
            continue;
        }
        const bool whitespace = (m.flags & kMeasureWhitespace) != 0;
        const float letterX = inPoints(nextLetterX + m.offsetX, csf);
        // Whitespace never starts a new line but may hang over the edge, and a letter that does
        // not advance the pen cannot push a line over its limit.
        if (mayWrap && letterX + m.width > maxWidth && !whitespace && changesSize) {
            // The whole token goes again from its first letter on a new line.
            state.nextChangesSize = changesSize;
            wrapLine(state, whitespaceAtTokenStart);
            return false;
        }
        const float letterY = inPoints(tokenY - m.offsetY, csf);
        // Valid only when the atlas draws this very code point: a no-break
        // space measures like a space but draws only with a glyph of its own.
        info = LetterInfo{text[letterIndex], (m.flags & kMeasureDrawable) != 0, letterX, letterY, -1, lineIndex};

        if (changesSize) {
            nextLetterX += m.advance;
            tokenRight = inPoints(nextLetterX, csf);
            // Adds up across tokens, because each space is a token of its own, and drops to zero
            // at the first visible letter. The sum is what wrapLine and finishLines take off at a
            // line's end.
            trailingWhitespace = whitespace ? trailingWhitespace + inPoints(m.advance, csf) : 0.0f;
        }
        changesSize = true;
        tokenHighestY = std::max(tokenHighestY, letterY);
        tokenLowestY = std::min(tokenLowestY, letterY - m.height);
    }
    state.nextChangesSize = changesSize;
    state.trailingWhitespace = trailingWhitespace;
    state.nextTokenX = nextLetterX;
    state.letterRight = tokenRight;
    state.highestY = std::max(state.highestY, tokenHighestY);
    state.lowestY = std::min(state.lowestY, tokenLowestY);
    return true;
}

void Label::finishLines(const LineBreakState& state) {
    float longestLine = 0.0f;
    // A single line keeps its trailing spaces in the label's width. In a text of several lines the
    // last one loses them, as wrapped lines do.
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
    // Spacing counts only between lines. Two lines of height 20 at content scale 2 with spacing 4
    // come to 20 + 4 = 24 points.
    textDesiredHeight_ = lines * lineHeight_ * bmfontScale_ / state.csf;
    if (numberOfLines_ > 1) {
        textDesiredHeight_ += (lines - 1.0f) * lineSpacing_;
    }
    Size contentSize(labelWidth_, labelHeight_);
    // Each dimension is decided separately: a fixed one stays as set, and one of zero or less
    // follows the text.
    if (labelWidth_ <= 0.0f) {
        contentSize.width = longestLine;
    }
    if (labelHeight_ <= 0.0f) {
        contentSize.height = textDesiredHeight_;
    }
    setContentSize(contentSize);

    // The vertical limits used for clipping are widened by glyphs that reach outside their line
    // box, so that these are not cut in a label that fits its text. At a text height of 24 and a
    // lowest point of -26, the bottom limit becomes -2.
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
    // Needs the content size, line widths and text height that finishLines has just set. Letter
    // positions stay relative to their line and the text's top; these offsets are added when quads
    // and sprites are placed, so changing the alignment needs no new line breaking.
    const Size& contentSize = Node::getContentSize();
    linesOffsetX_.clear();
    switch (hAlignment_) {
    case TextHAlignment::LEFT:
        linesOffsetX_.assign(static_cast<std::size_t>(numberOfLines_), 0.0f);
        break;
    case TextHAlignment::CENTER:
        // A line of 60 in a width of 100 is moved by 20 when centred and by 40 when right-aligned.
        // A line wider than the label gets a negative offset and sticks out on both sides, or on
        // the left.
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
    // The offset is where the top of the text block sits above the label's bottom edge. For a
    // label height of 50 and a text height of 24 it is 50 at the top, 37 in the centre and 24 at
    // the bottom.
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
    // The atlases must be emptied before openQuadPages reads their totals, because new quads are
    // appended after the count found there.
    for (SpriteBatchNode* batchNode : batchNodes_) {
        batchNode->getTextureAtlas()->removeAllQuads();
    }
    // Checked again because a vertical shrink may have exchanged the definitions or the font size
    // since the lines were broken.
    ensureLetterDefinitions();
    const Size& contentSize = Node::getContentSize();
    const QuadScales scales{updateLetterSpriteScale(nullptr), contentScaleFactor()};
    openQuadPages();
    ensureLetterTexCoords(scales.content);
    // Written with the label's colour, so that the colour update that ends
    // the layout has nothing left to write.
    const Color4B colour = quadColour();
    heldQuadColour_ = colour;
    // Read once: the quads' bytes could alias any member for the compiler.
    const LetterTexCoords* texCoords = letterTexCoords_.data();
    const TextLetterDefinitions* definitions = textLetterDefinitions_.data();
    LetterInfo* infos = lettersInfo_.data();
    const float offsetY = letterOffsetY_;
    const float fontScale = bmfontScale_;
    const bool clipsVertically = labelHeight_ > 0.0f;
    const bool clampsHorizontally = labelWidth_ > 0.0f;
    const int length = lengthOfString_;
    for (int index = 0; index < length; ++index) {
        LetterInfo& info = infos[index];
        const FontLetterDefinition* own = definitions[index].own;
        if (!info.valid || own == nullptr) {
            continue;
        }
        const FontLetterDefinition& def = *own;
        Rect rect(def.U, def.V, def.width, def.height);
        float py = info.positionY + offsetY;
        bool clipped = false;
        if (clipsVertically) {
            clipped = clipVertically(def, rect, py);
        }
        const float lineX = lineOffsetX(info.lineIndex);
        if (clampsHorizontally) {
            // A letter counts as outside by its centre, so one that crosses the edge by less than
            // half its width is still drawn whole.
            float px = info.positionX + def.width / 2.0f * fontScale + lineX;
            if (isLetterHorizontallyClamped(px, info.lineIndex)) {
                if (overflow_ == Overflow::CLAMP) {
                    // An empty cell fails the size test below, so the letter gets no quad and
                    // takes no place in the atlas.
                    rect.size.width = 0.0f;
                } else if (overflow_ == Overflow::SHRINK) {
                    // Shrinking is tried only if the label is wider than this letter: at a width
                    // of 30 a letter of 12 stops the layout for a smaller size. In a label of 10
                    // the same letter is just left out.
                    if (contentSize.width > def.width) {
                        closeQuadPages(false);
                        return false;
                    }
                    rect.size.width = 0.0f;
                }
            }
        }
        if (rect.size.height > 0.0f && rect.size.width > 0.0f) {
            // A cut cell no longer matches the kept corners, so passing null makes
            // insertLetterQuad work them out from the shortened rectangle.
            const LetterTexCoords* kept = clipped ? nullptr : &texCoords[index];
            insertLetterQuad(def, rect, scales, kept, colour, info, info.positionX + lineX, py);
        }
    }
    closeQuadPages(true);
    return true;
}

// True when the letter's cell was cut.
bool Label::clipVertically(const FontLetterDefinition& def, Rect& rect, float& py) const {
    bool clipped = false;
    // Texture rows run downwards, so cutting the top moves the cell's origin down as well as
    // shortening it. With a limit of 100, a letter of height 20 at 105 loses 5 rows and starts at
    // 100 with 15 left.
    if (py > tailoredTopY_) {
        float excess = py - tailoredTopY_;
        rect.origin.y += excess;
        rect.size.height -= excess;
        py -= excess;
        clipped = true;
    }
    if (py - def.height * bmfontScale_ < tailoredBottomY_) {
        // Only the height changes here, since the top stays in place: a letter of height 20 whose
        // top is 12 above the limit keeps 12. One that lies wholly below the limit gets zero and
        // is not drawn.
        rect.size.height = py < tailoredBottomY_ ? 0.0f : py - tailoredBottomY_;
        clipped = true;
    }
    return clipped;
}

// The pages' quad arrays are written directly; their quad counts are set
// once, when the layout closes them.
void Label::openQuadPages() {
    quadPages_.clear();
    for (SpriteBatchNode* batchNode : batchNodes_) {
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        quadPages_.push_back(
            QuadPage{atlas, atlas->getTexture(), atlas->getQuads(), atlas->getCapacity(), atlas->getTotalQuads()});
    }
}

// Counts every written quad in. A layout cut short leaves its quads white,
// for the colour update does not follow it.
void Label::closeQuadPages(bool finished) {
    for (QuadPage& page : quadPages_) {
        // Counted in even when the layout was cut short, so the atlas total covers the quads
        // already written.
        commitQuadPage(page);
        if (!finished) {
            const Color4B white{255, 255, 255, 255};
            for (std::int32_t q = 0; q < page.count; ++q) {
                for (TexturedVertex& vertex : page.quads[q].vertices) {
                    vertex.color = white;
                }
            }
        }
    }
    // The pages hold raw pointers into the atlases' quad arrays, which are good only until the
    // next capacity change, so they do not outlive the writing.
    quadPages_.clear();
}

void Label::commitQuadPage(QuadPage& page) {
    // Passing the last quad once brings the atlas total up to the page's count. The test also
    // keeps an untouched page from reaching index -1.
    if (page.count > page.atlas->getTotalQuads()) {
        const std::int32_t last = page.count - 1;
        page.atlas->updateQuad(page.quads[last], last);
    }
}

// The cell corners of every letter that draws, in its page's texture
// coordinates, kept while the definitions, the content scale and the
// pages' sizes stay.
void Label::ensureLetterTexCoords(float csf) {
    // Sizes are stored as width and height pairs, so two pages take four entries. Comparing the
    // counts first keeps the loop inside the list, and the quad pages must be open before this
    // runs.
    bool samePages = texCoordsPageSizes_.size() == quadPages_.size() * 2;
    for (std::size_t page = 0; samePages && page < quadPages_.size(); ++page) {
        samePages = texCoordsPageSizes_[page * 2] == pageWidth(quadPages_[page]) &&
                    texCoordsPageSizes_[page * 2 + 1] == pageHeight(quadPages_[page]);
    }
    if (!letterTexCoordsStale_ && samePages && texCoordsScaleFactor_ == csf &&
        letterTexCoords_.size() == utf32Text_.size()) {
        return;
    }
    texCoordsPageSizes_.clear();
    for (const QuadPage& page : quadPages_) {
        texCoordsPageSizes_.push_back(pageWidth(page));
        texCoordsPageSizes_.push_back(pageHeight(page));
    }
    letterTexCoords_.assign(utf32Text_.size(), LetterTexCoords{});
    for (std::size_t index = 0; index < utf32Text_.size(); ++index) {
        const FontLetterDefinition* own = textLetterDefinitions_[index].own;
        if (own == nullptr || own->textureID < 0 || static_cast<std::size_t>(own->textureID) >= quadPages_.size()) {
            continue;
        }
        const Texture2D* page = quadPages_[static_cast<std::size_t>(own->textureID)].texture;
        letterTexCoordsOf(Rect(own->U, own->V, own->width, own->height), csf, page, letterTexCoords_[index]);
    }
    texCoordsScaleFactor_ = csf;
    letterTexCoordsStale_ = false;
}

std::int32_t Label::pageWidth(const QuadPage& page) {
    // No texture can be -1 wide, so a page that gains a texture later no longer matches the kept
    // sizes and the coordinates are computed again.
    return page.texture != nullptr ? page.texture->getPixelsWide() : -1;
}

std::int32_t Label::pageHeight(const QuadPage& page) {
    return page.texture != nullptr ? page.texture->getPixelsHigh() : -1;
}

// False without a page: the quad then keeps the coordinates it had.
bool Label::letterTexCoordsOf(const Rect& rect, float csf, const Texture2D* page, LetterTexCoords& out) {
    if (page == nullptr) {
        return false;
    }
    const float pageWidth = static_cast<float>(page->getPixelsWide());
    const float pageHeight = static_cast<float>(page->getPixelsHigh());
    // Cells are kept in points and the page is measured in pixels. With a content scale of 2 and a
    // page 256 wide, a cell at 10 of width 8 runs from 20/256 to 36/256.
    const float u = rect.origin.x * csf;
    const float v0 = rect.origin.y * csf;
    out.left = u / pageWidth;
    out.right = (u + rect.size.width * csf) / pageWidth;
    out.top = v0 / pageHeight;
    out.bottom = (v0 + rect.size.height * csf) / pageHeight;
    return true;
}

// Appends the letter's quad to its page's atlas, written in place; texCoords
// are the cell's when the cell was not cut.
inline void Label::insertLetterQuad(const FontLetterDefinition& def, const Rect& rect, const QuadScales& scales,
                                    const LetterTexCoords* texCoords, const Color4B& colour, LetterInfo& info, float x,
                                    float y) {
    const auto pageIndex = static_cast<std::size_t>(def.textureID);
    if (def.textureID < 0 || pageIndex >= quadPages_.size()) {
        return;
    }
    QuadPage& page = quadPages_[pageIndex];
    // The capacity must be checked before a slot is taken: growing may move the quad array, and
    // the reference passed on below has to point into the new one.
    if (page.count >= page.capacity && !growQuadPage(page)) {
        // The atlas cannot hold another quad: the letter stays undrawn.
        return;
    }
    const std::int32_t quadIndex = page.count;
    page.count = quadIndex + 1;
    // Lets refreshLetter bind a letter sprite to exactly this quad.
    info.atlasIndex = quadIndex;
    const Texture2D* texture = page.texture;
    LetterTexCoords computed;
    if (texture == nullptr) {
        texCoords = nullptr;
    } else if (texCoords == nullptr) {
        letterTexCoordsOf(rect, scales.content, texture, computed);
        texCoords = &computed;
    }
    writeLetterQuad(rect, scales, x, y, colour, texCoords, page.quads[quadIndex]);
}

// Grows a full page's atlas as its own quads grow it, after counting in the
// quads written so far (a new capacity keeps only counted quads).
bool Label::growQuadPage(QuadPage& page) {
    commitQuadPage(page);
    TextureAtlas* atlas = page.atlas;
    while (page.count >= atlas->getCapacity() || atlas->getCapacity() == atlas->getTotalQuads()) {
        // The new capacity is capped at the largest the atlas type allows; once there, it no
        // longer exceeds the current one and the growth is refused.
        std::int32_t grown = std::min(grownAtlasCapacity(atlas->getCapacity()), TextureAtlas::kMaxQuads);
        if (grown <= atlas->getCapacity() || !atlas->setCapacity(grown)) {
            // The pointer and capacity are read again on failure too, since an earlier round of
            // this loop may already have replaced the array.
            page.quads = atlas->getQuads();
            page.capacity = atlas->getCapacity();
            return false;
        }
    }
    page.quads = atlas->getQuads();
    page.capacity = atlas->getCapacity();
    return true;
}

// The quad of a letter sprite anchored at its top-left corner (x, y), scaled
// by the letter scale: corners top-left, bottom-left, top-right,
// bottom-right, in the given colour. Without a page (no corners) the quad
// keeps the texture coordinates it had.
inline void Label::writeLetterQuad(const Rect& rect, const QuadScales& scales, float x, float y, const Color4B& colour,
                                   const LetterTexCoords* corners, TexturedQuad& quad) {
    const float scale = scales.letter;
    const float width = rect.size.width;
    const float height = rect.size.height;
    // The given y is the letter's top edge. At y 50, height 20 and scale 1.5 the bottom is 20, and
    // adding the scaled height again brings the top back to 50.
    const float bottom = y - scale * height;
    const float right = width * scale + x;
    const float top = height * scale + bottom;
    TexturedVertex* v = quad.vertices;
    if (corners != nullptr) {
        v[0] = TexturedVertex{Vec3(x, top, 0.0f), colour, Tex2F{corners->left, corners->top}};
        v[1] = TexturedVertex{Vec3(x, bottom, 0.0f), colour, Tex2F{corners->left, corners->bottom}};
        v[2] = TexturedVertex{Vec3(right, top, 0.0f), colour, Tex2F{corners->right, corners->top}};
        v[3] = TexturedVertex{Vec3(right, bottom, 0.0f), colour, Tex2F{corners->right, corners->bottom}};
        return;
    }
    v[0].position = Vec3(x, top, 0.0f);
    v[1].position = Vec3(x, bottom, 0.0f);
    v[2].position = Vec3(right, top, 0.0f);
    v[3].position = Vec3(right, bottom, 0.0f);
    for (TexturedVertex& vertex : quad.vertices) {
        vertex.color = colour;
    }
}

bool Label::isLetterHorizontallyClamped(float centreX, int lineIndex) const {
    const float width = Node::getContentSize().width;
    if (centreX <= width && centreX >= 0.0f) {
        return false;
    }
    // Without wrapping, a centre outside the label is enough. With wrapping, the line itself must
    // also be wider than the label, so a letter that is outside for another reason is not treated
    // as clamped.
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
            // The child is removed before its entry is erased, while the pointer can still be read
            // from the map. The text may have become shorter since the sprite was made, and its
            // index then has no letter. Naming Node explicitly bypasses any override of
            // removeChild.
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
        // Without an atlas the sprite has no quad to write to, so an undrawn letter's sprite
        // cannot disturb another letter's quad.
        letter->setTextureAtlas(nullptr);
        return;
    }
    FontLetterDefinition def;
    fontAtlas_->getLetterDefinitionForChar(info.utf32Char, def);
    SpriteBatchNode* batchNode = batchNodes_.at(static_cast<std::size_t>(def.textureID));
    letter->setTextureAtlas(batchNode->getTextureAtlas());
    letter->setTexture(fontAtlas_->getTexture(def.textureID));
    // Glyphs without an area, as a space may have, were skipped by updateQuads and own no quad, so
    // their sprites are detached as well.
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
    // Can be true only with a fixed label height, because otherwise finishLines makes the content
    // exactly as high as the text.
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
        // Tests the right edge only and leaves the alignment offset out, so the answer depends on
        // how the lines were broken and not on how they are aligned.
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

// Finds the size by trial: each round lowers the font size by one, scales the definitions, breaks
// the lines again and repeats the test. No glyph is rendered for these trials; only the size found
// at the end is applied.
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
        // Always relative to the original size, so rounding does not build up: from 20 the trials
        // use 0.95, then 0.9. This is why every round needs an unscaled copy of the definitions.
        float scale = newSize / fontSize;
        // The scaling has to follow the exchange, as it works on whatever the atlas currently
        // holds. breakLines then looks the letters up again and measures them at the trial size.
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
    // The original definitions must be back in the atlas before the new size is applied, so that
    // the trial scaling is not left in them.
    fontAtlas_->swapLetterDefinitions(originals);
    // No size is applied if the test passed at once or the steps went below zero: a size of 12.5
    // that never fits ends at step 13 with -0.5 and stays as it was.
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
    // The ratio of the wanted size in pixels to the size the font was made at: 24 points at
    // content scale 2 with an original size of 32 give 1.5. The checks above leave the scale at
    // one for other label types and rule out a division by zero.
    bmfontScale_ = bmFontSize_ * contentScaleFactor() / static_cast<float>(font->getOriginalFontSize());
}

} // namespace engine
