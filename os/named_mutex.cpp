#include "os/named_mutex.h"

#include "os/last_error.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace os {

namespace {

constexpr const char* kRuntimeFolderVariable = "XDG_RUNTIME_DIR";
constexpr const char* kFallbackFolder = "/tmp";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kProbeSuffix = ".probe";
constexpr mode_t kLockFileMode = 0600;
// Room for the encoded name within a file name of at most 255 bytes.
constexpr std::size_t kMaxEncodedNameBytes = 200;
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

bool isPlainNameByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '.' || byte == '_' || byte == '-';
}

std::uint64_t nameHash(const std::string& name) {
    std::uint64_t hash = kFnvOffset;
    for (unsigned char byte : name) {
        hash = (hash ^ byte) * kFnvPrime;
    }
    return hash;
}

std::string encodedName(const std::string& name) {
    std::string encoded;
    for (unsigned char byte : name) {
        char escape[4];
        std::snprintf(escape, sizeof(escape), "%%%02X", byte);
        encoded += isPlainNameByte(byte) ? std::string(1, static_cast<char>(byte)) : std::string(escape);
    }
    if (encoded.size() > kMaxEncodedNameBytes) {
        // Long names keep their start and a hash of the whole, so that two
        // names sharing that start still differ.
        char hash[24];
        std::snprintf(hash, sizeof(hash), "~%016llx", static_cast<unsigned long long>(nameHash(name)));
        encoded = encoded.substr(0, kMaxEncodedNameBytes) + hash;
    }
    return encoded;
}

// Per user: the runtime folder is the user's own; the shared /tmp gets the
// user id in the file name.
std::string lockFolderAndPrefix() {
    const char* runtime = std::getenv(kRuntimeFolderVariable);
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/tarnhold-";
    }
    return std::string(kFallbackFolder) + "/tarnhold-" + std::to_string(getuid()) + "-";
}

int openLockFile(const std::string& path, bool create) {
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int file = ::open(path.c_str(), flags, kLockFileMode);
    if (file < 0) {
        recordErrno();
    }
    return file;
}

bool lockFile(int file, int operation) {
    while (::flock(file, operation) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Holds the probe file's exclusive lock for one test of the lock file, so
// that a probe never mistakes another probe's brief lock for a holder.
class ProbeGuard {
public:
    ProbeGuard(const std::string& name, bool create)
        : file_(openLockFile(namedMutexPath(name) + kProbeSuffix, create)) {
        locked_ = file_ >= 0 && lockFile(file_, LOCK_EX);
        if (file_ >= 0 && !locked_) {
            recordErrno();
        }
    }
    ~ProbeGuard() {
        if (file_ >= 0) {
            ::close(file_); // closing drops the lock
        }
    }
    ProbeGuard(const ProbeGuard&) = delete;
    ProbeGuard& operator=(const ProbeGuard&) = delete;

    bool locked() const { return locked_; }

private:
    int file_;
    bool locked_ = false;
};

// Whether some holder keeps a shared lock; call with the probe guard held.
bool heldByAnyone(int file) {
    if (::flock(file, LOCK_EX | LOCK_NB) == 0) {
        ::flock(file, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

} // namespace

std::string namedMutexPath(const std::string& name) {
    return lockFolderAndPrefix() + encodedName(name) + kLockSuffix;
}

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string& name, Status* status) {
    *status = Status::Failed;
    ProbeGuard guard(name, true);
    if (!guard.locked()) {
        return nullptr;
    }
    int file = openLockFile(namedMutexPath(name), true);
    if (file < 0) {
        return nullptr;
    }
    bool heldBefore = heldByAnyone(file);
    if (!lockFile(file, LOCK_SH)) {
        recordErrno();
        ::close(file);
        return nullptr;
    }
    *status = heldBefore ? Status::AlreadyExists : Status::Created;
    return std::unique_ptr<NamedMutex>(new NamedMutex(file));
}

bool NamedMutex::exists(const std::string& name) {
    // Without its probe file the mutex was never made: nothing is left
    // behind by asking.
    ProbeGuard guard(name, false);
    if (!guard.locked()) {
        return false;
    }
    int file = openLockFile(namedMutexPath(name), false);
    if (file < 0) {
        return false; // never made, or not ours to open
    }
    bool held = heldByAnyone(file);
    ::close(file);
    return held;
}

NamedMutex::~NamedMutex() {
    ::close(lockFile_);
}

} // namespace os
