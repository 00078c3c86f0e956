/*
 * Reads a JSON manifest into version fields, an asset table and search paths, then compares
 * versions, lists differing assets and builds the list of pending downloads. Both parse and
 * parseVersion go through loadJson, which drops earlier results before the fields are filled. The
 * parsed document is kept beside the fields: setAssetDownloadState changes both, and saveToFile
 * writes the document, not the fields. Unreadable input gives no error result; the loaded flags
 * stay false. Download units join asset paths to packageUrl_ and manifestRoot_, so parse has to
 * come first.
 */
#include "engine/assets/manifest.h"

#include "engine/core/log.h"
#include "engine/platform/file_utils.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace engine::extension {

namespace {

// Member names in the manifest file. The document refers to kKeyDownloadState without copying it,
// so that text must outlive every manifest.
constexpr const char* kKeyVersion = "version";
constexpr const char* kKeyPackageUrl = "packageUrl";
constexpr const char* kKeyManifestUrl = "remoteManifestUrl";
constexpr const char* kKeyVersionUrl = "remoteVersionUrl";
constexpr const char* kKeyGroupVersions = "groupVersions";
constexpr const char* kKeyEngineVersion = "engineVersion";
constexpr const char* kKeyAssets = "assets";
constexpr const char* kKeySearchPaths = "searchPaths";
constexpr const char* kKeyMd5 = "md5";
constexpr const char* kKeyPath = "path";
constexpr const char* kKeyCompressed = "compressed";
constexpr const char* kKeySize = "size";
constexpr const char* kKeyDownloadState = "downloadState";

// readVersionNumbers fills this many numbers, and its array parameter is declared with the same
// length; change them together.
constexpr int kVersionParts = 4;
// A manifest is three levels deep; writing a document back recurses per
// level, so a deeper one is refused before it is parsed.
constexpr int kMaxNestingDepth = 64;
constexpr unsigned kSaveIndentSpaces = 4;
// Beside the target while it is written; distinct from the downloader's
// partial-file suffix, so a stale one is never taken for a partial download.
constexpr const char* kSavingSuffix = ".saving";

// The length comes from RapidJSON, so text with a NUL inside is kept whole. The value must be a
// string.
std::string stringOf(const rapidjson::Value& value) {
    return std::string(value.GetString(), value.GetStringLength());
}

// The member's text when it is a string, else the fallback.
std::string stringMember(const rapidjson::Value& object, const char* key, const std::string& fallback = {}) {
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString()) {
        return fallback;
    }
    return stringOf(member->value);
}

// Keeps the slash: "a/b/x.json" gives "a/b/". A bare file name has no folder part and yields the
// second argument.
std::string folderOf(const std::string& path, const std::string& unchanged) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? unchanged : path.substr(0, slash + 1);
}

// Empty stays empty; a slash added there would turn a relative join into an absolute path.
std::string withTrailingSlash(const std::string& path) {
    return !path.empty() && path.back() != '/' ? path + "/" : path;
}

// One "%d" part: optional blanks and sign, then digits, saturated instead of
// overflowing. Advances pos past what it read; false when no digit follows.
bool readVersionPart(const std::string& text, std::size_t& pos, std::int64_t& value) {
    std::size_t at = pos;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // pos has not been moved yet, so a failed read leaves the caller's position and value as they
    // were.
    if (at >= text.size() || text[at] < '0' || text[at] > '9') {
        return false;
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    std::int64_t number = 0;
    // Digits past the limit are still consumed, so reading goes on at the next dot. number is at
    // most 2147483647 here, so number * 10 + 9 fits in 64 bits.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = std::min(kLimit, number * 10 + (text[at] - '0'));
    }
    value = negative ? -number : number;
    pos = at;
    return true;
}

