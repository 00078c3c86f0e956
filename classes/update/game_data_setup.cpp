/*
 * Decides what a game data setup may start from and what it may accept. The flow runs from the
 * choice of packs to the manifest made for one of them, and then to the checks of what was
 * downloaded or picked as an archive. An archive is judged by its manifest entry alone, through
 * the same streaming JSON check that serves a manifest's text. The functions keep no state between
 * calls.
 */
#include "classes/update/game_data_setup.h"

#include "classes/common/string_helper.h"
#include "engine/assets/asset_verify.h"
#include "engine/assets/manifest.h"
#include "engine/core/utf8_string.h"
#include "engine/platform/file_utils.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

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
// Carries the closing "/", so the manifest's file name can be appended directly.
constexpr const char* kSetupFolderSuffix = "-setup/";
constexpr const char* kManifestFileName = "project.manifest";
constexpr const char* kFolderLineEllipsis = "...";
constexpr const char* kPackageUrlMember = "packageUrl";

// Reads a setup manifest as a stream of events, keeping only what the check
// needs: no document is built, so nesting costs neither stack nor memory
// beyond the limit, past which the text is refused.
struct SetupManifestCheck : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SetupManifestCheck> {
    static constexpr int kMaxNesting = 64;

    bool enter(bool isObject) {
        if (depth == 0) {
            topIsObject = isObject;
        }
        // With the limit of 64, the 65th open object or array returns false. That ends the parse
        // with an error, so the whole text is refused.
        return ++depth <= kMaxNesting;
    }
    bool leave() {
        --depth;
        return true;
    }
    bool StartObject() { return enter(true); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool StartArray() { return enter(false); }
    bool EndArray(rapidjson::SizeType) { return leave(); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        // Only the first member of the name counts, as a lookup finds it.
        atPackageUrl = depth == 1 && !packageUrlSeen && std::string(text, length) == kPackageUrlMember;
        packageUrlSeen = packageUrlSeen || atPackageUrl;
        return true;
    }
    bool String(const char*, rapidjson::SizeType length, bool) {
        // The depth matters for {"packageUrl": ["x"]}: the flag is still set when "x" arrives, but
        // at depth 2, so it does not count as the address.
        if (atPackageUrl && depth == 1) {
            packageUrlGiven = length > 0;
        }
        atPackageUrl = false;
        return true;
    }
    // Any other value of "packageUrl" is not a text.
    bool Default() {
        // The base handler sends null, booleans and numbers here, so {"packageUrl": 5} leaves
        // packageUrlGiven false.
        atPackageUrl = false;
        return true;
    }

    int depth = 0;
    bool topIsObject = false;
    bool atPackageUrl = false;
    bool packageUrlSeen = false;
    bool packageUrlGiven = false;
};

} // namespace

bool IsManifestVersionTooOld(const std::string& version) {
    if (version.empty()) {
        return false;
    }
    return engine::extension::Manifest::compareVersions(version, kOldestUsableVersion) < 0;
}

std::vector<std::string> ChooseAssetPacks(std::int32_t maxTextureSize, const std::string& renderer) {
    std::vector<std::string> packs;
    // The renderer test is a case-sensitive search anywhere in the name. A size of 8192 without
    // "Intel" in the name gives all three packs, and with it only "dxt" and "dxt-scale4".
    if (maxTextureSize >= kBigTextureSize && renderer.find(kBigTextureExcludedRenderer) == std::string::npos) {
        packs.emplace_back(kBigTexturePack);
    }
    packs.emplace_back(kDefaultTexturePack);
    packs.emplace_back(kSmallTexturePack);
    return packs;
}

std::string MakeSetupManifest(const std::string& assetServerBaseUrl, const std::string& pack) {
    // For the pack "dxt" this is the base followed by "/dxt-setup/". The base should come without
    // a closing "/", or the address gets two.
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
    SetupManifestCheck check;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    // The iterative flag keeps the parser from calling itself for each nesting level. A syntax
    // error, text after the root value or a handler's false all make the result convert to false.
    const rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag>(stream, check);
    return parsed && check.topIsObject && check.packageUrlGiven;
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
    // Copied by size, as the buffer need not end in a zero byte. The buffer belongs to this
    // function and is freed once the copy exists.
    const std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    std::free(bytes);
    return !text.empty() && IsAcceptedSetupManifest(text);
}

std::string ShortenFolderLine(const std::string& folder) {
    engine::Utf8String line(folder);
    if (line.length() < kFolderLineShortenFrom) {
        return folder;
    }
    // Counts characters, not bytes, so Cyrillic folder names are not cut inside a letter. A line
    // of 61 loses the four characters from index 30 on, leaving 57, and the three dots make it 60;
    // a line of 60 was returned unchanged above.
    while (line.length() > kFolderLineHead + kFolderLineTail) {
        line.deleteChar(kFolderLineHead);
    }
    line.insert(kFolderLineHead, kFolderLineEllipsis);
    return line.toString(line.length());
}
