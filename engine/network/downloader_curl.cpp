/*
 * Runs downloads on a detached worker thread with libcurl's multi interface and brings the results
 * to the main thread by polling. A transfer starts with a body-less request that learns the length
 * and range support; a content request on the same handle follows, resumed from the temporary file
 * where possible. createCoTask queues a pair of task and record, the worker moves it through its
 * running map to the finished queue, and pollTasks takes it from there, renames the file and fires
 * the callbacks. Both sides share Impl, so the worker may outlive the front.
 */
#include "engine/network/downloader_curl.h"

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/string_utils.h"
#include "engine/core/timer.h"
#include "engine/frame/director.h"
#include "engine/network/probe_header.h"
#include "engine/platform/file_utils.h"
#include "os/file_system.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <thread>
#include <utility>

// Sections: the set of temporary files in use; the transfer record; the
// worker (Impl); the front on the main thread (DownloaderCURL).

namespace engine::network {

namespace {

// Longest wait for socket activity when libcurl names no time-out.
constexpr long kDefaultWaitMs = 1000;
// The header-status message is cut to this many characters.
constexpr std::size_t kMaxStatusMessageChars = 255;
// The status of a refused range request.
constexpr long kRangeNotSatisfiable = 416;
constexpr long kHttpOk = 200;

// --- Temporary files in use ------------------------------------------------------

// Keeps two file tasks from writing one temporary file. A record may die on a
// worker thread (when it drops the last hold on a task), so the set is locked.
class ActiveTempFiles {
public:
    // False when another live task holds the name: inserting a duplicate adds nothing.
    bool claim(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return names_.insert(name).second;
    }
    void release(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.erase(name);
    }

private:
    std::mutex mutex_;
    std::set<std::string> names_;
};

// Never destroyed: the workers are detached, and one may still drop its last
// task, and with it release a name, while the process runs its exit handlers.
ActiveTempFiles& activeTempFiles() {
    static ActiveTempFiles& files = *new ActiveTempFiles();
    return files;
}

// Travels between the threads in place of the bare record. The task owns the record through
// transferState, so the shared pointer is what keeps state valid.
struct TaskPair {
    std::shared_ptr<const DownloadTask> task;
    DownloadTaskCURL* state = nullptr;
};

// Write callback of the header step. It appends because libcurl delivers the headers in several
// calls; a return other than the byte count would abort the transfer.
std::size_t collectHeader(char* bytes, std::size_t size, std::size_t count, void* target) {
    auto* state = static_cast<DownloadTaskCURL*>(target);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->header.append(bytes, size * count);
    return size * count;
}

std::size_t writeContent(char* bytes, std::size_t size, std::size_t count, void* target) {
    return static_cast<DownloadTaskCURL*>(target)->writeData(bytes, size * count);
}

} // namespace

// --- The transfer record --------------------------------------------------------

DownloadTaskCURL::~DownloadTaskCURL() {
    // The stream is closed before the name is given up, so no new task can claim the name while
    // this one has the file open. A partial file stays on disk for a later resume.
    closeFile();
    releaseTempFile();
}

void DownloadTaskCURL::openStorage(const std::string& storagePath, const std::string& suffix) {
    if (storagePath.empty()) {
        data.reserve(kDataReserveBytes);
        return;
    }
    fileName = storagePath;
    tempFileName = storagePath + suffix;
    // Claimed before the file is touched. When the claim fails, claimedTempFile_ stays false, so
    // this record's destructor does not release a name that another task holds.
    if (!activeTempFiles().claim(tempFileName)) {
        setError(DownloadTask::ERROR_FILE_OPERATION, 0,
                 "More than one download file task write to same file:" + tempFileName);
        return;
    }
    claimedTempFile_ = true;
    // Either kind of slash counts, and the folder keeps its trailing one: for "save/a.zip.tmp" the
    // separator is at 4 and the folder is "save/".
    const std::size_t separator = tempFileName.find_last_of("/\\");
    if (separator == std::string::npos) {
        setError(DownloadTask::ERROR_INVALID_ARGUMENTS, 0, "Can't find dirname in storagePath.");
        return;
    }
    const std::string folder = tempFileName.substr(0, separator + 1);
    FileUtils* files = FileUtils::getInstance();
    if (!files->directoryExists(folder) && !files->createDirectory(folder)) {
        setError(DownloadTask::ERROR_FILE_OPERATION, 0, "Can't create dir:" + folder);
        return;
    }
    tempFopenPath = files->toFopenPath(tempFileName);
    // Append mode creates a missing file and leaves the bytes of an existing one alone, which a
    // resume builds on. Whether they are kept is decided only after the header step.
    file = std::fopen(tempFopenPath.c_str(), "ab");
    if (file == nullptr) {
        setError(DownloadTask::ERROR_FILE_OPERATION, 0, "Can't open file:" + tempFileName);
    }
}

// Runs inside libcurl's write callback. A return below count makes libcurl end the transfer with a
// write error, which is how a short write or a lost stream turns into a failed task.
std::size_t DownloadTaskCURL::writeData(const char* bytes, std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex);
    std::size_t written = count;
    if (!tempFileName.empty()) {
        written = file == nullptr ? 0 : std::fwrite(bytes, 1, count, file);
    } else {
        // At least doubles the buffer to keep reallocations rare: with a capacity of 16384, 16000
        // bytes stored and 1000 arriving, only 384 are free, so it reserves max(32768, 17000) =
        // 32768.
        if (data.capacity() - data.size() < count) {
            data.reserve(std::max(data.capacity() * 2, data.size() + count));
        }
        data.insert(data.end(), bytes, bytes + count);
    }
    if (written != 0) {
        bytesSinceReport += static_cast<std::int64_t>(written);
        totalReceived += static_cast<std::int64_t>(written);
    }
    return written;
}

