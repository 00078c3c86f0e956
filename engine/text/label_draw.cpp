// The visible side of the label: effects, the choice of GL program, the
// system-font sprites, colour and opacity, and drawing the letter quads.
// Sections: effects, colour and blend, programs, system-font sprites, visit
// and draw.

#include "engine/frame/director.h"
#include "engine/platform/font_definition.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/scene/camera.h"
#include "engine/scene/draw_node.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/text/font_atlas.h"
#include "engine/text/font_freetype.h"
#include "engine/text/label.h"

#include <GL/glew.h>

namespace engine {

namespace {

// Values of the outline program's "u_effectType".
constexpr int kEffectTypeText = 0;
constexpr int kEffectTypeOutline = 1;
constexpr int kEffectTypeShadow = 2;

// Maps 0..255 bytes to 0..1 floats by dividing by 255, so 255 becomes 1.0 and 51 becomes 0.2.
Color4F toColor4F(const Color4B& colour) {
    return Color4F(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
}

// The channel must lie in 0..1, because converting a float outside the byte range is undefined in
// C++. The cast drops the fraction: 0.5 gives 127.5 and so 127.
std::uint8_t toByte(float channel) {
    return static_cast<std::uint8_t>(channel * 255.0f);
}

} // namespace

// --- effects -------------------------------------------------------------------

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int /*blurRadius*/) {
    shadowEnabled_ = true;
    shadowDirty_ = true;
    shadowOffset_ = offset;
    // The byte colour and opacity are set before the refresh, because
    // createShadowSpriteForSystemFont() reads them to build the sprite.
    shadowColor3B_ = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    shadowOpacity_ = shadowColor.a;
    if (!systemFontDirty_ && !contentDirty_ && textSprite_ != nullptr) {
        refreshShadowSprite(shadowColor);
    }
    // Assigned only after refreshShadowSprite(), which compares this old value with the new
    // colour. Set earlier, the two would match and a colour change would merely move the sprite.
    shadowColor4F_ = toColor4F(shadowColor);
    // With a shadow, draw() sends these types through onDraw(), which sets the matrices itself for
    // each pass, so they need the program that applies them.
    if (currentLabelType_ == LabelType::BMFONT || currentLabelType_ == LabelType::CHARMAP) {
        setProgramStateByName("ShaderPositionTextureColor", true);
    }
}

// The shadow's colour is part of its texture. An unchanged colour therefore needs only a new
// position, while a changed one means dropping the sprite and rendering another.
void Label::refreshShadowSprite(const Color4B& shadowColor) {
    if (shadowSprite_ != nullptr) {
        const Color4B current{toByte(shadowColor4F_.r), toByte(shadowColor4F_.g), toByte(shadowColor4F_.b),
                              toByte(shadowColor4F_.a)};
        if (current.r == shadowColor.r && current.g == shadowColor.g && current.b == shadowColor.b &&
            current.a == shadowColor.a) {
            shadowSprite_->setPosition(shadowOffset_.width, shadowOffset_.height);
            return;
        }
        // Gives back the reference taken by retain() in createShadowSpriteForSystemFont(). The
        // pointer is cleared because the create call can return without setting a new one.
        shadowSprite_->release();
        shadowSprite_ = nullptr;
    }
    createShadowSpriteForSystemFont(getFontDefinition());
}

// A size of zero or less does nothing unless an outline is already active. TTF labels carry the
// outline size in their font configuration, while other types keep it in outlineSize_ and go
// through a new layout.
void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    if (outlineSize <= 0 && currentLabelEffect_ != LabelEffect::OUTLINE) {
        return;
    }
    if (currentLabelType_ == LabelType::TTF) {
        effectColorF_ = toColor4F(outlineColor);
        // Only a new positive size needs a new configuration, made from a changed copy. A pure
        // colour change stops at effectColorF_, which onDraw() passes to the program as a uniform.
        if (outlineSize > 0 && fontConfig_->outlineSize != outlineSize) {
            TTFConfig config = *fontConfig_;
            config.outlineSize = outlineSize;
            setTTFConfig(config);
        }
    } else {
        Color4F colour = toColor4F(outlineColor);
        // Repeating the call with the same colour and size leaves the content unmarked, so it
        // costs no new layout. outlineSize_ must still hold the old size here, which is why it is
        // assigned at the very end.
        if (!(effectColorF_ == colour) || outlineSize_ != static_cast<float>(outlineSize)) {
            effectColorF_ = colour;
            currentLabelEffect_ = LabelEffect::OUTLINE;
            contentDirty_ = true;
        }
    }
    outlineSize_ = static_cast<float>(outlineSize);
}

