#include "os/folders.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace os {

namespace {

constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
constexpr const char* kHomeVariable = "HOME";
constexpr const char* kDefaultDataHomeBelowHome = "/.local/share";
constexpr const char* kExecutableLink = "/proc/self/exe";
constexpr size_t kPathBufferChars = PATH_MAX;

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string localDataFolder() {
    // Relative values are invalid by the base-directory rules and ignored.
    std::string dataHome = environmentValue(kDataHomeVariable);
    if (isAbsolute(dataHome)) {
        return withoutTrailingSlashes(dataHome);
    }
    std::string home = environmentValue(kHomeVariable);
    if (!isAbsolute(home)) {
        return {};
    }
    std::string base = withoutTrailingSlashes(home);
    return (base == "/" ? std::string() : base) + kDefaultDataHomeBelowHome;
}

std::string executableFile() {
    std::string buffer(kPathBufferChars, '\0');
    ssize_t length = ::readlink(kExecutableLink, buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return {};
    }
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

std::string currentFolder() {
    std::string buffer(kPathBufferChars, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return {};
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

} // namespace os
