#pragma once

#include "engine/core/ref.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class FileUtils;
}

namespace engine::extension {

// One file of a manifest. Sizes are 64-bit: a float loses bytes above 16 MiB.
struct ManifestAsset {
    std::string md5;
    std::string path;
    bool compressed = false;
    std::int64_t size = 0; // bytes; 0 = unknown
    std::int32_t downloadState = 3;
};

struct AssetDiff {
    enum class DiffType : std::int32_t { ADDED = 0, DELETED = 1, MODIFIED = 2 };
    ManifestAsset asset;
    DiffType type = DiffType::ADDED;
};

struct DownloadUnit {
    std::string customId;
    std::string srcUrl;
    std::string storagePath;
    std::int64_t size = 0; // bytes; 0 = unknown
};

using DownloadUnits = std::unordered_map<std::string, DownloadUnit>;

// The JSON manifest of the asset updater: version, server addresses and every
// asset with its digest, size and download state. The same format serves the
// local manifest, the version file (only the version part is read) and the
// temporary manifest of an update in progress, whose download states let an
// interrupted update resume. The parsed document is kept so that it can be
// written back with changed download states and its members in their order.
class Manifest : public Ref {
public:
    enum class DownloadState : std::int32_t { UNSTARTED = 0, DOWNLOADING = 1, SUCCESSED = 2, UNMARKED = 3 };

    // Compares two version texts; greater or equal when it returns >= 0.
    using VersionCompare = std::int32_t (*)(const std::string& mine, const std::string& other);

    // Parses the file when the path is not empty.
    explicit Manifest(const std::string& manifestUrl = "");
    ~Manifest() override;

    void parse(const std::string& manifestUrl);
    void parseVersion(const std::string& versionUrl);

    // Greater or equal counts as greater: a local manifest as new as the
    // server's needs no update.
    bool versionGreater(const Manifest* other, VersionCompare handle = nullptr) const;
    bool versionEquals(const Manifest* other) const;
    // this = local, other = remote; only the md5 texts decide what changed.
    void genDiff(const Manifest* other, std::unordered_map<std::string, AssetDiff>* diffMap,
                 std::vector<std::string>* unchangedKeys) const;
    // Every asset not yet recorded as downloaded, stored under manifestRoot.
    void genResumeAssetsList(DownloadUnits* units) const;

    std::vector<std::string> getSearchPaths() const;
    void prependSearchPaths();

    void setAssetDownloadState(const std::string& key, DownloadState state);
    // Writes the document through a temporary file and a rename, so a crash
    // leaves either the old file or the new one; false when it could not.
    bool saveToFile(const std::string& filepath);

    const std::string& getVersion() const { return version_; }
    const std::string& getEngineVersion() const { return engineVersion_; }
    const std::string& getPackageUrl() const { return packageUrl_; }
    const std::string& getManifestFileUrl() const { return remoteManifestUrl_; }
    const std::string& getVersionFileUrl() const { return remoteVersionUrl_; }
    const std::string& getManifestRoot() const { return manifestRoot_; }
    void setManifestRoot(const std::string& root) { manifestRoot_ = root; }
    const std::unordered_map<std::string, ManifestAsset>& getAssets() const { return assets_; }
    const std::vector<std::string>& getGroups() const { return groups_; }
    const std::unordered_map<std::string, std::string>& getGroupVersions() const { return groupVersions_; }
    bool isVersionLoaded() const { return versionLoaded_; }
    bool isLoaded() const { return loaded_; }

    // A server-given relative path that may become a write or delete path:
    // not empty, not absolute, and free of "..", "\", ":" and NUL.
    static bool isSafeRelativePath(const std::string& path);
    // The numeric reading of a version text, "%d.%d.%d.%d"-style; false when
    // the text starts with no number (an empty text reads as 0.0.0.0).
    static bool readVersionNumbers(const std::string& text, std::int64_t numbers[4]);
    // <0, 0, >0 as the first version is older, equal, newer.
    static int compareVersions(const std::string& mine, const std::string& other);

private:
    void loadJson(const std::string& url);
    void clear();
    void loadVersion(const rapidjson::Document& json);
    void loadManifest(const rapidjson::Document& json);
    ManifestAsset parseAsset(const std::string& key, const rapidjson::Value& json) const;
    bool documentIsObject() const;

    bool versionLoaded_ = false;
    bool loaded_ = false;
    FileUtils* fileUtils_ = nullptr;
    std::string manifestRoot_;
    std::string packageUrl_;
    std::string remoteManifestUrl_;
    std::string remoteVersionUrl_;
    std::string version_;
    std::string engineVersion_;
    std::vector<std::string> groups_;
    std::unordered_map<std::string, std::string> groupVersions_;
    std::unordered_map<std::string, ManifestAsset> assets_;
    std::vector<std::string> searchPaths_;
    rapidjson::Document json_;
    bool jsonParsed_ = false;
};

} // namespace engine::extension
