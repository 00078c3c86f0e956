/*
 * Turns relative resource names into full paths and reads or writes whole files and zip entries
 * through them. A relative name goes through the lookup dictionary, then each search path combined
 * with each resolution directory, and the first candidate that exists is cached under the name as
 * requested. Reads resolve a name this way and then fill a caller's ResizableBuffer, while writes
 * take the path as given. The caches depend on the dictionary, the paths and the order, so the
 * setters that replace one of those empty them. The shared instance is a FileUtilsLinux, which
 * supplies the operating-system checks that the base class leaves open.
 */
#include "engine/platform/file_utils.h"

#include "engine/core/log.h"
#include "engine/platform/file_utils_linux.h"
#include "os/file_system.h"

#include <unzip.h>

#include <cctype>
#include <cstdlib>
#include <utility>

namespace engine {

namespace {

// Room for an entry's stored name when its information is read.
constexpr size_t kZipStoredNameBytes = 260;
// The unzip library reads 1 as a case-sensitive name comparison and 2 as a case-insensitive one; 0
// leaves the choice to the platform.
constexpr int kZipCaseSensitive = 1;
// The only compression methods the reader inflates: stored and deflate.
constexpr uLong kZipMethodStored = 0;
constexpr uLong kZipMethodDeflate = Z_DEFLATED;

// A function-local static is built on first use, so getInstance works even when called during
// static initialisation of another source file.
std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the pointer itself, so getInstance and destroyInstance can replace it.
// Callers hold instanceMutex while they use it.
FileUtils*& instancePointer() {
    static FileUtils* instance = nullptr;
    return instance;
}

// An empty path stays empty instead of becoming "/", which would turn a relative path into one at
// the file-system root.
std::string withTrailingSlash(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return path;
    }
    return path + "/";
}

bool writeBytes(const void* bytes, size_t size, const std::string& path) {
    // Mode "wb" empties an existing file at once, so its old content is gone even if the write
    // then fails.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // An empty block counts as nothing written, so empty data reports false
    // though the file is created or emptied.
    bool written = size > 0 && std::fwrite(bytes, size, 1, file) == 1;
    // Buffered bytes may reach the disk only on closing, so a full disk can first show up here.
    // The file is closed whether or not the write succeeded.
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

// Reads the entry the archive is positioned on into a new block. A short
// read or a CRC mismatch fails: a damaged entry never passes for data.
unsigned char* readCurrentZipEntry(unzFile zip, uint64_t entrySize) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failed allocation, so an empty entry
    // still gets a one-byte block.
    auto* block = static_cast<unsigned char*>(std::malloc(entrySize > 0 ? entrySize : 1));
    // A failed allocation becomes a read count of -1 and joins the common failure path. The
    // narrowing cast loses nothing because readZipEntry refuses entries above kMaxFileBytes.
    int read = block == nullptr ? -1 : unzReadCurrentFile(zip, block, static_cast<unsigned>(entrySize));
    // The sign is tested before the cast; a negative error code would otherwise turn into a huge
    // unsigned count.
    bool complete = read >= 0 && static_cast<uint64_t>(read) == entrySize;
    // Closing verifies the CRC once the whole entry has been read.
    bool intact = unzCloseCurrentFile(zip) == UNZ_OK;
    // The block may be null here, which free accepts.
    if (!complete || !intact) {
        std::free(block);
        return nullptr;
    }
    return block;
}

// Moves the archive's current position to the named entry, checks its information and only then
// reads it. The size is written on success alone, so the caller must have set it to zero
// beforehand.
unsigned char* readZipEntry(unzFile zip, const std::string& filename, int32_t* size) {
    if (unzLocateFile(zip, filename.c_str(), kZipCaseSensitive) != UNZ_OK) {
        return nullptr;
    }
    unz_file_info64 info{};
    char storedName[kZipStoredNameBytes] = {};
    if (unzGetCurrentFileInfo64(zip, &info, storedName, sizeof storedName, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return nullptr;
    }
    // This limit, INT32_MAX, also keeps the later casts to unsigned and int32_t within range.
    if (info.uncompressed_size > FileUtils::kMaxFileBytes) {
        return nullptr;
    }
    // The unzip library hands other methods' bytes over as they are stored,
    // which would pass compressed bytes off as the entry's content.
    if (info.compression_method != kZipMethodStored && info.compression_method != kZipMethodDeflate) {
        log("Zip entry %s uses compression method %lu, which cannot be read", filename.c_str(),
            static_cast<unsigned long>(info.compression_method));
        return nullptr;
    }
    unsigned char* block = readCurrentZipEntry(zip, info.uncompressed_size);
    if (block != nullptr) {
        *size = static_cast<int32_t>(info.uncompressed_size);
    }
    return block;
}

// A whole-file target whose block goes to a caller who frees it with free().
class MallocBuffer : public ResizableBuffer {
public:
    ~MallocBuffer() override { std::free(bytes_); }
    void resize(size_t size) override {
        // realloc with size 0 may free the block and return null, so at least one byte is
        // requested.
        void* bytes = std::realloc(bytes_, size > 0 ? size : 1);
        // When realloc fails, the old block is still valid and owned here. Keeping the old size as
        // well is how readOpenFile notices the failure, since resize returns nothing.
        if (bytes != nullptr) {
            bytes_ = static_cast<unsigned char*>(bytes);
            size_ = size;
        }
    }
    void* buffer() const override { return bytes_; }
    size_t size() const override { return size_; }
    // Hands ownership to the caller; the destructor then frees a null pointer, which does nothing.
    unsigned char* release() {
        size_ = 0;
        return std::exchange(bytes_, nullptr);
    }

private:
    unsigned char* bytes_ = nullptr;
    size_t size_ = 0;
};

} // namespace

// --- The instance --------------------------------------------------------

FileUtils* FileUtils::getInstance() {
    // This mutex is not recursive, so nothing that init runs may call getInstance.
    std::lock_guard<std::mutex> lock(instanceMutex());
    FileUtils*& instance = instancePointer();
    if (instance == nullptr) {
        instance = new FileUtilsLinux();
        // A failed initialisation leaves the pointer null, so the next call builds a new object
        // and tries again.
        if (!instance->init()) {
            delete instance;
            instance = nullptr;
        }
    }
    return instance;
}

void FileUtils::destroyInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    // Pointers from earlier getInstance calls dangle after this. Without an instance, null is
    // deleted, which does nothing.
    delete instancePointer();
    instancePointer() = nullptr;
}

