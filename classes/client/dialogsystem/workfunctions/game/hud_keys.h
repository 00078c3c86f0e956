#pragma once

#include "classes/client/client_options.h"

#include <array>
#include <cstdint>

// What the game screen does with a key the interface did not take: the chat
// key, Escape and the window and selector bindings.
namespace hud {

// The robot slots whose ammunition the selector steps.
inline constexpr std::int32_t kFirstWeaponSlot = 8;
inline constexpr std::int32_t kSecondWeaponSlot = 9;

enum class KeyAction {
    None,
    FocusChatInput,
    MinimiseChat,    // a click on the chat's Minimize button
    ShowInGame,      // close "InGameClip", open "InGame" unless open
    ShowInGameClip,  // close "InGame", open "InGameClip" unless open
    ClickWorldMap,   // OpenWorldMap
    ClickHeroParams, // HeroParams
    ClickRobotParams,
    ClickQuests,
    ClickHelp,
    ClickCargo, // OpenInvCrg
    ToggleInvInst,
    StepSelector, // open or step the ammunition selector of `slot`
    ClickAction,
};

struct KeyDecision {
    KeyAction action = KeyAction::None;
    bool handled = false;
    std::int32_t slot = 0; // StepSelector only
};

struct KeyState {
    std::int32_t keyCode = 0;
    bool controlDown = false;
    bool modifierDown = false; // Shift, Control or Alt
    bool chatMinimised = false;
    bool cameraClipRunning = false;
    std::int32_t controlScheme = ClientOptions::kControlMouse;
};

using KeyBindingCodes = std::array<std::int32_t, kKeyBindingCount>;

// Decides a key press. The chat key and Escape work with any modifier; the
// other bindings only without one, and the first binding holding the key
// decides.
KeyDecision DecideHudKey(const KeyState& key, const KeyBindingCodes& bindings);

} // namespace hud
