/*
 * Finds game files by name and loads them whole into memory, and works out which folders hold the
 * game's data and chat history. A name passes through the loaded world's override and then a
 * lookup, by the engine or by a walk over its search paths, that tries the ".gz" form before the
 * plain one. FileReader::Open inflates what it finds and falls back to the plain file. The data
 * folder is kept per process, and changing it also resets the engine's resource root and search
 * paths. PopupNotifyGuard objects share one mutex-guarded count, so nested guards work as one.
 */
#include "classes/common/file_helper.h"

#include "classes/common/data_folder.h"
#include "classes/common/world_services.h"
#include "engine/core/log.h"
#include "engine/core/zip_utils.h"
#include "engine/platform/file_utils.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

constexpr std::int32_t kStringLengthBytes = 4;
constexpr const char* kTexturesExtensions[] = {".dds", ".pvr", ".ktx", ".jpg", ".png", ".tga"};
constexpr const char* kDefaultDataFolderName = "game/";
constexpr const char* kDefaultChatFolderName = "Data/";

// May be null, so the public functions that use it test for that and report the file as missing or
// give an empty result.
engine::FileUtils* fileUtils() {
    return engine::FileUtils::getInstance();
}

bool endsWith(const std::string& text, const std::string& suffix) {
    // The length test has to come first: the sizes are unsigned, and subtracting a longer suffix
    // would wrap to a huge position.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isCompressedName(const std::string& name) {
    engine::FileUtils* files = fileUtils();
    return files != nullptr && files->getFileExtension(name) == kCompressedSuffix;
}

// The inflated bytes of a compressed file; empty when it is missing, empty
// or does not inflate.
engine::Data readInflated(const std::string& compressedName) {
    engine::Data inflated;
    std::string path = ResolveFilePath(compressedName);
    if (path.empty()) {
        return inflated;
    }
    engine::Data packed = fileUtils()->getDataFromFile(path);
    if (packed.isNull()) {
        return inflated;
    }
    // On success the buffer is handed to `inflated`; on failure it is released here. It starts as
    // null because std::free accepts null when nothing was allocated.
    std::uint8_t* bytes = nullptr;
    std::int32_t length = engine::inflateMemory(packed.getBytes(), packed.getSize(), &bytes);
    if (length > 0) {
        inflated.fastSet(bytes, length);
    } else {
        std::free(bytes);
    }
    return inflated;
}

// The plain file's path without trying its ".gz" variant: the variant has
// been tried already and did not inflate.
std::string resolvePlainPath(const std::string& name) {
    engine::FileUtils* files = fileUtils();
    if (files == nullptr) {
        return {};
    }
    return files->isAbsolutePath(name) ? name : files->fullPathForFilename(ApplyWorldFileOverride(name));
}

// Widens each byte to unsigned before shifting, so that a high top byte never shifts into a sign
// bit. Bytes 05 01 00 00 give 5 + 256 = 261; four FF bytes give -1, which FileLoadString takes as
// an empty string.
std::int32_t littleEndianInt32(const std::uint8_t* bytes) {
    std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                          (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(value);
}

// A search path's candidate when the file exists there: the ".gz" variant
// first unless the name is compressed already.
std::string candidateIn(const std::string& searchPath, const std::string& name) {
    // Relies on the caller having checked that the file utilities exist. The path and the name are
    // joined as plain text, so a search path must bring its own trailing separator.
    engine::FileUtils* files = fileUtils();
    if (!endsWith(name, kCompressedSuffix) && files->fileExists(searchPath + name + kCompressedSuffix)) {
        return searchPath + name + kCompressedSuffix;
    }
    return files->fileExists(searchPath + name) ? searchPath + name : std::string();
}

// The text of a folder file when it names a folder that exists or can be
// made; empty otherwise.
std::string usableFolderFrom(const std::string& folderFile) {
    engine::FileUtils* files = fileUtils();
    if (files == nullptr) {
        return {};
    }
    // The file's text is used whole, without trimming: a line break at its end would become part
    // of the folder name.
    std::string folder = files->fileExists(folderFile) ? files->getStringFromFile(folderFile) : std::string();
    if (folder.empty()) {
        return {};
    }
    // The conditional binds looser than ||, so the folder is returned when it exists or has just
    // been made. Creation is tried only when it is not there.
    return files->directoryExists(folder) || files->createDirectory(folder) ? folder : std::string();
}

std::string writableFolder() {
    engine::FileUtils* files = fileUtils();
    return files != nullptr ? files->getWritablePath() : std::string();
}

} // namespace