// The caller holds the record's mutex, which is not recursive, so no lock is taken here.
void DownloadTaskCURL::emptyStorage() {
    data.clear();
    if (file != nullptr) {
        // Reopening for writing cuts the file to nothing; on failure the
        // stream is gone and the content step fails at its first write.
        file = std::freopen(tempFopenPath.c_str(), "wb", file);
    }
}

// Takes no lock: the worker calls it with the record's mutex held, the main thread only before the
// record is queued or after the worker is done with it. A later call overwrites an earlier error.
void DownloadTaskCURL::setError(std::int32_t code, std::int32_t internal, const std::string& text) {
    errorCode = code;
    errorCodeInternal = internal;
    errorMessage = text;
}

void DownloadTaskCURL::closeFile() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

// The flag makes a second call do nothing. Without it the destructor could release a name that a
// newer task has claimed since moveIntoPlace gave it up.
void DownloadTaskCURL::releaseTempFile() {
    if (claimedTempFile_) {
        activeTempFiles().release(tempFileName);
        claimedTempFile_ = false;
    }
}

// --- The worker -------------------------------------------------------------------

class DownloaderCURL::Impl {
public:
    explicit Impl(const DownloaderConfig& config) : config_(config) {}

    const DownloaderConfig& config() const { return config_; }

    // Main thread.
    static void startWorker(const std::shared_ptr<Impl>& self);
    void queue(const TaskPair& pair, bool failed);
    void detachFront();
    bool workerRunning();
    std::vector<TaskPair> inProgress();
    std::deque<TaskPair> takeFinished();

    // Takes the pointer by value: the thread's own share keeps Impl alive after the front is
    // destroyed.
    static void workerThread(std::shared_ptr<Impl> self) { self->run(); }

private:
    using Running = std::map<CURL*, TaskPair>;

    void run();
    bool frontAlive();
    bool transfer(CURLM* multi, Running& running);
    void completed(CURLM* multi, Running& running, CURL* handle, CURLcode result);
    bool contentDone(CURL* handle, const TaskPair& pair, CURLcode result);
    bool readHeaderInfo(CURL* handle, const TaskPair& pair);
    bool restartContent(CURLM* multi, CURL* handle, const TaskPair& pair);
    void startWaiting(CURLM* multi, Running& running);
    bool detachWhenIdle(const Running& running);
    void setupHandle(CURL* handle, const TaskPair& pair, bool forContent);
    void finish(const TaskPair& pair);
    void failAll(CURLM* multi, Running& running, const std::string& why);

    const DownloaderConfig config_;
    // Guards running_, frontAlive_ and wakeTarget_. Where requestMutex_ is needed as well, this
    // one is taken first.
    std::mutex threadMutex_;
    bool running_ = false;
    bool frontAlive_ = true;
    CURLM* wakeTarget_ = nullptr; // the worker's multi handle, for waking it
    std::mutex requestMutex_;
    std::deque<TaskPair> requests_;
    std::mutex inProgressMutex_;
    // The tasks whose progress the poll reports: entered once their handle is added, removed
    // before they go to finished_.
    std::vector<TaskPair> inProgress_;
    std::mutex finishedMutex_;
    std::deque<TaskPair> finished_;
};

