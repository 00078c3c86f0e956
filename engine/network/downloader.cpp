/*
 * Turns the back-end's two callbacks into the four public ones and checks requests before a
 * transfer is set up. A create call rejects empty input on the spot; otherwise it builds the task,
 * hands it to the back-end and stores the returned record in the task. Results come back later
 * through the lambdas installed in the constructor, which read the public callbacks at the moment
 * of each event, so those may be set or replaced after construction.
 */
#include "engine/network/downloader.h"

#include "engine/network/downloader_curl.h"

namespace engine::network {

Downloader::Downloader(const DownloaderConfig& config) : impl_(std::make_unique<DownloaderCURL>(config)) {
    impl_->onTaskProgress = [this](const DownloadTask& task, std::int64_t bytesReceived,
                                   std::int64_t totalBytesReceived, std::int64_t totalBytesExpected) {
        if (onTaskProgress) {
            // Copies throughout: a callback may destroy this downloader.
            TaskProgress callback = onTaskProgress;
            callback(task, bytesReceived, totalBytesReceived, totalBytesExpected);
        }
    };
    impl_->onTaskFinish = [this](const DownloadTask& task, std::int32_t errorCode, std::int32_t errorCodeInternal,
                                 const std::string& errorMessage, std::vector<unsigned char>& data) {
        // An error goes to onTaskError for both kinds of task; only a success is split, by whether
        // the task has a storage path. An unset callback drops the event.
        if (errorCode != DownloadTask::ERROR_NONE) {
            if (onTaskError) {
                TaskError callback = onTaskError;
                callback(task, errorCode, errorCodeInternal, errorMessage);
            }
        } else if (!task.storagePath.empty()) {
            if (onFileTaskDone) {
                FileTaskDone callback = onFileTaskDone;
                callback(task);
            }
        } else if (onDataTaskDone) {
            // The buffer belongs to the task's record and is passed by non-const reference, so the
            // callback may move the bytes out instead of copying them.
            DataTaskDone callback = onDataTaskDone;
            callback(task, data);
        }
    };
}

Downloader::~Downloader() {
    // The back-end first: no callback may run into members being destroyed.
    impl_.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(const std::string& url,
                                                                       const std::string& identifier) {
    if (url.empty()) {
        if (onTaskError) {
            DownloadTask rejected;
            rejected.identifier = identifier;
            onTaskError(rejected, DownloadTask::ERROR_INVALID_ARGUMENTS, 0, "URL or is empty.");
        }
        return nullptr;
    }
    return createTask(url, "", identifier);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& url,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier) {
    if (url.empty() || storagePath.empty()) {
        if (onTaskError) {
            DownloadTask rejected;
            rejected.identifier = identifier;
            rejected.requestURL = url;
            rejected.storagePath = storagePath;
            onTaskError(rejected, DownloadTask::ERROR_INVALID_ARGUMENTS, 0, "URL or storage path is empty.");
        }
        return nullptr;
    }
    return createTask(url, storagePath, identifier);
}

std::shared_ptr<const DownloadTask> Downloader::createTask(const std::string& url, const std::string& storagePath,
                                                           const std::string& identifier) {
    auto task = std::make_shared<DownloadTask>();
    // Filled in before createCoTask, which reads the URL and storage path and passes the task on
    // to the worker.
    task->identifier = identifier;
    task->requestURL = url;
    task->storagePath = storagePath;
    task->transferState = impl_->createCoTask(task);
    return task;
}

} // namespace engine::network
