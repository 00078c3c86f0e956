#pragma once

#include <array>
#include <cstdint>
#include <functional>

// What the dialog system's input and drawing passes read and change of the
// client, the interface and the camera clips, installed as one record so
// that the dialog system runs without them (tests, tools). Every function
// may be empty: the default named beside it applies.

// One byte per engine key code 0 to 165, 1 while the key is down.
inline constexpr std::int32_t kDialogKeyCount = 166;
using DialogKeyTable = std::array<std::uint8_t, kDialogKeyCount>;

// Engine key codes the dialog system handles itself.
namespace DialogKey {
inline constexpr std::int32_t Escape = 6;
inline constexpr std::int32_t LeftShift = 12;
inline constexpr std::int32_t RightShift = 13;
inline constexpr std::int32_t LeftCtrl = 14;
inline constexpr std::int32_t RightCtrl = 15;
inline constexpr std::int32_t LeftAlt = 16;
inline constexpr std::int32_t RightAlt = 17;
inline constexpr std::int32_t F11 = 57;
inline constexpr std::int32_t F12 = 58;
} // namespace DialogKey

// Whether a key is down in the table; for left Shift, Ctrl and Alt the
// right-hand key counts too. Codes outside the table are never down.
bool IsKeyDownInTable(const DialogKeyTable& table, std::int32_t code);

// The record a mouse message of the dispatch points to (param1), alive only
// during that call.
struct DialogInputRecord {
    float x = 0.0f; // cursor, window pixels
    float y = 0.0f;
    float value1 = 0.0f; // MouseMove: the x and y deltas in pixels; else 0
    float value2 = 0.0f;
    float holdTime = 0.0f; // LeftUp / RightUp: seconds the button was down
};

inline constexpr std::int32_t kNoScreenshotRequest = 0;
inline constexpr std::int32_t kPlainScreenshotRequest = 1;
inline constexpr std::int32_t kOwnRenderScreenshotRequest = 2;

// The client's screenshot options and the render settings a screenshot
// compares itself with.
struct DialogScreenshotSettings {
    // "ui": the interface stays in the shot.
    bool keepInterface = false;
    bool msaa16 = false;
    bool msaa8 = false;
    bool msaa4 = false;
    bool msaa2 = false;
    // Any of "x0", "x2", "x4", "x8", "x16".
    bool scaled = false;
    bool layers = false;
    // The render debug flag "light-off".
    bool lightOff = false;
    // The client's anti-aliasing level in effect.
    std::int32_t antialiasingLevel = 0;
};

struct DialogInputServices {
    // The statistics level ("ShowFps", 0 to 5) that F11 advances; 0 and
    // nothing kept without a client.
    std::function<std::int32_t()> getStatisticsLevel;
    std::function<void(std::int32_t level)> setStatisticsLevel;
    // The key bound to "Keyboard:ScreenShot"; no key without a client.
    std::function<std::int32_t()> getScreenshotKey;
    // Defaults (nothing set) without a client.
    std::function<DialogScreenshotSettings()> getScreenshotSettings;
    // Shift with the screenshot key: the client's debug-screenshot flag.
    std::function<void()> setDebugScreenshot;
    // The camera-clip player plays a scripted clip; false without one.
    std::function<bool()> isScriptedClipRunning;
    // The interface holds the mouse for the world view (a right press over
    // it) and the clip player's free camera is off; false without them.
    std::function<bool()> isWorldViewHoldingMouse;
    // Where a held world view's mouse messages go (the record lives only
    // during the call); nothing without an interface.
    std::function<void(std::uint32_t message, const DialogInputRecord& record)> onWorldViewInput;
    // The client skips updates; false without one.
    std::function<bool()> isUpdateSkipped;
    // The client's world time at the last whole step, in milliseconds.
    std::function<std::int64_t()> getWorldTimeMs;
    // The trim of the label pool (labels unused for a while go back); the
    // dialog system's own pool's LabelPool::ReleaseIdle without one.
    std::function<void(std::int64_t worldTimeMs)> releaseIdleLabels;
};
