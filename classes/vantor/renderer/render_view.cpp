/*
 * Gives a view its starting light and derives its clock waves from a time in milliseconds.
 */
#include "classes/vantor/renderer/render_view.h"

#include <cmath>

namespace {

constexpr float kMillisecondsToSeconds = 0.001f;
constexpr float kFastWaveFactor = 5.0f;
// The pulse swings between kPulseFloor and kPulseFloor + kPulseSpan.
constexpr float kPulseSpan = 0.7f;
constexpr float kPulseFloor = 0.3f;

} // namespace

RenderView::RenderView() : lightDirection(-1.0f, -1.0f, -0.5f), lightColour(1.0f, 1.0f, 1.0f) {}

void RenderView::SetTime(std::int32_t milliseconds) {
    timeMs = milliseconds;
    timeSeconds = static_cast<float>(milliseconds) * kMillisecondsToSeconds;
    timeSine = std::sin(timeSeconds);
    timeFastSine = std::sin(kFastWaveFactor * timeSeconds);
    // The sine is first mapped from -1..1 to 0..1: a fast sine of 0 gives 0.5 * 0.7 + 0.3 = 0.65.
    pulse = (timeFastSine + 1.0f) * 0.5f * kPulseSpan + kPulseFloor;
}
