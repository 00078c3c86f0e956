#pragma once

#include "engine/assets/asset_apply.h"
#include "engine/assets/asset_unzip.h"
#include "engine/assets/event_assets_manager_ex.h"
#include "engine/assets/manifest.h"
#include "engine/core/ref.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class EventDispatcher;
class FileUtils;
namespace network {
class DownloadTask;
class Downloader;
} // namespace network
} // namespace engine

namespace engine::extension {

// Keeps a folder of game data in step with an asset server: compares the
// local manifest with the server's, downloads new and changed assets into
// storagePath + "_temp/", verifies each on a worker, unpacks zipped ones,
// then moves everything into the storage folder and makes the new manifest
// the local one. An interrupted update resumes from the temporary manifest,
// which records each asset's download state. Everything it has to say goes
// to listeners as EventAssetsManagerEx under getEventName(). Main thread
// only; unpacking, verification and the final move run on the worker pool.
class AssetsManagerEx : public Ref {
public:
    enum class State : std::int32_t {
        UNCHECKED = 0,
        PREDOWNLOAD_VERSION = 1,
        DOWNLOADING_VERSION = 2,
        VERSION_LOADED = 3,
        PREDOWNLOAD_MANIFEST = 4,
        DOWNLOADING_MANIFEST = 5,
        MANIFEST_LOADED = 6,
        NEED_UPDATE = 7,
        UPDATING = 8,
        UNZIPPING = 9, // never entered; kept for the numbering
        APPLYING = 10,
        UP_TO_DATE = 11,
        FAIL_TO_UPDATE = 12,
    };

    // Decides whether a downloaded file is the asset; runs on a worker. An
    // empty callback means verifyAssetFile (length and MD5).
    using VerifyCallback = std::function<bool(const std::string& path, const ManifestAsset& asset)>;

    static constexpr std::uint32_t kMaxConcurrentTasks = 8;
    static constexpr std::uint32_t kDownloadTimeoutSeconds = 15;
    // A byte-progress event at least this often while the whole percent stays.
    static constexpr std::chrono::milliseconds kProgressInterval{300};
    // The temporary manifest is saved each time this fraction of files is done.
    static constexpr float kSavePointStep = 0.1f;

    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    ~AssetsManagerEx() override;

    void update();
    // Downloads only the given units (the update scene passes getFailedAssets()).
    void updateAssets(const DownloadUnits& assets);

    State getState() const { return state_; }
    const Manifest* getLocalManifest() const { return localManifest_; }
    const Manifest* getRemoteManifest() const { return remoteManifest_; }
    const DownloadUnits& getFailedAssets() const { return failedUnits_; }
    const std::string& getStoragePath() const { return storagePath_; }
    const std::string& getEventName() const { return eventName_; }
    std::int32_t getUnzipTotal() const { return unzipProgress_.total.load(); }
    std::int32_t getUnzipDone() const { return unzipProgress_.done.load(); }
    std::int32_t getApplyTotal() const { return applyProgress_.total.load(); }
    std::int32_t getApplyDone() const { return applyProgress_.done.load(); }
    void setVerifyCallback(VerifyCallback callback) { verifyCallback_ = std::move(callback); }

    // The downloader's callbacks, on the main thread.
    virtual void onError(const network::DownloadTask& task, std::int32_t errorCode, std::int32_t errorCodeInternal,
                         const std::string& errorMessage);
    virtual void onProgress(double total, double downloaded, const std::string& url, const std::string& customId);
    virtual void onSuccess(const std::string& srcUrl, const std::string& storagePath, const std::string& customId);

private:
    using EventCode = EventAssetsManagerEx::EventCode;

    void initManifests();
    void loadLocalManifest();
    void dispatchUpdateEvent(EventCode code, const std::string& assetId = "", const std::string& message = "",
                             std::int32_t curleCode = 0, std::int32_t curlmCode = 0);
    void setSlot(Manifest*& slot, Manifest* manifest);

    void downloadVersion();
    void parseVersion();
    void downloadManifest();
    void parseManifest();
    // Compares the local and the remote version and says so with an event:
    // up to date (the temporary folder goes) or a new version. True when the
    // remote is newer and an update was asked for.
    bool announceRemoteVersion();
    void startUpdate();
    void resetRunCounters();
    void batchDownload();
    void queueDownload();
    void saveTempManifest();
    void verifyDownloadedAsset(const std::string& customId, const std::string& storagePath);
    void afterVerification(const std::string& customId, const std::string& storagePath, bool ok);
    void decompressDownloadedZip(const std::string& customId, const std::string& storagePath);
    void fileSuccess(const std::string& customId, const std::string& storagePath);
    void fileError(const std::string& customId, const std::string& errorMessage, std::int32_t curleCode = 0,
                   std::int32_t curlmCode = 0);
    void onDownloadUnitsFinished();
    void updateSucceed();
    void onApplied(bool done);
    std::shared_ptr<ApplyPlan> makeApplyPlan() const;
    // Keeps the manager alive to the end of the frame: a listener or a
    // completion may drop the last outside reference while it is still at work.
    void holdForThisFrame();

    std::string eventName_;
    EventDispatcher* eventDispatcher_ = nullptr;
    FileUtils* fileUtils_ = nullptr;
    State state_ = State::UNCHECKED;
    std::unique_ptr<network::Downloader> downloader_;

    std::string manifestUrl_;
    std::string storagePath_;
    std::string tempStoragePath_;
    std::string tempVersionPath_;
    std::string cacheManifestPath_;
    std::string tempManifestPath_;

    // Each slot holds one reference; the temporary and the remote slot may
    // name the same manifest.
    Manifest* localManifest_ = nullptr;
    Manifest* tempManifest_ = nullptr;
    Manifest* remoteManifest_ = nullptr;
    bool inited_ = false;
    bool updateRequested_ = false;

    DownloadUnits downloadUnits_;
    DownloadUnits failedUnits_;
    std::vector<std::string> queue_;
    std::uint32_t currConcurrentTask_ = 0;
    float percent_ = 0;
    float percentByFile_ = 0;
    std::chrono::steady_clock::time_point lastProgressTime_;
    bool totalEnabled_ = false;
    std::size_t sizeCollected_ = 0;
    std::int64_t totalSize_ = 0;
    std::unordered_map<std::string, std::int64_t> downloadedSize_;
    std::int64_t downloadedTotal_ = 0; // the sum of downloadedSize_, kept as it changes
    std::size_t totalToDownload_ = 0;
    std::size_t totalWaitToDownload_ = 0;
    float nextSavePoint_ = 0;

    UnzipProgress unzipProgress_;
    ApplyProgress applyProgress_;
    VerifyCallback verifyCallback_;
};

} // namespace engine::extension