FileUtils::~FileUtils() = default;

bool FileUtils::init() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The lists start with one entry each, so the nested search loops have a candidate to try
    // before any setter is called. The root is copied as it stands now; later changes go through
    // setDefaultResourceRootPath, which rebuilds the list.
    searchPaths.push_back(defaultResourceRoot);
    resolutionOrder.push_back("");
    return true;
}

// --- Resolving names -----------------------------------------------------

std::string FileUtils::fullPathForFilename(const std::string& filename) {
    // The mutex must be recursive: lookupFilename locks it again further down, on the same thread.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (filename.empty()) {
        return {};
    }
    // An absolute path comes back without a check that the file exists, so a non-empty result
    // proves existence only for relative names.
    if (isAbsolutePath(filename)) {
        return filename;
    }
    // A hit is returned without looking at the disk; fileExists is what removes an entry whose
    // file has vanished.
    auto cached = fullPathCache.find(filename);
    if (cached != fullPathCache.end()) {
        return cached->second;
    }
    const std::string name = lookupFilename(filename);
    // A lookup entry may name a file outside the search paths (a system font
    // standing in for a game font).
    if (name != filename && isAbsolutePath(name)) {
        return fileExistsInternal(name) ? name : std::string();
    }
    // Search paths are the outer loop: every resolution directory of the
    // first search path is tried before the second search path.
    for (const std::string& searchPath : searchPaths) {
        for (const std::string& resolution : resolutionOrder) {
            std::string candidate = getPathForFilename(name, resolution, searchPath);
            if (!candidate.empty()) {
                // The key is the requested name, not the one from the lookup dictionary, so a
                // later hit skips the dictionary too. Failures are not cached, so a file created
                // later can be found by the next call.
                fullPathCache.emplace(filename, candidate);
                return candidate;
            }
        }
    }
    return {};
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) {
    // The slash stays with the directory part: "ui/a.png" splits into "ui/" and "a.png", while
    // "a.png" has an empty directory part.
    size_t slash = filename.rfind('/');
    std::string directoryPart = slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
    std::string baseName = slash == std::string::npos ? filename : filename.substr(slash + 1);
    // The resolution directory sits between the file's own directory and its
    // base name: ui/a.png in hd/ is tried as <search path>ui/hd/a.png.
    return getFullPathForDirectoryAndFilename(searchPath + directoryPart + resolutionDirectory, baseName);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory, const std::string& filename) {
    std::string path = withTrailingSlash(directory) + filename;
    return fileExistsInternal(path) ? path : std::string();
}

