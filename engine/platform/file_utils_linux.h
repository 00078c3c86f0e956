#pragma once

#include "engine/platform/file_utils.h"

struct DirIterator;

namespace engine {

// The file system on Linux. The resource root is the process's current
// folder at the first init; the writable folder is "Tarnhold/" under the
// user's local data folder ($XDG_DATA_HOME, default ~/.local/share, the home
// taken from the password database when HOME is unset), or empty, with a log
// line, when there is none: callers then refuse to write. A path is absolute when it starts
// with "/". Names looked up in the search paths may use "\" as a separator, as
// game data authored on Windows does: it is read as "/".
class FileUtilsLinux : public FileUtils {
public:
    // Name of the folder made for the game under the local data folder.
    static constexpr const char* kWritableFolderName = "Tarnhold";

    std::string getWritablePath() override;
    bool createDirectory(const std::string& dirPath) override;
    // Removes a folder and everything below it. Symbolic links are removed
    // themselves, never followed, so nothing outside the tree is touched.
    bool removeDirectory(const std::string& dirPath) override;
    bool removeFile(const std::string& filePath) override;
    // Replaces an existing target in one step: when the move fails, the old
    // target is still there.
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath) override;
    // Joins folder and names as plain text (no separator is added).
    bool renameFile(const std::string& path, const std::string& oldName, const std::string& newName) override;
    // Size of the path as given (not searched), 0 when missing or at least 2 GiB.
    int32_t getFileSize(const std::string& filePath) override;
    // One level, "." and ".." included; folders end with "/".
    std::vector<std::string> listFiles(const std::string& dirPath) override;
    // Pre-order walk without "." and ".."; folders end with "/". Symbolic
    // links to folders are listed but not entered, so a link cycle ends.
    void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) override;

protected:
    bool init() override;
    std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                   const std::string& searchPath) override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory, const std::string& filename) override;
    bool fileExistsInternal(const std::string& filename) override;
    bool directoryExistsInternal(const std::string& dirPath) override;

private:
    friend class FileUtils;
    FileUtilsLinux() = default;

    // Drops every cached file path that names exactly this full path.
    void purgeCachedFullPath(const std::string& fullPath);
    std::string computeWritablePath();
    bool writablePathLookedFor = false;
    bool removeDirectoryEntries(DirIterator* dir, const std::string& path);
    void listEntries(const std::string& dirPath, bool recursive, std::vector<std::string>* files);
};

} // namespace engine
