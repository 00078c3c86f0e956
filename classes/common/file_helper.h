#pragma once

#include "engine/core/data.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The game's file access over the engine's file utilities. Any game file may
// be stored gzip-compressed under its name + ".gz", beside or instead of the
// plain file, and the compressed one wins; the loaded world may redirect a
// name to a file of its own.

constexpr const char* kCompressedSuffix = ".gz";

// A whole file read into memory and read on with a cursor. Used once:
// opened, read, closed.
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Reads the file (its ".gz" variant first, inflated); true when the
    // reader holds data. A ".gz" variant that does not inflate is ignored.
    bool Open(const std::string& name);
    // Copies n bytes from the cursor and advances it; false, copying
    // nothing, when fewer than n bytes (or none) are left or n is 0.
    // Defined here: the entity and prototype records read each field through
    // it, thousands of times a file.
    bool Read(void* destination, std::int32_t byteCount) {
        if (data_.isNull() || byteCount <= 0 || byteCount > Remaining()) {
            return false;
        }
        std::memcpy(destination, data_.getBytes() + position_, static_cast<std::size_t>(byteCount));
        position_ += byteCount;
        return true;
    }
    // Frees the data.
    void Close();

    std::int32_t GetPosition() const { return position_; }
    std::int32_t GetSize() const { return data_.getSize(); }
    bool HasData() const { return !data_.isNull(); }
    std::int32_t Remaining() const { return GetSize() - position_; }

    // Takes bytes as if read from a file (for readers built in memory).
    void SetData(engine::Data data);

private:
    std::int32_t position_ = 0;
    engine::Data data_;
};

namespace FileHelpers {

// A string of a binary file: int32 length (little-endian) and that many
// bytes, the text ending at the first zero byte among them. A length of 0 or
// less gives the empty string after the length; a length past the end of
// the data empties `out` and consumes only the length; fewer than 4 bytes
// left empties `out` and consumes nothing.
void FileLoadString(FileReader& reader, std::string& out);

} // namespace FileHelpers

// The name, or the loaded world's replacement for it.
std::string ApplyWorldFileOverride(const std::string& name);

// The full path of a game file (its ".gz" variant first), or empty when it
// is not found. An absolute path is returned as it is.
std::string ResolveFilePath(const std::string& name);

// The full path found by walking the engine's search paths in order (the
// ".gz" variant first in each), without the engine's caches; empty when no
// search path has the file.
std::string FindFileInSearchPaths(const std::string& name);

// The texture file of a name without extension: name + ".dds", ".pvr",
// ".ktx", ".jpg", ".png", ".tga" in this order, each ".gz" variant first.
// Empty when there is none.
std::string FindTexturePath(const std::string& name);

// The whole text of a game file (its ".gz" variant first, inflated); empty
// when missing.
std::string ReadTextFile(const std::string& name);

// How a bounded whole-file read ended.
enum class BoundedReadResult {
    Read,
    Missing,
    TooLarge,   // over the caller's bound: nothing read
    Unreadable, // no regular file (a folder, a device, a pipe), or a read error
};

// Reads a whole file (a full path, or a name the search paths resolve) of at
// most `maxBytes` into `bytes`, which is emptied first. A larger file, or one
// that is no regular file, is not read at all, and a log line names `what`,
// the path and the reason. `bytes` holds the file only after Read.
BoundedReadResult ReadBoundedFile(const std::string& path, std::size_t maxBytes, const char* what, std::string& bytes);

// Switches the engine's notice about missing files off while at least one
// guard lives, on any thread, and puts the earlier setting back when the
// last one goes.
class PopupNotifyGuard {
public:
    PopupNotifyGuard();
    ~PopupNotifyGuard();
    PopupNotifyGuard(const PopupNotifyGuard&) = delete;
    PopupNotifyGuard& operator=(const PopupNotifyGuard&) = delete;
};

// Names of the folder files in the writable folder.
constexpr const char* kAppDataPathFileName = ".app-data-path";
constexpr const char* kChatDataPathFileName = ".chat-data-path";

// The game data folder, worked out once per process: the folder named in
// ".app-data-path" when it exists or can be made, else writable folder +
// "game/" (which is then recorded and made the resource root). A later
// SetAppDataPath changes it.
std::string GetAppDataPath();
// The same work without the once-per-process memory.
std::string ComputeAppDataPath();
// Forgets the kept data folder: the next GetAppDataPath works it out again
// (tests that change the writable folder).
void ForgetAppDataPath();
// Makes `folder` the data folder: creates it (marked as the game's when it
// is new, see data_folder.h), records it in
// ".app-data-path" and makes it the engine's only resource root. False when
// the folder cannot be made or recorded.
bool SetAppDataPath(const std::string& folder);
// The chat-history folder, once per process: the folder named in
// ".chat-data-path" when it exists or can be made, else writable folder +
// "Data/" (not made here).
std::string GetChatDataPath();
std::string ComputeChatDataPath();