bool FileReader::Open(const std::string& name) {
    if (fileUtils() == nullptr) {
        return false;
    }
    // "map.dat" is tried as "map.dat.gz", while a name already ending in ".gz" gets no second
    // suffix.
    std::string compressed = isCompressedName(name) ? name : name + kCompressedSuffix;
    data_ = readInflated(compressed);
    if (data_.isNull()) {
        // A name that is itself compressed and did not inflate is read again here as raw bytes.
        // For other names the ".gz" form is left out, since ResolveFilePath would only find the
        // same broken companion again.
        std::string path = isCompressedName(name) ? ResolveFilePath(name) : resolvePlainPath(name);
        data_ = path.empty() ? engine::Data() : fileUtils()->getDataFromFile(path);
    }
    position_ = 0;
    return !data_.isNull();
}

void FileReader::Close() {
    data_.clear();
    // The cursor goes back together with the data; otherwise Remaining() would turn negative on an
    // emptied reader.
    position_ = 0;
}

void FileReader::SetData(engine::Data data) {
    data_ = std::move(data);
    position_ = 0;
}

namespace FileHelpers {

void FileLoadString(FileReader& reader, std::string& out) {
    std::uint8_t lengthBytes[kStringLengthBytes];
    if (!reader.Read(lengthBytes, kStringLengthBytes)) {
        out.clear();
        return;
    }
    std::int32_t length = littleEndianInt32(lengthBytes);
    // Checked before the string is allocated, so a damaged length cannot ask for gigabytes. With a
    // length of 10 and 6 bytes left, `out` is emptied and the cursor stays just behind the length.
    if (length <= 0 || length > reader.Remaining()) {
        out.clear();
        return;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    // The cursor moves over the full length even when the text ends earlier: a length of 5 with
    // the bytes "ab", zero, "cd" gives "ab" and consumes all five, so the next field is read from
    // the right place.
    reader.Read(bytes.data(), length);
    out.assign(bytes.c_str()); // up to the first zero byte
}

} // namespace FileHelpers

std::string ApplyWorldFileOverride(const std::string& name) {
    std::string replacement;
    return FindWorldFileOverride(name, replacement) ? replacement : name;
}

std::string ResolveFilePath(const std::string& name) {
    engine::FileUtils* files = fileUtils();
    if (files == nullptr) {
        return {};
    }
    // Absolute names skip the world override, the ".gz" attempt and the existence check, so a
    // returned path does not prove that the file is there.
    if (files->isAbsolutePath(name)) {
        return name;
    }
    std::string resolved = ApplyWorldFileOverride(name);
    if (!endsWith(resolved, kCompressedSuffix)) {
        // Having no ".gz" companion is normal and must not raise a notice. The guard ends with
        // this block, so the lookup of the plain name below runs under the caller's notice
        // setting.
        PopupNotifyGuard quiet;
        std::string compressed = files->fullPathForFilename(resolved + kCompressedSuffix);
        if (!compressed.empty()) {
            return compressed;
        }
    }
    return files->fullPathForFilename(resolved);
}

std::string FindFileInSearchPaths(const std::string& name) {
    engine::FileUtils* files = fileUtils();
    if (name.empty() || files == nullptr) {
        return {};
    }
    if (files->isAbsolutePath(name)) {
        return name;
    }
    std::string resolved = ApplyWorldFileOverride(name);
    // The order of the search paths outranks compression: a plain file in the first path beats a
    // ".gz" in the second. ResolveFilePath differs, as it asks the engine for the ".gz" name
    // before the plain one.
    for (const std::string& searchPath : files->getSearchPaths()) {
        std::string found = candidateIn(searchPath, resolved);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

std::string FindTexturePath(const std::string& name) {
    engine::FileUtils* files = fileUtils();
    if (files == nullptr) {
        return {};
    }
    // The override is asked for the bare name here and, for relative names, again inside
    // FindFileInSearchPaths for each candidate with its extension, so a world can replace either
    // form.
    std::string resolved = ApplyWorldFileOverride(name);
    bool absolute = files->isAbsolutePath(resolved);
    PopupNotifyGuard quiet;
    for (const char* extension : kTexturesExtensions) {
        // Each candidate is looked for in all search paths before the next is tried, so "hero.dds"
        // in the last path beats "hero.png" in the first.
        for (const std::string& candidate : {resolved + extension + kCompressedSuffix, resolved + extension}) {
            std::string found = FindFileInSearchPaths(candidate);
            // An absolute name comes back unlooked-at; it counts only when
            // the file is there.
            if (!found.empty() && (!absolute || files->fileExists(found))) {
                return found;
            }
        }
    }
    return {};
}

std::string ReadTextFile(const std::string& name) {
    // Through the reader, so that a compressed companion is inflated rather
    // than handed over as its packed bytes.
    FileReader reader;
    if (!reader.Open(name)) {
        return {};
    }
    // Sized from the inflated data. Zero bytes in the file stay in the text, unlike in
    // FileLoadString.
    std::string text(static_cast<std::size_t>(reader.GetSize()), '\0');
    reader.Read(text.data(), reader.GetSize());
    return text;
}

namespace {

// A whole-file read's target that will not grow past a bound: the engine
// then finds the buffer too small and reads nothing.
class BoundedText : public engine::ResizableBuffer {
public:
    BoundedText(std::string& text, std::size_t maxBytes) : text_(text), maxBytes_(maxBytes) {}
    void resize(size_t size) override {
        if (size <= maxBytes_) {
            text_.resize(size);
        }
    }
    void* buffer() const override { return text_.empty() ? nullptr : text_.data(); }
    size_t size() const override { return text_.size(); }

private:
    // Refers to the caller's string, which must outlive this buffer.
    std::string& text_;
    std::size_t maxBytes_;
};

// What a whole-file read's status means to a bounded read; the refusals
// are logged.
BoundedReadResult boundedReadResult(engine::FileUtils::ContentStatus status, const std::string& path,
                                    std::size_t maxBytes, const char* what) {
    using Status = engine::FileUtils::ContentStatus;
    switch (status) {
    case Status::Ok:
        return BoundedReadResult::Read;
    case Status::NotFound:
        return BoundedReadResult::Missing;
    case Status::CannotOpen:
        // A file that cannot be opened because it is not there counts as missing and is not
        // logged; only one that exists is reported as unreadable.
        if (!fileUtils()->fileExists(path)) {
            return BoundedReadResult::Missing;
        }
        engine::log("%s: \"%s\" cannot be opened: not read", what, path.c_str());
        return BoundedReadResult::Unreadable;
    case Status::FileTooLarge:
    case Status::BufferTooSmall:
        engine::log("%s: \"%s\" is larger than %zu bytes: not read", what, path.c_str(), maxBytes);
        return BoundedReadResult::TooLarge;
    case Status::NotRegularFile:
        engine::log("%s: \"%s\" is no regular file: not read", what, path.c_str());
        return BoundedReadResult::Unreadable;
    case Status::ReadError:
        break;
    }
    engine::log("%s: \"%s\" could not be read whole", what, path.c_str());
    return BoundedReadResult::Unreadable;
}

} // namespace

BoundedReadResult ReadBoundedFile(const std::string& path, std::size_t maxBytes, const char* what, std::string& bytes) {
    bytes.clear();
    engine::FileUtils* files = fileUtils();
    if (files == nullptr || path.empty()) {
        return BoundedReadResult::Missing;
    }
    BoundedText buffer(bytes, maxBytes);
    const BoundedReadResult result = boundedReadResult(files->getContents(path, &buffer), path, maxBytes, what);
    if (result != BoundedReadResult::Read) {
        // A failed read may already have resized or partly filled the string, so it is emptied
        // again to keep the rule that `bytes` holds data only after Read.
        bytes.clear();
    }
    return result;
}

namespace {

// Shared by all guards. `savedNotify` is meaningful only while `guards` is above 0.
struct PopupNotifyState {
    std::mutex mutex;
    int guards = 0;
    bool savedNotify = true;
};

PopupNotifyState& popupNotifyState() {
    static PopupNotifyState state;
    return state;
}

} // namespace

PopupNotifyGuard::PopupNotifyGuard() {
    PopupNotifyState& state = popupNotifyState();
    std::lock_guard<std::mutex> lock(state.mutex);
    engine::FileUtils* files = fileUtils();
    // Only the first guard saves the setting. A nested one would save the "off" set by the outer
    // guard, and the notice would then stay off. The count goes up even without file utilities,
    // which keeps it balanced with the destructor.
    if (state.guards++ == 0 && files != nullptr) {
        state.savedNotify = files->isNotifyOnMissingFile();
        files->setNotifyOnMissingFile(false);
    }
}

PopupNotifyGuard::~PopupNotifyGuard() {
    PopupNotifyState& state = popupNotifyState();
    std::lock_guard<std::mutex> lock(state.mutex);
    engine::FileUtils* files = fileUtils();
    if (--state.guards == 0 && files != nullptr) {
        files->setNotifyOnMissingFile(state.savedNotify);
    }
}

std::string ComputeAppDataPath() {
    std::string writable = writableFolder();
    // A recorded folder is returned without touching the engine; only the fallback below goes
    // through SetAppDataPath, which makes and records the folder and switches the resource root.
    std::string folder = usableFolderFrom(writable + kAppDataPathFileName);
    if (!folder.empty()) {
        return folder;
    }
    folder = writable + kDefaultDataFolderName;
    SetAppDataPath(folder);
    return folder;
}

namespace {

// The data folder of this process once worked out; a later SetAppDataPath
// replaces it, so that the setup fills the folder the player moved to.
std::optional<std::string>& keptAppDataPath() {
    static std::optional<std::string> folder;
    return folder;
}

} // namespace

std::string GetAppDataPath() {
    std::optional<std::string>& kept = keptAppDataPath();
    if (!kept) {
        // On the fallback path SetAppDataPath has already filled `kept` with the same folder, so
        // this assignment changes nothing then.
        kept = ComputeAppDataPath();
    }
    return *kept;
}

void ForgetAppDataPath() {
    keptAppDataPath().reset();
}

// The order matters: the folder is made and recorded before the engine is switched, so on failure
// the resource root, the search paths and the kept folder stay as they were.
bool SetAppDataPath(const std::string& folder) {
    engine::FileUtils* files = fileUtils();
    if (files == nullptr || !MakeDataFolder(folder)) {
        return false;
    }
    std::string record = writableFolder() + kAppDataPathFileName;
    // The record is rewritten only when its text differs from the folder.
    bool recorded = files->fileExists(record) && files->getStringFromFile(record) == folder;
    if (!recorded && !files->writeStringToFile(folder, record)) {
        return false;
    }
    files->setDefaultResourceRootPath(folder);
    files->setSearchPaths({});
    keptAppDataPath() = folder;
    return true;
}

// Unlike ComputeAppDataPath this leaves the engine alone, and the fallback folder is not recorded.
std::string ComputeChatDataPath() {
    std::string writable = writableFolder();
    std::string folder = usableFolderFrom(writable + kChatDataPathFileName);
    return folder.empty() ? writable + kDefaultChatFolderName : folder;
}

std::string GetChatDataPath() {
    // Worked out at the first call and fixed from then on: a later change to the folder file shows
    // only in the next process.
    static const std::string folder = ComputeChatDataPath();
    return folder;
}
