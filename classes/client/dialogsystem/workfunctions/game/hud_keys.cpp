/*
 * Turns a key press and the current bindings into a decision without performing it. DecideHudKey
 * tests the chat key first, then Escape, and then searches the bindings, passing the matching
 * index to BindingAction. The result separates the action from whether the key was consumed, and
 * the caller must carry the action out. No state is kept between calls.
 */
#include "classes/client/dialogsystem/workfunctions/game/hud_keys.h"

#include "engine/core/event_keyboard.h"

namespace hud {
namespace {

using Key = engine::EventKeyboard::KeyCode;

constexpr std::int32_t Code(Key key) {
    return static_cast<std::int32_t>(key);
}

bool IsChatKey(std::int32_t keyCode, std::int32_t chatBinding) {
    if (keyCode == chatBinding) {
        return true;
    }
    // Both Enter keys open the chat while it sits on the main one.
    return chatBinding == Code(Key::KEY_ENTER) && keyCode == Code(Key::KEY_KP_ENTER);
}

KeyDecision Handled(KeyAction action, std::int32_t slot = 0) {
    return {action, true, slot};
}

// With Control held and the chat already minimised, the key is still reported as handled, only
// without an action.
KeyDecision ChatKey(const KeyState& key) {
    if (!key.controlDown) {
        return Handled(KeyAction::FocusChatInput);
    }
    return Handled(key.chatMinimised ? KeyAction::None : KeyAction::MinimiseChat);
}

KeyDecision EscapeKey(const KeyState& key) {
    return Handled(key.cameraClipRunning ? KeyAction::ShowInGameClip : KeyAction::ShowInGame);
}

// A selector that is not allowed gives an unhandled decision, so the key is not consumed.
KeyDecision Selector(bool allowed, std::int32_t slot) {
    return allowed ? Handled(KeyAction::StepSelector, slot) : KeyDecision{};
}

KeyDecision BindingAction(std::size_t binding, std::int32_t controlScheme) {
    const bool wasd = controlScheme == ClientOptions::kControlWasd;
    switch (binding) {
    case kKeyMap:
        return Handled(KeyAction::ClickWorldMap);
    case kKeyParamsHero:
        return Handled(KeyAction::ClickHeroParams);
    case kKeyParamsRobot:
        return Handled(KeyAction::ClickRobotParams);
    case kKeyQuests:
        return Handled(KeyAction::ClickQuests);
    case kKeyHelp:
        return Handled(KeyAction::ClickHelp);
    case kKeyInvCargo:
        return Handled(KeyAction::ClickCargo);
    case kKeyInvInst:
        return Handled(KeyAction::ToggleInvInst);
    case kKeyNextBullets1:
        return Selector(true, kFirstWeaponSlot);
    case kKeyNextBullets2:
        // The second slot has two bindings, one for the WASD scheme and one for the others, and
        // the control scheme decides which of them responds.
        return Selector(!wasd, kSecondWeaponSlot);
    case kKeyNextBullets2Wasd:
        return Selector(wasd, kSecondWeaponSlot);
    case kKeyAction:
        return Handled(KeyAction::ClickAction);
    default:
        return {};
    }
}

} // namespace

KeyDecision DecideHudKey(const KeyState& key, const KeyBindingCodes& bindings) {
    if (IsChatKey(key.keyCode, bindings[kKeyEditChat])) {
        return ChatKey(key);
    }
    if (key.keyCode == Code(Key::KEY_ESCAPE)) {
        return EscapeKey(key);
    }
    // Must come after the chat key and Escape, which work with modifiers held.
    if (key.modifierDown) {
        return {};
    }
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        if (bindings[i] == key.keyCode) {
            // The search ends at the first match, even if that binding yields an unhandled
            // decision.
            return BindingAction(i, key.controlScheme);
        }
    }
    return {};
}

} // namespace hud