// The deepest nesting of arrays and objects, strings skipped.
int nestingDepth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (inString) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Counts the bracket just opened: {"assets":{"a":{}}} gives 3.
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// The first member of that name (the one a read takes), or the first that is
// an object; null when there is none. Walks by index: comparing RapidJSON's
// mutable member iterators is ambiguous in C++20.
rapidjson::Value* findMember(rapidjson::Value& object, const std::string& name, bool objectOnly) {
    auto begin = object.MemberBegin();
    for (rapidjson::SizeType at = 0; at < object.MemberCount(); ++at) {
        auto& member = begin[at];
        // Lengths are compared first so that memcmp stays within both names; names with a NUL
        // inside still compare in full.
        if (member.name.GetStringLength() == name.size() &&
            std::memcmp(member.name.GetString(), name.data(), name.size()) == 0 &&
            (!objectOnly || member.value.IsObject())) {
            return &member.value;
        }
    }
    return nullptr;
}

} // namespace

// An empty URL loads nothing. A failed parse is not reported here; it shows in the loaded flags.
Manifest::Manifest(const std::string& manifestUrl) : fileUtils_(FileUtils::getInstance()) {
    if (!manifestUrl.empty()) {
        parse(manifestUrl);
    }
}

Manifest::~Manifest() = default;

// --- Reading -------------------------------------------------------------------

void Manifest::loadJson(const std::string& url) {
    clear();
    jsonParsed_ = false;
    // Leaves an empty object behind on each early return below, while jsonParsed_ stays false to
    // tell it from a file that really holds {}.
    json_.SetObject();
    if (!fileUtils_->fileExists(url)) {
        return;
    }
    std::string content = fileUtils_->getStringFromFile(url);
    if (content.empty()) {
        return;
    }
    if (nestingDepth(content) > kMaxNestingDepth) {
        log("Manifest: \"%s\" refused: nested deeper than %d levels", url.c_str(), kMaxNestingDepth);
        return;
    }
    // Iterative: the reader must not recurse per level either.
    json_.Parse<rapidjson::kParseIterativeFlag>(content.data(), content.size());
    if (json_.HasParseError()) {
        log("Manifest: \"%s\" is no valid JSON: %s at offset %zu", url.c_str(),
            rapidjson::GetParseError_En(json_.GetParseError()), json_.GetErrorOffset());
        // A failed parse leaves a null root, so the empty object is put back.
        json_.SetObject();
        return;
    }
    jsonParsed_ = true;
}

// Valid JSON may have an array or a number as its root, and FindMember needs an object. The flag
// is needed too, since a failed load also leaves an object in json_.
bool Manifest::documentIsObject() const {
    return jsonParsed_ && json_.IsObject();
}

// The old contents are gone even when reading fails, because loadJson clears first; manifestRoot_
// changes only after a successful read. It is set from the manifest's own folder, so asset paths
// resolve beside the file.
void Manifest::parse(const std::string& manifestUrl) {
    loadJson(manifestUrl);
    if (!documentIsObject()) {
        return;
    }
    manifestRoot_ = folderOf(manifestUrl, manifestRoot_);
    loadManifest(json_);
}

// Fills the version fields only: assets and search paths stay empty, loaded_ stays false and
// manifestRoot_ is not touched, even if the file is a full manifest.
void Manifest::parseVersion(const std::string& versionUrl) {
    loadJson(versionUrl);
    if (documentIsObject()) {
        loadVersion(json_);
    }
}

// loadManifest runs loadVersion first, so loaded_ implies versionLoaded_ and the first block also
// covers a full manifest. packageUrl_ and manifestRoot_ are not reset here.
void Manifest::clear() {
    if (versionLoaded_ || loaded_) {
        groups_.clear();
        groupVersions_.clear();
        remoteManifestUrl_.clear();
        remoteVersionUrl_.clear();
        version_.clear();
        engineVersion_.clear();
        versionLoaded_ = false;
    }
    if (loaded_) {
        assets_.clear();
        searchPaths_.clear();
        loaded_ = false;
    }
}

