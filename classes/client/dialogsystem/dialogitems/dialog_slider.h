#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"

#include <cstdint>

// A draggable knob (a button) that moves along a straight track and reports
// its position as a fraction from 0 to 1. Lists and settings menus drive
// it; it never passes its own mouse presses, moves and releases to its
// parent, only PositionChanged.
class DialogSlider : public DialogButton {
public:
    static constexpr std::int32_t kHorizontal = 0;
    static constexpr std::int32_t kVertical = 1;

    explicit DialogSlider(DialogSystem* system = nullptr);
    ~DialogSlider() override;

    void Draw() override;
    std::uint32_t GetType() const override { return DialogClass::Slider; }
    void Load(const tinyxml2::XMLElement* element) override;
    void Save(tinyxml2::XMLElement* element) const override;
    void Move(std::int32_t dx, std::int32_t dy, bool moveViewport) override;

    // Clamps the fraction to 0..1, places the knob on the track and reports
    // PositionChanged, even when the position stays the same.
    void SetPosition(float fraction);
    float GetPosition() const { return position_; }
    bool IsDragging() const { return dragging_; }
    std::int32_t GetTrackOriginX() const { return trackOriginX_; }
    std::int32_t GetTrackOriginY() const { return trackOriginY_; }
    void SetTrackOrigin(std::int32_t x, std::int32_t y) {
        trackOriginX_ = x;
        trackOriginY_ = y;
    }

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);

    // 0 horizontal, 1 vertical; any other value moves nothing.
    std::int32_t Vertical = kVertical;
    // Length of the track in interface units; 0: no track.
    std::int32_t ScrollSize = 0;

private:
    std::int32_t OnLeftDown();
    std::int32_t OnMouseMove();
    std::int32_t OnLeftUp();
    // The position the cursor asks for while dragging; the present one
    // when there is no track to divide by.
    float PositionAtCursor() const;

    std::int32_t savedCaptureId_ = 0;
    bool dragging_ = false;
    std::int32_t grabOffset_ = 0;
    float position_ = 0.0f;
    std::int32_t trackOriginX_ = 0;
    std::int32_t trackOriginY_ = 0;
};
