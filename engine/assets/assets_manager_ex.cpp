// The asset manager, in the order an update runs:
//   construction and manifests - events - update - version step - manifest
//   step - units (start, queue, progress, success, failure) - verification
//   and unpacking - finishing and applying - retrying.

#include "engine/assets/assets_manager_ex.h"

#include "engine/assets/asset_apply.h"
#include "engine/assets/asset_verify.h"
#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/network/downloader.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/event_dispatcher.h"

#include <algorithm>
#include <cmath>

namespace engine::extension {

namespace {

constexpr const char* kVersionFilename = "version.manifest";
constexpr const char* kTempManifestFilename = "project.manifest.temp";
constexpr const char* kManifestFilename = "project.manifest";
constexpr const char* kEventNamePrefix = "__engine_assets_manager_";
// Identifiers of the two manifest downloads. Every other download carries its asset key, and the
// callbacks tell them apart by comparing with these two.
constexpr const char* kVersionId = "@version";
constexpr const char* kManifestId = "@manifest";
constexpr const char* kTempFileSuffix = ".tmp";
// A temporary manifest of this version is never saved at the end of its units.
constexpr const char* kSetupVersion = "setup";

using TaskKind = WorkerTaskPool::TaskKind;

// Events are named by a number no other manager of this process gets, so a
// manager built at a reused address never reaches an old listener.
std::string nextEventName() {
    // The static counter is atomic, so managers built on different threads still get different
    // names.
    static std::atomic<std::uint64_t> next{1};
    return kEventNamePrefix + std::to_string(next.fetch_add(1));
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

std::string withTrailingSlash(const std::string& path) {
    // An empty path stays empty, so a missing storage path does not become "/".
    return !path.empty() && path.back() != '/' ? path + "/" : path;
}

} // namespace

// --- Construction and manifests ----------------------------------------------------

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath)
    : eventName_(nextEventName()), eventDispatcher_(Director::getInstance()->getEventDispatcher()),
      fileUtils_(FileUtils::getInstance()), manifestUrl_(manifestUrl), storagePath_(withTrailingSlash(storagePath)) {
    lastProgressTime_ = std::chrono::steady_clock::now();
    network::DownloaderConfig config;
    config.maxConcurrentTransfers = kMaxConcurrentTasks;
    config.timeoutSeconds = kDownloadTimeoutSeconds;
    config.tempFileSuffix = kTempFileSuffix;
    downloader_ = std::make_unique<network::Downloader>(config);
    // The callbacks hold a plain pointer to this manager, so the destructor clears them before
    // anything else.
    downloader_->onTaskError = [this](const network::DownloadTask& task, std::int32_t code, std::int32_t internal,
                                      const std::string& message) { onError(task, code, internal, message); };
    // The third argument is not used: onProgress works from the bytes received so far and derives
    // the increase itself.
    downloader_->onTaskProgress = [this](const network::DownloadTask& task, std::int64_t, std::int64_t received,
                                         std::int64_t expected) {
        onProgress(static_cast<double>(expected), static_cast<double>(received), task.requestURL, task.identifier);
    };
    downloader_->onFileTaskDone = [this](const network::DownloadTask& task) {
        onSuccess(task.requestURL, task.storagePath, task.identifier);
    };

    // "data/" gives "data_temp/", a sibling and not a subfolder, so either folder can be removed
    // without touching the other.
    tempStoragePath_ = storagePath_.empty() ? "_temp/" : storagePath_.substr(0, storagePath_.size() - 1) + "_temp/";
    fileUtils_->createDirectory(storagePath_);
    fileUtils_->createDirectory(tempStoragePath_);
    tempVersionPath_ = tempStoragePath_ + kVersionFilename;
    cacheManifestPath_ = storagePath_ + kManifestFilename;
    tempManifestPath_ = tempStoragePath_ + kTempManifestFilename;
    // Comes last because it reads the paths set above. It may dispatch NO_LOCAL_MANIFEST while the
    // manager is still being built; update() dispatches it again for listeners added afterwards.
    initManifests();
}

AssetsManagerEx::~AssetsManagerEx() {
    // Cleared first so that the downloader cannot call into a manager that is being torn down.
    downloader_->onTaskError = nullptr;
    downloader_->onTaskProgress = nullptr;
    downloader_->onFileTaskDone = nullptr;
    setSlot(localManifest_, nullptr);
    setSlot(tempManifest_, nullptr);
    setSlot(remoteManifest_, nullptr);
}

// The slot holds one reference to its manifest. Retaining the new one before releasing the old
// keeps a manifest alive when it is put into the slot it already occupies. Code that creates a
// manifest for a slot still has to release its own reference.
void AssetsManagerEx::setSlot(Manifest*& slot, Manifest* manifest) {
    if (manifest != nullptr) {
        manifest->retain();
    }
    if (slot != nullptr) {
        slot->release();
    }
    slot = manifest;
}

void AssetsManagerEx::initManifests() {
    inited_ = true;
    auto* local = new Manifest();
    setSlot(localManifest_, local);
    local->release();
    // The local slot must be filled before this call, which parses into that object.
    loadLocalManifest();

    auto* temp = new Manifest();
    temp->parse(tempManifestPath_);
    if (temp->isLoaded()) {
        // Only a manifest that parsed enters the slot, so a loaded tempManifest_ here means an
        // earlier run left something to resume.
        setSlot(tempManifest_, temp);
    } else if (fileUtils_->fileExists(tempManifestPath_)) {
        // Without a readable manifest nobody can tell which files in the folder are complete, so
        // the folder is emptied.
        fileUtils_->removeDirectory(tempStoragePath_);
        fileUtils_->createDirectory(tempStoragePath_);
    }
    temp->release();

    // An empty manifest, not null: the update steps call methods on remoteManifest_ without
    // checking the pointer.
    auto* remote = new Manifest();
    setSlot(remoteManifest_, remote);
    remote->release();
}

void AssetsManagerEx::loadLocalManifest() {
    Manifest* cached = nullptr;
    // When both names resolve to the same file there is no separate cached copy to compare with.
    if (fileUtils_->fileExists(cacheManifestPath_) &&
        fileUtils_->fullPathForFilename(manifestUrl_) != fileUtils_->fullPathForFilename(cacheManifestPath_)) {
        cached = new Manifest(cacheManifestPath_);
        if (!cached->isLoaded()) {
            // An unreadable cached manifest is deleted so that the next start does not trip over
            // it again.
            fileUtils_->removeFile(cacheManifestPath_);
            cached->release();
            cached = nullptr;
        }
    }
    if (cached != nullptr) {
        // The bundled manifest is read without the cached update's folders
        // in front, which would otherwise shadow it.
        std::vector<std::string> searchPaths = fileUtils_->getSearchPaths();
        std::vector<std::string> withoutCached = searchPaths;
        for (const std::string& path : cached->getSearchPaths()) {
            withoutCached.erase(std::remove(withoutCached.begin(), withoutCached.end(), path), withoutCached.end());
        }
        fileUtils_->setSearchPaths(withoutCached);
        localManifest_->parse(manifestUrl_);
        // The full list returns straight after parsing, since other lookups still depend on it.
        fileUtils_->setSearchPaths(searchPaths);
    } else {
        localManifest_->parse(manifestUrl_);
    }
    if (localManifest_->isLoaded() && cached != nullptr) {
        // The bundled manifest wins when it is newer than the cached one, for example 2.0 against
        // a cached 1.5. The stored files then belong to an older release and would shadow the
        // bundled ones, so the folder is emptied. Otherwise the cached manifest becomes the local
        // one.
        if (localManifest_->versionGreater(cached)) {
            fileUtils_->removeDirectory(storagePath_);
            fileUtils_->createDirectory(storagePath_);
        } else {
            setSlot(localManifest_, cached);
        }
    }
    if (cached != nullptr) {
        // Drops the reference taken by new; if the manifest was adopted above, the slot keeps its
        // own.
        cached->release();
    }
    if (localManifest_->isLoaded()) {
        localManifest_->prependSearchPaths();
    } else {
        dispatchUpdateEvent(EventCode::NO_LOCAL_MANIFEST);
    }
}

// --- Events ------------------------------------------------------------------------------

void AssetsManagerEx::holdForThisFrame() {
    // The retain is balanced by the pool's later release, so the count ends where it began. In
    // between, a listener may drop the last outside reference while a method of this object is
    // still running.
    retain();
    autorelease();
}

// Listeners run inside this call and may call back into the manager, so state read before it can
// be out of date afterwards.
void AssetsManagerEx::dispatchUpdateEvent(EventCode code, const std::string& assetId, const std::string& message,
                                          std::int32_t curleCode, std::int32_t curlmCode) {
    switch (code) {
    case EventCode::NO_LOCAL_MANIFEST:
    case EventCode::MANIFEST_DOWNLOAD_FAILED:
    case EventCode::MANIFEST_PARSE_FAILED:
    case EventCode::ALREADY_UP_TO_DATE:
    case EventCode::UPDATE_FINISHED:
    case EventCode::UPDATE_FAILED:
    case EventCode::DECOMPRESS_FAILED:
        // These codes end a run. The flag falls before the dispatch, so a listener may call
        // update() from its handler without being turned away.
        updateRequested_ = false;
        break;
    default:
        break;
    }
    holdForThisFrame();
    // The event lives on the stack and is valid only during the dispatch; a listener must not keep
    // a pointer to it.
    EventAssetsManagerEx event(eventName_, this, code, percent_, percentByFile_, assetId, message, curleCode,
                               curlmCode);
    eventDispatcher_->dispatchEvent(&event);
}

// --- Starting ----------------------------------------------------------------------------

void AssetsManagerEx::update() {
    // A second call during a requested run does nothing; the flag falls when one of the ending
    // events is dispatched.
    if (updateRequested_) {
        return;
    }
    if (!inited_ || !localManifest_->isLoaded()) {
        dispatchUpdateEvent(EventCode::NO_LOCAL_MANIFEST);
        return;
    }
    updateRequested_ = true;
    switch (state_) {
    case State::UNCHECKED:
        state_ = State::PREDOWNLOAD_VERSION;
        [[fallthrough]];
    case State::PREDOWNLOAD_VERSION:
        downloadVersion();
        break;
    case State::VERSION_LOADED:
        parseVersion();
        break;
    case State::PREDOWNLOAD_MANIFEST:
        downloadManifest();
        break;
    case State::MANIFEST_LOADED:
        parseManifest();
        break;
    case State::NEED_UPDATE:
    case State::FAIL_TO_UPDATE:
        // Remote version data alone is not enough here: the asset list is needed, so without a
        // loaded manifest the run goes back to fetching it.
        if (remoteManifest_->isLoaded()) {
            startUpdate();
        } else {
            state_ = State::PREDOWNLOAD_MANIFEST;
            downloadManifest();
        }
        break;
    case State::UPDATING:
    case State::UNZIPPING:
    case State::UP_TO_DATE:
        // Nothing is started in these states, so the request is dropped; left set, it would block
        // later calls.
        updateRequested_ = false;
        break;
    case State::DOWNLOADING_VERSION:
    case State::DOWNLOADING_MANIFEST:
    case State::APPLYING:
        // A step is already under way. The request stays set, and the event that ends the step
        // clears it.
        break;
    }
}

// --- Version and manifest steps ---------------------------------------------------------------

void AssetsManagerEx::downloadVersion() {
    if (state_ != State::UNCHECKED && state_ != State::PREDOWNLOAD_VERSION) {
        return;
    }
    const std::string& url = localManifest_->getVersionFileUrl();
    // The version file is a shortcut that saves fetching the full manifest when nothing is new;
    // without its URL the manifest is fetched directly.
    if (!url.empty()) {
        state_ = State::DOWNLOADING_VERSION;
        downloader_->createDownloadFileTask(url, tempVersionPath_, kVersionId);
    } else {
        state_ = State::PREDOWNLOAD_MANIFEST;
        downloadManifest();
    }
}

void AssetsManagerEx::parseVersion() {
    if (state_ != State::VERSION_LOADED) {
        return;
    }
    remoteManifest_->parseVersion(tempVersionPath_);
    // An unreadable version file does not end the run; the manifest carries the version as well.
    if (!remoteManifest_->isVersionLoaded()) {
        state_ = State::PREDOWNLOAD_MANIFEST;
        downloadManifest();
    } else if (announceRemoteVersion()) {
        state_ = State::PREDOWNLOAD_MANIFEST;
        downloadManifest();
    }
}

void AssetsManagerEx::downloadManifest() {
    if (state_ != State::PREDOWNLOAD_MANIFEST) {
        return;
    }
    // A remote version file may name a new manifest address, so it takes precedence over the local
    // one.
    const std::string& url = remoteManifest_->isVersionLoaded() ? remoteManifest_->getManifestFileUrl()
                                                                : localManifest_->getManifestFileUrl();
    if (!url.empty()) {
        state_ = State::DOWNLOADING_MANIFEST;
        downloader_->createDownloadFileTask(url, tempManifestPath_, kManifestId);
    } else {
        dispatchUpdateEvent(EventCode::MANIFEST_DOWNLOAD_FAILED);
        // From UNCHECKED the next update() begins again with the version file.
        state_ = State::UNCHECKED;
    }
}

void AssetsManagerEx::parseManifest() {
    if (state_ != State::MANIFEST_LOADED) {
        return;
    }
    remoteManifest_->parse(tempManifestPath_);
    if (!remoteManifest_->isLoaded()) {
        dispatchUpdateEvent(EventCode::MANIFEST_PARSE_FAILED);
        state_ = State::UNCHECKED;
    } else if (announceRemoteVersion()) {
        // Reached only when the remote version was announced and the request still stands.
        startUpdate();
    }
}

bool AssetsManagerEx::announceRemoteVersion() {
    if (localManifest_->versionGreater(remoteManifest_)) {
        state_ = State::UP_TO_DATE;
        // With nothing to update, leftovers of an earlier download have no use.
        fileUtils_->removeDirectory(tempStoragePath_);
        dispatchUpdateEvent(EventCode::ALREADY_UP_TO_DATE);
        return false;
    }
    state_ = State::NEED_UPDATE;
    dispatchUpdateEvent(EventCode::NEW_VERSION_FOUND);
    // Read after the dispatch because listeners have run by then; false leaves the state at
    // NEED_UPDATE, from which a later update() goes on.
    return updateRequested_;
}

// --- Units -----------------------------------------------------------------------------------

void AssetsManagerEx::resetRunCounters() {
    // failedUnits_ is left alone on purpose: updateAssets may retry only some of the failures, and
    // the others must still count. startUpdate clears it separately.
    downloadUnits_.clear();
    downloadedSize_.clear();
    downloadedTotal_ = 0;
    totalToDownload_ = 0;
    totalWaitToDownload_ = 0;
    nextSavePoint_ = 0;
    totalSize_ = 0;
    sizeCollected_ = 0;
    percent_ = 0;
    percentByFile_ = 0;
    totalEnabled_ = false;
}

void AssetsManagerEx::startUpdate() {
    if (state_ != State::NEED_UPDATE && state_ != State::FAIL_TO_UPDATE) {
        return;
    }
    state_ = State::UPDATING;
    failedUnits_.clear();
    resetRunCounters();
    unzipProgress_.total = 0;
    unzipProgress_.done = 0;
    applyProgress_.total = 0;
    applyProgress_.done = 0;

    // The folder holds part of this same version, so only the assets not yet marked as finished
    // are fetched.
    if (tempManifest_ != nullptr && tempManifest_->isLoaded() && tempManifest_->versionEquals(remoteManifest_)) {
        // The manifest download wrote to this same path, so the states recorded by the earlier run
        // have to be written back.
        tempManifest_->saveToFile(tempManifestPath_);
        tempManifest_->genResumeAssetsList(&downloadUnits_);
        totalToDownload_ = totalWaitToDownload_ = downloadUnits_.size();
        batchDownload();
        dispatchUpdateEvent(EventCode::UPDATE_PROGRESSION, "",
                            formatString("Resuming from previous unfinished update, %d files remains to be finished.",
                                         static_cast<int>(totalToDownload_)));
        return;
    }

    if (tempManifest_ != nullptr) {
        // The folder belongs to another version. Removing it also deletes the manifest just
        // downloaded there, which is why remoteManifest_ is saved again below.
        fileUtils_->removeDirectory(tempStoragePath_);
        setSlot(tempManifest_, nullptr);
        fileUtils_->createDirectory(tempStoragePath_);
        remoteManifest_->saveToFile(tempManifestPath_);
    }
    // Both slots now share one object, so download states set through tempManifest_ also show in
    // remoteManifest_.
    setSlot(tempManifest_, remoteManifest_);

    std::unordered_map<std::string, AssetDiff> diffMap;
    std::vector<std::string> unchangedKeys;
    localManifest_->genDiff(remoteManifest_, &diffMap, &unchangedKeys);
    // all_of is true for an empty map too, so a version without any asset changes goes straight to
    // applying, as does one that only removes files.
    bool onlyDeletions = std::all_of(diffMap.begin(), diffMap.end(), [](const auto& entry) {
        return entry.second.type == AssetDiff::DiffType::DELETED;
    });
    if (onlyDeletions) {
        updateSucceed();
        return;
    }
    for (const std::string& key : unchangedKeys) {
        // Marked as finished so that a resumed run does not fetch files the storage folder already
        // has.
        tempManifest_->setAssetDownloadState(key, Manifest::DownloadState::SUCCESSED);
    }
    const std::string& packageUrl = remoteManifest_->getPackageUrl();
    for (const auto& [key, diff] : diffMap) {
        // Removed assets need no download; makeApplyPlan collects them at the end.
        if (diff.type == AssetDiff::DiffType::DELETED) {
            continue;
        }
        // Address and path are joined as they are, with no separator added between the package URL
        // and the asset path.
        downloadUnits_.emplace(
            key, DownloadUnit{key, packageUrl + diff.asset.path, tempStoragePath_ + diff.asset.path, diff.asset.size});
        tempManifest_->setAssetDownloadState(key, Manifest::DownloadState::UNSTARTED);
    }
    // Saved before the first download starts, so a run cut short can be resumed.
    tempManifest_->saveToFile(tempManifestPath_);
    totalToDownload_ = totalWaitToDownload_ = downloadUnits_.size();
    batchDownload();
    dispatchUpdateEvent(
        EventCode::UPDATE_PROGRESSION, "",
        formatString("Start to update %d files from remote package.", static_cast<int>(totalToDownload_)));
}

void AssetsManagerEx::batchDownload() {
    queue_.clear();
    for (const auto& [key, unit] : downloadUnits_) {
        // A size of 0 means the manifest gives none; onProgress adds the length once the server
        // reports it.
        if (unit.size > 0) {
            totalSize_ += unit.size;
            ++sizeCollected_;
        }
        queue_.push_back(key);
    }
    // A percentage by bytes makes sense only when every size is known. With 3 units of which 2
    // have a size, this is false until the third one's length arrives.
    totalEnabled_ = sizeCollected_ == totalToDownload_;
    queueDownload();
}

void AssetsManagerEx::queueDownload() {
    // The count covers units still downloading, being checked or being unpacked, so an empty queue
    // alone does not mean the run is over.
    if (totalWaitToDownload_ == 0) {
        onDownloadUnitsFinished();
        return;
    }
    while (currConcurrentTask_ < kMaxConcurrentTasks && !queue_.empty()) {
        std::string key = queue_.back();
        queue_.pop_back();
        auto unit = downloadUnits_.find(key);
        if (unit == downloadUnits_.end()) {
            continue;
        }
        // The slot is held until fileSuccess or fileError, so checking and unpacking also count
        // against kMaxConcurrentTasks.
        ++currConcurrentTask_;
        fileUtils_->createDirectory(folderOf(unit->second.storagePath));
        if (tempManifest_ != nullptr) {
            tempManifest_->setAssetDownloadState(key, Manifest::DownloadState::DOWNLOADING);
        }
        downloader_->createDownloadFileTask(unit->second.srcUrl, unit->second.storagePath, key);
    }
    // Saves the states from time to time, not after each file. With 10 units the first success
    // makes this 0.1 > 0 and saves; the next save waits until the share passes kSavePointStep.
    if (percentByFile_ / 100 > nextSavePoint_) {
        saveTempManifest();
        nextSavePoint_ += kSavePointStep;
    }
}

void AssetsManagerEx::saveTempManifest() {
    if (tempManifest_ != nullptr) {
        tempManifest_->saveToFile(tempManifestPath_);
    }
}

void AssetsManagerEx::onProgress(double total, double downloaded, const std::string&, const std::string& customId) {
    holdForThisFrame();
    // The two manifest files report their own percentage and stay out of the byte totals.
    if (customId == kVersionId || customId == kManifestId) {
        if (total > 0) {
            percent_ = static_cast<float>(100 * downloaded / total);
        }
        dispatchUpdateEvent(EventCode::UPDATE_PROGRESSION, customId);
        return;
    }
    auto received = static_cast<std::int64_t>(downloaded);
    auto known = downloadedSize_.find(customId);
    if (known == downloadedSize_.end()) {
        if (tempManifest_ != nullptr) {
            tempManifest_->setAssetDownloadState(customId, Manifest::DownloadState::DOWNLOADING);
        }
        // The first report of a unit is stored whole; later ones add only their difference.
        // Reports of 40 and then 100 bytes add 40 and 60, not 140.
        downloadedSize_.emplace(customId, received);
        downloadedTotal_ += received;
        auto unit = downloadUnits_.find(customId);
        // An unknown length (-1) adds nothing to the total.
        if (unit != downloadUnits_.end() && unit->second.size <= 0 && total > 0) {
            totalSize_ += static_cast<std::int64_t>(total);
            ++sizeCollected_;
            totalEnabled_ = sizeCollected_ == totalToDownload_;
        }
    } else {
        downloadedTotal_ += received - known->second;
        known->second = received;
    }
    // Reports that arrive after the run has left UPDATING still correct the totals but send no
    // event.
    if (!totalEnabled_ || state_ != State::UPDATING || totalSize_ <= 0) {
        return;
    }
    auto current = static_cast<float>(100.0 * static_cast<double>(downloadedTotal_) / static_cast<double>(totalSize_));
    auto now = std::chrono::steady_clock::now();
    // An event goes out when the whole percent changes or the interval has passed: with 250 bytes
    // in total, going from 125 to 126 received is 50.0 to 50.4 and waits for the interval.
    if (std::floor(current) != std::floor(percent_) || now - lastProgressTime_ > kProgressInterval) {
        percent_ = current;
        dispatchUpdateEvent(EventCode::UPDATE_PROGRESSION, customId);
        lastProgressTime_ = now;
    }
}

void AssetsManagerEx::onSuccess(const std::string&, const std::string& storagePath, const std::string& customId) {
    holdForThisFrame();
    if (customId == kVersionId) {
        // The step methods check the state on entry, so it has to be set before the call.
        state_ = State::VERSION_LOADED;
        parseVersion();
    } else if (customId == kManifestId) {
        state_ = State::MANIFEST_LOADED;
        parseManifest();
    } else {
        // A finished transfer does not count yet; the unit is done only after verification and, if
        // compressed, unpacking.
        verifyDownloadedAsset(customId, storagePath);
    }
}

void AssetsManagerEx::onError(const network::DownloadTask& task, std::int32_t errorCode, std::int32_t errorCodeInternal,
                              const std::string& errorMessage) {
    holdForThisFrame();
    if (task.identifier == kVersionId) {
        // The version file is optional: go on to the manifest.
        state_ = State::PREDOWNLOAD_MANIFEST;
        downloadManifest();
    } else if (task.identifier == kManifestId) {
        dispatchUpdateEvent(EventCode::MANIFEST_DOWNLOAD_FAILED, task.identifier, errorMessage, errorCode,
                            errorCodeInternal);
        // While remoteManifest_ is not loaded, the next update() resumes at the manifest download
        // and skips the version file.
        state_ = State::FAIL_TO_UPDATE;
    } else {
        fileError(task.identifier, errorMessage, errorCode, errorCodeInternal);
    }
}

void AssetsManagerEx::fileSuccess(const std::string& customId, const std::string&) {
    if (tempManifest_ != nullptr) {
        tempManifest_->setAssetDownloadState(customId, Manifest::DownloadState::SUCCESSED);
    }
    // A retried unit leaves the failure list here; onDownloadUnitsFinished calls the run a success
    // only when that list is empty.
    failedUnits_.erase(customId);
    if (downloadUnits_.count(customId) != 0 && totalWaitToDownload_ > 0) {
        --totalWaitToDownload_;
        // Counts files, not bytes: 4 units with 1 still waiting give 75. Units that failed are no
        // longer waiting, so they are included in the share.
        percentByFile_ = static_cast<float>(100.0 * static_cast<double>(totalToDownload_ - totalWaitToDownload_) /
                                            static_cast<double>(totalToDownload_));
        dispatchUpdateEvent(EventCode::UPDATE_PROGRESSION);
    }
    dispatchUpdateEvent(EventCode::ASSET_UPDATED, customId);
    // The slot must be free before queueDownload runs, or the next unit could not start. The test
    // keeps the counter from going below zero.
    currConcurrentTask_ = currConcurrentTask_ > 0 ? currConcurrentTask_ - 1 : 0;
    queueDownload();
}

void AssetsManagerEx::fileError(const std::string& customId, const std::string& errorMessage, std::int32_t curleCode,
                                std::int32_t curlmCode) {
    auto unit = downloadUnits_.find(customId);
    if (unit != downloadUnits_.end()) {
        if (totalWaitToDownload_ > 0) {
            // A failure also settles the unit. Otherwise the count would never reach zero and the
            // run would not end.
            --totalWaitToDownload_;
        }
        failedUnits_.emplace(customId, unit->second);
    }
    dispatchUpdateEvent(EventCode::ASSET_FAILED, customId, errorMessage, curleCode, curlmCode);
    if (tempManifest_ != nullptr) {
        // Set back so that a resumed run fetches this asset again.
        tempManifest_->setAssetDownloadState(customId, Manifest::DownloadState::UNSTARTED);
    }
    currConcurrentTask_ = currConcurrentTask_ > 0 ? currConcurrentTask_ - 1 : 0;
    queueDownload();
}

// --- Verification and unpacking ---------------------------------------------------------------

void AssetsManagerEx::verifyDownloadedAsset(const std::string& customId, const std::string& storagePath) {
    const auto& remoteAssets = remoteManifest_->getAssets();
    auto asset = remoteAssets.find(customId);
    if (asset == remoteAssets.end()) {
        // Without a manifest entry there is nothing to compare with, so the file is accepted.
        afterVerification(customId, storagePath, true);
        return;
    }
    // Every file is checked off the main thread before it counts; the task
    // owns copies of what it reads.
    auto ok = std::make_shared<bool>(false);
    // The callback is copied, so replacing it later does not affect a check already queued.
    VerifyCallback check = verifyCallback_ ? verifyCallback_ : VerifyCallback(verifyAssetFile);
    // Keeps the manager alive while the task is pending; the completion callback gives the
    // reference back after its last use of this object.
    retain();
    WorkerTaskPool::getInstance()->enqueue(
        TaskKind::OTHER, [ok, check, storagePath, record = asset->second] { *ok = check(storagePath, record); },
        [this, ok, customId, storagePath](void*) {
            afterVerification(customId, storagePath, *ok);
            release();
        },
        nullptr);
}

void AssetsManagerEx::afterVerification(const std::string& customId, const std::string& storagePath, bool ok) {
    holdForThisFrame();
    const auto& remoteAssets = remoteManifest_->getAssets();
    auto asset = remoteAssets.find(customId);
    if (!ok) {
        // A failed check takes the same path as a failed download, so the unit lands in
        // failedUnits_ and can be retried.
        fileError(customId, "Asset file verification failed after downloaded");
    } else if (asset != remoteAssets.end() && asset->second.compressed) {
        decompressDownloadedZip(customId, storagePath);
    } else {
        fileSuccess(customId, storagePath);
    }
}

namespace {

// Shared by the worker and the completion callback, so it outlives the method that creates it. The
// worker fills in the outcome and the callback reads it afterwards.
struct UnzipRecord {
    std::string customId;
    std::string zipPath;
    bool succeeded = false;
    UnzipError error;
};

} // namespace

void AssetsManagerEx::decompressDownloadedZip(const std::string& customId, const std::string& storagePath) {
    auto record = std::make_shared<UnzipRecord>();
    record->customId = customId;
    record->zipPath = storagePath;
    // Points into this manager, so the retain below is also what keeps the counters valid for the
    // worker.
    UnzipProgress* progress = &unzipProgress_;
    FileUtils* files = fileUtils_;
    retain();
    WorkerTaskPool::getInstance()->enqueue(
        TaskKind::OTHER,
        [record, progress, files] {
            record->succeeded = decompress(record->zipPath, &record->error, progress);
            // The archive goes whether or not it unpacked: applying moves every file of the
            // temporary folder, and a leftover zip would end up in the storage folder.
            files->removeFile(record->zipPath);
        },
        [this, record](void*) {
            // Taken before the release, which could otherwise drop the last reference while the
            // rest of the callback still uses the object.
            holdForThisFrame();
            release();
            if (record->succeeded) {
                dispatchUpdateEvent(EventCode::DECOMPRESS_FINISHED, record->customId);
                // Only now is the unit counted, so the run cannot start applying while an archive
                // is still being unpacked.
                fileSuccess(record->customId, record->zipPath);
                return;
            }
            fileUtils_->removeFile(record->zipPath);
            fileError(record->customId, "Unable to decompress file " + record->zipPath);
            dispatchUpdateEvent(EventCode::DECOMPRESS_FAILED, record->customId, record->error.message,
                                static_cast<std::int32_t>(record->error.kind), record->error.internalCode);
        },
        nullptr);
    dispatchUpdateEvent(EventCode::DECOMPRESS_STARTED, customId);
}

// --- Finishing and applying ----------------------------------------------------------------------

void AssetsManagerEx::onDownloadUnitsFinished() {
    if (tempManifest_ != nullptr && tempManifest_->getVersion() != kSetupVersion) {
        tempManifest_->saveToFile(tempManifestPath_);
    }
    // A single failed unit stops the run before applying, so the storage folder is not touched by
    // an incomplete update.
    if (!failedUnits_.empty()) {
        state_ = State::FAIL_TO_UPDATE;
        dispatchUpdateEvent(EventCode::UPDATE_FAILED);
    } else if (state_ == State::UPDATING) {
        updateSucceed();
    }
}

std::shared_ptr<ApplyPlan> AssetsManagerEx::makeApplyPlan() const {
    auto plan = std::make_shared<ApplyPlan>();
    plan->storagePath = storagePath_;
    plan->tempStoragePath = tempStoragePath_;
    std::unordered_map<std::string, AssetDiff> diffMap;
    std::vector<std::string> unchangedKeys;
    // The difference is worked out again because resumed and retried runs reach this point without
    // one. It needs the old manifest in localManifest_, so it must run before onApplied swaps the
    // slots.
    localManifest_->genDiff(remoteManifest_, &diffMap, &unchangedKeys);
    for (const auto& [key, diff] : diffMap) {
        if (diff.type == AssetDiff::DiffType::DELETED) {
            plan->deletedPaths.push_back(diff.asset.path);
        }
    }
    return plan;
}

void AssetsManagerEx::updateSucceed() {
    // Set before the task is queued; updateAssets and the unit steps do nothing more in this
    // state.
    state_ = State::APPLYING;
    std::shared_ptr<ApplyPlan> plan = makeApplyPlan();
    auto done = std::make_shared<bool>(false);
    ApplyProgress* progress = &applyProgress_;
    retain();
    // The worker gets its own plan and the progress counters only, and touches no other member of
    // the manager.
    WorkerTaskPool::getInstance()->enqueue(
        TaskKind::OTHER, [plan, done, progress] { *done = applyTemporaryFolder(*plan, progress); },
        [this, done](void*) {
            holdForThisFrame();
            release();
            onApplied(*done);
        },
        nullptr);
    dispatchUpdateEvent(EventCode::APPLY_STARTED);
}

void AssetsManagerEx::onApplied(bool done) {
    if (!done) {
        // All manifests stay in their slots, so the next update() can resume this version and try
        // applying again.
        state_ = State::FAIL_TO_UPDATE;
        dispatchUpdateEvent(EventCode::UPDATE_FAILED);
        return;
    }
    setSlot(tempManifest_, nullptr);
    // The local slot takes its own reference before the remote slot lets go of the same object
    // below.
    setSlot(localManifest_, remoteManifest_);
    // This manifest was read from the temporary folder, so its root has to be pointed at the
    // storage folder before its search paths are added.
    localManifest_->setManifestRoot(storagePath_);
    auto* empty = new Manifest();
    // The slot must not be left null, and an unloaded manifest makes updateAssets return early.
    setSlot(remoteManifest_, empty);
    empty->release();
    localManifest_->prependSearchPaths();
    state_ = State::UP_TO_DATE;
    dispatchUpdateEvent(EventCode::UPDATE_FINISHED);
}

// --- Retrying --------------------------------------------------------------------------------------

void AssetsManagerEx::updateAssets(const DownloadUnits& assets) {
    if (!inited_) {
        dispatchUpdateEvent(EventCode::NO_LOCAL_MANIFEST);
        return;
    }
    // Retrying needs both manifests, and starting during a run would reset the counters that run
    // depends on.
    if (state_ == State::UPDATING || state_ == State::APPLYING || !localManifest_->isLoaded() ||
        !remoteManifest_->isLoaded()) {
        return;
    }
    // A copy first: the caller may pass failedUnits itself.
    DownloadUnits units = assets;
    state_ = State::UPDATING;
    resetRunCounters();
    totalToDownload_ = totalWaitToDownload_ = units.size();
    // With nothing to fetch the outcome depends on failedUnits_: remaining failures end the run as
    // failed, none lets it go on to applying.
    if (units.empty()) {
        onDownloadUnitsFinished();
        return;
    }
    // Assigned after resetRunCounters, which clears this map.
    downloadUnits_ = std::move(units);
    batchDownload();
}

} // namespace engine::extension
