#pragma once

#include "engine/network/downloader.h"
#include "engine/network/host_pinning.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class Scheduler;
}

namespace engine::network {

// A downloader's transfer back-end.
class IDownloaderImpl {
public:
    using TaskProgress = std::function<void(const DownloadTask& task, std::int64_t bytesReceived,
                                            std::int64_t totalBytesReceived, std::int64_t totalBytesExpected)>;
    using TaskFinish =
        std::function<void(const DownloadTask& task, std::int32_t errorCode, std::int32_t errorCodeInternal,
                           const std::string& errorMessage, std::vector<unsigned char>& data)>;

    virtual ~IDownloaderImpl() = default;
    // Main thread: queues the task; the record returned is its transfer state.
    virtual std::unique_ptr<IDownloadTask> createCoTask(const std::shared_ptr<const DownloadTask>& task) = 0;

    TaskProgress onTaskProgress;
    TaskFinish onTaskFinish;
};

// The state of one transfer, shared by the main thread and the worker; the
// fields both touch are guarded by the record's mutex.
class DownloadTaskCURL : public IDownloadTask {
public:
    static constexpr std::size_t kDataReserveBytes = 16384;
    static constexpr std::size_t kHeaderReserveBytes = 384;

    DownloadTaskCURL() = default;
    ~DownloadTaskCURL() override;
    DownloadTaskCURL(const DownloadTaskCURL&) = delete;
    DownloadTaskCURL& operator=(const DownloadTaskCURL&) = delete;

    // Main thread: reserves the data buffer, or claims and opens the
    // temporary file; a failure sets the error fields.
    void openStorage(const std::string& storagePath, const std::string& suffix);
    // Worker: stores received content; the count taken.
    std::size_t writeData(const char* bytes, std::size_t count);
    // Worker: empties the temporary file or data buffer, so that content is
    // written from the start.
    void emptyStorage();
    void setError(std::int32_t code, std::int32_t internal, const std::string& text);
    // Main thread, after the transfer: closes the temporary file.
    void closeFile();
    // Main thread: the temporary file has become the target.
    void releaseTempFile();

    std::mutex mutex;
    bool acceptRanges = false;
    bool headerAchieved = false;
    bool restartedFromZero = false; // a refused resume has been fetched again once
    std::int64_t resumedFrom = 0;   // where the content step's range began
    std::int64_t totalExpected = 0;
    std::string header;
    std::int64_t bytesSinceReport = 0;
    std::int64_t totalReceived = 0;
    std::int32_t errorCode = DownloadTask::ERROR_NONE;
    std::int32_t errorCodeInternal = 0;
    std::string errorMessage;
    std::string fileName;
    std::string tempFileName;
    // The temporary file's name as fopen takes it, worked out on the main
    // thread: the worker reopens the file with it and never reaches the file
    // utilities, which the main thread may delete at the end while a detached
    // worker is still transferring.
    std::string tempFopenPath;
    std::vector<unsigned char> data;
    std::FILE* file = nullptr;
    TransferSettings transferSettings; // copied on the main thread

private:
    bool claimedTempFile_ = false;
};

// The libcurl multi-interface back-end: one worker thread at a time, started
// by the first task and ended when nothing is left; a 0.1 s poll on the main
// thread reports progress and finished tasks.
class DownloaderCURL : public IDownloaderImpl {
public:
    static constexpr float kPollIntervalSeconds = 0.1f;

    explicit DownloaderCURL(const DownloaderConfig& config);
    ~DownloaderCURL() override;

    std::unique_ptr<IDownloadTask> createCoTask(const std::shared_ptr<const DownloadTask>& task) override;

    class Impl;

private:
    void pollTasks(float dt);
    void reportProgress(const std::shared_ptr<const DownloadTask>& task, DownloadTaskCURL* state, bool locked);
    void finishTask(const std::shared_ptr<const DownloadTask>& task, DownloadTaskCURL* state);
    void moveIntoPlace(DownloadTaskCURL* state);

    std::shared_ptr<Impl> impl_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Scheduler* scheduler_ = nullptr;
    std::string pollKey_;
};

} // namespace engine::network
