// Sections: creation; initialisers; texture and blending; texture rectangle
// and geometry; sprite frames; colour; drawing; destruction. The nine-slice
// grid lives in sprite_nine_slice.cpp, the batched side in sprite_batched.cpp.
#include "engine/scene/sprite.h"

#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/animation_cache.h"
#include "engine/scene/camera.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/scene/sprite_frame.h"
#include "engine/scene/sprite_frame_cache.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace engine {

namespace {

constexpr std::uint8_t kWhiteByte = 0xFF;

// Tolerates the small differences that scaling between pixels and points leaves in floats.
bool nearlyEqual(float a, float b) {
    return std::fabs(a - b) < Node::kSizeTolerance;
}

bool nearlyEqual(const Rect& a, const Rect& b) {
    return nearlyEqual(a.origin.x, b.origin.x) && nearlyEqual(a.origin.y, b.origin.y) &&
           nearlyEqual(a.size.width, b.size.width) && nearlyEqual(a.size.height, b.size.height);
}

float contentScaleFactor() {
    return Director::getInstance()->getContentScaleFactor();
}

TextureCache* textureCache() {
    return Director::getInstance()->getTextureCache();
}

// The texture's whole picture in points.
Rect wholeTextureRect(Texture2D* texture) {
    if (texture == nullptr) {
        return Rect();
    }
    const Size& size = texture->getContentSizeInPixels();
    // Pixels become points by division: a texture of 200 x 100 pixels at scale factor 2 gives a
    // rectangle of 100 x 50 points.
    const float scale = contentScaleFactor();
    return Rect(0.0f, 0.0f, size.width / scale, size.height / scale);
}

// Shared tail of the create functions. The callable runs one of the initialisers; if it returns
// false the sprite is deleted directly, since it has not been autoreleased yet, and the caller
// gets null. Otherwise the caller receives an autoreleased sprite and must retain it to keep it.
template <typename SpriteInit>
Sprite* createWith(SpriteInit init) {
    auto* sprite = new Sprite();
    if (!init(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

} // namespace

// --- Creation ----------------------------------------------------------------

Sprite* Sprite::create() {
    return createWith([](Sprite* sprite) { return sprite->init(); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return createWith([texture](Sprite* sprite) { return sprite->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return createWith([&](Sprite* sprite) { return sprite->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithFile(const std::string& filename) {
    return createWith([&](Sprite* sprite) { return sprite->initWithFile(filename); });
}

Sprite* Sprite::createWithFile(const std::string& filename, const Rect& rect) {
    return createWith([&](Sprite* sprite) { return sprite->initWithFile(filename, rect); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame) {
    return createWith([spriteFrame](Sprite* sprite) { return sprite->initWithSpriteFrame(spriteFrame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName) {
    return createWith([&](Sprite* sprite) { return sprite->initWithSpriteFrameName(spriteFrameName); });
}

Sprite* Sprite::createWithPolygon(const PolygonInfo& polygonInfo) {
    return createWith([&](Sprite* sprite) { return sprite->initWithPolygon(polygonInfo); });
}

Sprite::Sprite() {
    // Gives polygonInfo_ valid vertex pointers into quad_ before an initialiser runs, so code that
    // walks the triangles finds four vertices from the start.
    pointPolygonAtQuad();
}

// --- Initialisers ------------------------------------------------------------

bool Sprite::init() {
    // The null texture is replaced by the white one in setTexture, and the empty rectangle gives
    // the quad no area.
    initWithTexture(nullptr, Rect(), false);
    return true;
}

// The initialiser that the others end in. It resets state first, then sets the texture and only
// then the rectangle, because setTextureCoords divides by the pixel size of the current texture.
// The dirty flags are raised at the very end, after the calls that may change them.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    batchNode_ = nullptr;
    recursiveDirty_ = false;
    dirty_ = false;
    flippedX_ = false;
    flippedY_ = false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    offsetPosition_ = Vec2();
    quad_ = TexturedQuad{};
    // White is written directly because setTexture recolours the vertices only when the
    // premultiplied setting changes; otherwise the cleared quad would keep its zero colour.
    for (TexturedVertex& vertex : quad_.vertices) {
        vertex.color = Color4B{kWhiteByte, kWhiteByte, kWhiteByte, kWhiteByte};
    }
    setTexture(texture);
    // The untrimmed size equals the rectangle here, so no trimmed border shifts the quad.
    setTextureRect(rect, rotated, rect.size);
    setBatchNode(nullptr);
    recursiveDirty_ = true;
    dirty_ = true;
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    return initWithTexture(texture, wholeTextureRect(texture));
}

bool Sprite::initWithPolygon(const PolygonInfo& polygonInfo) {
    Texture2D* texture = textureCache()->addImage(polygonInfo.getFilename());
    // First builds an ordinary quad over the whole texture, which sets the texture, blending and
    // anchor; the mesh then replaces the quad.
    if (texture == nullptr || !initWithTexture(texture)) {
        return false;
    }
    // A deep copy, so the caller's mesh may go away afterwards.
    polygonInfo_ = polygonInfo;
    // Switched only after initWithTexture, since updatePoly returns at once in this mode. From
    // here on, later calls to it leave the mesh alone.
    renderMode_ = RenderMode::POLYGON;
    const float scale = contentScaleFactor();
    const Size& size = polygonInfo.getRect().size;
    // The mesh bounds are in pixels: 64 x 32 at scale factor 2 becomes a content size of 32 x 16
    // points.
    Node::setContentSize(Size(size.width / scale, size.height / scale));
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame) {
    if (spriteFrame == nullptr) {
        return false;
    }
    // Must come before setSpriteFrame: it resets the anchor to the centre and the untrimmed size
    // to the rectangle, which would wipe out the values the frame brings.
    const bool result = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect(), spriteFrame->isRotated());
    setSpriteFrame(spriteFrame);
    return result;
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName) {
    if (spriteFrameName.empty()) {
        return false;
    }
    // The name is stored before the look-up, so it stays set even when no frame is found and the
    // initialiser returns false.
    fileName_ = spriteFrameName;
    fileType_ = FileKind::SPRITE_FRAME_NAME;
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    if (filename.empty()) {
        return false;
    }
    // Recorded before loading, so the sprite still knows its file name after a failed load.
    fileName_ = filename;
    fileType_ = FileKind::IMAGE_FILE;
    Texture2D* texture = textureCache()->addImage(filename);
    if (texture == nullptr) {
        return false;
    }
    return initWithTexture(texture, rect);
}

bool Sprite::initWithFile(const std::string& filename) {
    if (filename.empty()) {
        return false;
    }
    fileName_ = filename;
    fileType_ = FileKind::IMAGE_FILE;
    Texture2D* texture = textureCache()->addImage(filename);
    if (texture == nullptr) {
        return false;
    }
    return initWithTexture(texture, wholeTextureRect(texture));
}

// --- Texture and blending ----------------------------------------------------

void Sprite::setTexture(const std::string& filename) {
    Texture2D* texture = textureCache()->addImage(filename);
    setTexture(texture);
    // Drops the trim offset of an earlier sprite frame. It has to happen before setTextureRect,
    // which places the corners with it.
    unflippedOffsetPositionFromCenter_ = Vec2();
    setTextureRect(wholeTextureRect(texture));
}

void Sprite::setTexture(Texture2D* texture) {
    // The program state is chosen once, from the first texture given, even a null one; later
    // textures keep it.
    if (getGLProgramState() == nullptr) {
        setGLProgramState(GLProgramState::getOrCreateForProgramName(kDefaultProgramName, texture));
    }
    if (texture == nullptr) {
        texture = whiteTexture();
    }
    // A batched sprite keeps its texture_ and blend function unchanged; its texture coordinates
    // are measured against the atlas's texture.
    if (renderMode_ == RenderMode::QUAD_BATCHNODE) {
        return;
    }
    if (texture != texture_) {
        if (texture != nullptr) {
            // The new texture is retained before the old one is released, so a release that
            // destroys the old one cannot take the new one with it.
            texture->retain();
        }
        if (texture_ != nullptr) {
            texture_->release();
        }
        texture_ = texture;
    }
    updateBlendFunc();
}

// The stand-in for a missing texture, made once and kept by the texture cache.
Texture2D* Sprite::whiteTexture() {
    TextureCache* cache = textureCache();
    if (Texture2D* cached = cache->getTextureForKey(kWhiteTextureKey)) {
        return cached;
    }
    // Four bytes per pixel; with every byte at 0xFF each pixel is opaque white.
    constexpr std::int32_t kBytes = kWhiteTextureSide * kWhiteTextureSide * 4;
    std::uint8_t pixels[kBytes];
    std::fill(pixels, pixels + kBytes, kWhiteByte);
    auto* image = new Image();
    Texture2D* texture = nullptr;
    // If the image cannot be made the result is null. setTexture then stores null, and draw skips
    // the sprite.
    if (image->initWithRawData(pixels, kBytes, kWhiteTextureSide, kWhiteTextureSide, 8, false)) {
        texture = cache->addImage(image, kWhiteTextureKey, false);
    }
    image->release();
    return texture;
}

// Keeps the blend function and the vertex colours in step with the texture. Premultiplied pixels
// already carry their alpha, so full red at half alpha is stored as about 128 and the source
// factor is GL_ONE; otherwise 255 is stored and blending does the scaling. setOpacityModifyRGB
// makes updateColor scale the vertex colours in the same way.
void Sprite::updateBlendFunc() {
    const bool premultiplied = texture_ != nullptr && texture_->hasPremultipliedAlpha();
    blendFunc_ =
        premultiplied ? BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA} : BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    setOpacityModifyRGB(premultiplied);
}

void Sprite::setOpacityModifyRGB(bool modify) {
    if (opacityModifyRGB_ != modify) {
        opacityModifyRGB_ = modify;
        updateColor();
    }
}

bool Sprite::isOpacityModifyRGB() const {
    return opacityModifyRGB_;
}

// --- Texture rectangle and geometry ------------------------------------------

void Sprite::setTextureRect(const Rect& rect) {
    setTextureRect(rect, false, rect.size);
}

// Every value the geometry depends on is stored before the geometry is built. The base class's
// setContentSize is called on purpose: the override would rebuild the quad from the old rectangle
// and the old original size. Since content size and original size become equal, a plain quad's
// stretch returns to 1 for any positive size.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    rectRotated_ = rotated;
    Node::setContentSize(untrimmedSize);
    originalContentSize_ = untrimmedSize;
    setVertexRect(rect);
    updateStretchFactor();
    updatePoly();
}

// Only stores the rectangle; the caller must run updatePoly for the vertices to follow.
void Sprite::setVertexRect(const Rect& rect) {
    rect_ = rect;
}

// Leaves originalContentSize_ alone, so the ratio between the two sizes becomes the stretch of the
// picture.
void Sprite::setContentSize(const Size& contentSize) {
    Node::setContentSize(contentSize);
    updateStretchFactor();
    updatePoly();
}

void Sprite::updateStretchFactor() {
    const Size& size = getContentSize();
    if (renderMode_ == RenderMode::QUAD) {
        const float x = size.width / originalContentSize_.width;
        const float y = size.height / originalContentSize_.height;
        // An original width of 50 and a content width of 100 give a factor of 2. Negative ratios
        // become 0, and so does 0 / 0 for an empty sprite, because NaN fails the comparison.
        strechFactor_ = Vec2(x > 0.0f ? x : 0.0f, y > 0.0f ? y : 0.0f);
    } else if (renderMode_ == RenderMode::SLICE9) {
        updateSlice9StretchFactor();
    }
}

// Rebuilds the vertices from rect_ and the stretch factor. A polygon mesh brings its own positions
// and texture coordinates, so it is left untouched, and a nine-slice sprite has its own builder.
void Sprite::updatePoly() {
    if (renderMode_ == RenderMode::POLYGON) {
        return;
    }
    if (renderMode_ == RenderMode::SLICE9) {
        updateSlice9Poly();
        return;
    }
    // Only the size is stretched: a 40 x 30 rectangle with factors 2 and 1 covers 80 x 30 points.
    // Texture coordinates still use the unstretched rect_, so the same pixels spread over the
    // larger area.
    const Rect vertexRect(0.0f, 0.0f, rect_.size.width * strechFactor_.x, rect_.size.height * strechFactor_.y);
    setTextureCoords(rect_, &quad_);
    setVertexCoords(vertexRect, &quad_);
    // Also frees a mesh that polygonInfo_ may still own from an earlier copy.
    pointPolygonAtQuad();
}

void Sprite::pointPolygonAtQuad() {
    // The record refers to quad_ without owning it, so later writes to the quad show up in the
    // triangles without another call.
    polygonInfo_.setQuad(&quad_);
}

void Sprite::setTextureCoords(const Rect& rect) {
    setTextureCoords(rect, &quad_);
}

void Sprite::setTextureCoords(const Rect& rectInPoints, TexturedQuad* outQuad) {
    // A batched sprite is drawn from the atlas, so its coordinates are fractions of the atlas's
    // size and not of texture_.
    Texture2D* texture =
        renderMode_ == RenderMode::QUAD_BATCHNODE && textureAtlas_ != nullptr ? textureAtlas_->getTexture() : texture_;
    if (texture == nullptr) {
        return;
    }
    const float scale = contentScaleFactor();
    const float atlasWidth = static_cast<float>(texture->getPixelsWide());
    const float atlasHeight = static_cast<float>(texture->getPixelsHigh());
    float width = rectInPoints.size.width * scale;
    float height = rectInPoints.size.height * scale;
    if (rectRotated_) {
        // The rectangle is given as the picture looks upright; in the texture its sides are
        // exchanged. An upright 40 x 20 picture occupies 20 x 40 pixels there at scale factor 1.
        std::swap(width, height);
    }
    const float x = rectInPoints.origin.x * scale;
    const float y = rectInPoints.origin.y * scale;
    const float left = x / atlasWidth;
    const float right = (x + width) / atlasWidth;
    const float top = y / atlasHeight;
    const float bottom = (y + height) / atlasHeight;
    TexturedVertex* v = outQuad->vertices; // top-left, bottom-left, top-right, bottom-right
    // The picture lies in the texture turned a quarter clockwise, so its top-left corner is found
    // at the top right of the area. Take a 40 x 20 picture at (10, 30) in a 100 x 100 texture:
    // left is 0.1, right 0.3, top 0.3 and bottom 0.7. Vertex 0 gets (0.3, 0.3) and vertex 2 gets
    // (0.3, 0.7), so the picture's width runs down the texture.
    if (rectRotated_) {
        v[1].texCoord = Tex2F{left, top};
        v[3].texCoord = Tex2F{left, bottom};
        v[0].texCoord = Tex2F{right, top};
        v[2].texCoord = Tex2F{right, bottom};
    } else {
        v[1].texCoord = Tex2F{left, bottom};
        v[3].texCoord = Tex2F{right, bottom};
        v[0].texCoord = Tex2F{left, top};
        v[2].texCoord = Tex2F{right, top};
    }
}

void Sprite::setVertexCoords(const Rect& rect, TexturedQuad* outQuad) {
    // Finds the lower left corner of the trimmed picture inside the untrimmed area. With an
    // original width of 100, a rectangle width of 60 and an offset of 5 from the centre, x is 5 +
    // (100 - 60) / 2 = 25.
    offsetPosition_.x = unflippedOffsetPositionFromCenter_.x + (originalContentSize_.width - rect_.size.width) / 2;
    offsetPosition_.y = unflippedOffsetPositionFromCenter_.y + (originalContentSize_.height - rect_.size.height) / 2;
    if (renderMode_ == RenderMode::QUAD) {
        // The offset is computed in unstretched points while rect is already stretched, so it
        // needs the same factor. At factor 2 the 25 becomes 50, and a 120 wide rectangle spans 50
        // to 170.
        offsetPosition_.x *= strechFactor_.x;
        offsetPosition_.y *= strechFactor_.y;
    }
    if (renderMode_ == RenderMode::QUAD_BATCHNODE) {
        // The corners of a batched sprite are not written here; the flag marks them for a later
        // update, and offsetPosition_ is already current.
        setDirty(true);
        return;
    }
    const float x1 = offsetPosition_.x + rect.origin.x;
    const float y1 = offsetPosition_.y + rect.origin.y;
    const float x2 = x1 + rect.size.width;
    const float y2 = y1 + rect.size.height;
    TexturedVertex* v = outQuad->vertices;
    // Y grows upwards, so the lower edge y1 belongs to vertices 1 and 3, the bottom corners.
    v[1].position = Vec3(x1, y1, 0.0f);
    v[3].position = Vec3(x2, y1, 0.0f);
    v[0].position = Vec3(x1, y2, 0.0f);
    v[2].position = Vec3(x2, y2, 0.0f);
}

// --- Sprite frames -----------------------------------------------------------

void Sprite::setSpriteFrame(const std::string& spriteFrameName) {
    if (spriteFrameName.empty()) {
        return;
    }
    setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName));
}

// Applies everything a frame carries, in dependent order: offset and texture first, because
// setTextureRect builds the quad from them, then the optional mesh, anchor and centre rectangle,
// which override what the quad step left. A null frame changes nothing.
void Sprite::setSpriteFrame(SpriteFrame* spriteFrame) {
    if (spriteFrame == nullptr) {
        return;
    }
    // Passing the current frame again skips the reference counting but still reapplies its values.
    if (spriteFrame != spriteFrame_) {
        spriteFrame->retain();
        if (spriteFrame_ != nullptr) {
            spriteFrame_->release();
        }
        spriteFrame_ = spriteFrame;
    }
    unflippedOffsetPositionFromCenter_ = spriteFrame->getOffset();
    Texture2D* texture = spriteFrame->getTexture();
    if (texture != texture_) {
        setTexture(texture);
    }
    rectRotated_ = spriteFrame->isRotated();
    setTextureRect(spriteFrame->getRect(), rectRotated_, spriteFrame->getOriginalSize());
    if (spriteFrame->hasPolygonInfo()) {
        // The deep copy arrives with the colours stored in the frame's mesh, so updateColor has to
        // paint the sprite's own colour over them.
        polygonInfo_ = spriteFrame->getPolygonInfo();
        renderMode_ = RenderMode::POLYGON;
        updateColor();
    }
    if (spriteFrame->hasAnchorPoint()) {
        setAnchorPoint(spriteFrame->getAnchorPoint());
    }
    if (spriteFrame->hasCenterRect()) {
        setCenterRect(spriteFrame->getCenterRect());
    }
}

void Sprite::setSpriteFrameAlias(SpriteFrame* spriteFrame) {
    setSpriteFrame(spriteFrame);
}

// Compares the texture name, rectangle and offset, not the frame pointer, so a different frame
// object showing the same area also counts as displayed. Rotation and untrimmed size are not
// compared.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    if (frame == nullptr) {
        return false;
    }
    Texture2D* texture = frame->getTexture();
    const std::uint32_t frameName = texture == nullptr ? 0 : texture->getName();
    const std::uint32_t ownName = texture_ == nullptr ? 0 : texture_->getName();
    const Vec2& offset = frame->getOffset();
    return nearlyEqual(frame->getRect(), rect_) && frameName == ownName &&
           nearlyEqual(offset.x, unflippedOffsetPositionFromCenter_.x) &&
           nearlyEqual(offset.y, unflippedOffsetPositionFromCenter_.y);
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (spriteFrame_ != nullptr) {
        return spriteFrame_;
    }
    // With no frame set, each call builds a new one from the current state and does not store it.
    // The values go over in pixels: a width of 50 points at scale factor 2 is passed as 100.
    const float scale = contentScaleFactor();
    const Rect rectInPixels(rect_.origin.x * scale, rect_.origin.y * scale, rect_.size.width * scale,
                            rect_.size.height * scale);
    const Vec2 offsetInPixels(unflippedOffsetPositionFromCenter_.x * scale,
                              unflippedOffsetPositionFromCenter_.y * scale);
    const Size sizeInPixels(originalContentSize_.width * scale, originalContentSize_.height * scale);
    return SpriteFrame::createWithTexture(texture_, rectInPixels, rectRotated_, offsetInPixels, sizeInPixels);
}

SpriteFrame* Sprite::getSpriteFrameAlias() const {
    return getSpriteFrame();
}

// Animations carry no frames in this engine yet: the look-up is the seam a
// frame list plugs into.
void Sprite::setSpriteFrameFromAnimation(const std::string& animationName, std::int32_t frameIndex) {
    if (animationName.empty()) {
        return;
    }
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (animation == nullptr) {
        log("Sprite: no animation named \"%s\" (frame %d)", animationName.c_str(), frameIndex);
        return;
    }
    const std::vector<SpriteFrame*>& frames = animation->getFrames();
    // Valid indices run from 0 to the frame count minus 1; with an empty list each index is logged
    // and the current frame stays.
    if (frameIndex < 0 || static_cast<std::size_t>(frameIndex) >= frames.size()) {
        log("Sprite: animation \"%s\" has no frame %d", animationName.c_str(), frameIndex);
        return;
    }
    setSpriteFrame(frames[static_cast<std::size_t>(frameIndex)]);
}

// --- Colour ------------------------------------------------------------------

void Sprite::updateColor() {
    const Color3B& displayed = getDisplayedColor();
    const std::uint8_t opacity = getDisplayedOpacity();
    Color4B color{displayed.r, displayed.g, displayed.b, opacity};
    if (opacityModifyRGB_) {
        // The cast drops the fraction: red 200 at opacity 128 gives 200 * 128 / 255 = 100.4,
        // stored as 100.
        const double factor = opacity / 255.0;
        color.r = static_cast<std::uint8_t>(color.r * factor);
        color.g = static_cast<std::uint8_t>(color.g * factor);
        color.b = static_cast<std::uint8_t>(color.b * factor);
    }
    TrianglesCommand::Triangles& triangles = polygonInfo_.getTriangles();
    for (std::int32_t i = 0; i < triangles.vertCount; ++i) {
        triangles.verts[i].color = color;
    }
    // The triangles point at quad_ only for a plain quad. Writing the quad as well keeps its
    // colour right while a mesh or grid is shown, ready for a return to it.
    for (TexturedVertex& vertex : quad_.vertices) {
        vertex.color = color;
    }
    if (renderMode_ == RenderMode::QUAD_BATCHNODE) {
        // A sprite that has a slot in the atlas writes its quad there at once; without one, the
        // colour waits behind the dirty flag.
        if (atlasIndex_ != kInvalidAtlasIndex) {
            writeQuadToAtlas();
        } else {
            setDirty(true);
        }
    }
}

// --- Drawing -----------------------------------------------------------------

// Without a visited camera the sprite counts as seen. Through the default
// camera the last answer holds until the sprite or the camera moves.
bool Sprite::isCulledOut(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    Camera* visiting = Camera::getVisitingCamera();
    if (visiting == nullptr) {
        insideBounds_ = true;
    } else if (visiting != Camera::getDefaultCamera() || (flags & FLAGS_TRANSFORM_DIRTY) != 0 ||
               visiting->isViewProjectionUpdated()) {
        // The test uses the content size, so mesh vertices that reach beyond it do not count.
        insideBounds_ = renderer->isInVisibleArea(transform, getContentSize());
    }
    return !insideBounds_;
}

void Sprite::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    if (texture_ == nullptr || isCulledOut(renderer, transform, flags)) {
        return;
    }
    // The command is a member because the renderer receives its address and reads it after draw
    // has returned. The sprite must therefore outlive the queue. Scene::renderCamera draws the
    // queue before the next camera's visit, so one command per sprite can be filled anew for each
    // pass.
    trianglesCommand_.init(getGlobalZOrder(), texture_->getName(), getGLProgramState(), blendFunc_,
                           polygonInfo_.getTriangles(), transform, flags);
    Texture2D* alpha = texture_->getAlphaTexture();
    // Name 0 tells the command that there is no separate alpha texture.
    trianglesCommand_.setAlphaTextureName(alpha == nullptr ? 0 : alpha->getName());
    renderer->addCommand(&trianglesCommand_);
}

std::string Sprite::getDescription() const {
    Texture2D* texture =
        renderMode_ == RenderMode::QUAD_BATCHNODE && batchNode_ != nullptr ? batchNode_->getTexture() : texture_;
    char text[96];
    // Output longer than the buffer is cut off and still ends with a terminator.
    std::snprintf(text, sizeof(text), "<Sprite | Tag = %d, TextureID = %u>", getTag(),
                  texture == nullptr ? 0u : texture->getName());
    return text;
}

// --- Flipping ----------------------------------------------------------------

void Sprite::applyFlipX() {
    applyFlip(true);
}

void Sprite::applyFlipY() {
    applyFlip(false);
}

void Sprite::applyFlip(bool horizontal) {
    if (renderMode_ == RenderMode::QUAD_BATCHNODE) {
        setDirty(true);
        return;
    }
    if (renderMode_ != RenderMode::POLYGON) {
        updatePoly();
        return;
    }
    const Size& size = getContentSize();
    TrianglesCommand::Triangles& triangles = polygonInfo_.getTriangles();
    // Mirrors the mesh in place about the middle of the content size: at width 100, x = 30 becomes
    // 70, and a second call brings it back to 30. It must therefore run exactly once per change of
    // the flip state.
    for (std::int32_t i = 0; i < triangles.vertCount; ++i) {
        Vec3& position = triangles.verts[i].position;
        if (horizontal) {
            position.x = size.width - position.x;
        } else {
            position.y = size.height - position.y;
        }
    }
}

// --- Destruction -------------------------------------------------------------

Sprite::~Sprite() {
    // Gives back the grid arrays and the references taken in setSpriteFrame and setTexture.
    // polygonInfo_ is destroyed after this body and deletes only arrays it owns, so it does not
    // touch the quad.
    freeSlice9Arrays();
    if (spriteFrame_ != nullptr) {
        spriteFrame_->release();
    }
    if (texture_ != nullptr) {
        texture_->release();
    }
}

} // namespace engine
