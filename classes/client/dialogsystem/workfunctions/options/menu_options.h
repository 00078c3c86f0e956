#pragma once

// The options dialog (its root's work function Menu_Options): every change
// lands in the client's options record at once; what can act at once does
// (music volume, gamma, vertical sync, frame pacing, view and camera
// distances, the world view's frame buffer, the control scheme, the
// movement mode), the rest shows the "NeedRestart" notice and takes effect
// at the next start, once ClientOptions::Save has written it.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DialogItem;
class DialogSystem;

namespace options_menu {

// The screen resolutions offered, in the order the steppers walk them.
inline constexpr std::size_t kResolutionCount = 37;
extern const std::array<std::pair<std::int32_t, std::int32_t>, kResolutionCount> kResolutions;

// The choices on a primary screen `screenWidth` pixels wide, with the
// stored resolution put in its place when it is not among them, and the
// index of the stored one.
struct ResolutionChoices {
    std::vector<std::pair<std::int32_t, std::int32_t>> choices;
    std::int32_t index = 0;
};
ResolutionChoices BuildResolutionChoices(std::int32_t screenWidth, std::int32_t width, std::int32_t height);

// The antialiasing and anisotropy steps: 0, 1, 2, 4, 8, 16.
std::int32_t StepLevelUp(std::int32_t level);
std::int32_t StepLevelDown(std::int32_t level);

// The marker that has the next start reinstall the game data.
std::string ReinstallMarkerPath();

} // namespace options_menu

std::int32_t Menu_Options(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterOptionsWorkFunctions(DialogSystem& system);