std::string FileUtils::fullPathForDirectory(const std::string& dirPath) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (dirPath.empty()) {
        return {};
    }
    // As with file names, an absolute directory is returned without a check.
    if (isAbsolutePath(dirPath)) {
        return dirPath;
    }
    auto cached = directoryPathCache.find(dirPath);
    if (cached != directoryPathCache.end()) {
        return cached->second;
    }
    // Dictionary keys for directories need the trailing slash to match: a request for "ui" is
    // looked up as "ui/".
    const std::string name = lookupFilename(withTrailingSlash(dirPath));
    for (const std::string& searchPath : searchPaths) {
        for (const std::string& resolution : resolutionOrder) {
            std::string candidate = getPathForDirectory(name, resolution, searchPath);
            // getPathForDirectory only joins strings, unlike getPathForFilename, so existence has
            // to be tested here.
            if (!candidate.empty() && directoryExistsInternal(candidate)) {
                directoryPathCache.emplace(dirPath, candidate);
                return candidate;
            }
        }
    }
    return {};
}

// The resolution directory comes before the whole directory name, unlike for files: "ui/" with
// "hd/" under "/res/" gives "/res/hd/ui/", where a file in it would be tried under "/res/ui/hd/".
std::string FileUtils::getPathForDirectory(const std::string& dir, const std::string& resolutionDirectory,
                                           const std::string& searchPath) {
    return searchPath + resolutionDirectory + dir;
}

// Swaps the base name and checks nothing on disk: "a.png" relative to "maps/one.txt" gives
// "maps/a.png". The dictionary's replacement is appended after the directory as it is.
std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) {
    size_t slash = relativeFile.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
    return directory + lookupFilename(filename);
}

// Returns the name unchanged when the dictionary has no entry. It locks by itself because
// fullPathFromRelativeFile calls it without holding the mutex.
std::string FileUtils::lookupFilename(const std::string& filename) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto entry = filenameLookup.find(filename);
    return entry == filenameLookup.end() ? filename : entry->second.asString();
}

// --- Search paths, resolution order, lookup dictionary --------------------

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // setDefaultResourceRootPath passes this very field to have the list rebuilt, and then there
    // is nothing to copy.
    if (&paths != &givenSearchPaths) {
        givenSearchPaths = paths;
    }
    clearCaches();
    searchPaths.clear();
    bool rootGiven = false;
    for (const std::string& entry : givenSearchPaths) {
        // Relative entries are placed under the root: with root "/res/", "dlc" becomes
        // "/res/dlc/", while "/mnt/dlc" becomes "/mnt/dlc/".
        std::string prefix = isAbsolutePath(entry) ? std::string() : defaultResourceRoot;
        searchPaths.push_back(prefix + withTrailingSlash(entry));
        rootGiven = rootGiven || entry == defaultResourceRoot;
    }
    // The root is always searched: last, unless the caller placed it.
    if (!rootGiven) {
        searchPaths.push_back(defaultResourceRoot);
    }
}

std::vector<std::string> FileUtils::getSearchPaths() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return searchPaths;
}

std::vector<std::string> FileUtils::getGivenSearchPaths() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return givenSearchPaths;
}

void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (path == defaultResourceRoot) {
        return;
    }
    clearCaches();
    defaultResourceRoot = withTrailingSlash(path);
    // The finished search paths have the old root built into them, so they are derived again from
    // the entries as the caller gave them.
    setSearchPaths(givenSearchPaths);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& order) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // An unchanged order returns early and keeps the caches filled.
    if (order == resolutionOrder) {
        return;
    }
    clearCaches();
    resolutionOrder.clear();
    bool emptyGiven = false;
    for (const std::string& entry : order) {
        // An empty entry stands for no resolution directory and stays empty. For example, {"hd"}
        // is stored as {"hd/", ""}, while {"", "hd"} becomes {"", "hd/"} with nothing added.
        emptyGiven = emptyGiven || entry.empty();
        resolutionOrder.push_back(withTrailingSlash(entry));
    }
    // Plain copies are always found, after every given directory.
    if (!emptyGiven) {
        resolutionOrder.push_back("");
    }
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::string entry = withTrailingSlash(order);
    if (front) {
        resolutionOrder.insert(resolutionOrder.begin(), entry);
    } else {
        resolutionOrder.push_back(entry);
    }
}

