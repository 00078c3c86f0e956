#include "classes/update/game_data_setup.h"

#include "classes/common/string_helper.h"
#include "engine/assets/asset_verify.h"
#include "engine/assets/manifest.h"
#include "engine/core/utf8_string.h"
#include "engine/platform/file_utils.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Tabs, an empty line before "assets" and a line of one tab before
// "searchPaths", as the setup's tools write manifests.
constexpr const char* kSetupManifestTemplate = "{\n"
                                               "\t\"packageUrl\": \"%s\",\n"
                                               "\t\"remoteManifestUrl\": \"%s\",\n"
                                               "\t\"version\": \"pre-setup\",\n"
                                               "\t\"engineVersion\": \"3.15\",\n"
                                               "\n"
                                               "\t\"assets\": {},\n"
                                               "\t\n"
                                               "\t\"searchPaths\": []\n"
                                               "}\n";
constexpr const char* kSetupFolderSuffix = "-setup/";
constexpr const char* kManifestFileName = "project.manifest";
constexpr const char* kFolderLineEllipsis = "...";
constexpr const char* kPackageUrlMember = "packageUrl";

} // namespace

bool IsManifestVersionTooOld(const std::string& version) {
    if (version.empty()) {
        return false;
    }
    return engine::extension::Manifest::compareVersions(version, kOldestUsableVersion) < 0;
}

std::vector<std::string> ChooseAssetPacks(std::int32_t maxTextureSize, const std::string& renderer) {
    std::vector<std::string> packs;
    if (maxTextureSize >= kBigTextureSize && renderer.find(kBigTextureExcludedRenderer) == std::string::npos) {
        packs.emplace_back(kBigTexturePack);
    }
    packs.emplace_back(kDefaultTexturePack);
    packs.emplace_back(kSmallTexturePack);
    return packs;
}

std::string MakeSetupManifest(const std::string& assetServerBaseUrl, const std::string& pack) {
    const std::string packageUrl = assetServerBaseUrl + "/" + pack + kSetupFolderSuffix;
    const std::string manifestUrl = packageUrl + kManifestFileName;
    std::string text;
    StringFormat(text, kSetupManifestTemplate, packageUrl.c_str(), manifestUrl.c_str());
    return text;
}

bool VerifyDownloadedAsset(const std::string& storagePath, const engine::extension::ManifestAsset& asset) {
    if (asset.md5.empty() || asset.size == 0) {
        return true;
    }
    // The file check compares digests without regard to case; the manifest's
    // digests are lower case, and any other text is a damaged entry.
    if (std::any_of(asset.md5.begin(), asset.md5.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return false;
    }
    return engine::extension::verifyAssetFile(storagePath, asset);
}

bool IsAcceptedSetupManifest(const std::string& text) {
    rapidjson::Document json;
    json.Parse(text.c_str(), text.size());
    if (json.HasParseError() || !json.IsObject()) {
        return false;
    }
    if (!json.HasMember(kPackageUrlMember)) {
        return false;
    }
    const rapidjson::Value& packageUrl = json[kPackageUrlMember];
    return packageUrl.IsString() && packageUrl.GetStringLength() > 0;
}

bool IsAcceptedSetupArchive(const std::string& archivePath) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->fileExists(archivePath)) {
        return false;
    }
    std::int32_t size = 0;
    unsigned char* bytes = files->getFileDataFromZip(archivePath, kSetupArchiveManifestEntry, &size);
    if (bytes == nullptr) {
        return false;
    }
    const std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    std::free(bytes);
    return !text.empty() && IsAcceptedSetupManifest(text);
}

std::string ShortenFolderLine(const std::string& folder) {
    engine::Utf8String line(folder);
    if (line.length() < kFolderLineShortenFrom) {
        return folder;
    }
    while (line.length() > kFolderLineHead + kFolderLineTail) {
        line.deleteChar(kFolderLineHead);
    }
    line.insert(kFolderLineHead, kFolderLineEllipsis);
    return line.toString(line.length());
}
