#pragma once

// The engine's text node. Sections: the enumerations the game stores, the
// layout flag, the protocols, the letter sprite, and the label itself (its
// font selection, text and box parameters, effects, layout and drawing).

#include "engine/core/color.h"
#include "engine/core/geometry.h"
#include "engine/core/mat4.h"
#include "engine/core/ref_vector.h"
#include "engine/renderer/custom_command.h"
#include "engine/renderer/render_types.h"
#include "engine/scene/node.h"
#include "engine/scene/texture_protocol.h"
#include "engine/text/label_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class DrawNode;
class EventCustom;
class EventListenerCustom;
class FontAtlas;
class GLProgram;
class GLProgramState;
class LabelLetter;
class QuadCommand;
class Sprite;
class SpriteBatchNode;
class Texture2D;
class TextureAtlas;
struct FontDefinition;
struct FontLetterDefinition;
struct TTFConfig;

// The process-wide switch of the layout's second half. While it is false a
// label's updateContent prepares the glyphs and measures the lines and the
// content size, but builds no quads; the dialog code clears it around single
// measuring calls and sets it again right after.
extern bool s_labelFullLayout;

// Text of a node that shows a string.
class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(const std::string& text) = 0;
    virtual const std::string& getString() const = 0;
};

// A text node in one of four font kinds: a TrueType font rendered into a
// glyph atlas, a bitmap font (.fnt), a fixed-grid character map, or a system
// font rendered by the platform into one texture. Letters of the three atlas
// kinds are quads in the atlas of one batch node per atlas page, which the
// label draws itself (one draw a page); a system-font label holds one text
// sprite and, with a shadow, a shadow sprite.
//
// Changes only mark the label dirty; the layout runs lazily from visit,
// getContentSize and getLetter. Main thread only.
class Label : public Node, public LabelProtocol, public BlendProtocol {
public:
    enum class Overflow : std::int32_t {
        NONE = 0,
        CLAMP = 1,
        SHRINK = 2,
        RESIZE_HEIGHT = 3,
    };

    // One laid-out position of the UTF-32 text.
    struct LetterInfo {
        char32_t utf32Char = 0;
        // The atlas has a drawable definition of the code point.
        bool valid = true;
        // Top-left corner before alignment.
        float positionX = 0.0f;
        float positionY = 0.0f;
        // Index of the letter's quad in its page's atlas, -1 for none.
        std::int32_t atlasIndex = -1;
        std::int32_t lineIndex = 0;
    };