std::vector<std::string> FileUtils::getSearchResolutionsOrder() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return resolutionOrder;
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Cached paths were found through the old dictionary's names. The new dictionary replaces the
    // old one whole; the two are not merged.
    clearCaches();
    filenameLookup = filenameLookupDict;
}

// Accepts a property list with a "metadata" map whose "version" is 1 and a "filenames" map. With
// anything else it returns early and the current dictionary stays in force.
void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return;
    }
    ValueMap dictionary = getValueMapFromFile(fullPath);
    auto metadata = dictionary.find("metadata");
    // The type is checked before asValueMap, since a file may hold another kind of value under
    // this key.
    if (metadata == dictionary.end() || metadata->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& metadataMap = metadata->second.asValueMap();
    auto version = metadataMap.find("version");
    if (version == metadataMap.end() || version->second.asInt() != 1) {
        return;
    }
    auto filenames = dictionary.find("filenames");
    if (filenames == dictionary.end() || filenames->second.getType() != Value::Type::MAP) {
        return;
    }
    setFilenameLookupDictionary(filenames->second.asValueMap());
}

std::unordered_map<std::string, std::string> FileUtils::getFullPathCache() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return fullPathCache;
}

void FileUtils::clearFullPathCache() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    clearCaches();
}

// Takes no lock itself, so the caller must hold the mutex. Both caches go together because they
// are built from the same search paths, resolution order and dictionary.
void FileUtils::clearCaches() {
    fullPathCache.clear();
    directoryPathCache.clear();
}

// --- Existence -------------------------------------------------------------

bool FileUtils::fileExists(const std::string& filename) {
    // Absolute names are tested on disk here, because fullPathForFilename would return them
    // unchecked and make them all seem present.
    if (isAbsolutePath(filename)) {
        return fileExistsInternal(filename);
    }
    // A cached path outlives the file it named; a vanished file must not
    // keep counting as present, and another search path may now hold it.
    if (!cachedFileStillExists(filename)) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        fullPathCache.erase(filename);
    }
    return !fullPathForFilename(filename).empty();
}

// Also returns true when the name is not cached, since there is then nothing to erase.
bool FileUtils::cachedFileStillExists(const std::string& filename) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto cached = fullPathCache.find(filename);
    return cached == fullPathCache.end() || fileExistsInternal(cached->second);
}

bool FileUtils::directoryExists(const std::string& dirPath) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (isAbsolutePath(dirPath)) {
        return directoryExistsInternal(dirPath);
    }
    return !fullPathForDirectory(dirPath).empty();
}

bool FileUtils::isAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

// With this default no relative directory is ever resolved; a platform subclass has to override it
// for directory lookups to succeed.
bool FileUtils::directoryExistsInternal(const std::string&) {
    return false;
}

// --- Reading -----------------------------------------------------------------

std::string FileUtils::getStringFromFile(const std::string& filename) {
    std::string text;
    ResizableBufferAdapter<std::string> buffer(&text);
    // The status is dropped, so a missing file and an empty one both give an empty string.
    getContents(filename, &buffer);
    return text;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    getContents(filename, &buffer);
    return data;
}

// An empty file gives null and size 0 even though its status is Ok, because readOpenFile never
// resizes the buffer for it. After a failed read, the buffer's destructor frees the partial block.
unsigned char* FileUtils::getFileData(const std::string& filename, const char*, int32_t* size) {
    MallocBuffer buffer;
    bool ok = getContents(filename, &buffer) == ContentStatus::Ok;
    if (size != nullptr) {
        *size = ok ? static_cast<int32_t>(buffer.size()) : 0;
    }
    return ok ? buffer.release() : nullptr;
}

FileUtils::ContentStatus FileUtils::getContents(const std::string& filename, ResizableBuffer* buffer) {
    if (filename.empty()) {
        return ContentStatus::NotFound;
    }
    // NotFound covers an empty name or a failed search. An absolute path passes through unchecked,
    // so a missing one is noticed only when it is opened.
    std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return ContentStatus::NotFound;
    }
    std::FILE* file = os::openFileForReading(toFopenPath(fullPath));
    if (file == nullptr) {
        return ContentStatus::CannotOpen;
    }
    ContentStatus status = readOpenFile(file, buffer);
    std::fclose(file);
    return status;
}

