#include "os/file_system.h"

#include "os/last_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace os {

namespace {

constexpr mode_t kNewDirectoryMode = 0755;

FileStatus statusFromMode(const struct stat& status) {
    FileStatus result;
    result.size = static_cast<uint64_t>(status.st_size);
    if (S_ISREG(status.st_mode)) {
        result.kind = FileKind::Regular;
    } else if (S_ISDIR(status.st_mode)) {
        result.kind = FileKind::Directory;
    } else if (S_ISLNK(status.st_mode)) {
        result.kind = FileKind::SymbolicLink;
    } else {
        result.kind = FileKind::Other;
    }
    return result;
}

// The changing calls leave the reason of a failure in the thread's last
// error, where the setup log's marks look for it.
bool succeededOrRecorded(int result) {
    if (result != 0) {
        recordErrno();
    }
    return result == 0;
}

} // namespace

FileStatus fileStatus(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return statusFromMode(status);
}

FileStatus linkStatus(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0) {
        return {};
    }
    return statusFromMode(status);
}

FileStatus openFileStatus(std::FILE* file) {
    struct stat status {};
    if (file == nullptr || ::fstat(fileno(file), &status) != 0) {
        return {};
    }
    return statusFromMode(status);
}

std::FILE* openFileForReading(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        recordErrno();
        return nullptr;
    }
    // Reads of regular files never block; only the open had to be kept from
    // waiting on a pipe.
    int flags = ::fcntl(descriptor, F_GETFL);
    ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        ::close(descriptor);
    }
    return file;
}

bool makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), kNewDirectoryMode) == 0) {
        return true;
    }
    int error = errno;
    bool folderThere = error == EEXIST && fileStatus(path).kind == FileKind::Directory;
    if (!folderThere) {
        setLastError(error);
    }
    return folderThere;
}

bool removeFile(const std::string& path) {
    return succeededOrRecorded(::unlink(path.c_str()));
}

bool removeEmptyDirectory(const std::string& path) {
    return succeededOrRecorded(::rmdir(path.c_str()));
}

bool replaceFile(const std::string& oldPath, const std::string& newPath) {
    return succeededOrRecorded(::rename(oldPath.c_str(), newPath.c_str()));
}

} // namespace os
