/*
 * Steps two on-screen texts through show, fade and hide, while the caller keeps their state.
 * EnterZone fills a countdown of frames that StepZoneName lowers by one per call; StartCaption
 * sets an end time in milliseconds that StepCaption compares with the caller's clock. Each step
 * returns a frame saying what to change.
 */
#include "classes/client/dialogsystem/workfunctions/game/hud_captions.h"

#include "classes/world/zones.h"

namespace hud {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr float kFullOpacity = 255.0f;

} // namespace

bool EnterZone(const Zone* zone, std::int32_t& lastZoneId, std::int32_t& countdown) {
    // The countdown is left alone, so a name already on show still finishes its fade.
    if (zone == nullptr) {
        lastZoneId = kNoZone;
        return false;
    }
    if (zone->id == lastZoneId) {
        return false;
    }
    lastZoneId = zone->id;
    countdown = kZoneNameFrames;
    return true;
}

ZoneNameFrame StepZoneName(std::int32_t& countdown) {
    ZoneNameFrame frame;
    if (countdown <= 0) {
        return frame;
    }
    --countdown;
    frame.changed = true;
    if (countdown == 0) {
        frame.hide = true;
        return frame;
    }
    // No jump at the start: count 50 keeps alpha 1, 49 gives 0.98, 1 gives 0.02.
    if (countdown < kZoneNameFadeFrames) {
        frame.alpha = 2.0f * static_cast<float>(countdown) / static_cast<float>(kZoneNameFrames);
    }
    return frame;
}

void StartCaption(CaptionTimes& caption, std::int32_t seconds, std::int64_t nowMs) {
    const std::int64_t duration = (seconds == 0 ? 1 : static_cast<std::int64_t>(seconds)) * kMsPerSecond;
    caption.durationMs = duration;
    caption.endMs = nowMs + duration;
}

CaptionFrame StepCaption(CaptionTimes& caption, std::int64_t nowMs) {
    CaptionFrame frame;
    if (caption.endMs == 0) {
        return frame;
    }
    if (nowMs > caption.endMs) {
        frame.hide = true;
        caption = {};
        return frame;
    }
    const double half = static_cast<double>(caption.durationMs) * 0.5;
    if (half == 0.0) {
        return frame;
    }
    // For 4 seconds half is 2000 ms; with 1000 ms left the opacity is 127.5.
    const double remaining = static_cast<double>(caption.endMs - nowMs) / half;
    if (remaining < 1.0) {
        frame.fade = true;
        frame.opacity = static_cast<float>(remaining) * kFullOpacity;
    }
    return frame;
}

} // namespace hud
