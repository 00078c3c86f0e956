/*
 * Feeds short JSON texts to Manifest and checks how it reads them, compares versions, finds
 * differences, lists what is left to download, saves itself and sets search paths. Nothing here
 * uses the network: a text is written to the test's own temporary folder and parsed from there,
 * mostly by the constructor. Manifests are reference counted, so Held wraps each one and releases
 * it at the end of its scope. The FileUtils singleton is shared by manifest and test, and its
 * resource root points to the same folder.
 */
#include "engine/assets/manifest.h"
#include "engine/platform/file_utils.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::FileUtils;
using engine::extension::AssetDiff;
using engine::extension::DownloadUnits;
using engine::extension::Manifest;

// A fresh file-utility instance and a folder for manifest files.
class ManifestTest : public testing_support::TempDirTest {
protected:
    // FileUtils is made anew because prependSearchPaths() changes its list, which would otherwise
    // carry over to the next test. root ends in a slash so that names can be appended to it.
    void SetUp() override {
        FileUtils::destroyInstance();
        root = temp.path() + "/";
        FileUtils::getInstance()->setDefaultResourceRootPath(root);
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // Writes the text and parses it into a new manifest; the caller releases it.
    Manifest* load(const std::string& name, const std::string& json) { return new Manifest(temp.write(name, json)); }

    // The version goes into the JSON as it is, without escaping, so it must not contain quotes or
    // backslashes.
    static std::string withVersion(const std::string& version) {
        return R"({"version": ")" + version + R"(", "assets": {}})";
    }

    std::string root;
};

// Releases a manifest at the end of a scope.
struct Held {
    // Takes over the reference that new gave and does not retain. A Held must not be copied, since
    // each copy would release the same manifest, and nobody else may release it.
    explicit Held(Manifest* manifest) : m(manifest) {}
    ~Held() { m->release(); }
    Manifest* operator->() const { return m; }
    Manifest* m;
};

TEST_F(ManifestTest, ComparesVersionsNumericallyByteWiseWhenEitherIsNoNumberAndEqualCountsAsGreater) {
    struct Case {
        const char* mine;
        const char* other;
        bool greater;
    };
    const Case cases[] = {
        {"1.0.2", "1.0.10", false},
        {"1.0.10", "1.0.2", true},
        {"1.2", "1.2.0.0", true},
        {"1.2.0.0", "1.2", true},
        {"setup", "1.0.0.0", true},
        {"pre-setup", "1.0.0.0", true},
        {"1.0.0.0", "setup", false},
        {"", "0.0.0.1", false},
        {"", "0.0.0.0", true},
        {"2", "10", false},
        {"10.0", "9.9.9.9", true},
        {"abc", "abd", false},
        {"1.0.0.5x", "1.0.0.4", true},
        {"99999999999999999999", "2147483647", true},
        {"1.99999999999999999999", "1.5", true},
    };
    for (const Case& c : cases) {
        Held mine(load("mine.manifest", withVersion(c.mine)));
        Held other(load("other.manifest", withVersion(c.other)));
        // Read versionGreater() as "greater or equal"; equal versions give true in both
        // directions.
        EXPECT_EQ(mine->versionGreater(other.m), c.greater) << c.mine << " vs " << c.other;
    }
}

TEST_F(ManifestTest, ACompareFunctionDecidesWhenGiven) {
    Held mine(load("a.manifest", withVersion("1.0")));
    Held other(load("b.manifest", withVersion("2.0")));
    // Any result from 0 up counts as greater. By the built-in comparison 1.0 would lose to 2.0, so
    // the true here can only come from the function.
    EXPECT_TRUE(mine->versionGreater(other.m, [](const std::string&, const std::string&) { return 0; }));
    EXPECT_FALSE(mine->versionGreater(other.m, [](const std::string&, const std::string&) { return -1; }));
}

TEST_F(ManifestTest, VersionEqualityTakesGroupsInOrder) {
    Held base(load("a.manifest", R"({"version":"1","groupVersions":{"a":"1","b":"2"}})"));
    struct Case {
        const char* json;
        bool equal;
    };
    // The second row has the same pairs as the base in another order and is still unequal, so the
    // order in the file matters. The last row differs only in the main version.
    const Case cases[] = {
        {R"({"version":"1","groupVersions":{"a":"1","b":"2"}})", true},
        {R"({"version":"1","groupVersions":{"b":"2","a":"1"}})", false},
        {R"({"version":"1","groupVersions":{"a":"1","b":"3"}})", false},
        {R"({"version":"1","groupVersions":{"a":"1"}})", false},
        {R"({"version":"2","groupVersions":{"a":"1","b":"2"}})", false},
    };
    for (const Case& c : cases) {
        Held other(load("b.manifest", c.json));
        EXPECT_EQ(base->versionEquals(other.m), c.equal) << c.json;
    }
}

TEST_F(ManifestTest, ReadsFieldsWithDefaultsAndIgnoresWrongTypes) {
    // Mixes valid fields with values of the wrong type and a repeated group. None of them may make
    // the whole manifest fail; a bad value falls back to its default.
    Held m(load("sub/dir/project.manifest", R"({
        "packageUrl": "http://host/pkg", "remoteManifestUrl": "http://host/project.manifest",
        "remoteVersionUrl": 5, "version": "1.2.3", "engineVersion": "e1",
        "groupVersions": {"g1": "7", "g2": 3, "g1": "8"},
        "assets": {
            "plain": {},
            "full": {"md5": "abc", "path": "data/full.bin", "compressed": true, "size": 5000000000, "downloadState": 2},
            "typed": {"md5": 1, "path": [], "compressed": "yes", "size": "12", "downloadState": "2"},
            "notAnObject": 3
        },
        "searchPaths": ["extra", 4, "more/"]
    })"));
    ASSERT_TRUE(m->isLoaded());
    // A slash is added to the package URL so that asset paths can be appended directly.
    EXPECT_EQ(m->getPackageUrl(), "http://host/pkg/");
    EXPECT_EQ(m->getManifestFileUrl(), "http://host/project.manifest");
    EXPECT_EQ(m->getVersionFileUrl(), "");
    EXPECT_EQ(m->getVersion(), "1.2.3");
    EXPECT_EQ(m->getEngineVersion(), "e1");
    EXPECT_EQ(m->getGroups(), (std::vector<std::string>{"g1", "g2"}));
    // g1 stands twice in the text, as "7" and "8". The first value wins, and the group is listed
    // once.
    EXPECT_EQ(m->getGroupVersions().at("g1"), "7");
    // The number 3 is not turned into text. The group stays in the list and gets "0" as its
    // version.
    EXPECT_EQ(m->getGroupVersions().at("g2"), "0");
    EXPECT_EQ(m->getManifestRoot(), root + "sub/dir/");

    const auto& assets = m->getAssets();
    // notAnObject is dropped, while typed stays with defaults in place of its bad fields.
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets.at("plain").path, "plain");
    // 3 stands for a state that is absent or unreadable, as for typed below. It differs from 0,
    // which the file states outright.
    EXPECT_EQ(assets.at("plain").downloadState, 3);
    EXPECT_EQ(assets.at("plain").size, 0);
    const auto& full = assets.at("full");
    EXPECT_EQ(full.md5, "abc");
    EXPECT_EQ(full.path, "data/full.bin");
    EXPECT_TRUE(full.compressed);
    EXPECT_EQ(full.size, 5000000000LL) << "sizes above 2^32 stay exact";
    EXPECT_EQ(full.downloadState, 2);
    const auto& typed = assets.at("typed");
    EXPECT_EQ(typed.md5, "");
    EXPECT_EQ(typed.path, "typed");
    EXPECT_FALSE(typed.compressed);
    EXPECT_EQ(typed.size, 0);
    EXPECT_EQ(typed.downloadState, 3);