void Manifest::loadVersion(const rapidjson::Document& json) {
    remoteManifestUrl_ = stringMember(json, kKeyManifestUrl);
    remoteVersionUrl_ = stringMember(json, kKeyVersionUrl);
    version_ = stringMember(json, kKeyVersion);
    auto groups = json.FindMember(kKeyGroupVersions);
    if (groups != json.MemberEnd() && groups->value.IsObject()) {
        for (const auto& group : groups->value.GetObject()) {
            std::string name = stringOf(group.name);
            // A group whose version is not text is kept with version "0" rather than dropped.
            std::string version = group.value.IsString() ? stringOf(group.value) : "0";
            // The first entry of a repeated group wins. Pushing the name only on insertion keeps
            // groups_ free of repeats and in step with the keys of groupVersions_, which
            // versionEquals depends on.
            if (groupVersions_.emplace(name, version).second) {
                groups_.push_back(name);
            }
        }
    }
    engineVersion_ = stringMember(json, kKeyEngineVersion);
    versionLoaded_ = true;
}

void Manifest::loadManifest(const rapidjson::Document& json) {
    loadVersion(json);
    // Asset paths are appended directly, so without the slash "pkg" and "a.png" would join to
    // "pkga.png".
    packageUrl_ = withTrailingSlash(stringMember(json, kKeyPackageUrl));
    auto assets = json.FindMember(kKeyAssets);
    if (assets != json.MemberEnd() && assets->value.IsObject()) {
        // A key written twice counts by its first entry only, the one that
        // download states are later written into; taking a later one would
        // lose its state on the next save.
        std::unordered_set<std::string> seen;
        for (const auto& entry : assets->value.GetObject()) {
            std::string key = stringOf(entry.name);
            if (!seen.insert(key).second) {
                log("Manifest: asset \"%s\" repeated: only its first entry counts", key.c_str());
                continue;
            }
            if (!entry.value.IsObject()) {
                continue;
            }
            ManifestAsset asset = parseAsset(key, entry.value);
            // Checked after parseAsset because the path may have fallen back to the key; either
            // way it is later joined to manifestRoot_ as a download target.
            if (!isSafeRelativePath(asset.path)) {
                log("Manifest: asset \"%s\" skipped: its path leaves the storage folder", key.c_str());
                continue;
            }
            assets_.emplace(key, asset);
        }
    }
    auto paths = json.FindMember(kKeySearchPaths);
    if (paths != json.MemberEnd() && paths->value.IsArray()) {
        for (const auto& path : paths->value.GetArray()) {
            if (!path.IsString()) {
                continue;
            }
            std::string text = stringOf(path);
            if (!isSafeRelativePath(text)) {
                log("Manifest: search path \"%s\" skipped: it leaves the storage folder", text.c_str());
                continue;
            }
            searchPaths_.push_back(text);
        }
    }
    // Set even when assets or searchPaths is missing; such a manifest counts as loaded with empty
    // lists.
    loaded_ = true;
}

// A member that is missing or of the wrong type keeps its ManifestAsset default, and a missing
// path becomes the key. A size written as 1.5 is not an integer and is ignored.
ManifestAsset Manifest::parseAsset(const std::string& key, const rapidjson::Value& json) const {
    ManifestAsset asset;
    asset.md5 = stringMember(json, kKeyMd5);
    asset.path = stringMember(json, kKeyPath, key);
    auto compressed = json.FindMember(kKeyCompressed);
    if (compressed != json.MemberEnd() && compressed->value.IsBool()) {
        asset.compressed = compressed->value.GetBool();
    }
    auto size = json.FindMember(kKeySize);
    if (size != json.MemberEnd() && size->value.IsInt64()) {
        asset.size = size->value.GetInt64();
    }
    auto state = json.FindMember(kKeyDownloadState);
    if (state != json.MemberEnd() && state->value.IsInt()) {
        asset.downloadState = state->value.GetInt();
    }
    return asset;
}

// Purely a check of the text; the file system is not consulted. An empty path is refused as well.
bool Manifest::isSafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    // ".." is refused anywhere, so even "a..b" fails. The explicit length 3 keeps the NUL in the
    // set; built from a plain literal, the string would end before it.
    return path.find("..") == std::string::npos && path.find_first_of(std::string("\\:\0", 3)) == std::string::npos;
}

