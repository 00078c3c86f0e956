#pragma once

#include <cstdint>

// The numbers of the dialog toolkit's protocol: item class codes, the flags
// word, hook ids, message ids and the ChildNotify codes. Layouts, menus and
// the dialog editor depend on every value here; none may change.
//
// Sections: class codes and family tests; item flags; hook ids; messages;
// ChildNotify codes.

// Class codes: one hexadecimal digit per level of the item class tree, so
// a family test is a mask test.
namespace DialogClass {
inline constexpr std::uint32_t Item = 0x70000000;
inline constexpr std::uint32_t Image = 0x71000000;
inline constexpr std::uint32_t Progress = 0x71100000;
inline constexpr std::uint32_t ProgressControl = 0x71110000;
inline constexpr std::uint32_t List = 0x71300000;
inline constexpr std::uint32_t Text = 0x72000000;
inline constexpr std::uint32_t Button = 0x72100000;
inline constexpr std::uint32_t Slider = 0x72110000;
inline constexpr std::uint32_t Model = 0x73000000;
inline constexpr std::uint32_t ToolTips = 0x74000000;
inline constexpr std::uint32_t TextField = 0x75000000;

// Texts, buttons and sliders.
inline constexpr std::uint32_t kTextFamilyMask = 0xFF000000;
// Buttons and sliders.
inline constexpr std::uint32_t kButtonFamilyMask = 0xFFF00000;
inline constexpr std::uint32_t kSliderMask = 0xFFFF0000;

constexpr bool IsTextFamily(std::uint32_t code) {
    return (code & kTextFamilyMask) == Text;
}
constexpr bool IsButtonFamily(std::uint32_t code) {
    return (code & kButtonFamilyMask) == Button;
}
constexpr bool IsSlider(std::uint32_t code) {
    return (code & kSliderMask) == Slider;
}
} // namespace DialogClass

// Bits of an item's flags word.
namespace DialogItemFlag {
// Takes mouse input ("FlagEnabled", "ENB").
inline constexpr std::uint32_t Enabled = 0x1;
// Is drawn ("FlagVisible", "VIS").
inline constexpr std::uint32_t Visible = 0x2;
// Marked for freeing at the end of the update pass; gets nothing meanwhile.
inline constexpr std::uint32_t Deleted = 0x4;
// The check buttons among the children exclude each other ("RadioGroup").
inline constexpr std::uint32_t RadioGroup = 0x8;
inline constexpr std::uint32_t Suspended = 0x10;
// A left press starts dragging ("Move").
inline constexpr std::uint32_t Movable = 0x20;
inline constexpr std::uint32_t Dragging = 0x80;
// Set on a parent when a child is created under it; child searches look only
// at items with it.
inline constexpr std::uint32_t HasChildren = 0x100;
// The dialog editor's selected item: dragged like a movable item and drawn
// with its highlight.
inline constexpr std::uint32_t EditorSelected = 0x200;
// Takes the hover even while a mouse button is held ("HoverAlways").
inline constexpr std::uint32_t HoverAlways = 0x400;

inline constexpr std::uint32_t kInitial = Enabled | Visible;
} // namespace DialogItemFlag

// Hook ids: the class code of the calling class plus a small number.
namespace DialogHook {
inline constexpr std::int32_t ItemCreate = 0x70000001;
inline constexpr std::int32_t ItemMove = 0x70000002;
inline constexpr std::int32_t ProgressControlChange = 0x71110001;
inline constexpr std::int32_t ListSelect = 0x71300001;
inline constexpr std::int32_t ButtonClick = 0x72100001;
// Value 1 when the cursor entered, 0 when it left.
inline constexpr std::int32_t ButtonHover = 0x72100002;
inline constexpr std::int32_t ButtonFlashEnd = 0x72100003;
inline constexpr std::int32_t SliderChange = 0x72110001;
inline constexpr std::int32_t TextFieldEnter = 0x75000001;
} // namespace DialogHook

