#pragma once

namespace DlgWrk {
class MenuDataGameMain;
struct HudItems;
} // namespace DlgWrk
class DialogButton;
class DialogItem;
class DialogSystem;
class DialogText;

// Reads and writes of the game screen's items that the HUD's parts share.
// Each takes an item that may be missing or of another kind, as a layout
// without it gives: then it answers null or does nothing.
namespace hud_items {

DialogButton* Button(DialogItem* item);
DialogText* Text(DialogItem* item);
void SetChecked(DialogItem* item, bool checked);
// A panel's items have visibility flags of their own, which the drawing and
// the mouse follow: the panel is shown or hidden with all of them.
void SetPanelShown(DialogSystem& system, DialogItem* panel, bool shown);
// The game screen's record while its HUD is open, else null.
DlgWrk::MenuDataGameMain* OpenRecord();

// The HUD's button that opens a window, while the game screen is built.
DialogButton* HudButton(DialogSystem& system, DialogItem* DlgWrk::HudItems::*item);
// The window opened: its HUD button shows it open and stops calling for it.
void MarkWindowOpen(DialogButton* button);
// The window closed: its HUD button no longer shows it open.
void MarkWindowClosed(DialogButton* button);

} // namespace hud_items
