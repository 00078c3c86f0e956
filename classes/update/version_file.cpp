/*
 * Turns the version file's XML into flags and three numbers, and compares such numbers with the
 * program's own. Malformed XML, a missing version and the download information are reported
 * separately, so the caller can act on each.
 */
#include "classes/update/version_file.h"

#include "classes/common/program_version.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstring>

namespace {

constexpr const char* kVersionElement = "Version";
constexpr const char* kWin32Element = "Win32";
constexpr const char* kDownloadInfoElement = "Item";
constexpr const char* kVersionAttributes[] = {"v1", "v2", "v3"};

// The whole text must be a decimal number that fits 32 bits: "12" and "+12" give 12, while "",
// "+", " 12" and "12a" are refused.
bool ParseWholeInteger(const char* text, std::int32_t& value) {
    if (text == nullptr) {
        return false;
    }
    const char* end = text + std::strlen(text);
    const char* first = (*text == '+') ? text + 1 : text;
    const auto [stop, error] = std::from_chars(first, end, value);
    return error == std::errc() && stop == end && first != end;
}

bool ReadWin32Version(const tinyxml2::XMLDocument& document, ProgramVersion& version) {
    const tinyxml2::XMLElement* root = document.FirstChildElement(kVersionElement);
    const tinyxml2::XMLElement* win32 = root != nullptr ? root->FirstChildElement(kWin32Element) : nullptr;
    if (win32 == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < version.size(); ++i) {
        if (!ParseWholeInteger(win32->Attribute(kVersionAttributes[i]), version[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

VersionFile ReadVersionFile(const std::string& text) {
    VersionFile file;
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return file;
    }
    file.wellFormed = true;
    // Only top-level elements count: an Item beside Version is found, one nested inside it is not.
    file.hasDownloadInfo = document.FirstChildElement(kDownloadInfoElement) != nullptr;
    ProgramVersion version{0, 0, 0};
    if (ReadWin32Version(document, version)) {
        // Copied only when all three attributes parsed, so a half-read version never gets out.
        file.hasVersion = true;
        file.version = version;
    }
    return file;
}

ProgramVersion BuiltInProgramVersion() {
    return {kProgramVersionMajor, kProgramVersionMinor, kProgramVersionBuild};
}

// Strictly newer: the program's own version gives false.
bool IsNewerThanProgram(const ProgramVersion& version) {
    return version > BuiltInProgramVersion();
}