// The flag picks the queue rather than stating the outcome: finish passes true for successful
// tasks too. Such a pair goes to the main thread's poll and not to the worker.
void DownloaderCURL::Impl::queue(const TaskPair& pair, bool failed) {
    if (failed) {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finished_.push_back(pair);
    } else {
        std::lock_guard<std::mutex> lock(requestMutex_);
        requests_.push_back(pair);
    }
}

// Call this after queue, not before. The worker's idle check looks at the requests under this same
// mutex, so it either sees the new task or has already cleared running_, and then a new thread
// starts here.
void DownloaderCURL::Impl::startWorker(const std::shared_ptr<Impl>& self) {
    std::lock_guard<std::mutex> lock(self->threadMutex_);
    if (!self->running_) {
        self->running_ = true;
        std::thread(workerThread, self).detach();
    } else if (self->wakeTarget_ != nullptr) {
        curl_multi_wakeup(self->wakeTarget_);
    }
}

// The worker is woken so that it notices at once, not at the end of a poll that can last
// kDefaultWaitMs.
void DownloaderCURL::Impl::detachFront() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    frontAlive_ = false;
    if (wakeTarget_ != nullptr) {
        curl_multi_wakeup(wakeTarget_);
    }
}

bool DownloaderCURL::Impl::workerRunning() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    return running_;
}

// Returns a copy, so that callbacks run with no lock held while the shared pointers keep the tasks
// alive.
std::vector<TaskPair> DownloaderCURL::Impl::inProgress() {
    std::lock_guard<std::mutex> lock(inProgressMutex_);
    return inProgress_;
}

// Empties the queue under the lock and lets the callbacks run after it is released. A callback may
// create a task that fails at once and is pushed onto finished_, which would deadlock under a held
// lock.
std::deque<TaskPair> DownloaderCURL::Impl::takeFinished() {
    std::lock_guard<std::mutex> lock(finishedMutex_);
    return std::exchange(finished_, {});
}

bool DownloaderCURL::Impl::frontAlive() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    return frontAlive_;
}

// Each round moves the running transfers on, fills free slots and ends the thread when idle.
// transfer is skipped while nothing runs, so the first requests start without waiting in a poll.
void DownloaderCURL::Impl::run() {
    CURLM* multi = curl_multi_init();
    {
        // Published under the lock, so that the main thread can interrupt the worker's poll
        // through it.
        std::lock_guard<std::mutex> lock(threadMutex_);
        wakeTarget_ = multi;
    }
    Running running;
    while (multi != nullptr && frontAlive()) {
        if (!running.empty() && !transfer(multi, running)) {
            failAll(multi, running, "The transfer loop failed.");
            break;
        }
        startWaiting(multi, running);
        // After the idle exit a new worker may already be running on the same Impl, so only the
        // local handle is touched from here on.
        if (detachWhenIdle(running)) {
            curl_multi_cleanup(multi);
            return;
        }
    }
    // Reached when the front is gone or the multi interface failed. The lock is held through the
    // clean-up so that nobody wakes a handle being freed. Transfers still in the map are dropped
    // without a report, and each easy handle leaves the multi handle before it is freed.
    std::lock_guard<std::mutex> lock(threadMutex_);
    for (auto& [handle, pair] : running) {
        curl_multi_remove_handle(multi, handle);
        curl_easy_cleanup(handle);
    }
    if (multi != nullptr) {
        curl_multi_cleanup(multi);
    }
    wakeTarget_ = nullptr;
    running_ = false;
}

