#include "engine/platform/file_utils_linux.h"

#include "engine/core/log.h"
#include "os/dir_iterator.h"
#include "os/file_system.h"
#include "os/folders.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// "/", the name, and a further "/" for a folder, as the listing appends them.
constexpr size_t kListingSeparatorChars = 3;

std::string withTrailingSlash(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return path;
    }
    return path + "/";
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string withForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool isDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Kept once per process, so a later change of the current folder does not
// move the root (only setDefaultResourceRootPath does).
const std::string& currentDirectoryRoot() {
    static const std::string root = withTrailingSlash(os::currentFolder());
    return root;
}

// The folder pieces of a path, each ending with its "/", then the rest.
std::vector<std::string> pathLevels(const std::string& path) {
    std::vector<std::string> levels;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string::npos ? path.size() : slash + 1;
        levels.push_back(path.substr(0, end));
        start = end;
    }
    return levels;
}

bool entryFitsListing(const DirIterator& dir) {
    size_t nameLength = std::strlen(dir.findData.name);
    return std::strlen(dir.path) + nameLength + kListingSeparatorChars < static_cast<size_t>(kDirPathMax) &&
           nameLength < static_cast<size_t>(kDirNameMax);
}

std::string entryPath(const DirIterator& dir) {
    std::string folder = dir.path;
    std::string path = (folder == "/" ? folder : folder + "/") + dir.findData.name;
    return dir.findData.isDirectory ? path + "/" : path;
}

} // namespace

bool FileUtilsLinux::init() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    defaultResourceRoot = currentDirectoryRoot();
    return FileUtils::init();
}

// --- Existence ---------------------------------------------------------------

// Game data written on Windows names its files with "\"; on Linux that would
// be a character of the name, and the file would never be found.
std::string FileUtilsLinux::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                               const std::string& searchPath) {
    return FileUtils::getPathForFilename(withForwardSlashes(filename), withForwardSlashes(resolutionDirectory),
                                         withForwardSlashes(searchPath));
}

std::string FileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) {
    return FileUtils::getFullPathForDirectoryAndFilename(withForwardSlashes(directory), withForwardSlashes(filename));
}

bool FileUtilsLinux::fileExistsInternal(const std::string& filename) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (filename.empty()) {
        return false;
    }
    std::string path = isAbsolutePath(filename) ? filename : defaultResourceRoot + filename;
    os::FileKind kind = os::fileStatus(path).kind;
    return kind != os::FileKind::Missing && kind != os::FileKind::Directory;
}

bool FileUtilsLinux::directoryExistsInternal(const std::string& dirPath) {
    return os::fileStatus(dirPath).kind == os::FileKind::Directory;
}

// --- The writable folder -------------------------------------------------------

std::string FileUtilsLinux::getWritablePath() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Looked for once: without a folder the answer (and its log line) stays.
    if (writablePath.empty() && !writablePathLookedFor) {
        writablePathLookedFor = true;
        writablePath = computeWritablePath();
    }
    return writablePath;
}

std::string FileUtilsLinux::computeWritablePath() {
    std::string dataFolder = os::localDataFolder();
    if (!dataFolder.empty()) {
        // The folder is the result even when it cannot be made: writes there
        // then fail where they happen, as with any unwritable folder.
        std::string candidate = dataFolder + "/" + kWritableFolderName + "/";
        createDirectory(candidate);
        return candidate;
    }
    // The executable's folder is a system folder once installed: writing
    // there fails or, worse, mixes one user's settings into the installation.
    log("FileUtils: no writable folder: neither XDG_DATA_HOME nor HOME is set and the user has no home folder");
    return {};
}

// --- Creating and removing -----------------------------------------------------

