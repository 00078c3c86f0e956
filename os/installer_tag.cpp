/*
 * Reads and builds the tag block at the end of an executable, and maps a file so that its bytes
 * can be searched. The search works on a plain pointer and size, so it needs no MappedFile, but a
 * mapped image must outlive the call. The block is searched from the end of the image because its
 * start depends on a length stored inside it.
 */
#include "os/installer_tag.h"

#include "os/last_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace os {

namespace {

constexpr std::size_t kMarkerBytes = 12;
constexpr std::size_t kLengthBytes = 2;
constexpr std::size_t kBitsPerByte = 8;

} // namespace

std::optional<std::string> findInstallerTag(const unsigned char* image, std::size_t size) {
    const std::size_t header = kMarkerBytes + kLengthBytes;
    if (image == nullptr || size < header) {
        return std::nullopt;
    }
    // The block ends the file, so its start follows from the length: try
    // every length that fits the buffer, nearest the end first.
    for (std::size_t length = 0; length < kInstallerTagBufferBytes && header + length <= size; ++length) {
        // For a tag of 2 bytes the block starts 16 bytes before the end: 12 of marker, 2 of
        // length, 2 of tag.
        const unsigned char* block = image + size - header - length;
        if (std::memcmp(block, kInstallerTagMarker, kMarkerBytes) != 0) {
            continue;
        }
        std::size_t stored = (static_cast<std::size_t>(block[kMarkerBytes]) << kBitsPerByte) | block[kMarkerBytes + 1];
        // The marker can also turn up inside a tag's text; there the stored length does not match
        // the distance to the end, and the search goes on.
        if (stored != length) {
            continue;
        }
        std::string tag(reinterpret_cast<const char*>(block + header), length);
        if (tag.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        return tag;
    }
    return std::nullopt;
}

std::string installerTagBlock(const std::string& tag) {
    std::string block = kInstallerTagMarker;
    // High byte first: a tag of 300 bytes stores 1 and 44, as 1 * 256 + 44 = 300.
    block += static_cast<char>((tag.size() >> kBitsPerByte) & 0xFF);
    block += static_cast<char>(tag.size() & 0xFF);
    return block + tag;
}

std::unique_ptr<MappedFile> MappedFile::open(const std::string& path) {
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0) {
        recordErrno();
        if (file >= 0) {
            close(file);
        }
        return nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file gets a null pointer, which differs from
    // MAP_FAILED and passes the check below.
    void* data = size == 0 ? nullptr : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
    if (data == MAP_FAILED) {
        recordErrno();
        close(file);
        return nullptr;
    }
    // The mapping stays valid after its descriptor is closed.
    close(file);
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const unsigned char*>(data), size));
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        munmap(const_cast<unsigned char*>(data_), size_);
    }
}

} // namespace os