// TTF labels only; other types ignore the call. Glow is drawn from a distance field, so the font
// is switched to one first if needed, and that switch sets the configured outline size to zero.
void Label::enableGlow(const Color4B& glowColor) {
    if (currentLabelType_ != LabelType::TTF) {
        return;
    }
    if (!fontConfig_->distanceFieldEnabled) {
        TTFConfig config = *fontConfig_;
        config.outlineSize = 0;
        config.distanceFieldEnabled = true;
        setTTFConfig(config);
        contentDirty_ = true;
    }
    // The effect is set before updateShaderProgram(), which picks the program from
    // currentLabelEffect_.
    currentLabelEffect_ = LabelEffect::GLOW;
    effectColorF_ = toColor4F(glowColor);
    updateShaderProgram();
}

// Slants the whole node by a skew instead of choosing another font, so the glyphs and layout stay
// as they are. Switching italics off sets the same skew to zero, whatever value it had before.
void Label::enableItalics() {
    setRotationSkewX(kItalicsSkewX);
}

// Bold is the text drawn twice, the second copy being a shadow shifted sideways by
// kBoldShadowOffsetX. It takes over the label's one shadow, so earlier shadow settings are
// replaced, and disabling bold removes that shadow.
void Label::enableBold() {
    if (boldEnabled_) {
        return;
    }
    // The white is a placeholder for labels drawn by onDraw(), which uses the text colour for the
    // shadow pass while boldEnabled_ is set.
    enableShadow(Color4B{255, 255, 255, 255}, Size(kBoldShadowOffsetX, 0.0f), 0);
    // One extra unit between letters makes room for the widened glyphs. A system-font label is a
    // single texture with no separate letters to space.
    if (currentLabelType_ != LabelType::STRING_TEXTURE) {
        setAdditionalKerning(additionalKerning_ + 1.0f);
    }
    boldEnabled_ = true;
}

void Label::enableUnderline() {
    if (underlineNode_ != nullptr) {
        return;
    }
    // The node is added as a child, so the normal child traversal in visit() draws it.
    // underlineNode_ also serves as the flag that the effect is on.
    underlineNode_ = DrawNode::create(kUnderlineLineWidth);
    addChild(underlineNode_, kUnderlineZOrder);
    contentDirty_ = true;
}

void Label::enableStrikethrough() {
    if (strikethroughEnabled_) {
        return;
    }
    // Strikethrough has no node of its own and relies on underlineNode_, so that node has to exist
    // first. Disabling strikethrough removes the node as well.
    enableUnderline();
    strikethroughEnabled_ = true;
}

void Label::disableEffect() {
    disableEffect(LabelEffect::ALL);
}

