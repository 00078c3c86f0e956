#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writers of the asset updater's inputs for tests, fuzzing seeds and
// benchmarks: JSON manifests, trees of asset files and zip archives, sound
// and broken.
namespace asset_fixtures {

struct ZipEntry {
    std::string name; // a name ending in "/" is a folder entry
    std::string bytes;
};

// Writes a zip archive with deflated entries, creating missing folders; false
// when it cannot.
bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries);
// The bytes of such an archive.
std::string zipBytes(const std::vector<ZipEntry>& entries);
// An archive whose first entry's compressed data is damaged, so unpacking
// fails on reading it.
std::string corruptZipBytes();
// An archive of one deflated entry whose declared size is not what its data
// inflates to (its checksum is that of the whole data): more data than
// declared when declaredSize is smaller than the content, less when larger.
std::string misdeclaredZipBytes(const std::string& name, const std::string& content, std::uint64_t declaredSize);
// An archive that tries to write outside its folder, one way per entry.
std::vector<ZipEntry> traversalEntries();
// A setup archive: a small game tree with folder entries.
std::vector<ZipEntry> setupEntries();

struct AssetFixture {
    std::string key{};
    std::string content{}; // what the server serves
    std::string path{};    // empty: the key is the path
    bool compressed = false;
    bool withMd5 = true;
    bool withSize = true;
    int downloadState = -1; // -1: not written
};

struct ManifestFixture {
    std::string version = "1.0.0";
    std::string packageUrl;
    std::string remoteManifestUrl;
    std::string remoteVersionUrl;
    std::vector<std::pair<std::string, std::string>> groupVersions;
    std::vector<AssetFixture> assets;
    std::vector<std::string> searchPaths;
};

// The manifest's JSON text; md5 and size are those of each asset's content.
std::string manifestText(const ManifestFixture& manifest);
// The lower-case hexadecimal MD5 of bytes.
std::string md5Of(const std::string& bytes);

// Writes bytes to a file, creating missing folders.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Writes each asset's content under folder + its path (the server's tree).
bool writeTree(const std::string& folder, const std::vector<AssetFixture>& assets);

} // namespace asset_fixtures