// Message ids of the work functions, and the ChildNotify codes (param1 of
// ChildNotify; param2 is always the reporting item's id). The mouse
// messages 5 to 10 and 13 carry a pointer to the dispatch's input record in
// param1, or 0 when sent by code (a reader treats 0 as no record).
namespace DialogMessage {
inline constexpr std::uint32_t Create = 1;
inline constexpr std::uint32_t Refresh = 2;
inline constexpr std::uint32_t Destroy = 3;
inline constexpr std::uint32_t Update = 4;
inline constexpr std::uint32_t LeftDown = 5;
inline constexpr std::uint32_t LeftHold = 6;
inline constexpr std::uint32_t LeftUp = 7;
inline constexpr std::uint32_t RightDown = 8;
inline constexpr std::uint32_t RightHold = 9;
inline constexpr std::uint32_t RightUp = 10;
// 11 and 12 have no name and no sender; they are notified like the others.
inline constexpr std::uint32_t Unnamed11 = 11;
inline constexpr std::uint32_t Unnamed12 = 12;
inline constexpr std::uint32_t MouseMove = 13;
inline constexpr std::uint32_t WheelDown = 14;
inline constexpr std::uint32_t WheelUp = 15;
inline constexpr std::uint32_t MouseEnter = 16;
inline constexpr std::uint32_t MouseLeave = 17;
// param1 is the engine key code.
inline constexpr std::uint32_t KeyDown = 19;
inline constexpr std::uint32_t KeyUp = 20;
inline constexpr std::uint32_t KeyEvent = 21;
// param1 a message id or notification code, param2 the reporter's id.
inline constexpr std::uint32_t ChildNotify = 22;

// ChildNotify codes reported by the item kinds themselves.
inline constexpr std::int32_t TextFieldEnter = 24;
inline constexpr std::int32_t TextFieldEscape = 25;
inline constexpr std::int32_t TextFieldTab = 26;
inline constexpr std::int32_t ProgressControlChanged = 27;
inline constexpr std::int32_t ButtonClicked = 28;
inline constexpr std::int32_t ListSelectionChanged = 30;
inline constexpr std::int32_t PositionChanged = 31;

inline constexpr std::uint32_t ToolTipsRefresh = 32;
// param1 the tooltip's text item, param2 the asking item's id.
inline constexpr std::uint32_t ToolTipsRequest = 33;
inline constexpr std::uint32_t RobotToolTipsRequest = 34;
// param1 a request code, param2 a pointer to the request's record.
inline constexpr std::uint32_t Command = 35;
inline constexpr std::uint32_t ObservedEvent = 36;
inline constexpr std::uint32_t InsertText = 37;
inline constexpr std::uint32_t SetText = 38;
// param1 the previous owner's id.
inline constexpr std::uint32_t FocusGained = 39;
// param1 the own id, param2 the new owner's id.
inline constexpr std::uint32_t FocusLost = 40;
inline constexpr std::uint32_t Loaded = 41;

// Whether both words of a message are plain numbers (codes, ids, key codes,
// amounts), so that text may deliver it (the console's "ui send"). The
// other messages carry a record, a text or an item that only code hands
// over: Create (its opener's numbers are read as numbers, but a second
// Create would build the window again), Destroy, the tooltip requests,
// Command, ObservedEvent, InsertText and SetText, and codes of no message.
// The mouse messages take a record pointer in param1 or 0; from text they
// come without one (param1 0).
constexpr bool TakesNumbersOnly(std::uint32_t message) {
    switch (message) {
    case Refresh:
    case Update:
    case LeftDown:
    case LeftHold:
    case LeftUp:
    case RightDown:
    case RightHold:
    case RightUp:
    case MouseMove:
    case WheelDown:
    case WheelUp:
    case MouseEnter:
    case MouseLeave:
    case KeyDown:
    case KeyUp:
    case KeyEvent:
    case ChildNotify:
    case ToolTipsRefresh:
    case FocusGained:
    case FocusLost:
    case Loaded:
        return true;
    default:
        return false;
    }
}

// The mouse messages whose param1 is the dispatch's input record.
constexpr bool CarriesInputRecord(std::uint32_t message) {
    return (message >= LeftDown && message <= RightUp) || message == MouseMove;
}
} // namespace DialogMessage

// What a work function answers.
inline constexpr std::int32_t kWorkHandled = 1;
inline constexpr std::int32_t kWorkNotHandled = -1;
// An Update answer that stops the dialog system's update pass.
inline constexpr std::int32_t kWorkStopUpdate = 2;
