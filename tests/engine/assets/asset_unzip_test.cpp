/*
 * Unpacks small archives inside a temporary folder and checks what lands on disk, which error kind
 * comes back and whether the progress counters return to zero. The fixture makes a new FileUtils
 * instance and an empty root for every test, and tests put their archives directly in root because
 * decompress unpacks beside the archive it is given. Later tests feed it hostile names, a symbolic
 * link, damaged archives and false sizes. The last one leaves archives aside and checks
 * verifyAssetFile against lengths and digests.
 */
#include "engine/assets/asset_unzip.h"
#include "engine/assets/asset_verify.h"
#include "engine/assets/manifest.h"
#include "engine/platform/file_utils.h"

#include "tests/support/temp_dir.h"
#include "tools/asset_fixtures/asset_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::FileUtils;
using engine::extension::decompress;
using engine::extension::ManifestAsset;
using engine::extension::UnzipError;
using engine::extension::UnzipErrorKind;
using engine::extension::UnzipProgress;
using engine::extension::verifyAssetFile;
namespace fs = std::filesystem;

// A storage folder "root/" inside a folder whose other contents must never
// change, and the list of every file below the outer folder.
class AssetUnzipTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        FileUtils::getInstance();
        // The trailing slash matters twice: tests build paths by plain concatenation, and
        // filesOutsideRoot matches root as a prefix, where without the slash a sibling such as
        // "root2" would pass as inside.
        root = temp.file("root") + "/";
        fs::create_directories(root);
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    std::string archive(const std::vector<asset_fixtures::ZipEntry>& entries, const std::string& name = "a.zip") {
        std::string path = root + name;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a string.
        EXPECT_TRUE(asset_fixtures::writeZip(path, entries));
        return path;
    }

    std::vector<std::string> filesOutsideRoot() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
            std::string path = entry.path().string();
            // rfind with position 0 matches only at the start, so it is a prefix test. The
            // iterator also lists the root folder itself, as "root" without the slash, and the
            // second condition keeps that entry out of the result.
            if (path.rfind(root, 0) != 0 && path + "/" != root) {
                found.push_back(path);
            }
        }
        return found;
    }

    std::string root;
    // Shared by all decompress calls within a test, so a zero at the end shows that every call,
    // failed ones included, gave back what it added.
    UnzipProgress progress;
};

TEST_F(AssetUnzipTest, UnpacksFilesAndFoldersFromMemoryRemovingTheArchive) {
    // Names ending in "/" are folder entries. "dir/sub/" has no entry of its own, so unpacking
    // b.txt has to create that folder.
    std::string zip = archive({{"a.txt", "alpha"}, {"dir/", ""}, {"dir/sub/b.txt", "beta"}, {"empty/", ""}});
    UnzipError error;
    ASSERT_TRUE(decompress(zip, &error, &progress)) << error.message;
    EXPECT_EQ(asset_fixtures::readFile(root + "a.txt"), "alpha");
    EXPECT_EQ(asset_fixtures::readFile(root + "dir/sub/b.txt"), "beta");
    EXPECT_TRUE(fs::is_directory(root + "empty"));
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_EQ(progress.total.load(), 0) << "the counters give back what the archive added";
    EXPECT_EQ(progress.done.load(), 0);
}

TEST_F(AssetUnzipTest, RefusesEveryNameThatWouldLeaveTheFolder) {
    // "a/../../escape.txt" goes down one folder and up two, ending one above root. The run of 1024
    // characters is the shortest length refused, as the 1023 checked at the end is accepted.
    const std::vector<std::string> names = {
        "../escape.txt",        "a/../../escape.txt",   "..", "/tmp/absolute.txt", "a\\..\\escape.txt", "c:escape.txt",
        std::string(1024, 'n'), std::string(2000, 'n'),
    };
    for (const std::string& name : names) {
        std::string zip = archive({{name, "bad"}});
        UnzipError error;
        EXPECT_FALSE(decompress(zip, &error, &progress)) << name.substr(0, 40);
        EXPECT_EQ(error.kind, UnzipErrorKind::EXTRACT_ENTRY) << name.substr(0, 40);
    }
    EXPECT_EQ(filesOutsideRoot(), std::vector<std::string>{});
    // This path lies outside the temporary folder, so filesOutsideRoot can't see it and it needs
    // its own check.
    EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
    EXPECT_TRUE(engine::extension::isSafeEntryName("a/..b/c..")) << "dots inside a name are no segment";
    EXPECT_TRUE(engine::extension::isSafeEntryName(std::string(1023, 'n')));
}

TEST_F(AssetUnzipTest, DoesNotWriteThroughASymbolicLinkInTheFolder) {
    fs::create_directories(temp.file("outside"));
    fs::create_directory_symlink(temp.file("outside"), root + "link");
    // The entry name holds no ".." and is harmless as text; only the link already on disk leads it
    // out of root. Checking names alone would not catch this.
    std::string zip = archive({{"link/planted.txt", "x"}});
    UnzipError error;
    EXPECT_FALSE(decompress(zip, &error, &progress));
    EXPECT_EQ(error.kind, UnzipErrorKind::EXTRACT_ENTRY);
    EXPECT_FALSE(fs::exists(temp.file("outside/planted.txt")));
}