// --- Versions ------------------------------------------------------------------

bool Manifest::readVersionNumbers(const std::string& text, std::int64_t numbers[4]) {
    std::fill(numbers, numbers + kVersionParts, 0);
    if (text.empty()) {
        return true;
    }
    std::size_t pos = 0;
    for (int part = 0; part < kVersionParts; ++part) {
        if (part > 0) {
            // Anything but a dot ends the reading without an error: "1.2-beta" gives 1.2.0.0. Text
            // after the fourth part is never looked at.
            if (pos >= text.size() || text[pos] != '.') {
                break;
            }
            ++pos;
        }
        if (!readVersionPart(text, pos, numbers[part])) {
            // Only a text without a leading number is not numeric: "v1.2" fails, while "1.x" gives
            // 1.0.0.0.
            return part > 0;
        }
    }
    return true;
}

// Compares part by part, so "1.10" is above "1.9" because 10 > 9. If either side is not numeric,
// both are compared as plain text, and then "v1.10" is below "v1.9". The result is -1, 0 or 1.
int Manifest::compareVersions(const std::string& mine, const std::string& other) {
    std::int64_t a[kVersionParts];
    std::int64_t b[kVersionParts];
    bool numericA = readVersionNumbers(mine, a);
    bool numericB = readVersionNumbers(other, b);
    if (!numericA || !numericB) {
        int order = mine.compare(other);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    for (int part = 0; part < kVersionParts; ++part) {
        if (a[part] != b[part]) {
            return a[part] < b[part] ? -1 : 1;
        }
    }
    return 0;
}

// True for equal versions too, since both branches test >= 0. A given handle replaces the built-in
// comparison; other must not be null.
bool Manifest::versionGreater(const Manifest* other, VersionCompare handle) const {
    if (handle != nullptr) {
        return handle(version_, other->version_) >= 0;
    }
    return compareVersions(version_, other->version_) >= 0;
}

// Stricter than compareVersions: the version text must match exactly, so "1.0" and "1.0.0" differ
// here though they compare as 0. The groups must also be listed in the same order.
bool Manifest::versionEquals(const Manifest* other) const {
    if (version_ != other->version_ || groups_ != other->groups_) {
        return false;
    }
    for (const std::string& group : groups_) {
        // Found without a check, because loadVersion enters each group in both containers.
        auto mine = groupVersions_.find(group);
        auto theirs = other->groupVersions_.find(group);
        if (theirs == other->groupVersions_.end() || mine->second != theirs->second) {
            return false;
        }
    }
    return true;
}

// --- Differences and units ------------------------------------------------------

void Manifest::genDiff(const Manifest* other, std::unordered_map<std::string, AssetDiff>* diffMap,
                       std::vector<std::string>* unchangedKeys) const {
    // Differences are seen from this manifest towards other. With a:1, b:2, c:3 here and a:1, b:9,
    // d:4 there (key:md5), a is unchanged, b MODIFIED, c DELETED and d ADDED. MODIFIED and ADDED
    // carry the other manifest's asset, DELETED this one's.
    const auto& remote = other->assets_;
    unchangedKeys->reserve(std::max(assets_.size(), remote.size()));
    for (const auto& [key, asset] : assets_) {
        auto found = remote.find(key);
        if (found == remote.end()) {
            (*diffMap)[key] = AssetDiff{asset, AssetDiff::DiffType::DELETED};
        } else if (found->second.md5 == asset.md5) {
            // Only the md5 decides; an asset whose path or size alone changed counts as unchanged.
            unchangedKeys->push_back(key);
        } else {
            (*diffMap)[key] = AssetDiff{found->second, AssetDiff::DiffType::MODIFIED};
        }
    }
    // Shared keys were settled by the first loop, so this one only adds keys that this manifest
    // lacks.
    for (const auto& [key, asset] : remote) {
        if (assets_.find(key) == assets_.end()) {
            (*diffMap)[key] = AssetDiff{asset, AssetDiff::DiffType::ADDED};
        }
    }
}

// Lists each asset not marked SUCCESSED, so one never started is fetched along with one that was
// interrupted.
void Manifest::genResumeAssetsList(DownloadUnits* units) const {
    for (const auto& [key, asset] : assets_) {
        if (asset.downloadState == static_cast<std::int32_t>(DownloadState::SUCCESSED)) {
            continue;
        }
        // Source and target use the same relative path: packageUrl_ in front gives the URL,
        // manifestRoot_ the local file.
        units->emplace(key, DownloadUnit{key, packageUrl_ + asset.path, manifestRoot_ + asset.path, asset.size});
    }
}

// --- Search paths ----------------------------------------------------------------

std::vector<std::string> Manifest::getSearchPaths() const {
    // The root comes first and the listed paths follow in reverse: "a", "b" gives root, root +
    // "b/", root + "a/".
    std::vector<std::string> paths{manifestRoot_};
    for (auto path = searchPaths_.rbegin(); path != searchPaths_.rend(); ++path) {
        paths.push_back(manifestRoot_ + withTrailingSlash(*path));
    }
    return paths;
}

// Inserting at the front in reverse restores the listed order: "a", "b" ends as a, b, root and
// then the earlier paths, so listed folders are searched before the root. A root already present
// keeps its place.
void Manifest::prependSearchPaths() {
    std::vector<std::string> paths = fileUtils_->getSearchPaths();
    bool changed = false;
    if (std::find(paths.begin(), paths.end(), manifestRoot_) == paths.end()) {
        paths.insert(paths.begin(), manifestRoot_);
        changed = true;
    }
    for (auto path = searchPaths_.rbegin(); path != searchPaths_.rend(); ++path) {
        paths.insert(paths.begin(), manifestRoot_ + withTrailingSlash(*path));
        changed = true;
    }
    if (changed) {
        fileUtils_->setSearchPaths(paths);
    }
}

// --- Download states and writing ---------------------------------------------------

void Manifest::setAssetDownloadState(const std::string& key, DownloadState state) {
    // The state lives twice: genResumeAssetsList reads it from the table, saveToFile writes it
    // from the document. Updating only one would make a resumed update disagree with the running
    // one.
    auto found = assets_.find(key);
    if (found != assets_.end()) {
        found->second.downloadState = static_cast<std::int32_t>(state);
    }
    if (!documentIsObject()) {
        return;
    }
    rapidjson::Value* assets = findMember(json_, kKeyAssets, false);
    // Takes the first object under the key, skipping entries of another type, which cannot hold a
    // state.
    rapidjson::Value* entry = assets != nullptr && assets->IsObject() ? findMember(*assets, key, true) : nullptr;
    if (entry == nullptr) {
        return;
    }
    auto value = static_cast<int>(state);
    // A member of another type is overwritten rather than joined by a second
    // "downloadState", which a later read could take either of.
    if (rapidjson::Value* member = findMember(*entry, kKeyDownloadState, false)) {
        member->SetInt(value);
    } else {
        // StringRef stores only a pointer to the key, which is fine for a constant; the new
        // member's storage must come from the document's own allocator.
        entry->AddMember(rapidjson::StringRef(kKeyDownloadState), value, json_.GetAllocator());
    }
}

// Writes json_ with members this class does not read, so they survive a save. The text goes to a
// side file and is then renamed, so a failed write leaves an earlier manifest at filepath
// untouched.
bool Manifest::saveToFile(const std::string& filepath) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', kSaveIndentSpaces);
    json_.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    std::string saving = filepath + kSavingSuffix;
    if (!fileUtils_->writeStringToFile(text, saving)) {
        log("Manifest: could not write \"%s\"", saving.c_str());
        fileUtils_->removeFile(saving);
        return false;
    }
    if (!fileUtils_->renameFile(saving, filepath)) {
        log("Manifest: could not move \"%s\" into place", saving.c_str());
        fileUtils_->removeFile(saving);
        return false;
    }
    return true;
}

} // namespace engine::extension