// BOLD, STRIKETHROUGH and ALL are made of other effects and call this method again for them. ALL
// is not in its own list, so the recursion ends. Disabling an effect that is not active is
// harmless, which lets ALL run through the list without checks.
void Label::disableEffect(LabelEffect effect) {
    switch (effect) {
    case LabelEffect::NORMAL:
        break;
    case LabelEffect::OUTLINE:
        disableOutline();
        break;
    case LabelEffect::SHADOW:
        disableShadow();
        break;
    case LabelEffect::GLOW:
        if (currentLabelEffect_ == LabelEffect::GLOW) {
            currentLabelEffect_ = LabelEffect::NORMAL;
            updateShaderProgram();
        }
        break;
    case LabelEffect::ITALICS:
        setRotationSkewX(0.0f);
        break;
    case LabelEffect::BOLD:
        if (boldEnabled_) {
            boldEnabled_ = false;
            // The content is not marked: the change shows at the next layout.
            additionalKerning_ -= 1.0f;
            // disableShadow() returns at once if the shadow is already off, as happens under ALL,
            // where SHADOW comes before BOLD.
            disableEffect(LabelEffect::SHADOW);
        }
        break;
    case LabelEffect::UNDERLINE:
        if (underlineNode_ != nullptr) {
            removeChild(underlineNode_, true);
            underlineNode_ = nullptr;
        }
        break;
    case LabelEffect::STRIKETHROUGH:
        strikethroughEnabled_ = false;
        disableEffect(LabelEffect::UNDERLINE);
        break;
    case LabelEffect::ALL:
        for (LabelEffect each : {LabelEffect::SHADOW, LabelEffect::GLOW, LabelEffect::OUTLINE, LabelEffect::ITALICS,
                                 LabelEffect::BOLD, LabelEffect::UNDERLINE, LabelEffect::STRIKETHROUGH}) {
            disableEffect(each);
        }
        break;
    }
}

// Does nothing unless the outline is the current effect, so a glow is left alone. A TTF label also
// needs its font configuration set back to size zero, since its outline comes from there.
void Label::disableOutline() {
    if (currentLabelEffect_ != LabelEffect::OUTLINE) {
        return;
    }
    if (currentLabelType_ == LabelType::TTF) {
        TTFConfig config = *fontConfig_;
        config.outlineSize = 0;
        setTTFConfig(config);
    }
    currentLabelEffect_ = LabelEffect::NORMAL;
    contentDirty_ = true;
}

void Label::disableShadow() {
    if (!shadowEnabled_) {
        return;
    }
    // Cleared before updateShaderProgram(), whose choice for plain labels depends on this flag.
    shadowEnabled_ = false;
    if (shadowSprite_ != nullptr) {
        shadowSprite_->release();
        shadowSprite_ = nullptr;
    }
    updateShaderProgram();
}

// --- colour and blend -------------------------------------------------------------

void Label::setCameraMask(std::uint16_t mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    for (Sprite* sprite : {textSprite_, shadowSprite_}) {
        if (sprite != nullptr) {
            sprite->setCameraMask(mask, applyChildren);
        }
    }
}

void Label::setGlobalZOrder(float globalZOrder) {
    Node::setGlobalZOrder(globalZOrder);
    for (Sprite* sprite : {textSprite_, shadowSprite_}) {
        if (sprite != nullptr) {
            sprite->setGlobalZOrder(globalZOrder);
        }
    }
}

void Label::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    const Color3B& displayed = getDisplayedColor();
    for (Sprite* sprite : {textSprite_, shadowSprite_}) {
        if (sprite != nullptr) {
            sprite->updateDisplayedColor(displayed);
        }
    }
    // Marks the content so that the next visit() runs updateContent(), since the line node is not
    // recoloured here.
    if (underlineNode_ != nullptr) {
        contentDirty_ = true;
    }
    for (auto& [index, letter] : letters_) {
        letter->updateDisplayedColor(displayed);
    }
}

void Label::updateDisplayedOpacity(std::uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    const std::uint8_t displayed = getDisplayedOpacity();
    if (textSprite_ != nullptr) {
        textSprite_->updateDisplayedOpacity(displayed);
        // Nested because a shadow sprite is only created when a text sprite exists.
        if (shadowSprite_ != nullptr) {
            shadowSprite_->updateDisplayedOpacity(displayed);
        }
    }
    for (auto& [index, letter] : letters_) {
        letter->updateDisplayedOpacity(displayed);
    }
}