// With nothing running and nothing queued the worker ends; the check and the
// detaching happen under both locks, so that a task queued meanwhile is seen
// by this worker or starts a new one.
bool DownloaderCURL::Impl::detachWhenIdle(const Running& running) {
    if (!running.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> threadLock(threadMutex_);
    std::lock_guard<std::mutex> requestLock(requestMutex_);
    if (!requests_.empty()) {
        return false;
    }
    // Both are cleared before the locks go and before run frees the multi handle, so startWorker
    // starts a new thread instead of waking a dead handle.
    running_ = false;
    wakeTarget_ = nullptr;
    return true;
}

// False only when the multi interface itself fails. A single failed transfer arrives as a message
// and is dealt with in completed.
bool DownloaderCURL::Impl::transfer(CURLM* multi, Running& running) {
    long waitMs = -1;
    if (curl_multi_timeout(multi, &waitMs) != CURLM_OK) {
        return false;
    }
    // libcurl gives -1 when it has no time-out. A wait of 250 is kept, while -1 and 5000 both
    // become 1000.
    if (waitMs < 0 || waitMs > kDefaultWaitMs) {
        waitMs = kDefaultWaitMs;
    }
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr) != CURLM_OK) {
        return false;
    }
    int stillRunning = 0;
    CURLMcode code = CURLM_OK;
    do {
        code = curl_multi_perform(multi, &stillRunning);
    } while (code == CURLM_CALL_MULTI_PERFORM);
    if (code != CURLM_OK) {
        return false;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            // Handle and result are passed by value, because completed removes the handle from
            // multi and the message is not valid after that.
            completed(multi, running, message->easy_handle, message->data.result);
        }
    }
    return true;
}

// Decides what follows a finished step; headerAchieved tells which step it was. The content
// request reuses the handle, so the task keeps its entry in running and its slot under the
// concurrency limit until it is done.
void DownloaderCURL::Impl::completed(CURLM* multi, Running& running, CURL* handle, CURLcode result) {
    // The handle has to leave multi before it can be added again or freed.
    curl_multi_remove_handle(multi, handle);
    // A copy, since the map entry is erased below while finish still needs the pair.
    const TaskPair pair = running[handle];
    DownloadTaskCURL* state = pair.state;
    bool headerAchieved = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        headerAchieved = state->headerAchieved;
    }
    bool done = true;
    if (headerAchieved) {
        // The restart runs only when contentDone asks for it by returning false; if the restart
        // fails in turn, the task is done as well.
        done = contentDone(handle, pair, result) || !restartContent(multi, handle, pair);
    } else if (result != CURLE_OK) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->setError(DownloadTask::ERROR_TRANSFER, result, curl_easy_strerror(result));
    } else if (readHeaderInfo(handle, pair)) {
        std::unique_lock<std::mutex> lock(state->mutex);
        // With 1000 of 1000 bytes already on disk there is nothing left to fetch, so the content
        // step is skipped. A count of 0 is excluded, so an empty file still takes the content
        // step, and an unknown length of -1 cannot match.
        const bool complete = state->totalReceived != 0 && state->totalReceived == state->totalExpected;
        // restartContent locks this mutex again through setupHandle, so it has to be free by then.
        lock.unlock();
        done = complete || !restartContent(multi, handle, pair);
    }
    if (done) {
        curl_easy_cleanup(handle);
        running.erase(handle);
        finish(pair);
    }
}

// True when the task is finished after its content step; false when a refused
// resume is to be fetched again from the start.
bool DownloaderCURL::Impl::contentDone(CURL* handle, const TaskPair& pair, CURLcode result) {
    DownloadTaskCURL* state = pair.state;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    std::lock_guard<std::mutex> lock(state->mutex);
    // Both results are accepted because FAILONERROR can turn the status into an error. A
    // resumedFrom above 0 shows that a range was asked for at all.
    const bool refusedResume = (result == CURLE_OK || result == CURLE_HTTP_RETURNED_ERROR) &&
                               status == kRangeNotSatisfiable && state->resumedFrom > 0;
    if (refusedResume && !state->restartedFromZero) {
        // The temporary file does not fit the file on the server: once from
        // the start, or every retry would fail the same way.
        state->restartedFromZero = true;
        // With these cleared, setupHandle takes its other branch: it empties the storage and
        // requests the whole content. restartedFromZero limits this to one repeat per task.
        state->acceptRanges = false;
        state->totalReceived = 0;
        state->bytesSinceReport = 0;
        return false;
    }
    if (refusedResume) {
        state->setError(DownloadTask::ERROR_TRANSFER, 0,
                        formatString("The server refused the range of %s.", pair.task->requestURL.c_str()));
    } else if (result != CURLE_OK) {
        state->setError(DownloadTask::ERROR_TRANSFER, result, curl_easy_strerror(result));
    }
    return true;
}

