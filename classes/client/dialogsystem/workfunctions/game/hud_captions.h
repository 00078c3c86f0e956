#pragma once

#include <cstdint>

class Zone;

// The game screen's two passing texts: the name of a zone the robot enters,
// which fades out over its last frames, and the timed caption of the camera
// clips, which fades over the second half of its time.
namespace hud {

// --- Zone name ---

inline constexpr std::int32_t kZoneNameFrames = 100;
// Over its last frames the name fades out.
inline constexpr std::int32_t kZoneNameFadeFrames = 50;
inline constexpr std::int32_t kNoZone = -1;

// True when the zone's name is to be shown (the countdown is then full):
// the robot stands in a named zone other than the one shown last. Outside
// every named zone the last zone is forgotten, so coming back shows it again.
bool EnterZone(const Zone* zone, std::int32_t& lastZoneId, std::int32_t& countdown);

struct ZoneNameFrame {
    bool changed = false; // false: the countdown had run out, nothing to do
    bool hide = false;
    float alpha = 1.0f;
};

// One frame of the countdown.
ZoneNameFrame StepZoneName(std::int32_t& countdown);

// --- Timed caption ---

struct CaptionTimes {
    std::int64_t endMs = 0; // 0: no caption
    std::int64_t durationMs = 0;
};

// A caption for a number of seconds (0 counts as one) from nowMs.
void StartCaption(CaptionTimes& caption, std::int32_t seconds, std::int64_t nowMs);

struct CaptionFrame {
    bool hide = false;
    bool fade = false;
    float opacity = 255.0f; // 0..255, when fade
};

// One frame of the caption on the smoothed world clock.
CaptionFrame StepCaption(CaptionTimes& caption, std::int64_t nowMs);

} // namespace hud