TEST_F(AssetUnzipTest, ReportsEachFailureWithItsKind) {
    struct Case {
        const char* label;
        std::string path;
        UnzipErrorKind kind;
    };
    asset_fixtures::writeFile(root + "corrupt.zip", asset_fixtures::corruptZipBytes());
    // A zip keeps its central directory at the end, so the first 60 bytes lack it and opening
    // fails before any entry is read.
    asset_fixtures::writeFile(root + "truncated.zip",
                              asset_fixtures::zipBytes({{"t.txt", std::string(5000, 't')}}).substr(0, 60));
    asset_fixtures::writeFile(root + "blocker", "a file where a folder is needed");
    archive({{"blocker/inside.txt", "x"}}, "blocked.zip");
    // The reverse of the blocker: a folder already holds the name that the entry needs for its
    // file.
    fs::create_directories(root + "taken.txt");
    archive({{"taken.txt", "x"}}, "taken.zip");
    // "bare.zip" has no slash, so there is no folder part to unpack into, and it fails with its
    // own kind rather than as a missing file.
    const Case cases[] = {
        {"no folder", "bare.zip", UnzipErrorKind::NO_ROOT_PATH},
        {"missing", root + "missing.zip", UnzipErrorKind::CANNOT_OPEN},
        {"truncated", root + "truncated.zip", UnzipErrorKind::CANNOT_OPEN},
        {"corrupt data", root + "corrupt.zip", UnzipErrorKind::READ_ENTRY},
        {"file in the way of a folder", root + "blocked.zip", UnzipErrorKind::CREATE_DIRECTORY},
        {"folder in the way of a file", root + "taken.zip", UnzipErrorKind::CREATE_FILE},
    };
    for (const Case& c : cases) {
        UnzipError error;
        EXPECT_FALSE(decompress(c.path, &error, &progress)) << c.label;
        EXPECT_EQ(error.kind, c.kind) << c.label << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << c.label;
    }
    EXPECT_EQ(progress.total.load(), 0);
    EXPECT_EQ(progress.done.load(), 0);
}

TEST_F(AssetUnzipTest, AnEntryThatDoesNotInflateToItsDeclaredSizeFailsAndLeavesNothing) {
    const std::string content(200000, 'z');
    struct Case {
        const char* label;
        std::uint64_t declared;
        bool ok;
    };
    // With 200000 bytes of content, the declared sizes are 1000, 199999, 205000 and 200000. Only
    // the exact one may succeed; one byte of difference is enough to fail.
    const Case cases[] = {
        {"inflates past its size", 1000, false},
        {"inflates past its size by one byte", content.size() - 1, false},
        {"ends short of its size", content.size() + 5000, false},
        {"as declared", content.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = asset_fixtures::misdeclaredZipBytes("big.bin", content, c.declared);
        ASSERT_FALSE(bytes.empty());
        asset_fixtures::writeFile(root + "m.zip", bytes);
        UnzipError error;
        EXPECT_EQ(decompress(root + "m.zip", &error, &progress), c.ok) << error.message;
        if (c.ok) {
            EXPECT_EQ(asset_fixtures::readFile(root + "big.bin"), content);
            // Leaves root without the unpacked file, so a case added after this one could still
            // rely on the empty folder check.
            fs::remove(root + "big.bin");
            continue;
        }
        EXPECT_EQ(error.kind, UnzipErrorKind::READ_ENTRY);
        EXPECT_EQ(error.message, "Can not read compressed file big.bin");
        // m.zip was written into root just above, so an empty folder means that the failed call
        // removed the archive as well as the partial big.bin.
        EXPECT_TRUE(fs::is_empty(root)) << "nothing half-written is left";
    }
    EXPECT_EQ(progress.total.load(), 0);
    EXPECT_EQ(progress.done.load(), 0);
}

TEST_F(AssetUnzipTest, UnpacksTheSetupArchive) {
    std::string zip = archive(asset_fixtures::setupEntries(), "setup.zip");
    UnzipError error;
    // Passing nullptr shows that progress counters are optional.
    ASSERT_TRUE(decompress(zip, &error, nullptr)) << error.message;
    EXPECT_EQ(fs::file_size(root + "game/textures/blank.bin"), 70000u) << "more than one copy block";
    EXPECT_EQ(asset_fixtures::readFile(root + "game/worlds/sample/World.xml"), "<World/>\n");
}

TEST_F(AssetUnzipTest, VerificationComparesLengthAndDigest) {
    const std::string content = "the asset's bytes";
    const std::string path = temp.write("asset.bin", content);
    const std::string digest = asset_fixtures::md5Of(content);
    std::string upper = digest;
    for (char& c : upper) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char can hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Case {
        const char* label;
        std::string path;
        std::string md5;
        std::int64_t size;
        bool ok;
    };
    // A size of 0 or an empty digest means that value is not compared: the 17-byte file passes
    // with size 0. A missing file or a folder still fails with nothing to compare.
    const Case cases[] = {
        {"both match", path, digest, static_cast<std::int64_t>(content.size()), true},
        {"digest in capitals", path, upper, 0, true},
        {"nothing to compare", path, "", 0, true},
        {"short by one", path, "", static_cast<std::int64_t>(content.size()) + 1, false},
        {"other digest", path, asset_fixtures::md5Of("other"), 0, false},
        {"digest cut short", path, digest.substr(0, 31), 0, false},
        {"missing file", temp.file("missing.bin"), "", 0, false},
        {"a folder", temp.path(), "", 0, false},
    };
    for (const Case& c : cases) {
        ManifestAsset asset;
        asset.md5 = c.md5;
        asset.size = c.size;
        EXPECT_EQ(verifyAssetFile(c.path, asset), c.ok) << c.label;
    }
    const std::string big = temp.write("big.bin", std::string(200000, 'q'));
    ManifestAsset bigAsset;
    // The expected digest comes from the string in memory, the other from the file, so a block
    // skipped or read twice would make them differ.
    bigAsset.md5 = asset_fixtures::md5Of(std::string(200000, 'q'));
    EXPECT_TRUE(verifyAssetFile(big, bigAsset)) << "read in several blocks";
}

} // namespace