    // Longest text laid out, in code points; the rest is cut with a log line.
    static constexpr std::size_t kMaxStringLength = 16384;
    static constexpr float kDefaultSystemFontSize = 12.0f;
    static constexpr const char* kDefaultSystemFontName = "Helvetica";
    // Quads a new batch node has room for.
    static constexpr std::int32_t kBatchNodeInitialCapacity = 29;
    // Local z-order of the underline node, above every letter.
    static constexpr std::int32_t kUnderlineZOrder = 100000;
    // Bold draws a shadow of the text colour this far to the right.
    static constexpr float kBoldShadowOffsetX = 0.9f;
    // Italics skew the X axis by this many degrees.
    static constexpr float kItalicsSkewX = 12.0f;
    // A bitmap font asked to shrink to size 0 is re-made at this size.
    static constexpr float kNearZeroBMFontSize = 0.1f;
    // Line width the underline node is created with.
    static constexpr float kUnderlineLineWidth = 2.0f;
    // The underline is this fraction of a line's height thick.
    static constexpr float kUnderlineWidthDivisor = 6.0f;
    // Every letter quad's atlas grows to (capacity * 4 + 4) / 3 when full.
    static std::int32_t grownAtlasCapacity(std::int32_t capacity) { return (capacity * 4 + 4) / 3; }

    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size(0.0f, 0.0f),
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    // Null only when the font file does not exist; a font that cannot be
    // loaded gives an empty system-font label.
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size(0.0f, 0.0f),
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);

    explicit Label(TextHAlignment hAlignment = TextHAlignment::LEFT, TextVAlignment vAlignment = TextVAlignment::TOP);
    ~Label() override;

    // --- Node operations replaced
    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    const Size& getContentSize() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    Rect getBoundingBox() const override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override;
    void setCameraMask(std::uint16_t mask, bool applyChildren = true) override;
    void updateColor() override;

    // --- LabelProtocol
    void setString(const std::string& text) override;
    const std::string& getString() const override { return utf8Text_; }

    // --- BlendProtocol
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return blendFunc_; }

    // --- the label's own operations, in their order of declaration
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    virtual const TTFConfig& getTTFConfig() const;
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset, float fontSize = 0);
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const std::string& subTextureKey,
                                   float fontSize = 0);
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Rect& imageRect, bool imageRotated,
                                   float fontSize = 0);
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, float fontSize = 0);
    virtual bool setCharMap(const std::string& plistFile);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual void setSystemFontName(const std::string& systemFont);
    virtual const std::string& getSystemFontName() const { return systemFont_; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return systemFontSize_; }
    virtual void requestSystemFontRefresh() { systemFontDirty_ = true; }
    virtual void setTextColor(const Color4B& color);
    virtual void enableShadow(const Color4B& shadowColor = Color4B{0, 0, 0, 128}, const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    virtual void enableGlow(const Color4B& glowColor);
    virtual void disableEffect(LabelEffect effect);
    virtual void disableEffect();
    // Lays the text out again when it is dirty; see the layout below.
    virtual void updateContent();
    // The sprite of the letter at a text position, made on first request and
    // kept (a child of the label) across layouts; null for system-font
    // labels and for letters that draw nothing.
    virtual Sprite* getLetter(int letterIndex);
    virtual void setFontDefinition(const FontDefinition& textDefinition);
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    virtual bool layoutText();
    virtual void updateShaderProgram();

    // --- text and box parameters
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return labelDimensions_; }
    void setWidth(float width) { setDimensions(width, labelHeight_); }
    float getWidth() const { return labelWidth_; }
    void setHeight(float height) { setDimensions(labelWidth_, height); }
    float getHeight() const { return labelHeight_; }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, vAlignment_); }
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, vAlignment_); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(hAlignment_, vAlignment); }
    TextHAlignment getTextAlignment() const { return hAlignment_; }
    TextHAlignment getHorizontalAlignment() const { return hAlignment_; }
    TextVAlignment getVerticalAlignment() const { return vAlignment_; }
    void setLineHeight(float height);
    float getLineHeight() const;
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return additionalKerning_; }
    void setLineSpacing(float height);
    float getLineSpacing() const { return lineSpacing_; }
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return maxLineWidth_; }
    void setLineBreakWithoutSpace(bool breakWithoutSpace);
    void setOverflow(Overflow overflow);
    Overflow getOverflow() const { return overflow_; }
    void enableWrap(bool enable);
    bool isWrapEnabled() const { return enableWrap_; }
    void enableItalics();
    void enableBold();
    void enableUnderline();
    void enableStrikethrough();
    float getRenderingFontSize() const;
    FontDefinition getFontDefinition() const;

    // --- what the layout produced
    LabelType getLabelType() const { return currentLabelType_; }
    LabelEffect getLabelEffectType() const { return currentLabelEffect_; }
    FontAtlas* getFontAtlas() const { return fontAtlas_; }
    int getStringLength() const;
    int getStringNumLines() const;
    const std::u32string& getUtf32Text() const { return utf32Text_; }
    const std::vector<LetterInfo>& getLettersInfo() const { return lettersInfo_; }
    const std::vector<float>& getLinesWidth() const { return linesWidth_; }
    const std::vector<float>& getLinesOffsetX() const { return linesOffsetX_; }
    float getTextDesiredHeight() const { return textDesiredHeight_; }
    const Color4B& getTextColor() const { return textColor_; }
    const Color4F& getEffectColor() const { return effectColorF_; }
    bool isShadowEnabled() const { return shadowEnabled_; }
    // The outline's thickness in points; 0 without an outline.
    float getOutlineSize() const { return outlineSize_; }
    const Size& getShadowOffset() const { return shadowOffset_; }
    bool isContentDirty() const { return contentDirty_; }
    const std::vector<SpriteBatchNode*>& getBatchNodes() const { return batchNodes_; }
    Sprite* getTextSprite() const { return textSprite_; }
    Sprite* getShadowSprite() const { return shadowSprite_; }
    DrawNode* getUnderlineNode() const { return underlineNode_; }
    // The font size asked for before any shrinking.
    float getOriginalFontSize() const { return originalFontSize_; }