bool FileUtilsLinux::createDirectory(const std::string& dirPath) {
    if (directoryExists(dirPath)) {
        return true;
    }
    // Something else standing there (a file) is no folder: fail rather than
    // let the caller write into a folder that does not exist.
    if (os::linkStatus(dirPath).kind != os::FileKind::Missing) {
        return directoryExistsInternal(dirPath);
    }
    for (const std::string& level : pathLevels(dirPath)) {
        if (!directoryExistsInternal(level) && !os::makeDirectory(level)) {
            return false;
        }
    }
    return directoryExistsInternal(dirPath);
}

bool FileUtilsLinux::removeDirectory(const std::string& dirPath) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        fullPathCache.clear();
    }
    // A link given as the folder is removed itself, never what it points to.
    std::string target = withoutTrailingSlashes(dirPath);
    if (os::linkStatus(target).kind == os::FileKind::SymbolicLink) {
        return os::removeFile(target);
    }
    std::string path = withTrailingSlash(dirPath);
    DirIterator dir;
    if (DirOpen(&dir, path.c_str()) != 0) {
        return os::removeEmptyDirectory(path);
    }
    bool allRemoved = removeDirectoryEntries(&dir, path);
    DirClose(&dir);
    return allRemoved && os::removeEmptyDirectory(path);
}

// Removes every entry of an open listing; stops at the first failure.
bool FileUtilsLinux::removeDirectoryEntries(DirIterator* dir, const std::string& path) {
    while (dir->hasNext != 0) {
        const DirFindData& entry = dir->findData;
        if (!isDotEntry(entry.name)) {
            std::string entryPath = path + entry.name;
            bool isFolder = entry.isDirectory && !entry.isSymbolicLink;
            bool removed = isFolder ? removeDirectory(entryPath + "/") : os::removeFile(entryPath);
            if (!removed) {
                return false;
            }
        }
        if (DirNext(dir) != 0) {
            return false;
        }
    }
    return true;
}

bool FileUtilsLinux::removeFile(const std::string& filePath) {
    if (!os::removeFile(filePath)) {
        return false;
    }
    purgeCachedFullPath(filePath);
    return true;
}

bool FileUtilsLinux::renameFile(const std::string& oldFullPath, const std::string& newFullPath) {
    if (!os::replaceFile(oldFullPath, newFullPath)) {
        return false;
    }
    purgeCachedFullPath(oldFullPath);
    return true;
}

bool FileUtilsLinux::renameFile(const std::string& path, const std::string& oldName, const std::string& newName) {
    return renameFile(path + oldName, path + newName);
}

void FileUtilsLinux::purgeCachedFullPath(const std::string& fullPath) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::erase_if(fullPathCache, [&](const auto& entry) { return entry.second == fullPath; });
}

// --- Size and listing ----------------------------------------------------------

int32_t FileUtilsLinux::getFileSize(const std::string& filePath) {
    os::FileStatus status = os::fileStatus(filePath);
    if (status.kind == os::FileKind::Missing || status.size > kMaxFileBytes) {
        return 0;
    }
    return static_cast<int32_t>(status.size);
}

std::vector<std::string> FileUtilsLinux::listFiles(const std::string& dirPath) {
    std::vector<std::string> files;
    listEntries(dirPath, false, &files);
    return files;
}

void FileUtilsLinux::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) {
    listEntries(dirPath, true, files);
}

void FileUtilsLinux::listEntries(const std::string& dirPath, bool recursive, std::vector<std::string>* files) {
    std::string fullPath = fullPathForDirectory(dirPath);
    DirIterator dir;
    if (!directoryExists(fullPath) || DirOpen(&dir, fullPath.c_str()) != 0) {
        return;
    }
    while (dir.hasNext != 0 && entryFitsListing(dir)) {
        if (!recursive || !isDotEntry(dir.findData.name)) {
            std::string path = entryPath(dir);
            files->push_back(path);
            if (recursive && dir.findData.isDirectory && !dir.findData.isSymbolicLink) {
                listEntries(path, true, files);
            }
        }
        if (DirNext(&dir) != 0) {
            break;
        }
    }
    DirClose(&dir);
}

} // namespace engine
