// Writes inputs of the asset updater: manifests, a server tree of asset files
// and zip archives (sound, corrupt, traversal, setup).
//
//   make_asset_fixtures [--manifests | --zips] FOLDER
//
// Without an option FOLDER gets manifests/, zips/ and tree/; with one, only
// those files, directly in FOLDER (the seeds of the manifest and unzip fuzzers).

#include "tools/asset_fixtures/asset_fixtures.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace asset_fixtures;

// Both the manifests and the file tree are made from this list, in separate calls, so it has to
// give the same content each time. The nested zip does, as its entries carry no clock time. The
// asset "sound" has a path unlike its key, and its file goes to sounds/click.ogg.
std::vector<AssetFixture> sampleAssets() {
    AssetFixture plain{.key = "readme.txt", .content = "Tarnhold sample asset\n"};
    AssetFixture nested{.key = "textures/stone.bin", .content = std::string(3000, 's')};
    AssetFixture moved{.key = "sound", .content = "ogg", .path = "sounds/click.ogg"};
    AssetFixture bare{.key = "bare.txt", .content = "no md5 or size", .withMd5 = false, .withSize = false};
    AssetFixture packed{.key = "pack.zip",
                        .content = zipBytes({{"pack/a.txt", "a"}, {"pack/b/", ""}, {"pack/b/c.txt", "c"}}),
                        .compressed = true};
    return {plain, nested, moved, bare, packed};
}

// The manifests built from structs start as copies of remote, so a change to remote before the
// copies reaches all of them. Writing stops at the first failure.
bool writeManifests(const std::string& folder) {
    ManifestFixture remote;
    remote.version = "1.0.10";
    remote.packageUrl = "https://assets.example/pkg";
    remote.remoteManifestUrl = "https://assets.example/project.manifest";
    remote.remoteVersionUrl = "https://assets.example/version.manifest";
    remote.groupVersions = {{"base", "3"}, {"music", "1"}};
    remote.assets = sampleAssets();
    remote.searchPaths = {"extra", "more/"};

    ManifestFixture version = remote;
    // The manifest still has an "assets" member, as an empty object.
    version.assets.clear();

    ManifestFixture resume = remote;
    for (std::size_t at = 0; at < resume.assets.size(); ++at) {
        // Five assets get the states 0, 1, 2, 3 and 0.
        resume.assets[at].downloadState = static_cast<int>(at % 4);
    }

    ManifestFixture unsafe = remote;
    // One plain key, then a parent step, an absolute path and a backslash path. The address fields
    // stay those of remote.
    unsafe.assets = {{.key = "ok", .content = "1"},
                     {.key = "up", .content = "2", .path = "../escape"},
                     {.key = "abs", .content = "3", .path = "/etc/passwd"},
                     {.key = "win", .content = "4", .path = "a\\b"}};
    unsafe.searchPaths = {"..", "c:/x"};

    // The last two files are written as literal text, since manifestText quotes the version and
    // gives size and md5 their proper types, and so cannot produce the wrong ones.
    return writeFile(folder + "/project.manifest", manifestText(remote)) &&
           writeFile(folder + "/version.manifest", manifestText(version)) &&
           writeFile(folder + "/project.manifest.temp", manifestText(resume)) &&
           writeFile(folder + "/unsafe.manifest", manifestText(unsafe)) &&
           writeFile(folder + "/setup.manifest", "{\"version\": \"setup\", \"assets\": {}}\n") &&
           writeFile(folder + "/wrong_types.manifest",
                     "{\"version\": 1, \"assets\": {\"a\": {\"size\": \"9\", \"md5\": []}}, \"searchPaths\": {}}\n");
}

// A setup archive the player may import: the game tree and the manifest
// that names its package.
std::vector<ZipEntry> importableSetupEntries() {
    std::vector<ZipEntry> entries = setupEntries();
    entries.push_back({"project.manifest.temp", "{\"packageUrl\": \"https://assets.example/dxt-setup/\"}"});
    return entries;
}

// The corrupt and truncated archives are changed after being built, so they are written as plain
// bytes. The cut at 60 bytes keeps the 35 bytes of local header and name and the start of what
// follows, but loses the end record through which a zip reader finds its entries.
bool writeZips(const std::string& folder) {
    return writeZip(folder + "/setup-import.zip", importableSetupEntries()) &&
           writeZip(folder + "/sound.zip", {{"a.txt", "alpha"}, {"dir/", ""}, {"dir/b.txt", "beta"}}) &&
           writeFile(folder + "/corrupt.zip", corruptZipBytes()) &&
           writeFile(folder + "/truncated.zip", zipBytes({{"t.txt", std::string(5000, 't')}}).substr(0, 60)) &&
           writeZip(folder + "/traversal.zip", traversalEntries()) && writeZip(folder + "/setup.zip", setupEntries());
}

} // namespace

// Exits with 2 on missing arguments, 1 when something could not be written and 0 on success.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_asset_fixtures [--manifests | --zips] FOLDER\n");
        return 2;
    }
    // The folder is the last argument, and the first counts as an option only when at least two
    // are given. An option other than the two known ones leads to the full set.
    const std::string option = argc >= 3 ? argv[1] : "";
    const std::string folder = argv[argc - 1];
    bool ok = true;
    if (option == "--manifests") {
        ok = writeManifests(folder);
    } else if (option == "--zips") {
        ok = writeZips(folder);
    } else {
        ok = writeManifests(folder + "/manifests") && writeZips(folder + "/zips") &&
             writeTree(folder + "/tree", sampleAssets());
    }
    if (!ok) {
        std::fprintf(stderr, "make_asset_fixtures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
