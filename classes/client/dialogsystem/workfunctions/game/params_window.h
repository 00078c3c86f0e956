#pragma once

// What the hero and the robot parameter windows share: their slide in and
// out, the hand-over from one to the other when a slide ends, and the
// small text and visibility steps of their refreshes.

#include "classes/client/dialogsystem/dialogitems/text_markup.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"

#include <cstdint>
#include <string>

class DialogItem;
class DialogSystem;
class Entity;
class Robot;

namespace params_window {

inline constexpr const char* kBeginFrame = "Begin";
inline constexpr const char* kEndFrame = "End";
// The dialog system's sound of a window opening.
inline constexpr std::int32_t kOpenSound = 3;

// The text colours of the windows (alpha, red, green, blue).
inline constexpr TextColor kEffectColour{1.0f, 50.0f / 255, 200.0f / 255, 1.0f};
inline constexpr TextColor kAddedColour{1.0f, 100.0f / 255, 250.0f / 255, 100.0f / 255};
inline constexpr TextColor kRemovedColour{1.0f, 1.0f, 150.0f / 255, 150.0f / 255};
inline constexpr TextColor kTotalColour{1.0f, 1.0f, 1.0f, 1.0f};

// Starts a frame of the window's slide and records it as the current one.
void StartFrame(DlgWrk::ParamsWindowData& data, const std::string& frame);
// The window's animation after its Create: the main panel moved by the
// initial offset and made the moved item, the frame "Begin" started.
void StartOpening(DlgWrk::ParamsWindowData& data, DialogItem* mainPanel);
// The HUD's toggle: a closing window opens again (and forgets where it was
// to hand over), an open one closes, a closed one opens.
void Toggle(DialogSystem& system, DlgWrk::ParamsWindowData& data, std::string& nextDialog);
// An animation point's "Close": closes the dialog it names, then opens the
// one recorded to follow (and forgets it).
void CloseAndHandOver(DialogSystem& system, const std::string& closed, std::string& nextDialog);
// The window's Destroy: the HUD's button that opened it, checked while it
// was open, shows as normal again (nothing without a button).
void UncheckHudButton(DialogItem* hudItem);

// The player's hero and robot, null when there is none.
Entity* PlayerHero();
Robot* PlayerRobot();
// A variable of an entity as the server set it, else as its own map holds
// it; 0 without an entity.
std::int32_t Variable(const Entity* entity, std::uint32_t id);
// The localised text of a key (the key itself without a client).
std::string Text(const std::string& key);
// The current world's id; 0 without one.
std::int32_t WorldId();

// Shows or hides an item (nothing without one); a shown item stays as it
// is, a hidden one too.
void Show(DialogItem* item, bool shown);
// Replaces a text item's text with a text shown as it stands (a server's
// name never builds items) and lays it out.
void SetPlain(DialogItem* item, const std::string& text);
// Appends a text in a colour.
void AppendColoured(DialogItem* item, const TextColor& colour, const std::string& text);

} // namespace params_window
