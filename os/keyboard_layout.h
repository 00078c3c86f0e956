#pragma once

#include <string>
#include <vector>

namespace os {

// The keyboard groups of the X display (XKB): which layout each group
// holds, which group is active, and locking a group. Tests put a recorder
// in place of the X one.
class KeyboardLayoutSystem {
public:
    virtual ~KeyboardLayoutSystem() = default;
    // The layout names of the groups in order ("us", "ru"); empty without
    // a display.
    virtual std::vector<std::string> GroupLayouts() = 0;
    // The active group; -1 without a display.
    virtual int CurrentGroup() = 0;
    virtual void LockGroup(int group) = 0;
};

// The installed system; the X display's unless one was set.
KeyboardLayoutSystem& keyboardLayoutSystem();
// Null puts the X display's back. The caller keeps the object alive.
void setKeyboardLayoutSystem(KeyboardLayoutSystem* system);

// The name of the US English layout.
inline constexpr const char* kUsLayout = "us";

// Locks the group whose layout is "us" and answers the group that was
// active, to be given to restoreKeyboardGroup; -1 (nothing changed) without
// a display or without such a group.
int lockUsKeyboardLayout();
// Locks the group again; nothing for -1.
void restoreKeyboardGroup(int group);

} // namespace os