void Label::setOpacityModifyRGB(bool modify) {
    if (modify != isOpacityModifyRGB_) {
        // Set before updateColor(), because quadColour() reads the flag to decide whether to scale
        // the colour by the opacity.
        isOpacityModifyRGB_ = modify;
        updateColor();
    }
}

bool Label::isOpacityModifyRGB() const {
    return isOpacityModifyRGB_;
}

// Gives the vertex colour for the letter quads, premultiplied by opacity if the flag is set. For
// example, (200, 100, 50) at opacity 128 becomes (100, 50, 25). The products are computed as int,
// so they do not overflow a byte before the division.
Color4B Label::quadColour() const {
    const Color3B& displayed = getDisplayedColor();
    const std::uint8_t opacity = getDisplayedOpacity();
    Color4B colour{displayed.r, displayed.g, displayed.b, opacity};
    if (isOpacityModifyRGB_) {
        colour.r = static_cast<std::uint8_t>(colour.r * opacity / 255);
        colour.g = static_cast<std::uint8_t>(colour.g * opacity / 255);
        colour.b = static_cast<std::uint8_t>(colour.b * opacity / 255);
    }
    return colour;
}

// Writes the current colour into the vertices of every quad in every batch node. Without batch
// nodes there are no quads to colour, and the call ends.
void Label::updateColor() {
    if (batchNodes_.empty()) {
        return;
    }
    const Color4B colour = quadColour();
    // Right after a layout that wrote its quads in this colour there is
    // nothing to write again.
    const bool written = quadsHoldColour_ && colour.r == heldQuadColour_.r && colour.g == heldQuadColour_.g &&
                         colour.b == heldQuadColour_.b && colour.a == heldQuadColour_.a;
    // The note that the quads hold this colour is good for one call only. Any later call writes
    // the vertices again, until the flag is set once more.
    quadsHoldColour_ = false;
    for (SpriteBatchNode* batchNode : batchNodes_) {
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        TexturedQuad* quads = atlas->getQuads();
        const std::int32_t count = atlas->getTotalQuads();
        for (std::int32_t index = 0; index < count && !written; ++index) {
            for (auto& vertex : quads[index].vertices) {
                vertex.color = colour;
            }
        }
        // Written in place: the atlas only needs to upload them again.
        if (count > 0) {
            atlas->setDirty(true);
        }
    }
}

void Label::setBlendFunc(const BlendFunc& blendFunc) {
    blendFunc_ = blendFunc;
    // Stays set so that system-font sprites created later also receive this blend function;
    // without it they keep their own default.
    blendFuncDirty_ = true;
    for (Sprite* sprite : {textSprite_, shadowSprite_}) {
        if (sprite != nullptr) {
            sprite->setBlendFunc(blendFunc);
        }
    }
}

// --- programs ---------------------------------------------------------------------

void Label::setProgramStateByName(const char* programName, bool withPageTexture) {
    Texture2D* pageTexture = nullptr;
    if (withPageTexture && fontAtlas_ != nullptr) {
        pageTexture = fontAtlas_->getTexture(0);
    }
    GLProgramState* state = pageTexture != nullptr ? GLProgramState::getOrCreateForProgramName(programName, pageTexture)
                                                   : GLProgramState::getOrCreateForProgramName(programName);
    if (state != nullptr) {
        setGLProgramState(state);
    }
}

// Uniform locations belong to one linked program, so they must be looked up again after each
// switch. A name the program lacks gives -1, which OpenGL ignores when a value is set.
void Label::lookUpUniforms(bool withEffect) {
    GLProgramState* state = getGLProgramState();
    GLProgram* program = state != nullptr ? state->getGLProgram() : nullptr;
    // A GL name of 0 means there is no program object, and a lookup on it would be a GL error.
    if (program == nullptr || program->getProgram() == 0) {
        return;
    }
    const GLuint name = program->getProgram();
    uniformTextColor_ = glGetUniformLocation(name, "u_textColor");
    if (withEffect) {
        uniformEffectColor_ = glGetUniformLocation(name, "u_effectColor");
        uniformEffectType_ = glGetUniformLocation(name, "u_effectType");
    }
}

