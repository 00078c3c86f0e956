/*
 * Writes bytes into a file with exact owner-only rights and can later make a file executable for
 * its owner; the write loop works on a descriptor it is given and leaves it open.
 */
#include "os/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace os {

namespace {

constexpr mode_t kOwnerReadWrite = 0600;
constexpr mode_t kOwnerAll = 0700;

} // namespace

bool writeOwnerOnlyFile(const std::string& path, const void* data, std::size_t size) {
    // A file left from before keeps its old mode through O_CREAT: set it
    // again before anything is written.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kOwnerReadWrite);
    if (descriptor < 0) {
        return false;
    }
    bool written = ::fchmod(descriptor, kOwnerReadWrite) == 0 && writeAllToDescriptor(descriptor, data, size);
    // The close stands first so that it runs even after a failed write; its own failure also
    // counts as a failed write.
    written = ::close(descriptor) == 0 && written;
    return written;
}

bool writeAllToDescriptor(int descriptor, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero counts as failure, since trying again could loop forever.
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool makeOwnerOnlyExecutable(const std::string& path) {
    return ::chmod(path.c_str(), kOwnerAll) == 0;
}

} // namespace os
