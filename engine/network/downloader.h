#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::network {

class IDownloaderImpl;

// How a downloader runs its transfers; copied into the back-end.
struct DownloaderConfig {
    std::uint32_t maxConcurrentTransfers = 0; // 0: no limit
    std::uint32_t timeoutSeconds = 0;         // connect limit and stall time; 0: neither
    std::string tempFileSuffix = ".tmp";      // appended to the target to name the temporary file
};

// The back-end's per-task record.
class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

// One URL to fetch, into memory (no storage path) or into a file.
class DownloadTask {
public:
    static constexpr std::int32_t ERROR_NONE = 0;
    static constexpr std::int32_t ERROR_INVALID_ARGUMENTS = -1;
    static constexpr std::int32_t ERROR_FILE_OPERATION = -2;
    static constexpr std::int32_t ERROR_TRANSFER = -3;

    virtual ~DownloadTask() = default;

    std::string identifier;  // the caller's key
    std::string requestURL;  // source
    std::string storagePath; // target file; empty for a data task
    std::unique_ptr<IDownloadTask> transferState;
};

// Fetches URLs many at once on one worker thread; every callback runs on the
// main thread, from the scheduler's 0.1 s poll. A file task writes a
// temporary file beside the target, resumes a partial one where the server
// offers byte ranges, and replaces the target only when it succeeded.
class Downloader {
public:
    using DataTaskDone = std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)>;
    using FileTaskDone = std::function<void(const DownloadTask& task)>;
    // Bytes since the last report, total received, total expected (-1: unknown).
    using TaskProgress = std::function<void(const DownloadTask& task, std::int64_t bytesReceived,
                                            std::int64_t totalBytesReceived, std::int64_t totalBytesExpected)>;
    using TaskError = std::function<void(const DownloadTask& task, std::int32_t errorCode,
                                         std::int32_t errorCodeInternal, const std::string& errorMessage)>;

    // Main thread.
    explicit Downloader(const DownloaderConfig& config);
    virtual ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Main thread. Null, after an immediate onTaskError, for an empty URL or
    // storage path; otherwise the task, which the downloader holds until it
    // has been reported.
    std::shared_ptr<const DownloadTask> createDownloadDataTask(const std::string& url,
                                                               const std::string& identifier = "");
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& url, const std::string& storagePath,
                                                               const std::string& identifier = "");

    DataTaskDone onDataTaskDone;
    FileTaskDone onFileTaskDone;
    TaskProgress onTaskProgress;
    TaskError onTaskError;

private:
    std::shared_ptr<const DownloadTask> createTask(const std::string& url, const std::string& storagePath,
                                                   const std::string& identifier);

    std::unique_ptr<IDownloaderImpl> impl_;
};

} // namespace engine::network