    // The manifest root comes first and then the file's entries from last to first, each with a
    // closing slash. The 4 is skipped. prependSearchPaths() relies on this reversed order.
    EXPECT_EQ(m->getSearchPaths(),
              (std::vector<std::string>{root + "sub/dir/", root + "sub/dir/more/", root + "sub/dir/extra/"}));
}

TEST_F(ManifestTest, SkipsAssetsAndSearchPathsThatLeaveTheStorageFolder) {
    // Only "ok" may remain. Two dots are refused even inside a name, as in "b..c". An empty path
    // is refused, whereas a missing one falls back to the key, and that key is then judged in the
    // same way, so "../keyOnly" goes too. Refused entries are skipped and the rest of the manifest
    // still loads.
    Held m(load("project.manifest", R"({"version":"1","assets":{
        "ok": {"path": "a/b.txt"},
        "dotsInName": {"path": "a/b..c"},
        "up": {"path": "../escape"},
        "inner": {"path": "a/../../escape"},
        "absolute": {"path": "/etc/passwd"},
        "backslash": {"path": "a\\b"},
        "drive": {"path": "C:x"},
        "empty": {"path": ""},
        "nul": {"path": "a\u0000b"},
        "../keyOnly": {}
    }, "searchPaths": ["fine", "..", "/abs", "x\\y", "c:"]})"));
    ASSERT_TRUE(m->isLoaded());
    std::vector<std::string> keys;
    for (const auto& [key, asset] : m->getAssets()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, std::vector<std::string>{"ok"});
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{root, root + "fine/"}));
}