// Evaluates the header step and sets the offset from which the content step starts. A return of
// false ends the task with its error set.
bool DownloaderCURL::Impl::readHeaderInfo(CURL* handle, const TaskPair& pair) {
    DownloadTaskCURL* state = pair.state;
    long status = 0;
    CURLcode code = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->setError(DownloadTask::ERROR_TRANSFER, code, curl_easy_strerror(code));
        return false;
    }
    if (status != kHttpOk) {
        std::string text = formatString("When request url(%s) header info, return unexcept http response code(%ld)",
                                        pair.task->requestURL.c_str(), status);
        text.resize(std::min(text.size(), kMaxStatusMessageChars));
        std::lock_guard<std::mutex> lock(state->mutex);
        state->setError(DownloadTask::ERROR_TRANSFER, 0, text);
    }
    // libcurl also reports -1 for a length the server did not give. It is stored as totalExpected
    // and reaches the progress callback as the mark for unknown.
    curl_off_t length = -1;
    code = curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (code != CURLE_OK) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->setError(DownloadTask::ERROR_TRANSFER, code, curl_easy_strerror(code));
        return false;
    }
    std::string header;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        header = state->header;
    }
    const bool acceptRanges = headerAcceptsRanges(header);
    std::int64_t size = 0;
    // Only a file task on a server with byte ranges can resume; otherwise size stays 0. The file
    // is looked up without the mutex, since tempFileName no longer changes once the task is queued
    // and the main thread's progress report need not wait for the disk.
    if (acceptRanges && !state->tempFileName.empty()) {
        const os::FileStatus status = os::fileStatus(state->tempFileName);
        size = status.kind == os::FileKind::Regular ? static_cast<std::int64_t>(status.size) : 0;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->totalExpected = static_cast<std::int64_t>(length);
    state->acceptRanges = acceptRanges;
    // A temporary file longer than the file on the server cannot be its
    // beginning: it is emptied and fetched from the start.
    const bool fits = length < 0 || size <= static_cast<std::int64_t>(length);
    // totalReceived doubles as the resume offset for setupHandle. With 1000 bytes expected, 400 on
    // disk resume at 400, while 1200 leave it at 0 and the file is emptied. bytesSinceReport stays
    // 0, so old bytes are not reported as new.
    if (acceptRanges && size > 0 && fits) {
        state->totalReceived = size;
    }
    state->headerAchieved = true;
    return true;
}

// False when the task is finished because the handle could not be added.
bool DownloaderCURL::Impl::restartContent(CURLM* multi, CURL* handle, const TaskPair& pair) {
    // The reset drops the header step's options, such as the body-less request, so setupHandle has
    // to set everything again. Open connections survive it and can be reused.
    curl_easy_reset(handle);
    setupHandle(handle, pair, true);
    const CURLMcode code = curl_multi_add_handle(multi, handle);
    if (code == CURLM_OK) {
        return true;
    }
    std::lock_guard<std::mutex> lock(pair.state->mutex);
    pair.state->setError(DownloadTask::ERROR_TRANSFER, code, curl_multi_strerror(code));
    return false;
}

void DownloaderCURL::Impl::startWaiting(CURLM* multi, Running& running) {
    // The limit counts entries in running. With a limit of 2 and 5 requests, two start now and the
    // others wait until a task is done; a request that fails to start takes no slot.
    while (config_.maxConcurrentTransfers == 0 || running.size() < config_.maxConcurrentTransfers) {
        TaskPair pair;
        {
            // Held only to take one pair, so that the main thread can queue tasks during the
            // handle set-up.
            std::lock_guard<std::mutex> lock(requestMutex_);
            if (requests_.empty()) {
                return;
            }
            pair = requests_.front();
            requests_.pop_front();
        }
        DownloadTaskCURL* state = pair.state;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->acceptRanges = false;
            state->headerAchieved = false;
            state->restartedFromZero = false;
            state->resumedFrom = 0;
            state->totalExpected = 0;
            state->bytesSinceReport = 0;
            state->totalReceived = 0;
            state->setError(DownloadTask::ERROR_NONE, 0, "");
            state->header.clear();
            state->header.reserve(DownloadTaskCURL::kHeaderReserveBytes);
        }
        CURL* handle = curl_easy_init();
        if (handle == nullptr) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->setError(DownloadTask::ERROR_TRANSFER, 0, "Alloc curl handle failed.");
            // The pair was not entered in running or inProgress_ yet, so it goes to the finished
            // queue directly and not through finish.
            queue(pair, true);
            continue;
        }
        setupHandle(handle, pair, false);
        const CURLMcode code = curl_multi_add_handle(multi, handle);
        if (code != CURLM_OK) {
            curl_easy_cleanup(handle);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->setError(DownloadTask::ERROR_TRANSFER, code, curl_multi_strerror(code));
            queue(pair, true);
            continue;
        }
        running[handle] = pair;
        std::lock_guard<std::mutex> lock(inProgressMutex_);
        inProgress_.push_back(pair);
    }
}

