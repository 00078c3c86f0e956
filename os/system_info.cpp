#include "os/system_info.h"

#include "os/last_error.h"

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

// Removes one level of shell-style quoting: '...' as it stands, "..." with
// backslash escapes.
std::string unquoted(const std::string& value) {
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) {
        return value;
    }
    std::string inner = value.substr(1, value.size() - 2);
    if (value.front() == '\'') {
        return inner;
    }
    std::string result;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) {
            ++i;
        }
        result += inner[i];
    }
    return result;
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::string readSmallTextFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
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

std::string osReleaseValue(const std::string& text, const std::string& key) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) {
            continue;
        }
        if (line.compare(0, equals, key) == 0 && equals == key.size()) {
            return unquoted(line.substr(equals + 1));
        }
    }
    return {};
}

std::string readOsRelease() {
    std::string text = readSmallTextFile(kOsReleaseFile);
    return text.empty() ? readSmallTextFile(kOsReleaseFallbackFile) : text;
}

std::string osPrettyName(const std::string& osReleaseText) {
    std::string name = osReleaseValue(osReleaseText, "PRETTY_NAME");
    return name.empty() ? osReleaseValue(osReleaseText, "NAME") : name;
}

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

std::string kernelVersionFromRelease(const std::string& release) {
    std::string version;
    std::size_t i = 0;
    for (int part = 0; part < kKernelVersionParts; ++part) {
        std::size_t digitsStart = i;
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