TEST_F(ManifestTest, MissingEmptyMalformedOrNonObjectFilesLeaveItUnloaded) {
    // Valid JSON is not enough: an array or a string at the top is refused, and so is text after
    // the closing brace.
    const char* texts[] = {"", "{", "[1,2]", "\"text\"", "{\"version\": }", "{} trailing"};
    for (const char* text : texts) {
        Held m(load("bad.manifest", text));
        EXPECT_FALSE(m->isLoaded()) << text;
        EXPECT_FALSE(m->isVersionLoaded()) << text;
    }
    Held missing(new Manifest(root + "nowhere.manifest"));
    EXPECT_FALSE(missing->isLoaded());
}

TEST_F(ManifestTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // 200000 open brackets would take as many nested calls in a parser that recurses for each
    // level. The manifest has to be given up before that.
    std::string deep = "{\"version\":\"1\",\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    Held m(load("deep.manifest", deep));
    EXPECT_FALSE(m->isLoaded());
    // 5000 brackets, but all in a string. A depth count that ignores quotes would refuse this
    // valid file.
    Held brackets(load("strings.manifest", "{\"version\":\"" + std::string(5000, '[') + "\"}"));
    EXPECT_TRUE(brackets->isLoaded()) << "brackets inside strings are text";
}

TEST_F(ManifestTest, AReloadKeepsTheRootForABareNameAndDropsOldAssets) {
    Manifest* m = load("dir/project.manifest", R"({"version":"1","assets":{"a":{}}})");
    Held held(m);
    // Lies under another folder, which becomes the resource root, so that the bare name below
    // finds this file and not the first one.
    temp.write("root/project.manifest", R"({"version":"2","assets":{"b":{}}})");
    FileUtils::getInstance()->setDefaultResourceRootPath(temp.file("root") + "/");
    m->parse("project.manifest");
    ASSERT_TRUE(m->isLoaded());
    EXPECT_EQ(m->getVersion(), "2");
    // A bare name has no folder part to take a root from, so the one from the first load stays,
    // although the text came from elsewhere.
    EXPECT_EQ(m->getManifestRoot(), root + "dir/");
    // The new assets replace the old ones and are not merged with them.
    EXPECT_EQ(m->getAssets().count("a"), 0u);
    EXPECT_EQ(m->getAssets().count("b"), 1u);
}

