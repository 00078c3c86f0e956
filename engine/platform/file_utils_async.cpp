/*
 * Each call captures its arguments by value in a closure, queues it as a file task and returns at
 * once. On the worker the closure runs the blocking member function, then posts the result to the
 * director's scheduler, which calls the caller's function on the main thread. Methods that take a
 * searchable name resolve it before queueing, while the writes, renames and folder checks pass
 * their paths on as given. The closures hold a bare pointer to the FileUtils object, so it has to
 * outlive the tasks still queued.
 */
#include "engine/core/scheduler.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"

#include <string>
#include <utility>
#include <vector>

// The asynchronous variants of the file utilities: each runs its synchronous
// operation on the worker pool's single file worker, so they run and call
// back in the order in which they were called.

namespace engine {

namespace {

// Hands the result to the callback on the main thread. Without a director
// there is no main-thread queue to reach: the result goes.
template <typename Result>
void deliverOnMainThread(const std::function<void(Result)>& callback, Result result) {
    Director* director = Director::getInstanceIfExists();
    if (director == nullptr) {
        return;
    }
    // Callback and result travel inside the posted closure because the worker's own closure may be
    // gone when the main thread gets to it. The callback receives a copy of the stored result.
    director->getScheduler()->postToMainThread([callback, result = std::move(result)] { callback(result); });
}

// Result has to be named at the call, since it cannot be deduced from a lambda. An empty callback
// means the work is not run at all: a write or removal passed without one leaves the disk
// untouched.
template <typename Result>
void runOnFileWorker(std::function<Result()> work, std::function<void(Result)> callback) {
    if (!callback) {
        return;
    }
    // The operation runs as the argument of deliverOnMainThread, so it has finished on the worker
    // before the director is looked for. The task posts its own result, which is why the last two
    // arguments are an empty function and null.
    WorkerTaskPool::getInstance()->enqueue(
        WorkerTaskPool::TaskKind::FILE_IO,
        [work = std::move(work), callback = std::move(callback)] { deliverOnMainThread(callback, work()); },
        [](void*) {}, nullptr);
}

} // namespace

void FileUtils::getStringFromFileAsync(const std::string& path, std::function<void(std::string)> callback) {
    std::string fullPath = fullPathForFilename(path);
    runOnFileWorker<std::string>([this, fullPath] { return getStringFromFile(fullPath); }, std::move(callback));
}

void FileUtils::getDataFromFileAsync(const std::string& filename, std::function<void(Data)> callback) {
    std::string fullPath = fullPathForFilename(filename);
    runOnFileWorker<Data>([this, fullPath] { return getDataFromFile(fullPath); }, std::move(callback));
}

// The text is taken by value and moved into the task, so the caller may change or free its own
// string at once, or move it in to save a copy.
void FileUtils::writeStringToFileAsync(std::string text, const std::string& fullPath,
                                       std::function<void(bool)> callback) {
    runOnFileWorker<bool>([this, text = std::move(text), fullPath] { return writeStringToFile(text, fullPath); },
                          std::move(callback));
}

void FileUtils::writeDataToFileAsync(Data data, const std::string& fullPath, std::function<void(bool)> callback) {
    runOnFileWorker<bool>([this, data = std::move(data), fullPath] { return writeDataToFile(data, fullPath); },
                          std::move(callback));
}

// The callback gets false when the file was not written, and also when it was written without some
// text that XML cannot hold.
void FileUtils::writeValueMapToFileAsync(ValueMap dict, const std::string& fullPath,
                                         std::function<void(bool)> callback) {
    runOnFileWorker<bool>([this, dict = std::move(dict), fullPath] { return writeValueMapToFile(dict, fullPath); },
                          std::move(callback));
}

void FileUtils::writeValueVectorToFileAsync(ValueVector vecData, const std::string& fullPath,
                                            std::function<void(bool)> callback) {
    runOnFileWorker<bool>(
        [this, vecData = std::move(vecData), fullPath] { return writeValueVectorToFile(vecData, fullPath); },
        std::move(callback));
}

// The name is looked up during the call; the check itself waits for the file tasks queued earlier.
void FileUtils::fileExistsAsync(const std::string& filename, std::function<void(bool)> callback) {
    std::string fullPath = fullPathForFilename(filename);
    runOnFileWorker<bool>([this, fullPath] { return fileExists(fullPath); }, std::move(callback));
}

void FileUtils::directoryExistsAsync(const std::string& dirPath, std::function<void(bool)> callback) {
    runOnFileWorker<bool>([this, dirPath] { return directoryExists(dirPath); }, std::move(callback));
}

void FileUtils::createDirectoryAsync(const std::string& dirPath, std::function<void(bool)> callback) {
    runOnFileWorker<bool>([this, dirPath] { return createDirectory(dirPath); }, std::move(callback));
}

void FileUtils::removeDirectoryAsync(const std::string& dirPath, std::function<void(bool)> callback) {
    runOnFileWorker<bool>([this, dirPath] { return removeDirectory(dirPath); }, std::move(callback));
}

void FileUtils::removeFileAsync(const std::string& filePath, std::function<void(bool)> callback) {
    std::string fullPath = fullPathForFilename(filePath);
    runOnFileWorker<bool>([this, fullPath] { return removeFile(fullPath); }, std::move(callback));
}

// Neither path is searched for: the new one usually names nothing yet, so a lookup could not find
// it.
void FileUtils::renameFileAsync(const std::string& oldFullPath, const std::string& newFullPath,
                                std::function<void(bool)> callback) {
    runOnFileWorker<bool>([this, oldFullPath, newFullPath] { return renameFile(oldFullPath, newFullPath); },
                          std::move(callback));
}

// The pieces are joined by renameFile, on Linux as plain text. With "save/", "a" and "b" the file
// "save/a" becomes "save/b"; with "save" it would look for "savea".
void FileUtils::renameFileAsync(const std::string& path, const std::string& oldName, const std::string& newName,
                                std::function<void(bool)> callback) {
    runOnFileWorker<bool>([this, path, oldName, newName] { return renameFile(path, oldName, newName); },
                          std::move(callback));
}

// On Linux a size of 0 can mean an empty file, a missing one or one too large for the result type.
void FileUtils::getFileSizeAsync(const std::string& filePath, std::function<void(int32_t)> callback) {
    std::string fullPath = fullPathForFilename(filePath);
    runOnFileWorker<int32_t>([this, fullPath] { return getFileSize(fullPath); }, std::move(callback));
}

void FileUtils::listFilesAsync(const std::string& dirPath, std::function<void(std::vector<std::string>)> callback) {
    std::string fullPath = fullPathForDirectory(dirPath);
    runOnFileWorker<std::vector<std::string>>([this, fullPath] { return listFiles(fullPath); }, std::move(callback));
}

void FileUtils::listFilesRecursivelyAsync(const std::string& dirPath,
                                          std::function<void(std::vector<std::string>)> callback) {
    std::string fullPath = fullPathForDirectory(dirPath);
    runOnFileWorker<std::vector<std::string>>(
        [this, fullPath] {
            // The synchronous walk appends to a vector it is given. This one belongs to the task
            // and is returned by value, so no list is shared between threads.
            std::vector<std::string> files;
            listFilesRecursively(fullPath, &files);
            return files;
        },
        std::move(callback));
}

} // namespace engine
