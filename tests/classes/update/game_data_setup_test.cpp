/*
 * These tests pin the rules for getting game data in place: which local manifests still count,
 * which texture packs are offered, what a setup manifest holds, when a download or a setup archive
 * is accepted, and how an archive is unpacked. Most of them walk a table of cases, with
 * SCOPED_TRACE naming the failing row. Those that need real files build them in a temporary folder
 * of their own, and the archives are made on the spot from lists of entries. The tests that touch
 * files end by destroying the shared FileUtils instance, the one state they have in common.
 */
#include "classes/update/game_data_setup.h"
#include "classes/update/update_screen.h"

#include "engine/assets/manifest.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/asset_fixtures/asset_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using asset_fixtures::ZipEntry;

TEST(GameDataSetupTest, KeepsLocalManifestsFromTheOldestUsableVersionOn) {
    struct Case {
        const char* version;
        bool tooOld;
    };
    // Parts compare as numbers, so 3.10 lies above 3.2 although it sorts below it as text. The
    // limit is 3.2.7: "3.2.7" itself passes, while "3.2" is too old. Words such as "beta" and the
    // empty version pass too. "pre-setup" has to be among them, because MakeSetupManifest writes
    // that version and a fresh setup would otherwise be judged outdated at once.
    const Case cases[] = {
        {"3.2.6.9", true}, {"3.2.7.0", false},   {"3.10.0.0", false}, {"4", false},
        {"3.2.7", false},  {"3.2", true},        {"beta", false},     {".9", true},
        {"", false},       {"2.99.99.99", true}, {"3.2.7.1", false},  {"pre-setup", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(IsManifestVersionTooOld(c.version), c.tooOld);
    }
}

TEST(GameDataSetupTest, OffersBigTexturesOnlyWhereTheDriverCanTakeThem) {
    // The vectors are compared element by element, so the order of the packs is part of the
    // expectation.
    const std::vector<std::string> all = {"dxt-4096", "dxt", "dxt-scale4"};
    const std::vector<std::string> small = {"dxt", "dxt-scale4"};
    struct Case {
        std::int32_t maxTextureSize;
        const char* renderer;
        // A reference, so the lists above must outlive the table.
        const std::vector<std::string>& packs;
    };
    // Two conditions must both hold for the 4096 pack: a texture limit of at least 4096, with 4095
    // just failing, and a renderer name without "Intel" anywhere in it. A limit of 16384 doesn't
    // make up for the name.
    const Case cases[] = {
        {8192, "NVIDIA GeForce GTX 1060/PCIe/SSE2", all},
        {4096, "llvmpipe (LLVM 15.0.6, 256 bits)", all},
        {4096, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", small},
        {16384, "Intel", small},
        {4096, "intel lower case", all}, // the match is case-sensitive
        {4095, "AMD Radeon", small},
        {0, "", small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxTextureSize) + " " + c.renderer);
        EXPECT_EQ(ChooseAssetPacks(c.maxTextureSize, c.renderer), c.packs);
    }
}

TEST(GameDataSetupTest, WritesTheSetupManifestByteForByte) {
    // The line holding a lone tab and the empty line before it belong to the expected bytes. The
    // host is passed without a closing slash, and "dxt" becomes the folder "dxt-setup" in both
    // addresses.
    const std::string expected = "{\n"
                                 "\t\"packageUrl\": \"https://assets.example/dxt-setup/\",\n"
                                 "\t\"remoteManifestUrl\": \"https://assets.example/dxt-setup/project.manifest\",\n"
                                 "\t\"version\": \"pre-setup\",\n"
                                 "\t\"engineVersion\": \"3.15\",\n"
                                 "\n"
                                 "\t\"assets\": {},\n"
                                 "\t\n"
                                 "\t\"searchPaths\": []\n"
                                 "}\n";
    const std::string text = MakeSetupManifest("https://assets.example", "dxt");
    EXPECT_EQ(text, expected);
    // And the asset manager reads it as a setup that has downloaded nothing.
    testing_support::TempDir temp;
    // Manifest is given a path here, so the text has to be on disk first.
    const std::string path = temp.write("project.manifest", text);
    engine::extension::Manifest manifest(path);
    EXPECT_TRUE(manifest.isLoaded());
    EXPECT_EQ(manifest.getVersion(), "pre-setup");
    EXPECT_EQ(manifest.getPackageUrl(), "https://assets.example/dxt-setup/");
    EXPECT_EQ(manifest.getManifestFileUrl(), "https://assets.example/dxt-setup/project.manifest");
    EXPECT_TRUE(manifest.getAssets().empty());
    engine::FileUtils::destroyInstance();
}

TEST(GameDataSetupTest, VerifiesEachDownloadedFileWhateverItsSize) {
    testing_support::TempDir temp;
    const std::string content = "texture bytes";
    const std::string good = temp.write("good.bin", content);
    const std::string empty = temp.write("empty.bin", "");
    // Twelve million bytes, used once with its own md5 and once with a wrong one, so a check that
    // skipped hashing for large files would fail the second case.
    const std::string big(12000000, 'b');
    const std::string bigFile = temp.write("big.bin", big);
    const std::string md5 = asset_fixtures::md5Of(content);
    std::string upper = md5;
    for (char& c : upper) {
        // The cast to unsigned char matters because toupper is undefined for negative values other
        // than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const auto size = static_cast<std::int64_t>(content.size());
    struct Case {
        const char* what;
        std::string path;
        std::string md5;
        std::int64_t size;
        bool accepted;
    };
    // In the "another size" row the md5 is right and the size is 14 instead of 13, so the size
    // alone must cause the refusal. The two "nothing to check" rows point at a missing file on
    // purpose: with no md5, or with size 0, the answer is yes without the file having to exist.
    const std::vector<Case> cases = {
        {"matching", good, md5, size, true},
        {"the md5 in upper case", good, upper, size, false},
        {"another md5", good, asset_fixtures::md5Of("other"), size, false},
        {"another size", good, md5, size + 1, false},
        {"an empty file", empty, md5, size, false},
        {"a missing file", temp.file("missing.bin"), md5, size, false},
        {"no md5: nothing to check", temp.file("missing.bin"), "", size, true},
        {"no size: nothing to check", temp.file("missing.bin"), md5, 0, true},
        {"a big file", bigFile, asset_fixtures::md5Of(big), static_cast<std::int64_t>(big.size()), true},
        {"a big file, damaged", bigFile, md5, static_cast<std::int64_t>(big.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::extension::ManifestAsset asset;
        asset.md5 = c.md5;
        asset.size = c.size;
        EXPECT_EQ(VerifyDownloadedAsset(c.path, asset), c.accepted);
    }
    engine::FileUtils::destroyInstance();
}

TEST(GameDataSetupTest, AcceptsOnlyArchivesWithASetupManifestNamingItsPackage) {
    testing_support::TempDir temp;
    const std::string manifest = R"({"packageUrl": "https://assets.example/dxt-setup/", "version": "setup"})";
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        bool accepted;
    };
    // To be accepted, an archive needs an entry named exactly project.manifest.temp holding one
    // JSON object whose own packageUrl is a non-empty string. When the key appears twice the first
    // one decides, so an empty array followed by "x" is refused. The 100000 open brackets must end
    // in a plain refusal, not in a stack exhausted by recursion.
    const std::vector<Case> cases = {
        {"a setup archive", {{"project.manifest.temp", manifest}, {"a.txt", "a"}}, true},
        {"no manifest", {{"project.manifest", manifest}}, false},
        {"an empty manifest", {{"project.manifest.temp", ""}}, false},
        {"an empty packageUrl", {{"project.manifest.temp", R"({"packageUrl": ""})"}}, false},
        {"a numeric packageUrl", {{"project.manifest.temp", R"({"packageUrl": 7})"}}, false},
        {"no packageUrl", {{"project.manifest.temp", R"({"version": "1"})"}}, false},
        {"not an object", {{"project.manifest.temp", R"(["packageUrl"])"}}, false},
        {"not JSON", {{"project.manifest.temp", "packageUrl = x"}}, false},
        {"packageUrl only inside", {{"project.manifest.temp", R"({"a": {"packageUrl": "x"}})"}}, false},
        {"the first of two counts", {{"project.manifest.temp", R"({"packageUrl": [], "packageUrl": "x"})"}}, false},
        {"trailing text", {{"project.manifest.temp", R"({"packageUrl": "x"} 1)"}}, false},
        {"nested without end", {{"project.manifest.temp", std::string(100000, '[')}}, false},
        {"deep but fine", {{"project.manifest.temp", R"({"packageUrl": "x", "a": [[[[[[[[1]]]]]]]]})"}}, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The running index gives each case an archive of its own, case0.zip to case12.zip.
        const std::string path = temp.file("case" + std::to_string(index++) + ".zip");
        ASSERT_TRUE(asset_fixtures::writeZip(path, c.entries));
        EXPECT_EQ(IsAcceptedSetupArchive(path), c.accepted);
    }
    EXPECT_FALSE(IsAcceptedSetupArchive(temp.file("missing.zip")));
    // Starts with the two letters a real zip starts with, so those alone must not be enough.
    EXPECT_FALSE(IsAcceptedSetupArchive(temp.write("not-a-zip.zip", "PK but not really")));
    engine::FileUtils::destroyInstance();
}

TEST(GameDataSetupTest, UnpacksASetupArchiveIntoTheDataFolderAndKeepsTheArchive) {
    testing_support::TempDir temp;
    std::vector<ZipEntry> entries = asset_fixtures::setupEntries();
    entries.push_back({"project.manifest.temp", R"({"packageUrl": "https://assets.example/dxt-setup/"})"});
    const std::string archive = temp.file("downloads/setup.zip");
    ASSERT_TRUE(asset_fixtures::writeZip(archive, entries));
    // The closing slash is needed because entry names are appended directly to the folder below.
    const std::string folder = temp.file("data") + "/";
    UpdateScreen::SetupArchiveJob job;
    ASSERT_TRUE(UpdateScreen::UnzipSetupArchive(folder, archive, job));
    EXPECT_EQ(job.kind, 0);
    for (const ZipEntry& entry : entries) {
        // A name ending in a slash is a directory and has no bytes to compare.
        if (entry.name.back() != '/') {
            EXPECT_EQ(asset_fixtures::readFile(folder + entry.name), entry.bytes) << entry.name;
        }
    }
    EXPECT_TRUE(engine::FileUtils::getInstance()->fileExists(archive));
    // Only the last part of the archive's path ends up in the job, without "downloads/".
    EXPECT_EQ(job.name, "setup.zip");
    engine::FileUtils::destroyInstance();
}

TEST(GameDataSetupTest, RefusesArchivesThatWouldWriteOutsideTheDataFolder) {
    testing_support::TempDir temp;
    // The data folder sits one level down so that an escape still lands inside the temporary
    // folder. From root/data, "../escape.txt" leads to root/escape.txt, and so does
    // "a/../../escape.txt", so one check covers both.
    const std::string folder = temp.file("root/data") + "/";
    struct Case {
        ZipEntry entry;
        std::int32_t kind;
    };
    const std::vector<Case> cases = {
        {{"../escape.txt", "up"}, 7},
        {{"a/../../escape.txt", "inner"}, 7},
        {{"/tmp/absolute-" + std::to_string(::getpid()) + ".txt", "x"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.name);
        const std::string archive = temp.file("bad.zip");
        // A harmless entry comes first, so the archive opens properly and the refusal is due to
        // the second entry, which the message must name.
        ASSERT_TRUE(asset_fixtures::writeZip(archive, {{"inside.txt", "fine"}, c.entry}));
        UpdateScreen::SetupArchiveJob job;
        EXPECT_FALSE(UpdateScreen::UnzipSetupArchive(folder, archive, job));
        EXPECT_EQ(job.kind, c.kind);
        EXPECT_EQ(job.message, "Can not extract file " + c.entry.name);
        EXPECT_FALSE(engine::FileUtils::getInstance()->fileExists(temp.file("root/escape.txt")));
        // Meant for the absolute path, which would be written exactly where it says. The process
        // id in that name keeps parallel runs apart.
        EXPECT_FALSE(engine::FileUtils::getInstance()->fileExists(c.entry.name));
    }
    // Each failure gets a fresh job, so a kind can't be left over from an earlier one: 7 is a
    // refused entry, 9 a damaged archive, 2 one that can't be opened.
    UpdateScreen::SetupArchiveJob damaged;
    const std::string broken = temp.write("broken.zip", asset_fixtures::corruptZipBytes());
    EXPECT_FALSE(UpdateScreen::UnzipSetupArchive(folder, broken, damaged));
    EXPECT_EQ(damaged.kind, 9);
    UpdateScreen::SetupArchiveJob missing;
    EXPECT_FALSE(UpdateScreen::UnzipSetupArchive(folder, temp.file("none.zip"), missing));
    EXPECT_EQ(missing.kind, 2);
    EXPECT_EQ(missing.message, "Can not open downloaded zip file");
    engine::FileUtils::destroyInstance();
}

TEST(GameDataSetupTest, ShortensLongFolderLinesByCharacters) {
    // The 70 counts characters: 6 for "/home/" and 64 letters of two bytes each in UTF-8, 134
    // bytes in all.
    const std::string cyrillic70 = "/home/" + [] {
        std::string text;
        for (int i = 0; i < 64; ++i) {
            text += "Ж";
        }
        return text;
    }();
    // The first 30 characters stay (6 + 24 letters), then three dots, then the last 27, which
    // makes 60. Cutting by bytes would split a letter, since 27 is odd and each letter takes two.
    std::string cyrillicShort = "/home/";
    for (int i = 0; i < 24; ++i) {
        cyrillicShort += "Ж";
    }
    cyrillicShort += "...";
    for (int i = 0; i < 27; ++i) {
        cyrillicShort += "Ж";
    }
    const std::string ascii60(60, 'a');
    // One character over the limit: 30 + 1 + 3 + 27 = 61. The "xmmm" in the middle gives way to
    // the dots and leaves 60, whereas a line of exactly 60 stays untouched.
    const std::string ascii61 = std::string(30, 'h') + "x" + std::string(3, 'm') + std::string(27, 't');
    struct Case {
        std::string folder;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"E:/Games/Tarnhold/", "E:/Games/Tarnhold/"},
        {ascii60, ascii60},
        {ascii61, std::string(30, 'h') + "..." + std::string(27, 't')},
        {cyrillic70, cyrillicShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(ShortenFolderLine(c.folder), c.shown);
    }
}

} // namespace