// Sets the options of one step. For content it also chooses between resuming and starting over,
// and notes the offset in resumedFrom, by which contentDone recognises a refused resume. It locks
// the record's mutex, so the caller must not hold it.
void DownloaderCURL::Impl::setupHandle(CURL* handle, const TaskPair& pair, bool forContent) {
    DownloadTaskCURL* state = pair.state;
    const std::string& url = pair.task->requestURL;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, forContent ? writeContent : collectHeader);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, state);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    // A status of 400 or above fails the transfer, which keeps a server's error page from being
    // stored as content.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals, as its use in a multi-threaded program requires.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (!forContent) {
        curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->acceptRanges && state->totalReceived > 0) {
            curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(state->totalReceived));
            state->resumedFrom = state->totalReceived;
        } else {
            // The file was opened for appending: leftover bytes of an earlier attempt would
            // otherwise stay in front of the new content.
            state->emptyStorage();
            state->totalReceived = 0;
            state->resumedFrom = 0;
        }
    }
    if (config_.timeoutSeconds != 0) {
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(config_.timeoutSeconds));
    }
    // The total time is unlimited, so a large file may take as long as it keeps moving. What ends
    // a transfer is a rate below 1 byte per second for timeoutSeconds; a time of 0 turns that
    // check off.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(config_.timeoutSeconds));
    applyPeerVerification(handle, state->transferSettings);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    applyHostPinning(handle, state->transferSettings, url);
}

// The task leaves the progress list before it enters the finished queue. A poll that falls in
// between sees it in neither and reports it the next time.
void DownloaderCURL::Impl::finish(const TaskPair& pair) {
    {
        std::lock_guard<std::mutex> lock(inProgressMutex_);
        std::erase_if(inProgress_, [&](const TaskPair& entry) { return entry.state == pair.state; });
    }
    queue(pair, true);
}

// The multi interface failed: the running tasks are reported as failed rather
// than left waiting for ever.
void DownloaderCURL::Impl::failAll(CURLM* multi, Running& running, const std::string& why) {
    log("Downloader: %s", why.c_str());
    for (auto& [handle, pair] : running) {
        curl_multi_remove_handle(multi, handle);
        curl_easy_cleanup(handle);
        {
            std::lock_guard<std::mutex> lock(pair.state->mutex);
            pair.state->setError(DownloadTask::ERROR_TRANSFER, 0, why);
        }
        finish(pair);
    }
    // run still walks this map in its clean-up; entries left here would have their handles freed
    // twice.
    running.clear();
}

// --- The front ----------------------------------------------------------------------

DownloaderCURL::DownloaderCURL(const DownloaderConfig& config)
    : impl_(std::make_shared<Impl>(config)), scheduler_(Director::getInstance()->getScheduler()) {
    initCurlOnce();
    // Held until the destructor, which still needs the scheduler to cancel the poll.
    scheduler_->retain();
    // The address keeps the keys of live instances apart.
    pollKey_ = formatString("DownloaderCURL(%p)", static_cast<void*>(this));
    scheduler_->schedule([this](float dt) { pollTasks(dt); }, this, kPollIntervalSeconds, Timer::kRepeatForever, 0.0f,
                         false, pollKey_);
}

DownloaderCURL::~DownloaderCURL() {
    *alive_ = false;
    // The scheduled lambda captures this, so it has to go before the object does. The worker is
    // only told to stop, not waited for.
    scheduler_->unscheduleKey(pollKey_, this);
    scheduler_->release();
    impl_->detachFront();
}

