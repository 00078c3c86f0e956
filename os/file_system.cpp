/*
 * Wraps POSIX file calls so that callers get plain values: a FileStatus, a stdio stream or a bool.
 * The three status queries share one translation from stat's mode bits and answer a failure with
 * the default status, kind Missing, without touching the thread's last error. Calls that change
 * the file system return false on failure. Copying writes into a temporary file next to the target
 * and renames it over the target as its last step.
 */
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
    // errno means something only after a failed call, so a success leaves the last error alone.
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
    // A successful fdopen hands the descriptor to the stream, and fclose will close it; after a
    // failure it is still owned here.
    if (file == nullptr) {
        ::close(descriptor);
    }
    return file;
}

bool makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), kNewDirectoryMode) == 0) {
        return true;
    }
    // Saved first, because the stat inside fileStatus may overwrite errno. That stat follows
    // links, so a link to a folder counts as a folder already there.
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

namespace {

constexpr std::size_t kCopyBlockBytes = 1 << 16;

bool copyBytes(int from, int to) {
    char block[kCopyBlockBytes];
    for (;;) {
        ssize_t got = read(from, block, sizeof block);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take fewer bytes than asked, so the rest is offered again: with 65536 bytes
        // read and 40000 written, the next call starts at offset 40000. An interrupted call adds
        // nothing and is repeated.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR) {
                return false;
            }
            done += put > 0 ? put : 0;
        }
    }
}

} // namespace

bool copyFile(const std::string& source, const std::string& target) {
    int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (from < 0 || fstat(from, &status) != 0 || !S_ISREG(status.st_mode)) {
        recordErrno();
        if (from >= 0) {
            close(from);
        }
        return false;
    }
    // The temporary stands in the target's folder because rename cannot cross file systems.
    // mkstemp replaces the X characters in place, so the string then holds the real name.
    std::string temporary = target + ".XXXXXX";
    int to = mkstemp(temporary.data());
    // mkstemp creates the file readable and writable by its owner alone, so the source's
    // permission bits are set explicitly.
    bool copied = to >= 0 && copyBytes(from, to) && fchmod(to, status.st_mode & 07777) == 0;
    if (!copied) {
        recordErrno();
    }
    close(from);
    if (to >= 0) {
        // close stands first in the condition so that it runs even after a failed copy; it can
        // also report a write error that shows up late.
        copied = close(to) == 0 && copied;
        copied = copied && succeededOrRecorded(std::rename(temporary.c_str(), target.c_str()));
        if (!copied) {
            // Reached with the temporary still under its own name, so nothing is left behind
            // beside the target.
            unlink(temporary.c_str());
        }
    }
    return copied;
}

} // namespace os
