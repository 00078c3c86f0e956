/*
 * Holds the sprites of one game image and animates, places, tints and draws them. The load methods
 * fill the frame list first, and the setters then change the sprites already in it, so a colour,
 * rotation or rectangle set before loading is lost. Outline and overlay are separate sprite lists
 * derived from the frames' size and position at the time they are made. Each sprite in the three
 * lists carries one retain, which Clear or ReleaseList gives back. Whatever asks for the current
 * frame, drawing included, may also step the animation.
 */
#include "classes/common/sprite_shader.h"

#include "classes/common/engine_helper.h"
#include "classes/common/game_clock.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/frame/director.h"
#include "engine/renderer/quad_command.h"
#include "engine/renderer/texture_2d.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_frame.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr char kNameSeparator = ';';
constexpr std::uint8_t kOpaque = 255;
// Widths and heights below one pixel but above zero count as one pixel.
constexpr float kMinVisibleSize = 1.0f;

// Static, so that the reference the getters return stays valid after the call.
const std::vector<engine::Sprite*>& emptyList() {
    static const std::vector<engine::Sprite*> none;
    return none;
}

// "a;;b" gives "a" and "b", since a part is kept only when its end lies beyond its start. A text
// without a separator comes back whole, even when it is empty.
std::vector<std::string> splitNames(const std::string& names) {
    if (names.find(kNameSeparator) == std::string::npos) {
        return {names};
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = names.find(kNameSeparator, start);
        if (end == std::string::npos) {
            end = names.size();
        }
        if (end > start) {
            parts.push_back(names.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// 22.5 becomes 23 when rounded and 22 when floored.
float place(float value, bool round) {
    return round ? std::round(value) : std::floor(value);
}

// 0.4 becomes 1, while zero and negative sizes pass unchanged, so an empty rectangle stays empty.
float atLeastOnePixel(float size) {
    return (size > 0.0f && size < kMinVisibleSize) ? kMinVisibleSize : size;
}

void visitFromDirector(engine::Sprite* sprite) {
    sprite->visitFromDirector();
}

// Where a frame's texture rectangle starts before an offset is applied.
void frameRectOf(engine::Sprite* sprite, engine::Rect& rect, bool& rotated) {
    if (engine::SpriteFrame* frame = sprite->getSpriteFrame()) {
        rect = frame->getRect();
        rotated = frame->isRotated();
    } else if (sprite->getTexture() != nullptr) {
        // A sprite made from a whole texture starts at the texture's corner, so a second offset
        // replaces the first one instead of adding to it.
        rect = engine::Rect();
        rotated = false;
    } else {
        rect = sprite->getTextureRect();
        rotated = sprite->isTextureRectRotated();
    }
}

// Scale that makes `copy` cover `frame` scaled by `factor`.
void scaleCopyOver(engine::Sprite* copy, engine::Sprite* frame, float factor) {
    const engine::Size& frameSize = frame->getContentSize();
    const engine::Size& copySize = copy->getContentSize();
    // The size ratio makes up for a copy whose picture differs in size from the frame. A frame 64
    // wide at scale 0.5, a copy 32 wide and a factor of 1.1 give 0.5 * 1.1 * 2 = 1.1, so the copy
    // shows 35.2 wide, which is 1.1 times the frame's 32. A copy without width or height gets
    // scale 0 instead of a division by zero.
    float sx = copySize.width != 0.0f ? frameSize.width / copySize.width : 0.0f;
    float sy = copySize.height != 0.0f ? frameSize.height / copySize.height : 0.0f;
    copy->setScaleX(frame->getScaleX() * factor * sx);
    copy->setScaleY(frame->getScaleY() * factor * sy);
}

void applyColor(engine::Sprite* sprite, ColorRGBA color) {
    if (color.a != kOpaque) {
        sprite->setOpacity(color.a);
    }
    sprite->setColor(engine::Color3B(color.r, color.g, color.b));
}

} // namespace

SpriteShader::~SpriteShader() {
    Clear();
}

// The index goes back to 0 together with the frames, which keeps it valid for whatever list is
// loaded next. The animation period is not reset.
void SpriteShader::Clear() {
    for (engine::Sprite* sprite : frames_) {
        sprite->release();
    }
    frames_.clear();
    index_ = 0;
    ReleaseList(outline_);
    ReleaseList(overlay_);
    scale_ = 1.0f;
}

void SpriteShader::ReleaseList(std::unique_ptr<SpriteList>& list) {
    if (list) {
        for (engine::Sprite* sprite : *list) {
            sprite->release();
        }
    }
    list.reset();
}

// The old frames go first, so if no name yields a sprite the shader ends up empty and does not
// keep its former picture.
void SpriteShader::Load(const std::string& names) {
    Clear();
    SpriteSheetManager* sheets = SpriteSheetManager::getInstance();
    for (const std::string& name : splitNames(names)) {
        if (engine::Sprite* sprite = sheets->CreateSprite(name)) {
            sprite->retain();
            frames_.push_back(sprite);
        }
    }
}

void SpriteShader::SetOnlyFrame(engine::Sprite* sprite) {
    Clear();
    if (sprite != nullptr) {
        sprite->retain();
        frames_.push_back(sprite);
    }
}

void SpriteShader::LoadByIndex(std::int32_t n) {
    if (const ShaderRecord* record = GetDialogServices().GetShaderRecord(n)) {
        LoadRecord(record);
    }
}

// A missing record or one without a name returns before Load, so the present frames stay. The
// names must be loaded before the attributes are read, because colour and offset are applied to
// the loaded frames.
void SpriteShader::LoadRecord(const ShaderRecord* record) {
    if (record == nullptr || record->name.empty()) {
        return;
    }
    Load(record->name);
    if (record->element == nullptr) {
        return;
    }
    if (const char* colorText = record->element->Attribute("ColorARGB")) {
        ColorRGBA color = ParseColorARGB(colorText);
        SetColor(color.r, color.g, color.b);
        if (color.a != kOpaque) {
            SetOpacity(color.a);
        }
    }
    if (const char* offsetText = record->element->Attribute("OffsetRect")) {
        SetOffsetRect(offsetText);
    }
}

// Moves on by at most one frame per call and restarts the period from the present time, so a long
// gap between calls skips no frames. With a period of 300, a difference of 300 ms still keeps the
// frame and 301 switches it. A single frame never reads the clock.
void SpriteShader::Advance() {
    if (frames_.size() < 2) {
        return;
    }
    std::int32_t now = GetGameTimeMs();
    if (now - lastSwitchMs_ > periodMs_) {
        ++index_;
        lastSwitchMs_ = now;
        if (index_ >= static_cast<std::int32_t>(frames_.size())) {
            index_ = 0;
        }
    }
}

engine::Sprite* SpriteShader::GetCurrentFrame() {
    if (frames_.empty()) {
        return nullptr;
    }
    Advance();
    return frames_[static_cast<std::size_t>(index_)];
}

engine::Size SpriteShader::GetFrameSize() {
    engine::Sprite* frame = GetCurrentFrame();
    return frame != nullptr ? frame->getContentSize() : engine::Size();
}

// The order of the visits is the stacking order: outline at the back, then the frame, then the
// overlay. The outline list holds the copies of every frame, and all of them are drawn whichever
// frame is current.
void SpriteShader::Draw() {
    if (outline_) {
        for (engine::Sprite* sprite : *outline_) {
            visitFromDirector(sprite);
        }
    }
    if (engine::Sprite* frame = GetCurrentFrame()) {
        visitFromDirector(frame);
    }
    if (overlay_) {
        engine::Director* director = engine::Director::getInstance();
        for (engine::Sprite* sprite : *overlay_) {
            sprite->visit(director->getRenderer(), director->getMatrix(engine::Director::MatrixStackType::MODELVIEW),
                          engine::Node::FLAGS_TRANSFORM_DIRTY);
        }
    }
}

void SpriteShader::SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    for (engine::Sprite* sprite : frames_) {
        sprite->setColor(engine::Color3B(red, green, blue));
    }
}

void SpriteShader::SetOpacity(std::uint8_t opacity) {
    for (engine::Sprite* sprite : frames_) {
        sprite->setOpacity(opacity);
    }
}

void SpriteShader::SetRotation(float degrees) {
    for (engine::Sprite* sprite : frames_) {
        sprite->setRotation(degrees);
    }
}

// Sprites are placed by their centre. FlipY turns the distance from the top into the engine's
// upward axis, which is why half the height is subtracted and not added.
void SpriteShader::SetRect(float x, float y, float width, float height, bool round) {
    const float top = FlipY(y);
    width = atLeastOnePixel(width);
    height = atLeastOnePixel(height);
    const float cx = place(x + width / 2.0f, round);
    const float cy = place(top - height / 2.0f, round);
    for (engine::Sprite* sprite : frames_) {
        const engine::Size& size = sprite->getContentSize();
        // A sprite 64 wide in a rectangle 32 wide gets 0.5, and with a shader scale of 1.5 it gets
        // 0.75. The position does not depend on that scale, so the picture grows around the centre
        // of the rectangle.
        sprite->setScaleX(size.width != 0.0f ? width / size.width * scale_ : 0.0f);
        sprite->setScaleY(size.height != 0.0f ? height / size.height * scale_ : 0.0f);
        sprite->setPosition(cx, cy);
    }
    // Outline and overlay are only moved here and keep the scale they were made with. After a
    // change of size, ApplyOutline and SetOverlay have to be called again to fit the frames.
    for (const std::unique_ptr<SpriteList>* list : {&outline_, &overlay_}) {
        if (*list) {
            for (engine::Sprite* sprite : **list) {
                sprite->setPosition(cx, cy);
            }
        }
    }
}

void SpriteShader::SetRectScaled(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    const DialogServices& ui = GetDialogServices();
    const float s = ui.GetInterfaceScale();
    // At an interface scale of 0.75 a size of 33 becomes 24.75 and then 24. Sizes from 0 up give
    // at least 1, so thin lines don't vanish at small scales; negative sizes are scaled and
    // floored without that limit.
    auto scaledSize = [s](std::int32_t size) {
        float scaled = static_cast<float>(size) * s;
        return std::floor(size >= 0 ? std::max(kMinVisibleSize, scaled) : scaled);
    };
    float scaledX = static_cast<float>(x) * s;
    float scaledY = static_cast<float>(y) * s;
    // Each axis is tested against its own threshold, so the interface offset can apply to one axis
    // and not to the other.
    if (s < ui.GetOffsetThresholdX()) {
        scaledX += ui.GetInterfaceOffsetX();
    }
    if (s < ui.GetOffsetThresholdY()) {
        scaledY += ui.GetInterfaceOffsetY();
    }
    SetRect(scaledX, scaledY, scaledSize(width), scaledSize(height), true);
}

void SpriteShader::SetOffsetRect(const char* text) {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    // Numbers that are missing or can't be read stay 0, as they all do for a null text: "5 6"
    // gives the offset (5, 6) with an empty size.
    if (text != nullptr) {
        std::sscanf(text, "%f %f %f %f", &a, &b, &c, &d);
    }
    for (engine::Sprite* sprite : frames_) {
        engine::Rect rect;
        bool rotated = false;
        frameRectOf(sprite, rect, rotated);
        engine::Rect shown;
        if (!rotated) {
            shown = engine::Rect(rect.origin.x + a, rect.origin.y + b, c, d);
        } else if (rect.size.width >= rect.size.height) {
            // The frame lies turned in its sheet, so the offsets swap axes: from origin (100, 50),
            // a = 2 and b = 3 lead to (103, 52).
            shown = engine::Rect(rect.origin.x + b, rect.origin.y + a, c, d);
        } else {
            // Here the offsets count back from the far edges. For an origin of (100, 50), a size
            // of 20 x 40 and the text "2 3 8 6", x is 100 + 40 - 6 - 3 = 131 and y is 50 + 20 - 8
            // - 2 = 60.
            shown =
                engine::Rect(rect.origin.x + rect.size.height - d - b, rect.origin.y + rect.size.width - c - a, c, d);
        }
        sprite->setTextureRect(shown, rotated, engine::Size(c, d));
    }
}

// Uses the shader's own quad, so a second fill before the first command is drawn changes what that
// command shows.
int SpriteShader::FillQuadCommand(engine::QuadCommand& command) {
    return FillQuadCommand(command, quad_);
}

int SpriteShader::FillQuadCommand(engine::QuadCommand& command, engine::TexturedQuad& quad) {
    engine::Sprite* frame = GetCurrentFrame();
    if (frame == nullptr) {
        return 0;
    }
    quad = frame->getQuad();
    engine::Texture2D* texture = frame->getTexture();
    // The command receives the address of the quad, not the frame's own one, so later changes to
    // the frame's quad don't reach it. Without a texture the name passed is 0.
    command.init(static_cast<float>(frame->getLocalZOrder()), texture != nullptr ? texture->getName() : 0,
                 frame->getGLProgramState(), frame->getBlendFunc(), &quad, 1, frame->getNodeToParentTransform(), 0);
    return 1;
}

// The copy is returned already retained; the caller must put it into a list that ReleaseList
// clears.
engine::Sprite* SpriteShader::MakeCopy(engine::Sprite* frame, float factor) {
    engine::SpriteFrame* spriteFrame = frame->getSpriteFrame();
    engine::Sprite* copy =
        spriteFrame != nullptr ? engine::Sprite::createWithSpriteFrame(spriteFrame) : engine::Sprite::create();
    if (copy == nullptr) {
        return nullptr;
    }
    copy->retain();
    scaleCopyOver(copy, frame, factor);
    copy->setPosition(frame->getPosition());
    return copy;
}

void SpriteShader::ApplyOutline(float colorFactor, float blackFactor, ColorRGBA color, float newScale) {
    ReleaseList(outline_);
    if (frames_.empty()) {
        return;
    }
    outline_ = std::make_unique<SpriteList>();
    const float oldScale = scale_;
    if (newScale != 0.0f) {
        scale_ = newScale;
    }
    for (engine::Sprite* frame : frames_) {
        // Dividing by the old scale takes out what an earlier call put in, so repeating the same
        // newScale doesn't make the frames grow. Going from 1 to 1.2 turns a frame scale of 0.5
        // into 0.6. The copies below are made afterwards, because they take their size from the
        // frame.
        if (oldScale != 0.0f) {
            frame->setScaleX(frame->getScaleX() * scale_ / oldScale);
            frame->setScaleY(frame->getScaleY() * scale_ / oldScale);
        }
        // The black copy is added first and therefore drawn beneath the coloured one.
        if (blackFactor > 0.0f) {
            if (engine::Sprite* black = MakeCopy(frame, blackFactor)) {
                black->setColor(engine::Color3B(0, 0, 0));
                outline_->push_back(black);
            }
        }
        if (engine::Sprite* colored = MakeCopy(frame, colorFactor)) {
            applyColor(colored, color);
            outline_->push_back(colored);
        }
    }
}

// The old overlay is dropped even when the new name has no sprite, so a failed call leaves none
// showing. Position and size come from the first frame, so the frames should be placed before this
// is called.
void SpriteShader::SetOverlay(const std::string& name, ColorRGBA color, float factor) {
    ReleaseList(overlay_);
    if (frames_.empty()) {
        return;
    }
    overlay_ = std::make_unique<SpriteList>();
    engine::Sprite* sprite = SpriteSheetManager::getInstance()->CreateSprite(name);
    if (sprite == nullptr) {
        return;
    }
    sprite->retain();
    engine::Sprite* first = frames_.front();
    sprite->setPosition(first->getPosition());
    scaleCopyOver(sprite, first, factor);
    applyColor(sprite, color);
    overlay_->push_back(sprite);
}

const std::vector<engine::Sprite*>& SpriteShader::GetOutline() const {
    return outline_ ? *outline_ : emptyList();
}

const std::vector<engine::Sprite*>& SpriteShader::GetOverlay() const {
    return overlay_ ? *overlay_ : emptyList();
}
