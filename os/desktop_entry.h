#pragma once

#include <optional>
#include <string>
#include <vector>

// Shortcuts of the freedesktop desktops: application entries (".desktop"
// files) in the format freedesktop.org sets for them.
namespace os {

constexpr const char* kDesktopEntryExtension = "desktop";

// An application entry as the program writes it.
struct DesktopEntry {
    std::string name;                    // Name=
    std::string program;                 // the executable: Exec='s first field and TryExec=
    std::vector<std::string> arguments;  // Exec='s further fields, each passed as it is
    std::string workingFolder;           // Path=; left out when empty
    std::string comment;                 // Comment=; left out when empty
    std::string icon;                    // Icon= (a theme icon name); left out when empty
    std::vector<std::string> categories; // Categories=, each ended by ";"; left out when empty
};

// The file's text. Every argument is quoted and escaped as that format
// asks, so that a blank, a quote or a "%" in it reaches the program as it is
// and no desktop reads it as a field code.
std::string desktopEntryText(const DesktopEntry& entry);

// Writes the entry, replacing the file in one step. It is made executable:
// desktops launch an entry on the desktop only when it is.
bool writeDesktopEntry(const std::string& path, const DesktopEntry& entry);

// The executable that the file's Exec= starts (its first field, unquoted);
// nothing when the file cannot be read or has no such entry.
std::optional<std::string> desktopEntryProgram(const std::string& path);

// The text with Exec='s first field and TryExec= pointing at `program`, and
// Path= at its folder when it named the old program's folder; every other
// line stays as it was. Nothing when the text has no Exec= to re-point.
std::optional<std::string> retargetedDesktopEntryText(const std::string& text, const std::string& program);

// Writes text to the file, replacing it in one step, with the entry's mode.
bool replaceDesktopEntryText(const std::string& path, const std::string& text);

// Steps, apart for tests.
// One Exec= field: quoted when it holds a reserved character, "%" doubled.
std::string quoteExecArgument(const std::string& argument);
// A string value's escapes (\s, \n, \t, \r, \\) undone.
std::string unescapeDesktopValue(const std::string& value);

} // namespace os
