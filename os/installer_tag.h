#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The installer's tag: a block that a download site appends to the
// executable to tell the installed program where it came from. The block is
// the marker "Gact2.0Omaha", the tag's length (16 bits, big-endian) and the
// tag's bytes, and it ends the file. The program treats the tag as opaque
// text and only passes it on.
namespace os {

constexpr const char* kInstallerTagMarker = "Gact2.0Omaha";
// Room of the tag's buffer, terminating NUL included: longer tags are refused.
constexpr std::size_t kInstallerTagBufferBytes = 2048;

// The tag of an executable's bytes; nothing when the image ends in no
// well-formed block (no marker, a length that does not reach the end exactly,
// a tag that does not fit the buffer or holds a NUL byte).
std::optional<std::string> findInstallerTag(const unsigned char* image, std::size_t size);

// The block that carries `tag` (for the tools and tests that tag a file).
std::string installerTagBlock(const std::string& tag);

// A file mapped read-only into memory.
class MappedFile {
public:
    // Null when the file cannot be opened or mapped; the thread's last error
    // tells why. An empty file maps to an empty image.
    static std::unique_ptr<MappedFile> open(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    MappedFile(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    const unsigned char* data_;
    std::size_t size_;
};

} // namespace os