// Works on the open handle and leaves closing to getContents, so its early returns leak nothing.
FileUtils::ContentStatus FileUtils::readOpenFile(std::FILE* file, ResizableBuffer* buffer) {
    os::FileStatus status = os::openFileStatus(file);
    if (status.kind == os::FileKind::Missing) {
        return ContentStatus::ReadError;
    }
    if (status.kind != os::FileKind::Regular) {
        return ContentStatus::NotRegularFile;
    }
    // Checked before the cast and the resize, so an oversized file costs no allocation.
    if (status.size > kMaxFileBytes) {
        return ContentStatus::FileTooLarge;
    }
    const auto size = static_cast<size_t>(status.size);
    if (size == 0) {
        return ContentStatus::Ok; // the buffer is left as it was
    }
    buffer->resize(size);
    // resize cannot report failure, so the size it reached is compared with the size requested. A
    // larger buffer is accepted.
    if (buffer->size() < size) {
        return ContentStatus::BufferTooSmall;
    }
    // An element size of 1 makes the result a byte count, which the short-read branch needs to
    // trim the buffer to what arrived.
    size_t read = std::fread(buffer->buffer(), 1, size, file);
    if (read < size) {
        buffer->resize(read);
        return ContentStatus::ReadError;
    }
    return ContentStatus::Ok;
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             int32_t* size) {
    // The size is the caller's only way to learn the block's length, so a call without it is
    // refused before the archive is opened.
    if (size == nullptr) {
        return nullptr;
    }
    *size = 0;
    if (zipFilePath.empty() || filename.size() >= kMaxZipEntryNameBytes) {
        return nullptr;
    }
    // The archive path is used as given; it does not go through the search paths.
    unzFile zip = unzOpen64(toFopenPath(zipFilePath).c_str());
    if (zip == nullptr) {
        return nullptr;
    }
    unsigned char* block = readZipEntry(zip, filename, size);
    // Reached on success and failure alike. The block is a separate allocation, so it outlives the
    // archive.
    unzClose(zip);
    return block;
}

// --- Writing -----------------------------------------------------------------

bool FileUtils::writeStringToFile(const std::string& text, const std::string& fullPath) {
    return writeBytes(text.data(), text.size(), toFopenPath(fullPath));
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    return writeBytes(data.getBytes(), static_cast<size_t>(data.getSize()), toFopenPath(fullPath));
}

// Lets a platform change a path just before it is opened, for reading and writing alike; by
// default it stays as it is.
std::string FileUtils::toFopenPath(const std::string& path) {
    return path;
}

// --- Names and settings of the instance ------------------------------------

std::string FileUtils::getFileExtension(const std::string& filePath) {
    size_t dot = filePath.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    // The dot is kept and letters become lower case: "Hero.PNG" gives ".png".
    std::string extension = filePath.substr(dot);
    for (char& c : extension) {
        // tolower is undefined for negative values, and bytes of UTF-8 text can be negative as
        // plain char, hence the unsigned cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

void FileUtils::setWritablePath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    writablePath = path;
}

void FileUtils::setNotifyOnMissingFile(bool notify) {
    // Atomic, so no lock is taken; the flag is static and outlives destroyInstance.
    notifyOnMissingFile = notify;
}

bool FileUtils::isNotifyOnMissingFile() {
    return notifyOnMissingFile;
}

// --- Left to the platform ----------------------------------------------------

bool FileUtils::createDirectory(const std::string&) {
    // The defaults from here on do nothing and report failure, zero or an empty list, so a
    // platform that lacks an operation still links and its callers see it fail.
    return false;
}
bool FileUtils::removeDirectory(const std::string&) {
    return false;
}
bool FileUtils::removeFile(const std::string&) {
    return false;
}
bool FileUtils::renameFile(const std::string&, const std::string&) {
    return false;
}
bool FileUtils::renameFile(const std::string&, const std::string&, const std::string&) {
    return false;
}
int32_t FileUtils::getFileSize(const std::string&) {
    return 0;
}
std::vector<std::string> FileUtils::listFiles(const std::string&) {
    return {};
}
// The caller's list is left untouched, including entries it already held.
void FileUtils::listFilesRecursively(const std::string&, std::vector<std::string>*) {}

} // namespace engine
