/*
 * Feeds single key presses to hud::DecideHudKey and compares the action, the handled flag and the
 * slot it answers. The tests build a binding table from the defaults, some change entries in it,
 * and most run rows of KeyCase through Check, which turns each row into a KeyState first. No
 * window, client or server takes part: a decision is judged from the state and the bindings passed
 * in. Each test makes its own table, so a rebinding in one cannot reach another.
 */
#include "classes/client/dialogsystem/workfunctions/game/hud_keys.h"

#include "tests/classes/client/dialogsystem/workfunctions/game/key_code.h"

#include <gtest/gtest.h>

namespace {

using hud::KeyAction;
using key_testing::Code;
using key_testing::Key;

// Copies the default code of each binding into a fresh table under the same index, so the kKey
// constants index both tables. The loop is bounded by the size of the result, so kKeyBindings
// needs at least that many entries.
hud::KeyBindingCodes DefaultBindings() {
    hud::KeyBindingCodes codes{};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        codes[i] = kKeyBindings[i].defaultCode;
    }
    return codes;
}

// Modifiers of a case.
enum Held { kNone = 0, kShift = 1, kControl = 2 };

// Rows are filled by position, so a new field or a changed order means editing every table below.
// The last three fields are the expected decision, the others the input.
struct KeyCase {
    const char* name;
    std::int32_t keyCode;
    int held;
    bool chatMinimised;
    bool clipRunning;
    std::int32_t scheme;
    KeyAction action;
    // Separate from the action: Control with the chat key on an already minimised chat expects
    // None and still handled, while an unbound key expects None and not handled.
    bool handled;
    std::int32_t slot;
};

// Shift sets only modifierDown, since 1 & 2 is 0; Control sets both controlDown and modifierDown.
// A decision can therefore tell Control apart from a modifier in general.
hud::KeyState StateOf(const KeyCase& c) {
    hud::KeyState state;
    state.keyCode = c.keyCode;
    state.controlDown = (c.held & kControl) != 0;
    state.modifierDown = c.held != kNone;
    state.chatMinimised = c.chatMinimised;
    state.cameraClipRunning = c.clipRunning;
    state.controlScheme = c.scheme;
    return state;
}

void Check(const KeyCase& c, const hud::KeyBindingCodes& bindings) {
    // Adds the row's name to any failure below; without it a failing row of a table could not be
    // told from its neighbours.
    SCOPED_TRACE(c.name);
    const hud::KeyDecision decision = hud::DecideHudKey(StateOf(c), bindings);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.handled, c.handled);
    EXPECT_EQ(decision.slot, c.slot);
}

// The chat key and Escape are tried with modifiers that block the other bindings. Control turns
// focusing into minimising, whereas Shift changes nothing.
TEST(HudKeysTest, ChatKeyAndEscapeWorkWithModifiers) {
    constexpr std::int32_t mouse = ClientOptions::kControlMouse;
    const std::int32_t enter = Code(Key::KEY_ENTER);
    const std::int32_t keypadEnter = Code(Key::KEY_KP_ENTER);
    const std::int32_t escape = Code(Key::KEY_ESCAPE);
    const KeyCase cases[] = {
        {"chat key focuses the input", enter, kNone, false, false, mouse, KeyAction::FocusChatInput, true, 0},
        {"chat key restores a minimised chat", enter, kNone, true, false, mouse, KeyAction::FocusChatInput, true, 0},
        {"keypad Enter on the Enter binding", keypadEnter, kNone, false, false, mouse, KeyAction::FocusChatInput, true,
         0},
        {"Control with the chat key minimises", enter, kControl, false, false, mouse, KeyAction::MinimiseChat, true, 0},
        {"Control with keypad Enter minimises", keypadEnter, kControl, false, false, mouse, KeyAction::MinimiseChat,
         true, 0},
        {"already minimised stays so", enter, kControl, true, false, mouse, KeyAction::None, true, 0},
        {"Shift with the chat key still focuses", enter, kShift, false, false, mouse, KeyAction::FocusChatInput, true,
         0},
        {"Escape opens InGame", escape, kNone, false, false, mouse, KeyAction::ShowInGame, true, 0},
        {"Escape during a clip opens InGameClip", escape, kNone, false, true, mouse, KeyAction::ShowInGameClip, true,
         0},
        {"Escape with Control", escape, kControl, false, false, mouse, KeyAction::ShowInGame, true, 0},
    };
    const hud::KeyBindingCodes bindings = DefaultBindings();
    for (const KeyCase& c : cases) {
        Check(c, bindings);
    }
}

