/*
 * Turns a few small system files and the answer of uname into plain strings. readSmallTextFile
 * supplies the raw text for both the os-release and the machine id readers, and
 * readShellAssignments does the parsing of os-release. An empty string stands for failure
 * throughout, so a caller cannot tell a missing file from an empty one.
 */
#include "os/system_info.h"

#include "os/last_error.h"
#include "os/shell_assignments.h"

#include <cctype>
#include <cstdio>
#include <sys/utsname.h>

namespace os {

namespace {

// System files that describe the machine are a few hundred bytes; anything
// beyond this is not one of them.
constexpr std::size_t kMaxSmallFileBytes = 64 * 1024;
constexpr std::size_t kMachineIdDigits = 32;
constexpr int kKernelVersionParts = 3;

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::string readSmallTextFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // errno is recorded at once, before another call can change it.
        recordErrno();
        return {};
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < kMaxSmallFileBytes) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text.size() <= kMaxSmallFileBytes ? text : std::string();
}

// Parses the whole text on each call, so osPrettyName parses it twice when PRETTY_NAME is absent
// or empty.
std::string osReleaseValue(const std::string& text, const std::string& key) {
    const ShellAssignments assignments = readShellAssignments(text);
    auto found = assignments.find(key);
    return found == assignments.end() ? std::string() : found->second;
}

// An empty first file is treated like a missing one and also leads to the fallback.
std::string readOsRelease() {
    std::string text = readSmallTextFile(kOsReleaseFile);
    return text.empty() ? readSmallTextFile(kOsReleaseFallbackFile) : text;
}

std::string osPrettyName(const std::string& osReleaseText) {
    std::string name = osReleaseValue(osReleaseText, "PRETTY_NAME");
    return name.empty() ? osReleaseValue(osReleaseText, "NAME") : name;
}

// Trimming removes the newline after the id; what is left must be exactly 32 digits. Upper-case
// digits are refused, not converted.
std::string readMachineId(const std::string& path) {
    std::string id = trimmed(readSmallTextFile(path));
    if (id.size() != kMachineIdDigits) {
        return {};
    }
    for (char c : id) {
        if (!isLowerHex(c)) {
            return {};
        }
    }
    return id;
}

// Collects up to three runs of digits joined by dots and stops at the first other character:
// "6.1.0-18-amd64" gives "6.1.0" and "6.1-rc3" gives "6.1". The dot is written only together with
// the digits after it, so "6." gives "6".
std::string kernelVersionFromRelease(const std::string& release) {
    std::string version;
    std::size_t i = 0;
    for (int part = 0; part < kKernelVersionParts; ++part) {
        std::size_t digitsStart = i;
        // isdigit is undefined for negative values, which a plain char may hold, hence the cast.
        while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i])) != 0) {
            ++i;
        }
        if (i == digitsStart) {
            break;
        }
        version += (part > 0 ? "." : "") + release.substr(digitsStart, i - digitsStart);
        if (i >= release.size() || release[i] != '.') {
            break;
        }
        ++i;
    }
    return version;
}

std::string kernelVersionText() {
    struct utsname names {};
    if (::uname(&names) != 0) {
        recordErrno();
        return {};
    }
    return kernelVersionFromRelease(names.release);
}

} // namespace os