// Chooses the program from the current effect and then refreshes the uniform locations. It must
// run after a change to currentLabelEffect_, useDistanceField_, useA8Shader_ or shadowEnabled_ for
// the change to reach the program.
void Label::updateShaderProgram() {
    switch (currentLabelEffect_) {
    case LabelEffect::NORMAL:
        if (useDistanceField_) {
            setProgramStateByName("ShaderLabelDFNormal", false);
        } else if (useA8Shader_) {
            setProgramStateByName("ShaderLabelNormal", false);
        } else if (shadowEnabled_) {
            // The shadow test mirrors draw(). A bitmap label without a shadow hands its transform
            // to a quad command, while one with a shadow is drawn twice by onDraw() with a matrix
            // set for each pass.
            setProgramStateByName("ShaderPositionTextureColor", true);
        } else {
            setProgramStateByName("ShaderPositionTextureColor_noMVP", true);
        }
        lookUpUniforms(false);
        break;
    case LabelEffect::OUTLINE:
        setProgramStateByName("ShaderLabelOutline", false);
        lookUpUniforms(true);
        break;
    case LabelEffect::GLOW:
        // Without a distance field the program stays and only the text
        // colour is looked up.
        if (useDistanceField_) {
            setProgramStateByName("ShaderLabelDFGlow", false);
        }
        lookUpUniforms(useDistanceField_);
        break;
    default:
        break;
    }
}

// --- system-font sprites ------------------------------------------------------------

FontDefinition Label::getFontDefinition() const {
    FontDefinition definition;
    definition.fontName = systemFont_;
    if (fontAtlas_ != nullptr) {
        std::string atlasFontName = fontAtlas_->getFontName();
        if (!atlasFontName.empty()) {
            definition.fontName = atlasFontName;
        }
    }
    // The fraction of the size is dropped, so 17.5 is rendered as 17.
    definition.fontSize = static_cast<std::int32_t>(systemFontSize_);
    definition.alignment = static_cast<std::int32_t>(hAlignment_);
    definition.vertAlignment = static_cast<std::int32_t>(vAlignment_);
    definition.dimensions = Size(labelWidth_, labelHeight_);
    definition.fontFillColor = Color3B(textColor_.r, textColor_.g, textColor_.b);
    definition.fontAlpha = textColor_.a;
    // The shadow is kept out of the text texture because it is a sprite of its own, which can be
    // moved or removed without rendering the text again.
    definition.shadow.shadowEnabled = false;
    definition.enableWrap = enableWrap_ ? 1 : 0;
    definition.overflow = static_cast<std::int32_t>(overflow_);
    if (currentLabelEffect_ == LabelEffect::OUTLINE && outlineSize_ > 0.0f) {
        definition.stroke.strokeEnabled = true;
        definition.stroke.strokeSize = outlineSize_;
        definition.stroke.strokeColor =
            Color3B(toByte(effectColorF_.r), toByte(effectColorF_.g), toByte(effectColorF_.b));
        definition.stroke.strokeAlpha = toByte(effectColorF_.a);
    }
    // The system-font path draws no stroke.
    definition.stroke.strokeEnabled = false;
    return definition;
}

// Renders the whole text into one texture and shows it through a sprite. An earlier textSprite_
// has to be released before the call, because the pointer is simply overwritten.
void Label::createSpriteForSystemFont(const FontDefinition& fontDefinition) {
    currentLabelType_ = LabelType::STRING_TEXTURE;
    auto* texture = new Texture2D();
    texture->initWithString(utf8Text_, fontDefinition);
    textSprite_ = Sprite::createWithTexture(texture);
    // Drops the reference that came with new, leaving the sprite as the texture's holder.
    texture->release();
    if (textSprite_ == nullptr) {
        return;
    }
    textSprite_->setCameraMask(getCameraMask());
    textSprite_->setGlobalZOrder(getGlobalZOrder());
    textSprite_->setAnchorPoint(Vec2(0.0f, 0.0f));
    // The label takes its size from the rendered text. With the sprite's anchor at its lower left
    // corner, the sprite then covers exactly the label's content area.
    setContentSize(textSprite_->getContentSize());
    if (blendFuncDirty_) {
        textSprite_->setBlendFunc(blendFunc_);
    }
    // The label holds its own reference because the sprite has no parent node to keep it alive.
    textSprite_->retain();
    textSprite_->updateDisplayedColor(getDisplayedColor());
    textSprite_->updateDisplayedOpacity(getDisplayedOpacity());
}