protected:
    using TokenLengthFunction = int (Label::*)(const std::u32string& text, int startIndex, int textLength) const;

    void reset();
    bool setTTFConfigInternal(const TTFConfig& ttfConfig);
    void setBMFontSizeInternal(float fontSize);
    void applyFontSize(float fontSize);
    void applyBMFont(FontAtlas* atlas, const std::string& bmfontFilePath, float fontSize);
    bool applyCharMap(FontAtlas* atlas);
    void restoreOriginalFontSize();
    void fetchKernings();
    LabelLetter* makeLetter(const LetterInfo& info);
    bool convertText(const std::string& utf8Text, bool logTooLong);
    void onPurgeFontAtlas(EventCustom* event);
    void onResetFontAtlas(EventCustom* event);

    // The running state of one line-breaking pass.
    struct LineBreakState {
        int lineIndex = 0;
        float nextTokenX = 0.0f;
        float nextTokenY = 0.0f;
        float letterRight = 0.0f;
        // Width of the white space that ends the text placed so far.
        float trailingWhitespace = 0.0f;
        float highestY = 0.0f;
        float lowestY = 0.0f;
        // False right after a no-advance mark: the next letter keeps the pen.
        bool nextChangesSize = true;
        float csf = 1.0f;
        float lineStep = 0.0f;
    };

    // The layout of atlas labels.
    bool multilineTextWrap(TokenLengthFunction tokenLength);
    void breakLines();
    void breakAtLineFeed(LineBreakState& state, int index);
    void wrapLine(LineBreakState& state, float whitespaceAtTokenStart);
    // False when the token wrapped and must be placed again on the new line.
    bool placeToken(LineBreakState& state, int startIndex, int length);
    void finishLines(const LineBreakState& state);
    int getFirstWordLen(const std::u32string& text, int startIndex, int textLength) const;
    int getFirstCharLen(const std::u32string& text, int startIndex, int textLength) const;
    // Brings the text's letter definitions up to date with the text and the
    // atlas, preparing the atlas's glyphs first when either changed.
    void ensureLetterDefinitions();
    void buildLetterDefinitions();
    // The text or the font changed: the kernings and letter definitions
    // wait for the next layout.
    void textOrFontChanged();
    void computeAlignmentOffset();
    float lineOffsetX(int lineIndex) const;
    bool updateQuads();
    bool clipVertically(const FontLetterDefinition& def, Rect& rect, float& py) const;
    // What every letter quad of one layout shares.
    struct QuadScales {
        float letter = 1.0f;
        float content = 1.0f;
    };
    // The corners of a letter's cell in its page, in texture coordinates.
    struct LetterTexCoords {
        float left = 0.0f;
        float right = 0.0f;
        float top = 0.0f;
        float bottom = 0.0f;
    };
    // One page's atlas while a layout writes its quads.
    struct QuadPage {
        TextureAtlas* atlas = nullptr;
        const Texture2D* texture = nullptr;
        TexturedQuad* quads = nullptr;
        std::int32_t capacity = 0;
        std::int32_t count = 0;
    };
    void openQuadPages();
    void closeQuadPages(bool finished);
    static void commitQuadPage(QuadPage& page);
    static bool growQuadPage(QuadPage& page);
    void ensureLetterTexCoords(float csf);
    static bool letterTexCoordsOf(const Rect& rect, float csf, const Texture2D* page, LetterTexCoords& out);
    void insertLetterQuad(const FontLetterDefinition& def, const Rect& rect, const QuadScales& scales,
                          const LetterTexCoords* texCoords, const Color4B& colour, LetterInfo& info, float x, float y);
    static void writeLetterQuad(const Rect& rect, const QuadScales& scales, float x, float y, const Color4B& colour,
                                const LetterTexCoords* corners, TexturedQuad& quad);
    static std::int32_t pageWidth(const QuadPage& page);
    static std::int32_t pageHeight(const QuadPage& page);
    // The colour every letter quad takes: the displayed colour and opacity.
    Color4B quadColour() const;
    bool isLetterHorizontallyClamped(float centreX, int lineIndex) const;
    void updateLabelLetters();
    void refreshLetter(const LetterInfo& info, Sprite* letter);
    void shrinkLabelToContentSize(bool (Label::*clampTest)() const);
    bool isVerticalClamp() const;
    bool isHorizontalClamp() const;
    void updateBMFontScale();
    float updateLetterSpriteScale(Sprite* sprite) const;
    void recordLetterInfo(int letterIndex, char32_t character, bool valid, float x, float y, int lineIndex);
    void recordPlaceholder(int letterIndex, char32_t character, int lineIndex);
    void prepareBatchNodes();
    void updateUnderline();

    // Effects and drawing.
    void refreshShadowSprite(const Color4B& shadowColor);
    void disableOutline();
    void disableShadow();
    void createSpriteForSystemFont(const FontDefinition& fontDefinition);
    void createShadowSpriteForSystemFont(const FontDefinition& fontDefinition);
    void setProgramStateByName(const char* programName, bool withPageTexture);
    void lookUpUniforms(bool withEffect);
    bool isVisitedByVisitingCamera() const;
    void updateShadowTransform(const Mat4& parentTransform);
    void drawSelf(Renderer* renderer, std::uint32_t flags);
    bool isInsideVisibleArea(Renderer* renderer, const Mat4& transform, std::uint32_t flags);
    void onDraw(const Mat4& transform, bool transformUpdated);
    void onDrawShadow(GLProgram* program, const Color4F& shadowColor);
    static void setUniformColor(GLProgram* program, std::int32_t location, const Color4F& colour);
    void drawAllAtlases();
    void releaseSystemFontSprites();
    void clearBatchNodes();
    void releaseFontAtlas();

    LabelType currentLabelType_ = LabelType::STRING_TEXTURE;
    bool contentDirty_ = false;
    std::u32string utf32Text_;
    std::string utf8Text_;
    int numberOfLines_ = 0;
    std::string bmFontPath_;
    std::string bmSubTextureKey_;
    Rect bmRect_;
    bool bmRotated_ = false;
    // Always set; a pointer so that this header needs no font header.
    std::unique_ptr<TTFConfig> fontConfig_;
    float outlineSize_ = 0.0f;
    bool systemFontDirty_ = false;
    std::string systemFont_ = kDefaultSystemFontName;
    float systemFontSize_ = kDefaultSystemFontSize;
    Sprite* textSprite_ = nullptr;
    Sprite* shadowSprite_ = nullptr;
    FontAtlas* fontAtlas_ = nullptr;
    // The atlas a purge event took away, compared (never used) by the reset
    // event that follows it.
    const FontAtlas* purgedAtlas_ = nullptr;
    // Retained, one per atlas page, index = page number.
    std::vector<SpriteBatchNode*> batchNodes_;
    std::vector<LetterInfo> lettersInfo_;
    // Per text position, the definitions the layout reads, kept from one
    // layout to the next while the text, the atlas and its definitions stay:
    // the one the letter is measured with (a no-break space measures as a
    // space) and its own, each null where the atlas has no valid one.
    // The letter's classes are kept with them: white space, and whether
    // the letter ends a word (white space or CJK, unless non-breaking).
    struct TextLetterDefinitions {
        const FontLetterDefinition* measured = nullptr;
        const FontLetterDefinition* own = nullptr;
        bool whitespace = false;
        bool endsWord = false;
    };
    std::vector<TextLetterDefinitions> textLetterDefinitions_;
    const FontAtlas* definitionsAtlas_ = nullptr;
    std::uint64_t definitionsVersion_ = 0;
    bool letterDefinitionsStale_ = true;
    // Per text position, what line breaking reads of the letter, worked out
    // once per text, font, font scale and additional kerning: the measured
    // definition's box at the font scale, the pen advance with and without
    // the pair's kerning, and the letter's classes as flags.
    struct LetterMeasure {
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        // Placing: advance at the font scale, additional kerning and the
        // kerning of the pair with the next letter.
        float advance = 0.0f;
        // Measuring a word: the same without the pair's kerning, and that
        // value as a whole number when it is one.
        float wordStep = 0.0f;
        std::int32_t wholeWordStep = 0;
        std::uint32_t flags = 0;
    };
    static constexpr std::uint32_t kMeasureEndsToken = 1u << 0;   // line feed, word end or no definition
    static constexpr std::uint32_t kMeasurePlaceholder = 1u << 1; // carriage return, no-advance mark, no definition
    static constexpr std::uint32_t kMeasureNoAdvance = 1u << 2;
    static constexpr std::uint32_t kMeasureWhitespace = 1u << 3;
    static constexpr std::uint32_t kMeasureDrawable = 1u << 4; // the atlas draws this very code point
    void ensureLetterMeasures();
    static std::uint32_t measureFlags(char32_t character, const TextLetterDefinitions& defs);
    template <bool kWholeSteps>
    static int wordEnd(const LetterMeasure* measures, int startIndex, int textLength, float maxWidth, float csf);
    std::vector<LetterMeasure> letterMeasures_;
    bool letterMeasuresStale_ = true;
    float measuresScale_ = 0.0f;
    float measuresAdditionalKerning_ = 0.0f;
    // Every word step is a whole number and their sum stays where floats
    // count exactly, so a word's running width can be summed in integers.
    bool wholeWordSteps_ = false;
    // The content scale of the line-breaking pass under way.
    float wrapScaleFactor_ = 1.0f;
    // Per text position, the letter's cell in texture coordinates, kept
    // with the content scale and the pages' sizes it was worked out for.
    std::vector<LetterTexCoords> letterTexCoords_;
    bool letterTexCoordsStale_ = true;
    float texCoordsScaleFactor_ = 0.0f;
    std::vector<std::int32_t> texCoordsPageSizes_;
    std::vector<QuadPage> quadPages_;
    // Between a layout's quads and its colour update: the quads hold this
    // colour and nothing else wrote into them.
    bool quadsHoldColour_ = false;
    Color4B heldQuadColour_{255, 255, 255, 255};
    // The kernings belong to an older text or font.
    bool kerningsStale_ = true;
    int lengthOfString_ = 0;
    float lineHeight_ = 0.0f;
    float lineSpacing_ = 0.0f;
    float additionalKerning_ = 0.0f;
    std::unique_ptr<std::vector<int>> horizontalKernings_;
    bool lineBreakWithoutSpaces_ = false;
    float maxLineWidth_ = 0.0f;
    Size labelDimensions_;
    float labelWidth_ = 0.0f;
    float labelHeight_ = 0.0f;
    TextHAlignment hAlignment_ = TextHAlignment::LEFT;
    TextVAlignment vAlignment_ = TextVAlignment::TOP;
    float textDesiredHeight_ = 0.0f;
    std::vector<float> linesWidth_;
    std::vector<float> linesOffsetX_;
    float letterOffsetY_ = 0.0f;
    float tailoredTopY_ = 0.0f;
    float tailoredBottomY_ = 0.0f;
    LabelEffect currentLabelEffect_ = LabelEffect::NORMAL;
    Color4F effectColorF_{0.0f, 0.0f, 0.0f, 1.0f};
    Color4B textColor_{255, 255, 255, 255};
    Color4F textColorF_{1.0f, 1.0f, 1.0f, 1.0f};
    std::unique_ptr<QuadCommand> quadCommand_;
    CustomCommand customCommand_;
    Mat4 shadowTransform_;
    std::int32_t uniformEffectColor_ = -1;
    std::int32_t uniformEffectType_ = -1;
    std::int32_t uniformTextColor_ = -1;
    bool useDistanceField_ = false;
    bool useA8Shader_ = false;
    bool shadowDirty_ = false;
    bool shadowEnabled_ = false;
    Size shadowOffset_;
    Color4F shadowColor4F_;
    Color3B shadowColor3B_;
    std::uint8_t shadowOpacity_ = 0;
    bool blendFuncDirty_ = false;
    BlendFunc blendFunc_{BlendFunc::kOne, kOneMinusSrcAlpha};
    bool insideBounds_ = true;
    bool isOpacityModifyRGB_ = false;
    std::unordered_map<int, Sprite*> letters_;
    EventListenerCustom* purgeTextureListener_ = nullptr;
    EventListenerCustom* resetTextureListener_ = nullptr;
    bool enableWrap_ = true;
    float bmFontSize_ = -1.0f;
    float bmfontScale_ = 1.0f;
    Overflow overflow_ = Overflow::NONE;
    float originalFontSize_ = 0.0f;
    bool boldEnabled_ = false;
    DrawNode* underlineNode_ = nullptr;
    bool strikethroughEnabled_ = false;

private:
    // GL_ONE_MINUS_SRC_ALPHA, spelled out so that this header needs no GL header.
    static constexpr std::uint32_t kOneMinusSrcAlpha = 0x0303;
};

} // namespace engine
