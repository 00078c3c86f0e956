#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace engine::extension {

// Why an unpacking stopped; the kind numbers are what the asset manager's
// DECOMPRESS_FAILED event carries, so they are kept as they are.
enum class UnzipErrorKind : std::int32_t {
    NONE = 0,
    NO_ROOT_PATH = 1,
    CANNOT_OPEN = 2,
    READ_INFO = 4,
    CREATE_DIRECTORY_ENTRY = 5,
    CREATE_DIRECTORY = 6,
    EXTRACT_ENTRY = 7, // also an entry whose name would leave the folder
    CREATE_FILE = 8,
    READ_ENTRY = 9,
    WRITE_FILE = 10,
    NEXT_ENTRY = 11,
};

struct UnzipError {
    UnzipErrorKind kind = UnzipErrorKind::NONE;
    std::int32_t internalCode = 0; // minizip's code, errno or the read result
    std::string message;
};

// Entries of the archives being unpacked and entries done; written by the
// unpacking thread, read by the main thread without a lock.
struct UnzipProgress {
    std::atomic<std::int32_t> total{0};
    std::atomic<std::int32_t> done{0};
};

// Archives below this size are read into memory and their file removed before
// unpacking; larger ones are unpacked from the file.
inline constexpr std::int64_t kUnzipFromMemoryBelowBytes = 64LL * 1024 * 1024;
// Entry names of this many bytes or more are refused.
inline constexpr std::size_t kMaxUnzipNameBytes = 1024;
// Bytes copied per read of an entry.
inline constexpr std::size_t kUnzipBlockBytes = 65536;

// Unpacks a zip archive into the folder it lies in (the path up to its last
// "/" or "\"). Entry names that are absolute, have a ".." segment, hold "\",
// ":" or NUL, or pass through a symbolic link are refused, so nothing is
// written outside that folder. Any thread; false with the error filled in
// when it stopped. progress may be null.
bool decompress(const std::string& zipPath, UnzipError* error, UnzipProgress* progress);

// The same refusals, unpacking into `folder` (ending in "/") and leaving the
// archive file where it is.
bool decompressInto(const std::string& zipPath, const std::string& folder, UnzipError* error, UnzipProgress* progress);

// The same refusals for an archive held in memory, unpacking into `folder`
// (ending in "/"); entry names of `maxNameBytes` bytes or more are refused
// too. An archive without entries unpacks to nothing and succeeds.
bool decompressFromMemory(const unsigned char* bytes, std::size_t size, const std::string& folder,
                          std::size_t maxNameBytes, UnzipError* error);

// True when an entry name stays below the folder it is unpacked into.
bool isSafeEntryName(const std::string& name);

} // namespace engine::extension