// Needs the text sprite first, since it may share that sprite's texture. As with the text sprite,
// an earlier shadowSprite_ must be released beforehand.
void Label::createShadowSpriteForSystemFont(const FontDefinition& fontDefinition) {
    if (textSprite_ == nullptr) {
        return;
    }
    // If the shadow would look the same as the text, for instance both black at alpha 255, the
    // text texture is reused. Otherwise the text is rendered a second time in the shadow's colour
    // and opacity.
    if (!fontDefinition.stroke.strokeEnabled && fontDefinition.fontFillColor == shadowColor3B_ &&
        fontDefinition.fontAlpha == shadowOpacity_) {
        shadowSprite_ = Sprite::createWithTexture(textSprite_->getTexture());
    } else {
        FontDefinition shadowDefinition = fontDefinition;
        shadowDefinition.fontFillColor = shadowColor3B_;
        shadowDefinition.fontAlpha = shadowOpacity_;
        shadowDefinition.stroke.strokeColor = shadowColor3B_;
        shadowDefinition.stroke.strokeAlpha = shadowOpacity_;
        auto* texture = new Texture2D();
        texture->initWithString(utf8Text_, shadowDefinition);
        shadowSprite_ = Sprite::createWithTexture(texture);
        texture->release();
    }
    if (shadowSprite_ == nullptr) {
        return;
    }
    if (blendFuncDirty_) {
        shadowSprite_->setBlendFunc(blendFunc_);
    }
    shadowSprite_->setCameraMask(getCameraMask());
    shadowSprite_->setGlobalZOrder(getGlobalZOrder());
    shadowSprite_->setAnchorPoint(Vec2(0.0f, 0.0f));
    shadowSprite_->setPosition(shadowOffset_.width, shadowOffset_.height);
    shadowSprite_->retain();
    shadowSprite_->updateDisplayedColor(getDisplayedColor());
    shadowSprite_->updateDisplayedOpacity(getDisplayedOpacity());
}

// --- visit and draw -------------------------------------------------------------------

void Label::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (!isVisible() || (utf8Text_.empty() && getChildrenCount() == 0)) {
        return;
    }
    if (systemFontDirty_ || contentDirty_) {
        // Runs before the transform is processed, because new content can change the content size
        // and with it the transform.
        updateContent();
    }
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // The shadow matrix includes the parent transform, so it is rebuilt when the label or an
    // ancestor has changed as well as when the shadow itself has.
    if (!utf8Text_.empty() && shadowEnabled_ && (shadowDirty_ || (flags & FLAGS_DIRTY_MASK) != 0)) {
        updateShadowTransform(parentTransform);
    }
    // A label without children or text sprite has nothing for a camera that its mask excludes.
    // Returning here, before beginModelView(), keeps the begin and end calls paired.
    if (getChildrenCount() == 0 && textSprite_ == nullptr && !isVisitedByVisitingCamera()) {
        return;
    }
    Director* director = Director::getInstance();
    const Director::ModelViewScope scope = director->beginModelView(getModelViewTransform());
    sortAllChildren();
    const auto& children = getChildren();
    std::size_t i = 0;
    // After sorting, children with a negative Z order come first and are drawn behind the text;
    // the rest follow drawSelf() and lie on top.
    for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i) {
        children.at(i)->visit(renderer, getModelViewTransform(), flags);
    }
    drawSelf(renderer, flags);
    for (; i < children.size(); ++i) {
        children.at(i)->visit(renderer, getModelViewTransform(), flags);
    }
    director->endModelView(scope);
}

