#pragma once

#include "engine/core/data.h"
#include "engine/core/value.h"
#include "engine/platform/resizable_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// The engine's one file-system facade. Relative resource names become full
// paths through a lookup dictionary, an ordered list of search paths and,
// within each, an ordered list of resolution directories; two caches keep
// what was found. The operating-system work is left to a subclass, of which
// getInstance builds the one for this platform.
//
// All paths are UTF-8 with "/" as separator. Any thread may call; one
// recursive mutex guards every field (the operations call each other while
// holding it).
class FileUtils {
public:
    enum class ContentStatus {
        Ok = 0,
        NotFound = 1,
        CannotOpen = 2,
        ReadError = 3,
        FileTooLarge = 5,
        NotRegularFile = 7,
        BufferTooSmall = 8,
    };

    // Largest file the engine reads whole: engine::Data counts its bytes in a
    // signed 32-bit size.
    static constexpr uint64_t kMaxFileBytes = INT32_MAX;
    // Zip entry names this long or longer are never found.
    static constexpr size_t kMaxZipEntryNameBytes = 256;

    // The process-wide instance, built and initialised on first use; null
    // when its initialisation fails.
    static FileUtils* getInstance();
    // Destroys the instance; the next getInstance builds a new one.
    static void destroyInstance();

    virtual ~FileUtils();

    virtual void clearFullPathCache();
    // Asynchronous variants (file_utils_async.cpp): the work runs on the
    // worker pool's file worker, one operation after another in call order,
    // and the callback gets the synchronous operation's result on the main
    // thread in a later frame, in that same order. Names that the sync
    // operation would search for are resolved on the calling thread. An empty
    // callback queues nothing. The director's reset destroys the worker pool:
    // operations still pending then are dropped and never call back. The
    // instance must outlive its pending operations.
    virtual void getStringFromFileAsync(const std::string& path, std::function<void(std::string)> callback);
    virtual std::string getStringFromFile(const std::string& filename);
    virtual void getDataFromFileAsync(const std::string& filename, std::function<void(Data)> callback);
    virtual Data getDataFromFile(const std::string& filename);
    virtual ContentStatus getContents(const std::string& filename, ResizableBuffer* buffer);
    // The bytes of a file, which the caller frees with free(), or null. The
    // mode text is not used.
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, int32_t* size);
    // The bytes of one zip entry, which the caller frees with free(), or null.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              int32_t* size);
    virtual std::string fullPathForFilename(const std::string& filename);
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);
    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual std::vector<std::string> getSearchResolutionsOrder();
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual std::vector<std::string> getSearchPaths();
    virtual std::vector<std::string> getGivenSearchPaths();
    virtual std::string getWritablePath() = 0;
    virtual void setWritablePath(const std::string& writablePath);
    virtual void setNotifyOnMissingFile(bool notify);
    virtual bool isNotifyOnMissingFile();
    // Property lists (file_utils_plist.cpp). A missing, empty or faulty file
    // gives what was read before the fault, possibly nothing; a root of the
    // other kind gives an empty result. Writers take a full path as given and
    // report false when the file cannot be written.
    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
    virtual void writeStringToFileAsync(std::string text, const std::string& fullPath,
                                        std::function<void(bool)> callback);
    virtual bool writeStringToFile(const std::string& text, const std::string& fullPath);
    virtual void writeDataToFileAsync(Data data, const std::string& fullPath, std::function<void(bool)> callback);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    virtual void writeValueMapToFileAsync(ValueMap dict, const std::string& fullPath,
                                          std::function<void(bool)> callback);
    virtual bool writeValueMapToFile(const ValueMap& dict, const std::string& fullPath);
    virtual void writeValueVectorToFileAsync(ValueVector vecData, const std::string& fullPath,
                                             std::function<void(bool)> callback);
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath);
    virtual std::string toFopenPath(const std::string& path);
    virtual ValueVector getValueVectorFromFile(const std::string& filename);
    virtual void fileExistsAsync(const std::string& filename, std::function<void(bool)> callback);
    virtual bool fileExists(const std::string& filename);
    virtual std::string getFileExtension(const std::string& filePath);
    virtual bool isAbsolutePath(const std::string& path);
    virtual void directoryExistsAsync(const std::string& dirPath, std::function<void(bool)> callback);
    virtual bool directoryExists(const std::string& dirPath);
    virtual void createDirectoryAsync(const std::string& dirPath, std::function<void(bool)> callback);
    virtual bool createDirectory(const std::string& dirPath);
    virtual void removeDirectoryAsync(const std::string& dirPath, std::function<void(bool)> callback);
    virtual bool removeDirectory(const std::string& dirPath);
    // Unlike removeFile, a relative name is searched for first.
    virtual void removeFileAsync(const std::string& filePath, std::function<void(bool)> callback);
    virtual bool removeFile(const std::string& filePath);
    virtual void renameFileAsync(const std::string& oldFullPath, const std::string& newFullPath,
                                 std::function<void(bool)> callback);
    virtual bool renameFile(const std::string& oldFullPath, const std::string& newFullPath);
    virtual void renameFileAsync(const std::string& path, const std::string& oldName, const std::string& newName,
                                 std::function<void(bool)> callback);
    virtual bool renameFile(const std::string& path, const std::string& oldName, const std::string& newName);
    virtual void getFileSizeAsync(const std::string& filePath, std::function<void(int32_t)> callback);
    virtual int32_t getFileSize(const std::string& filePath);
    virtual std::vector<std::string> listFiles(const std::string& dirPath);
    virtual void listFilesAsync(const std::string& dirPath, std::function<void(std::vector<std::string>)> callback);
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files);
    virtual void listFilesRecursivelyAsync(const std::string& dirPath,
                                           std::function<void(std::vector<std::string>)> callback);

    void setDefaultResourceRootPath(const std::string& path);
    // A copy of the cache of resolved file names, taken under the lock, for
    // diagnostics: requested name -> full path.
    std::unordered_map<std::string, std::string> getFullPathCache();

protected:
    FileUtils() = default;

    virtual std::string lookupFilename(const std::string& filename);
    virtual bool init();
    virtual bool fileExistsInternal(const std::string& filename) = 0;
    virtual bool directoryExistsInternal(const std::string& dirPath);
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath);
    virtual std::string getPathForDirectory(const std::string& dir, const std::string& resolutionDirectory,
                                            const std::string& searchPath);
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory, const std::string& filename);
    virtual std::string fullPathForDirectory(const std::string& dirPath);

    std::recursive_mutex mutex;
    ValueMap filenameLookup;
    std::vector<std::string> resolutionOrder;
    std::vector<std::string> searchPaths;
    std::vector<std::string> givenSearchPaths;
    std::string defaultResourceRoot;
    std::unordered_map<std::string, std::string> fullPathCache;
    std::unordered_map<std::string, std::string> directoryPathCache;
    std::string writablePath;

private:
    // Process-wide; the game clears it around lookups of optional files.
    static inline std::atomic<bool> notifyOnMissingFile{true};

    ContentStatus readOpenFile(std::FILE* file, ResizableBuffer* buffer);
    bool cachedFileStillExists(const std::string& filename);
    void clearCaches();
};

} // namespace engine
