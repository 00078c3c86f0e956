/*
 * Finds the user's folders and the process's own paths from the environment, the password database
 * and the kernel. The data folder builds on the home folder, which in turn falls back to the
 * password entry of the real user id, so each step runs when the one before gave no absolute path.
 * Failures are answered with an empty string, and the last error is not set.
 */
#include "os/folders.h"

#include <pwd.h>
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
// getpwuid_r's string room when sysconf gives no hint, and the most it is
// grown to on ERANGE.
constexpr size_t kPasswordBufferBytes = 1024;
constexpr size_t kMaxPasswordBufferBytes = 1 << 20;

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string withoutTrailingSlashes(std::string path) {
    // Stops at one character so that the root survives: "/home/a//" becomes "/home/a", and "//"
    // becomes "/".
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
    std::string home = homeFolder();
    if (home.empty()) {
        return {};
    }
    // A root home is replaced by nothing, giving "/.local/share" instead of "//.local/share".
    return (home == "/" ? std::string() : home) + kDefaultDataHomeBelowHome;
}

std::string homeFolder() {
    std::string home = environmentValue(kHomeVariable);
    if (isAbsolute(home)) {
        return withoutTrailingSlashes(home);
    }
    return passwordHomeFolder(static_cast<unsigned int>(::getuid()));
}

std::string passwordHomeFolder(unsigned int userId) {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no fixed limit, which selects the default size.
    std::string buffer(hint > 0 ? static_cast<size_t>(hint) : kPasswordBufferBytes, '\0');
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int error = ::getpwuid_r(static_cast<uid_t>(userId), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means that the entry's strings did not fit. The buffer doubles, 1024 to 2048 and
        // so on, until it has reached the maximum; ERANGE at that size ends the search.
        if (error == ERANGE && buffer.size() < kMaxPasswordBufferBytes) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry gives error 0 and a null result, so both have to be checked.
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || !isAbsolute(found->pw_dir)) {
            return {};
        }
        // pw_dir points into the buffer, so the path is copied into a string of its own before the
        // buffer goes away.
        return withoutTrailingSlashes(found->pw_dir);
    }
}

std::string executableFile() {
    std::string buffer(kPathBufferChars, '\0');
    ssize_t length = ::readlink(kExecutableLink, buffer.data(), buffer.size());
    // readlink cuts a long path without an error and writes no terminator. A result that fills the
    // buffer may therefore be cut and is refused.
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
    // getcwd ends the path with a NUL; the string is shortened to that point, or it would keep the
    // buffer's full length.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

} // namespace os