bool Label::isVisitedByVisitingCamera() const {
    const Camera* camera = Camera::getVisitingCamera();
    return camera == nullptr || (camera->getCameraFlag() & getCameraMask()) != 0;
}

// Works out the shadow matrix by moving the node for a moment: at (100, 50) with offset (2, -2)
// the matrix is taken at (102, 48). The offset is added to the position, so it is measured in the
// parent's space and does not turn with the label.
void Label::updateShadowTransform(const Mat4& parentTransform) {
    const Vec2 position = getPosition();
    Node::setPosition(position.x + shadowOffset_.width, position.y + shadowOffset_.height);
    Mat4::multiply(parentTransform, getNodeToParentTransform(), &shadowTransform_);
    // Without this step the label itself would stay shifted and drift further with each update.
    Node::setPosition(position.x, position.y);
    shadowDirty_ = false;
}

void Label::drawSelf(Renderer* renderer, std::uint32_t flags) {
    if (textSprite_ != nullptr) {
        // The shadow goes first so that the text covers it.
        if (shadowSprite_ != nullptr) {
            shadowSprite_->visit(renderer, getModelViewTransform(), flags);
        }
        textSprite_->visit(renderer, getModelViewTransform(), flags);
    } else if (isVisitedByVisitingCamera() && !utf8Text_.empty()) {
        draw(renderer, getModelViewTransform(), flags);
    }
}

// For the default camera the last result is reused until the label's transform or the camera's
// view projection changes. For any other camera, or none, the test runs on each call.
bool Label::isInsideVisibleArea(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    Camera* visiting = Camera::getVisitingCamera();
    if (visiting != nullptr && visiting == Camera::getDefaultCamera()) {
        if ((flags & FLAGS_TRANSFORM_DIRTY) != 0 || visiting->isViewProjectionUpdated()) {
            insideBounds_ = renderer->isInVisibleArea(transform, Node::getContentSize());
        }
    } else {
        insideBounds_ = renderer->isInVisibleArea(transform, Node::getContentSize());
    }
    return insideBounds_;
}

void Label::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    if (batchNodes_.empty() || lengthOfString_ < 1) {
        return;
    }
    if (!isInsideVisibleArea(renderer, transform, flags)) {
        return;
    }
    // One quad command draws the quads once with one matrix, which is enough only without a
    // shadow. All other cases need the custom command and its passes in onDraw().
    if ((currentLabelType_ == LabelType::BMFONT || currentLabelType_ == LabelType::CHARMAP) && !shadowEnabled_) {
        for (auto& [index, letter] : letters_) {
            letter->updateTransform();
        }
        TextureAtlas* atlas = batchNodes_.front()->getTextureAtlas();
        atlas->setDirty(true);
        if (quadCommand_ == nullptr) {
            quadCommand_ = std::make_unique<QuadCommand>();
        }
        quadCommand_->init(getGlobalZOrder(), atlas->getTexture()->getName(), getGLProgramState(), blendFunc_,
                           atlas->getQuads(), atlas->getTotalQuads(), transform, flags);
        // The renderer receives a raw pointer to a command owned by the label, so the label must
        // stay alive until the command has been executed. The same holds for customCommand_, whose
        // function also captures this.
        renderer->addCommand(quadCommand_.get());
        return;
    }
    customCommand_.init(getGlobalZOrder(), transform, flags);
    // Copied because the function runs later, when the reference passed in may no longer be valid.
    const Mat4 drawTransform = transform;
    const bool transformUpdated = (flags & FLAGS_TRANSFORM_DIRTY) != 0;
    customCommand_.func = [this, drawTransform, transformUpdated]() { onDraw(drawTransform, transformUpdated); };
    renderer->addCommand(&customCommand_);
}