TEST_F(ManifestTest, ParseVersionReadsOnlyTheVersionPart) {
    Held m(new Manifest());
    // The file also has a package URL and an asset, to show that parseVersion() passes over the
    // assets. A manifest in this state is version-loaded but not loaded.
    m->parseVersion(temp.write("version.manifest", R"({"version":"3","packageUrl":"http://x","assets":{"a":{}}})"));
    EXPECT_TRUE(m->isVersionLoaded());
    EXPECT_FALSE(m->isLoaded());
    EXPECT_EQ(m->getVersion(), "3");
    EXPECT_TRUE(m->getAssets().empty());
}

TEST_F(ManifestTest, DiffComparesOnlyDigests) {
    // "same" differs from its remote entry in size (1 and 99) and "moved" in path. Their digests
    // are equal, so both count as unchanged.
    Held local(load("local.manifest", R"({"version":"1","assets":{
        "same": {"md5": "1", "size": 1}, "changed": {"md5": "2"}, "gone": {"md5": "3"},
        "moved": {"md5": "4", "path": "old/moved"}}})"));
    Held remote(load("remote.manifest", R"({"version":"2","assets":{
        "same": {"md5": "1", "size": 99}, "changed": {"md5": "2b", "size": 7}, "new": {"md5": "5"},
        "moved": {"md5": "4", "path": "new/moved"}}})"));
    std::unordered_map<std::string, AssetDiff> diff;
    std::vector<std::string> unchanged;
    local->genDiff(remote.m, &diff, &unchanged);
    // The order in which the keys are reported is not part of the contract, so they are sorted
    // first.
    std::sort(unchanged.begin(), unchanged.end());
    EXPECT_EQ(unchanged, (std::vector<std::string>{"moved", "same"}));
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff.at("changed").type, AssetDiff::DiffType::MODIFIED);
    EXPECT_EQ(diff.at("changed").asset.size, 7) << "a modified entry carries the remote record";
    EXPECT_EQ(diff.at("gone").type, AssetDiff::DiffType::DELETED);
    // A deleted asset carries the local record, as the remote manifest has none.
    EXPECT_EQ(diff.at("gone").asset.md5, "3");
    EXPECT_EQ(diff.at("new").type, AssetDiff::DiffType::ADDED);

    Held sameAssets(load("remote2.manifest", R"({"version":"9","assets":{
        "same": {"md5": "1"}, "changed": {"md5": "2"}, "gone": {"md5": "3"}, "moved": {"md5": "4"}}})"));
    // Emptied here so that the check after the second call sees only what that call put in.
    diff.clear();
    local->genDiff(sameAssets.m, &diff, &unchanged);
    EXPECT_TRUE(diff.empty()) << "a new version with the same files changes nothing";
}

TEST_F(ManifestTest, ResumeListHoldsEveryAssetNotYetDownloaded) {
    // Only state 2 counts as done. A download that was merely started, one not begun and one
    // without a state all go into the list.
    Held m(load("temp/project.manifest.temp", R"({"version":"1","packageUrl":"http://h/p/","assets":{
        "done": {"downloadState": 2}, "started": {"downloadState": 1, "size": 10},
        "fresh": {"downloadState": 0, "path": "d/fresh.bin"}, "unmarked": {}}})"));
    DownloadUnits units;
    m->genResumeAssetsList(&units);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units.count("done"), 0u);
    // The URL is the package URL plus the path, and the target is the manifest's own folder plus
    // the path. The key "fresh" appears in neither; it is kept as customId.
    EXPECT_EQ(units.at("fresh").srcUrl, "http://h/p/d/fresh.bin");
    EXPECT_EQ(units.at("fresh").storagePath, root + "temp/d/fresh.bin");
    EXPECT_EQ(units.at("started").size, 10);
    EXPECT_EQ(units.at("unmarked").customId, "unmarked");
}

TEST_F(ManifestTest, SaveRoundTripKeepsOrderAndDownloadStates) {
    // "zeta" is a member that Manifest has no use for and must still write back. "b" stands before
    // "a" to show that members are not sorted.
    const std::string source = R"({"version":"1.5","zeta":{"keep":[1,2]},"assets":{
        "b": {"md5": "x", "downloadState": 0}, "a": {"md5": "y"}, "c": {"downloadState": "odd"}},
        "groupVersions":{"g":"1"}})";
    Held m(load("project.manifest", source));
    // Covers the three ways to set a state: replace a number, add a missing member and replace a
    // value of the wrong type. The absent key must change nothing.
    m->setAssetDownloadState("b", Manifest::DownloadState::SUCCESSED);
    m->setAssetDownloadState("a", Manifest::DownloadState::DOWNLOADING);
    m->setAssetDownloadState("c", Manifest::DownloadState::UNSTARTED);
    m->setAssetDownloadState("absent", Manifest::DownloadState::SUCCESSED);
    const std::string saved = root + "out/saved.manifest";
    ASSERT_TRUE(FileUtils::getInstance()->createDirectory(root + "out/"));
    ASSERT_TRUE(m->saveToFile(saved));
    // The text is first written under this second name, which must be gone once the save has
    // succeeded.
    EXPECT_FALSE(FileUtils::getInstance()->fileExists(saved + ".saving"));

    std::string text = testing_support::TempDir::read(saved);
    EXPECT_LT(text.find("\"version\""), text.find("\"zeta\""));
    EXPECT_LT(text.find("\"b\""), text.find("\"a\""));
    EXPECT_NE(text.find("\n    \"version\""), std::string::npos) << "indented by four spaces";
    // Counts every occurrence of the word: one each for "b", "a" and "c" makes 3. A fourth would
    // mean a doubled member or an entry made for "absent".
    std::size_t states = 0;
    for (std::size_t at = text.find("downloadState"); at != std::string::npos;
         at = text.find("downloadState", at + 1)) {
        ++states;
    }
    EXPECT_EQ(states, 3u) << "one member added for \"a\", none doubled for \"c\"";

    Held back(new Manifest(saved));
    ASSERT_TRUE(back->isLoaded());
    EXPECT_EQ(back->getAssets().at("b").downloadState, 2);
    EXPECT_EQ(back->getAssets().at("a").downloadState, 1);
    EXPECT_EQ(back->getAssets().at("c").downloadState, 0);
    // versionEquals() also compares groups, so this shows that groupVersions came through the
    // save.
    EXPECT_TRUE(back->versionEquals(m.m));
}

