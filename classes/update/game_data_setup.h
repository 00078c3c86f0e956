#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine::extension {
struct ManifestAsset;
} // namespace engine::extension

// The rules of the game data setup that need no scene: which local manifest
// is too old to keep, which texture packs this machine may install, the
// local manifest a pack choice starts from, the check of each downloaded
// file, the test a setup archive must pass and the data folder's line on
// screen.

// The manifest versions the setup knows by name.
constexpr const char* kSetupRunningVersion = "setup";
constexpr const char* kPreSetupVersion = "pre-setup";
// Manifests older than this are not used.
constexpr const char* kOldestUsableVersion = "3.2.7.0";

// The texture packs, best first.
constexpr const char* kBigTexturePack = "dxt-4096";
constexpr const char* kDefaultTexturePack = "dxt";
constexpr const char* kSmallTexturePack = "dxt-scale4";
// Big textures need this texture size, and are kept from Intel drivers.
constexpr std::int32_t kBigTextureSize = 4096;
constexpr const char* kBigTextureExcludedRenderer = "Intel";

// The entry of a setup archive that carries its manifest.
constexpr const char* kSetupArchiveManifestEntry = "project.manifest.temp";

// A folder line of this many characters or more is shortened to its first
// kFolderLineHead characters, "..." and its last kFolderLineTail.
constexpr std::int32_t kFolderLineShortenFrom = 61;
constexpr std::int32_t kFolderLineHead = 30;
constexpr std::int32_t kFolderLineTail = 27;

// True when a local manifest of this version is to be deleted: lower than
// the oldest usable version by the manifest's own comparison. An empty
// version is kept.
bool IsManifestVersionTooOld(const std::string& version);

// The packs offered, best first.
std::vector<std::string> ChooseAssetPacks(std::int32_t maxTextureSize, const std::string& renderer);

// The local manifest that a first setup of `pack` starts from: it names the
// pack's setup folder on the asset server and nothing else.
std::string MakeSetupManifest(const std::string& assetServerBaseUrl, const std::string& pack);

// Whether a downloaded file is the asset the manifest describes: assets
// without an md5 or a size pass; otherwise the file must have the size and
// an MD5 equal to the md5 text, which the manifest writes in lower case (an
// upper-case text never matches). Any thread.
bool VerifyDownloadedAsset(const std::string& storagePath, const engine::extension::ManifestAsset& asset);

// Whether the file is a setup archive: a zip whose manifest entry is a JSON
// object with a non-empty "packageUrl" text.
bool IsAcceptedSetupArchive(const std::string& archivePath);
// The same test on the manifest entry's text.
bool IsAcceptedSetupManifest(const std::string& text);

// The folder as the progress line shows it.
std::string ShortenFolderLine(const std::string& folder);