// Runs when the renderer executes the custom command and draws from back to front: shadow,
// outline, then text. The program has to be in use before its uniforms are set.
void Label::onDraw(const Mat4& transform, bool /*transformUpdated*/) {
    GLProgramState* state = getGLProgramState();
    GLProgram* program = state != nullptr ? state->getGLProgram() : nullptr;
    if (program == nullptr) {
        return;
    }
    GLStateCache::useProgram(program->getProgram());
    GLStateCache::blendFunc(blendFunc_.src, blendFunc_.dst);
    if (shadowEnabled_) {
        onDrawShadow(program, boldEnabled_ ? textColorF_ : shadowColor4F_);
    }
    // The shadow pass leaves shadowTransform_ in the program, so the label's own matrix is set
    // after it.
    program->setBuiltinUniforms(transform);
    for (auto& [index, letter] : letters_) {
        letter->updateTransform();
    }
    // Only TTF labels get their colour from uniforms here; the other types use the colour stored
    // in the quad vertices.
    if (currentLabelType_ == LabelType::TTF) {
        switch (currentLabelEffect_) {
        case LabelEffect::OUTLINE:
            program->setUniformInt(uniformEffectType_, kEffectTypeOutline);
            setUniformColor(program, uniformEffectColor_, effectColorF_);
            // An outlined label draws the same quads again for the text: this pass lays down the
            // outline, and the shared call at the end fills in the glyphs.
            drawAllAtlases();
            program->setUniformInt(uniformEffectType_, kEffectTypeText);
            setUniformColor(program, uniformTextColor_, textColorF_);
            break;
        case LabelEffect::GLOW:
            setUniformColor(program, uniformEffectColor_, effectColorF_);
            setUniformColor(program, uniformTextColor_, textColorF_);
            break;
        case LabelEffect::NORMAL:
            setUniformColor(program, uniformTextColor_, textColorF_);
            break;
        default:
            break;
        }
    }
    drawAllAtlases();
}

void Label::setUniformColor(GLProgram* program, std::int32_t location, const Color4F& colour) {
    const float values[4] = {colour.r, colour.g, colour.b, colour.a};
    program->setUniformVec4Array(location, values, 1);
}

// TTF shadows are coloured through uniforms. For the other types the label's own colour is changed
// around the draw, because their colour lies in the vertices.
void Label::onDrawShadow(GLProgram* program, const Color4F& shadowColor) {
    if (currentLabelType_ == LabelType::TTF) {
        if (currentLabelEffect_ == LabelEffect::OUTLINE) {
            program->setUniformInt(uniformEffectType_, kEffectTypeShadow);
            setUniformColor(program, uniformEffectColor_, shadowColor);
        } else {
            setUniformColor(program, uniformTextColor_, shadowColor);
            if (currentLabelEffect_ == LabelEffect::GLOW) {
                setUniformColor(program, uniformEffectColor_, shadowColor);
            }
        }
        program->setBuiltinUniforms(shadowTransform_);
        drawAllAtlases();
        return;
    }
    const Color3B oldColour = getColor();
    const std::uint8_t oldOpacity = getDisplayedOpacity();
    // The shadow's alpha is scaled by the label's displayed opacity: alpha 0.5 at opacity 200
    // gives 100, so a fading label fades its shadow too.
    setOpacity(static_cast<std::uint8_t>(shadowColor.a * (oldOpacity / 255.0f) * 255.0f));
    setColor(Color3B(toByte(shadowColor.r), toByte(shadowColor.g), toByte(shadowColor.b)));
    program->setBuiltinUniforms(shadowTransform_);
    drawAllAtlases();
    setColor(oldColour);
    setOpacity(oldOpacity);
}

// Draws at once with whatever program, matrix and uniforms are current, so callers must set these
// first. Each call is one full pass over all batch nodes.
void Label::drawAllAtlases() {
    for (SpriteBatchNode* batchNode : batchNodes_) {
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        atlas->drawQuads(atlas->getTotalQuads());
    }
}

} // namespace engine