TEST(HudKeysTest, KeypadEnterOpensTheChatOnlyWhileItIsOnEnter) {
    hud::KeyBindingCodes bindings = DefaultBindings();
    // With the chat moved to T, neither Enter key may open it: keypad Enter stands in for Enter
    // only while Enter is the bound code.
    bindings[kKeyEditChat] = Code(Key::KEY_T);
    constexpr std::int32_t mouse = ClientOptions::kControlMouse;
    const KeyCase cases[] = {
        {"the new chat key", Code(Key::KEY_T), kNone, false, false, mouse, KeyAction::FocusChatInput, true, 0},
        {"keypad Enter", Code(Key::KEY_KP_ENTER), kNone, false, false, mouse, KeyAction::None, false, 0},
        {"Enter", Code(Key::KEY_ENTER), kNone, false, false, mouse, KeyAction::None, false, 0},
    };
    for (const KeyCase& c : cases) {
        Check(c, bindings);
    }
}

// The control scheme picks which of two bindings steps slot 9: NextBullets2 under mouse,
// NextBullets2Wasd under WASD. Under the other scheme each one is left unhandled.
TEST(HudKeysTest, BindingsDecideWithoutModifiers) {
    const hud::KeyBindingCodes bindings = DefaultBindings();
    // Reads codes from the table, so the rows still hold if a default key changes.
    auto code = [&](std::size_t binding) { return bindings[binding]; };
    constexpr std::int32_t mouse = ClientOptions::kControlMouse;
    constexpr std::int32_t wasd = ClientOptions::kControlWasd;
    const KeyCase cases[] = {
        {"Map", code(kKeyMap), kNone, false, false, mouse, KeyAction::ClickWorldMap, true, 0},
        {"ParamsHero", code(kKeyParamsHero), kNone, false, false, mouse, KeyAction::ClickHeroParams, true, 0},
        {"ParamsRobot", code(kKeyParamsRobot), kNone, false, false, mouse, KeyAction::ClickRobotParams, true, 0},
        {"Quests", code(kKeyQuests), kNone, false, false, mouse, KeyAction::ClickQuests, true, 0},
        {"Help", code(kKeyHelp), kNone, false, false, mouse, KeyAction::ClickHelp, true, 0},
        {"InvCargo", code(kKeyInvCargo), kNone, false, false, mouse, KeyAction::ClickCargo, true, 0},
        {"InvInst", code(kKeyInvInst), kNone, false, false, mouse, KeyAction::ToggleInvInst, true, 0},
        {"Action", code(kKeyAction), kNone, false, false, mouse, KeyAction::ClickAction, true, 0},
        {"NextBullets1", code(kKeyNextBullets1), kNone, false, false, wasd, KeyAction::StepSelector, true, 8},
        {"NextBullets2, mouse", code(kKeyNextBullets2), kNone, false, false, mouse, KeyAction::StepSelector, true, 9},
        {"NextBullets2, WASD", code(kKeyNextBullets2), kNone, false, false, wasd, KeyAction::None, false, 0},
        {"NextBullets2_WASD, WASD", code(kKeyNextBullets2Wasd), kNone, false, false, wasd, KeyAction::StepSelector,
         true, 9},
        {"NextBullets2_WASD, mouse", code(kKeyNextBullets2Wasd), kNone, false, false, mouse, KeyAction::None, false, 0},
        {"a binding the interface owns", code(kKeyStop), kNone, false, false, mouse, KeyAction::None, false, 0},
        {"an unbound key", Code(Key::KEY_F12), kNone, false, false, mouse, KeyAction::None, false, 0},
        {"Shift blocks Map", code(kKeyMap), kShift, false, false, mouse, KeyAction::None, false, 0},
        {"Control blocks Action", code(kKeyAction), kControl, false, false, mouse, KeyAction::None, false, 0},
        {"Control blocks the selector", code(kKeyNextBullets1), kControl, false, false, mouse, KeyAction::None, false,
         0},
    };
    for (const KeyCase& c : cases) {
        Check(c, bindings);
    }
}

TEST(HudKeysTest, TheFirstBindingHoldingTheKeyDecides) {
    hud::KeyBindingCodes bindings = DefaultBindings();
    // Stop comes before Action: a key on both belongs to the interface.
    bindings[kKeyAction] = bindings[kKeyStop];
    // Only the key code is given; the rest of the state keeps its defaults. Action alone would be
    // handled, so an unhandled answer shows the search ended at Stop.
    const hud::KeyDecision decision = hud::DecideHudKey({bindings[kKeyStop]}, bindings);
    EXPECT_FALSE(decision.handled);
    // Map comes before InvInst.
    bindings[kKeyInvInst] = bindings[kKeyMap];
    // InvInst alone would answer ToggleInvInst, so ClickWorldMap shows that the earlier entry won.
    EXPECT_EQ(hud::DecideHudKey({bindings[kKeyMap]}, bindings).action, KeyAction::ClickWorldMap);
}

} // namespace
