#pragma once

#include "classes/common/dialog_services.h"
#include "engine/core/geometry.h"
#include "engine/renderer/render_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EntityPrototype;
class Item;

namespace engine {
class QuadCommand;
class Sprite;
} // namespace engine

// The game's image object: one or more sprites cycled as an animation, with
// an optional outline behind and overlay in front, placed by a rectangle in
// top-left interface coordinates. Not a node: its owner places and draws it.
// Main thread only.
class SpriteShader {
public:
    static constexpr std::int32_t kDefaultPeriodMs = 300;

    SpriteShader() = default;
    ~SpriteShader();
    SpriteShader(const SpriteShader&) = delete;
    SpriteShader& operator=(const SpriteShader&) = delete;

    // Releases every sprite, drops the outline and overlay, scale back to 1.
    void Clear();
    // Frames from a names text: "a;b;" is two names (empty parts skipped),
    // a text without ";" is one name. Names without a sprite are skipped.
    void Load(const std::string& names);
    // Record n (from 1) of the dialog system's shader records; nothing at
    // all outside 1..count.
    void LoadByIndex(std::int32_t n);
    // The record's names, then its "ColorARGB" and "OffsetRect".
    void LoadRecord(const ShaderRecord* record);
    // Clears the shader and shows only `sprite`, which it retains.
    void SetOnlyFrame(engine::Sprite* sprite);

    // The current frame after advancing the animation; null without frames.
    engine::Sprite* GetCurrentFrame();
    // The current frame's content size; (0, 0) without frames.
    engine::Size GetFrameSize();
    // Draws the outline, the current frame and the overlay.
    void Draw();

    // Applied to the frames only.
    void SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void SetOpacity(std::uint8_t opacity);
    void SetRotation(float degrees);

    // Places the frames in top-left pixel coordinates; `round` rounds the
    // centre to the nearest pixel, else it is floored.
    void SetRect(float x, float y, float width, float height, bool round);
    // The same in interface units, scaled and offset by the interface.
    void SetRectScaled(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // "a b c d": show the part (c x d) of each frame at offset (a, b).
    void SetOffsetRect(const char* text);

    // Fills the command from a copy of the current frame's quad, kept until
    // the next fill; 0 without frames, else 1.
    int FillQuadCommand(engine::QuadCommand& command);
    // The same with the quad copied into the caller's storage, which must
    // outlive the command's drawing: one shader can then fill many commands
    // of a frame.
    int FillQuadCommand(engine::QuadCommand& command, engine::TexturedQuad& quad);

    // A halo of copies behind every frame: a black copy scaled by
    // `blackFactor` (when above 0) and a coloured one scaled by
    // `colorFactor`. A non-zero `newScale` becomes the shader's scale.
    void ApplyOutline(float colorFactor, float blackFactor, ColorRGBA color, float newScale);
    // One sprite in front of the first frame, scaled by `factor`.
    void SetOverlay(const std::string& name, ColorRGBA color, float factor);
    // Item icon decorations, defined with the items: the outline style of
    // the item's count of unique modifiers, and a design's picture of the
    // item it stands for.
    void ApplyItemOutline(Item* item);
    void ApplyDesignOverlay(const EntityPrototype* prototype);

    void SetPeriod(std::int32_t periodMs) { periodMs_ = periodMs; }
    std::int32_t GetPeriod() const { return periodMs_; }
    float GetScale() const { return scale_; }
    std::size_t GetFrameCount() const { return frames_.size(); }
    const std::vector<engine::Sprite*>& GetFrames() const { return frames_; }
    // Empty when there is none.
    const std::vector<engine::Sprite*>& GetOutline() const;
    const std::vector<engine::Sprite*>& GetOverlay() const;

private:
    using SpriteList = std::vector<engine::Sprite*>;

    void Advance();
    static void ReleaseList(std::unique_ptr<SpriteList>& list);
    engine::Sprite* MakeCopy(engine::Sprite* frame, float factor);

    SpriteList frames_;
    std::unique_ptr<SpriteList> outline_;
    std::unique_ptr<SpriteList> overlay_;
    float scale_ = 1.0f;
    std::int32_t lastSwitchMs_ = 0;
    std::int32_t index_ = 0;
    std::int32_t periodMs_ = kDefaultPeriodMs;
    // The quad a filled command points at until it has been drawn.
    engine::TexturedQuad quad_{};
};