TEST_F(ManifestTest, ARepeatedAssetKeyCountsByItsFirstEntryAndKeepsItsStateThroughASave) {
    struct Case {
        const char* assets;
        bool kept;
    };
    // The first entry decides, also when it is skipped: a later safe entry
    // would take states that the save writes into the first.
    const Case cases[] = {
        {R"("dup": {"path": "a.bin"}, "dup": {"path": "b.bin"})", true},
        {R"("dup": {"path": "../escape"}, "dup": {"path": "b.bin"})", false},
        {R"("dup": 3, "dup": {"path": "b.bin"})", false},
    };
    for (const Case& c : cases) {
        Held m(load("project.manifest", std::string(R"({"version":"1","assets":{)") + c.assets + "}}"));
        ASSERT_TRUE(m->isLoaded()) << c.assets;
        ASSERT_EQ(m->getAssets().count("dup"), c.kept ? 1u : 0u) << c.assets;
        // With the first entry skipped there is no asset whose state could be set or saved.
        if (!c.kept) {
            continue;
        }
        EXPECT_EQ(m->getAssets().at("dup").path, "a.bin");
        m->setAssetDownloadState("dup", Manifest::DownloadState::SUCCESSED);
        const std::string saved = root + "saved.manifest";
        ASSERT_TRUE(m->saveToFile(saved));
        Held back(new Manifest(saved));
        ASSERT_EQ(back->getAssets().count("dup"), 1u);
        // Reading takes the first entry again, so 2 comes back only if the save wrote into that
        // one. Written into the second, it would read as 3.
        EXPECT_EQ(back->getAssets().at("dup").downloadState, 2) << c.assets;
    }
}

TEST_F(ManifestTest, AFailedSaveLeavesThePreviousFileWhole) {
    Held m(load("project.manifest", withVersion("2")));
    const std::string target = temp.write("keep/project.manifest", "previous");
    // The temporary name is taken by a folder, so the write cannot happen.
    ASSERT_TRUE(FileUtils::getInstance()->createDirectory(target + ".saving/"));
    // The previous text survives because the target is replaced only after the new one has been
    // written in full under the other name.
    EXPECT_FALSE(m->saveToFile(target));
    EXPECT_EQ(testing_support::TempDir::read(target), "previous");
}

// getSearchPaths() gives root, two, one. Putting each in turn at the front yields root, then two
// and root, then one, two and root, so the order of the file is restored and "one" is searched
// first.
TEST_F(ManifestTest, PrependSearchPathsPutsTheRootFirstOnceAndTheManifestPathsBeforeIt) {
    Held m(load("store/project.manifest", R"({"version":"1","searchPaths":["one","two"]})"));
    auto* files = FileUtils::getInstance();
    m->prependSearchPaths();
    std::vector<std::string> paths = files->getSearchPaths();
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], root + "store/one/");
    EXPECT_EQ(paths[1], root + "store/two/");
    EXPECT_EQ(paths[2], root + "store/");
    m->prependSearchPaths();
    paths = files->getSearchPaths();
    // A second call finds the root already in the list and must not add it again, or the list
    // would grow with each update.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), root + "store/"), 1);
}

} // namespace