// A refused URL or a storage failure is not reported inside this call. The pair goes to the
// finished queue and a later poll reports it, when the caller already has the task.
std::unique_ptr<IDownloadTask> DownloaderCURL::createCoTask(const std::shared_ptr<const DownloadTask>& task) {
    auto state = std::make_unique<DownloadTaskCURL>();
    state->transferSettings = readTransferSettings();
    // Checked before the storage is prepared, so that a refused URL leaves no
    // temporary file behind.
    if (urlSchemeAllowed(task->requestURL, state->transferSettings)) {
        state->openStorage(task->storagePath, impl_->config().tempFileSuffix);
    } else {
        state->setError(DownloadTask::ERROR_INVALID_ARGUMENTS, 0,
                        refusedUrlMessage(task->requestURL, state->transferSettings));
    }
    // The raw pointer stays good after the return: moving the unique_ptr into the task does not
    // move the record.
    impl_->queue(TaskPair{task, state.get()}, state->errorCode != DownloadTask::ERROR_NONE);
    impl_->startWorker(impl_);
    // pollTasks pauses itself once the worker has ended; a new task sets it going again.
    scheduler_->resumeTarget(this);
    return state;
}

void DownloaderCURL::pollTasks(float /*dt*/) {
    // Each callback may destroy the downloader: the flag says when to stop.
    const std::shared_ptr<bool> alive = alive_;
    for (const TaskPair& pair : impl_->inProgress()) {
        reportProgress(pair.task, pair.state, true);
        if (!*alive) {
            return;
        }
    }
    // The worker's state is read before the finished queue is taken: what a
    // worker finished before it ended is then always in the queue taken.
    const bool workerRunning = impl_->workerRunning();
    std::deque<TaskPair> finished = impl_->takeFinished();
    // Paused before the finish callbacks run: a callback that creates a task resumes the poll, and
    // a pause after that would leave the new task unreported.
    if (!workerRunning) {
        scheduler_->pauseTarget(this);
    }
    for (const TaskPair& pair : finished) {
        finishTask(pair.task, pair.state);
        if (!*alive) {
            return;
        }
    }
}

// locked is true while the worker may still write to the record, and false from finishTask, when
// the worker is done with it. The mutex is released before the callback, so a slow one does not
// hold up the worker's writes.
void DownloaderCURL::reportProgress(const std::shared_ptr<const DownloadTask>& task, DownloadTaskCURL* state,
                                    bool locked) {
    std::unique_lock<std::mutex> lock(state->mutex, std::defer_lock);
    if (locked) {
        lock.lock();
    }
    // Reading and zeroing the count together gives each report only the new bytes. With 400 of
    // 1000 resumed and 100 arrived since, the callback gets 100, 500 and 1000.
    const std::int64_t bytes = std::exchange(state->bytesSinceReport, 0);
    const std::int64_t total = state->totalReceived;
    const std::int64_t expected = state->totalExpected;
    if (locked) {
        lock.unlock();
    }
    if (bytes != 0 && onTaskProgress) {
        // A copy: the callback may destroy the downloader and with it this.
        TaskProgress progress = onTaskProgress;
        progress(*task, bytes, total, expected);
    }
}

// Reports the last bytes first, then puts the file in place, then reports the result, so a success
// callback finds the target already replaced and a failed rename arrives as the task's error.
void DownloaderCURL::finishTask(const std::shared_ptr<const DownloadTask>& task, DownloadTaskCURL* state) {
    reportProgress(task, state, false);
    if (state->file != nullptr) {
        // Closing writes out the stream's buffer and has to come before the rename, which some
        // platforms refuse for an open file.
        state->closeFile();
        if (!task->storagePath.empty() && state->errorCode == DownloadTask::ERROR_NONE) {
            moveIntoPlace(state);
        }
    }
    if (onTaskFinish) {
        TaskFinish finish = onTaskFinish;
        finish(*task, state->errorCode, state->errorCodeInternal, state->errorMessage, state->data);
    }
}

// The temporary file replaces the target in one step: a failure leaves the
// old target as it was, and the temporary file for a later attempt.
void DownloaderCURL::moveIntoPlace(DownloadTaskCURL* state) {
    if (FileUtils::getInstance()->renameFile(state->tempFileName, state->fileName)) {
        // Released now and not when the record dies: the caller may keep the task for long, and
        // until then a new download to the same target would be refused. After a failed rename the
        // claim lasts as long as the record.
        state->releaseTempFile();
        return;
    }
    state->setError(DownloadTask::ERROR_FILE_OPERATION, 0,
                    "Can't renamefile from: " + state->tempFileName + " to: " + state->fileName);
}

} // namespace engine::network
