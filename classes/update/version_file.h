#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The asset server's version file ("version.xml"): the version of the
// application installer it offers, and optionally an information panel for
// the game to show.
//
//   <Version><Win32 v1="4" v2="0" v3="11"/></Version>
//   <Item ...>...</Item>            (optional, any content)
//
// Several top-level elements are allowed; anything else is ignored.

using ProgramVersion = std::array<std::int32_t, 3>;

struct VersionFile {
    bool wellFormed = false;      // the text is XML
    bool hasDownloadInfo = false; // a top-level Item: the whole text is for the game's panel
    bool hasVersion = false;      // Version/Win32 with integer v1, v2 and v3
    ProgramVersion version{0, 0, 0};
};

// Reads the file's text. An attribute counts as an integer only when its
// whole text is one (an optional sign and decimal digits within 32 bits).
VersionFile ReadVersionFile(const std::string& text);

// The version built into this program.
ProgramVersion BuiltInProgramVersion();
// True when `version` is later than the built-in one; an older version counts
// as the same.
bool IsNewerThanProgram(const ProgramVersion& version);
