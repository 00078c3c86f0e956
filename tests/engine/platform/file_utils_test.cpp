/*
 * Pins down how a requested name becomes a path: the look-up dictionary renames it, then the
 * search paths and resolution folders are tried in order, and the hit is cached. The fixture gives
 * each test a fresh shared instance rooted in a temporary folder. Cache tests resolve a name,
 * delete the file directly on the disk and ask again, so a stale path means the cache answered and
 * an empty one means it was cleared. Loading of the dictionary file is tested on a subclass whose
 * reader returns a prepared map.
 */
#include "engine/platform/file_utils.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using Strings = std::vector<std::string>;

// A fresh instance whose resource root is the temporary folder + "/root/".
class FileUtilsTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        root = temp.file("root") + "/";
        std::filesystem::create_directories(root);
        files->setDefaultResourceRootPath(root);
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // Paths start at the temporary folder, not at the resource root, so a file meant for the
    // default search needs "root/" in front. The full path comes back for comparison.
    std::string put(const std::string& relative, const std::string& bytes = "x") { return temp.write(relative, bytes); }

    FileUtils* files = nullptr;
    std::string root;
};

TEST_F(FileUtilsTest, AbsolutePathsAreThoseStartingWithASlash) {
    struct Case {
        std::string path;
        bool absolute;
    };
    // The first character alone decides: a drive letter or a leading backslash does not make a
    // path absolute.
    const Case cases[] = {
        {"/data", true}, {"//server/share", true}, {"/", true},       {"data", false},
        {"", false},     {"C:/game", false},       {"\\data", false}, {"./a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files->isAbsolutePath(c.path), c.absolute) << c.path;
    }
}

TEST_F(FileUtilsTest, SearchPathsAreRootedAndEndWithTheRoot) {
    struct Case {
        const char* label;
        Strings given;
        Strings expected;
    };
    const std::string r = root;
    const std::string rootWithoutSlash = r.substr(0, r.size() - 1);
    // A relative entry gets the root in front and a closing slash: "data" becomes root + "data/".
    // The root is added at the end unless it was given in its exact form. An empty entry and the
    // root without its slash both turn into the root, yet it is still added, so it appears twice.
    const Case cases[] = {
        {"relative and absolute", {"data", "/abs/"}, {r + "data/", "/abs/", r}},
        {"the root placed by the caller", {"/x/", r}, {"/x/", r}},
        {"the root without its slash", {rootWithoutSlash}, {r, r}},
        {"empty list", {}, {r}},
        {"empty entry", {""}, {r, r}},
    };
    for (const Case& c : cases) {
        files->setSearchPaths(c.given);
        EXPECT_EQ(files->getSearchPaths(), c.expected) << c.label;
        EXPECT_EQ(files->getGivenSearchPaths(), c.given) << c.label;
    }
}

TEST_F(FileUtilsTest, ANewRootRebuildsTheGivenSearchPaths) {
    files->setSearchPaths({"data"});
    // The paths have to be rebuilt from the list as given, because the finished ones already carry
    // the old root. The new root also gets its missing slash.
    files->setDefaultResourceRootPath(temp.file("other"));
    std::string other = temp.file("other") + "/";
    EXPECT_EQ(files->getSearchPaths(), (Strings{other + "data/", other}));
}

TEST_F(FileUtilsTest, ResolutionOrderAlwaysEndsUpHoldingThePlainEntry) {
    struct Case {
        Strings given;
        Strings expected;
    };
    // An entry gets a closing slash, and the plain entry is appended only where the caller left it
    // out; given first, it stays first.
    const Case cases[] = {
        {{}, {""}},
        {{"hd"}, {"hd/", ""}},
        {{"hd/", ""}, {"hd/", ""}},
        {{"", "hd"}, {"", "hd/"}},
    };
    for (const Case& c : cases) {
        files->setSearchResolutionsOrder(c.given);
        EXPECT_EQ(files->getSearchResolutionsOrder(), c.expected);
    }
    files->setSearchResolutionsOrder({"hd"});
    // With true the entry goes to the front, without it to the end. Starting from "hd/" and the
    // plain entry, "ld/" therefore lands behind the plain one and is tried last.
    files->addSearchResolutionsOrder("sd", true);
    files->addSearchResolutionsOrder("ld");
    EXPECT_EQ(files->getSearchResolutionsOrder(), (Strings{"sd/", "hd/", "", "ld/"}));
}

TEST_F(FileUtilsTest, SearchPathsAreTheOuterLoopOfTheSearch) {
    std::string first = temp.file("first") + "/";
    std::string second = temp.file("second") + "/";
    put("first/ui/a.png");
    put("first/ui/hd/b.png");
    put("second/ui/hd/a.png");
    put("second/ui/b.png");
    put("second/ui/hd/c.png");
    files->setSearchPaths({first, second});
    files->setSearchResolutionsOrder({"hd/", ""});

    // A plain copy under the first search path beats an hd/ copy under the
    // second; within one search path the hd/ copy wins; the resolution
    // directory sits between the file's folder and its name.
    EXPECT_EQ(files->fullPathForFilename("ui/a.png"), first + "ui/a.png");
    EXPECT_EQ(files->fullPathForFilename("ui/b.png"), first + "ui/hd/b.png");
    // The first search path has no copy at all, so the search moves on to the second.
    EXPECT_EQ(files->fullPathForFilename("ui/c.png"), second + "ui/hd/c.png");
    EXPECT_EQ(files->fullPathForFilename("ui/missing.png"), "");
    // An empty name gives an empty path and not the root folder.
    EXPECT_EQ(files->fullPathForFilename(""), "");
}

TEST_F(FileUtilsTest, AbsoluteNamesAreTakenAsTheyAre) {
    std::string missing = temp.file("missing.txt");
    // An absolute name comes back without a look at the disk, so a path in return doesn't prove
    // that the file exists; fileExists() does check.
    EXPECT_EQ(files->fullPathForFilename(missing), missing);
    EXPECT_FALSE(files->fileExists(missing));
    std::string present = put("present.txt");
    EXPECT_TRUE(files->fileExists(present));
    EXPECT_FALSE(files->fileExists(temp.path())); // a folder is no file
}

TEST_F(FileUtilsTest, RelativeNamesResolveAgainstTheRoot) {
    put("root/data/a.txt");
    std::filesystem::create_directories(root + "data/sub");
    EXPECT_TRUE(files->fileExists("data/a.txt"));
    EXPECT_FALSE(files->fileExists("data/sub"));
    EXPECT_TRUE(files->directoryExists("data/sub"));
    EXPECT_TRUE(files->directoryExists(root + "data"));
    EXPECT_FALSE(files->directoryExists("data/a.txt"));
    EXPECT_FALSE(files->directoryExists(""));
}

TEST_F(FileUtilsTest, ACachedPathOutlivesItsFileUntilTheCacheIsCleared) {
    std::string path = put("root/a.txt");
    ASSERT_EQ(files->fullPathForFilename("a.txt"), path);
    std::filesystem::remove(path);

    // The same resolution list, or one more entry, keeps the cache.
    files->setSearchResolutionsOrder({""});
    // The new entry goes behind the plain one, and the cached path is still handed out although
    // its file is gone.
    files->addSearchResolutionsOrder("hd");
    EXPECT_EQ(files->fullPathForFilename("a.txt"), path);

    // This gives "hd/" before the plain entry, the reverse of the present order, so the list
    // counts as changed and the cache is emptied.
    files->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(files->fullPathForFilename("a.txt"), "");
}

TEST_F(FileUtilsTest, EveryClearingEventForgetsCachedPaths) {
    struct Event {
        const char* label;
        // A plain function pointer is enough, as the lambdas capture nothing and get the instance
        // and the root as arguments.
        void (*apply)(FileUtils*, const std::string& root);
    };
    // The new root is the same folder written differently. The text differs, so it counts as a
    // change, while an empty answer can't be blamed on searching somewhere else.
    const Event events[] = {
        {"clearFullPathCache", [](FileUtils* f, const std::string&) { f->clearFullPathCache(); }},
        {"setSearchPaths", [](FileUtils* f, const std::string&) { f->setSearchPaths({}); }},
        {"setFilenameLookupDictionary", [](FileUtils* f, const std::string&) { f->setFilenameLookupDictionary({}); }},
        {"a new root", [](FileUtils* f, const std::string& r) { f->setDefaultResourceRootPath(r + "../root"); }},
    };
    for (const Event& event : events) {
        // The file and folder are made again in each round because the round before deleted them.
        std::string file = put("root/a.txt");
        std::filesystem::create_directories(root + "d");
        ASSERT_EQ(files->fullPathForFilename("a.txt"), file);
        ASSERT_TRUE(files->directoryExists("d"));
        std::filesystem::remove(file);
        std::filesystem::remove(root + "d");
        event.apply(files, root);
        EXPECT_EQ(files->fullPathForFilename("a.txt"), "") << event.label;
        EXPECT_FALSE(files->directoryExists("d")) << event.label;
        // Brings back the usual spelling of the root, since the next round compares against paths
        // built from it.
        files->setDefaultResourceRootPath(root);
    }
}

TEST_F(FileUtilsTest, FileExistsRechecksACachedPath) {
    std::string first = temp.file("first") + "/";
    std::string second = temp.file("second") + "/";
    std::string firstCopy = put("first/a.txt");
    std::string secondCopy = put("second/a.txt");
    files->setSearchPaths({first, second});
    ASSERT_EQ(files->fullPathForFilename("a.txt"), firstCopy);

    std::filesystem::remove(firstCopy);
    // The cached path no longer exists, so the search runs again and the copy in the second folder
    // takes its place in the cache. fullPathForFilename() alone would have handed out the stale
    // path.
    EXPECT_TRUE(files->fileExists("a.txt"));
    EXPECT_EQ(files->fullPathForFilename("a.txt"), secondCopy);

    std::filesystem::remove(secondCopy);
    EXPECT_FALSE(files->fileExists("a.txt"));
}

TEST_F(FileUtilsTest, TheLookupDictionaryRenamesBeforeTheSearch) {
    std::string b = put("root/b.png");
    std::filesystem::create_directories(root + "real");
    ValueMap lookup;
    lookup.emplace("a.png", Value("b.png"));
    // Folder keys are written with a closing slash: "alias" is looked up as "alias/" and becomes
    // "real/".
    lookup.emplace("alias/", Value("real/"));
    files->setFilenameLookupDictionary(lookup);

    EXPECT_EQ(files->fullPathForFilename("a.png"), b);
    EXPECT_EQ(files->fullPathForFilename("b.png"), b);
    EXPECT_TRUE(files->directoryExists("alias"));
    // An entry applies to the whole name, so a name that merely ends in "alias" is not renamed.
    EXPECT_FALSE(files->directoryExists("real-alias"));
    // The name is renamed first and then put behind the folder of the other file. Nothing is
    // searched, so the result need not exist; a sheet without a folder gives the bare name.
    EXPECT_EQ(files->fullPathFromRelativeFile("a.png", "/x/y/sheet.plist"), "/x/y/b.png");
    EXPECT_EQ(files->fullPathFromRelativeFile("c.png", "sheet.plist"), "c.png");

    // Cached under the name as requested.
    std::filesystem::remove(b);
    EXPECT_EQ(files->fullPathForFilename("a.png"), b);
}

// A file system whose property-list reader is fed by the test.
class FedDictionaryFiles : public FileUtils {
public:
    // The object is built directly and not through getInstance(), so it has to call init() itself.
    explicit FedDictionaryFiles(ValueMap fed) : fed_(std::move(fed)) { init(); }
    std::string getWritablePath() override { return {}; }
    // Whatever path is asked for, the prepared map is the answer.
    ValueMap getValueMapFromFile(const std::string&) override { return fed_; }
    const ValueMap& lookup() const { return filenameLookup; }

protected:
    bool fileExistsInternal(const std::string& name) override { return std::filesystem::is_regular_file(name); }

private:
    ValueMap fed_;
};

// Gives a nested braced list a definite type before it is wrapped in a Value.
ValueMap dictionary(std::initializer_list<std::pair<const std::string, Value>> entries) {
    return ValueMap(entries);
}

TEST_F(FileUtilsTest, TheLookupDictionaryFileNeedsVersionOneAndFilenames) {
    // The file only provides a path to load from; its contents play no part, as the overridden
    // reader doesn't open it.
    std::string file = put("lookup.plist");
    ValueMap names = dictionary({{"a.png", Value("b.png")}});
    struct Case {
        const char* label;
        ValueMap fed;
        bool installed;
    };
    // The version has to come out as 1, whether stored as a number or as text. In the failing rows
    // nothing is installed, even where valid file names are present.
    const Case cases[] = {
        {"valid", dictionary({{"metadata", Value(dictionary({{"version", Value(1)}}))}, {"filenames", Value(names)}}),
         true},
        {"version as text",
         dictionary({{"metadata", Value(dictionary({{"version", Value("1")}}))}, {"filenames", Value(names)}}), true},
        {"no metadata", dictionary({{"filenames", Value(names)}}), false},
        {"metadata not a dictionary", dictionary({{"metadata", Value(1)}, {"filenames", Value(names)}}), false},
        {"version 2",
         dictionary({{"metadata", Value(dictionary({{"version", Value(2)}}))}, {"filenames", Value(names)}}), false},
        {"no filenames", dictionary({{"metadata", Value(dictionary({{"version", Value(1)}}))}}), false},
        {"empty file", {}, false},
    };
    for (const Case& c : cases) {
        // A new object for each row, so names installed by an earlier row can't make a later one
        // pass.
        FedDictionaryFiles fed(c.fed);
        fed.loadFilenameLookupDictionaryFromFile(file);
        EXPECT_EQ(fed.lookup().count("a.png"), c.installed ? 1u : 0u) << c.label;
    }
}

TEST_F(FileUtilsTest, FileExtensionIsFromTheLastDotLowerCased) {
    EXPECT_EQ(files->getFileExtension("Sound/Click.OGG"), ".ogg");
    EXPECT_EQ(files->getFileExtension("noext"), "");
    // Folders are not split off first, so a dot in a folder name counts when the file name has
    // none.
    EXPECT_EQ(files->getFileExtension("a.b/c"), ".b/c");
    EXPECT_EQ(files->getFileExtension("archive.tar.GZ"), ".gz");
}

TEST_F(FileUtilsTest, TheNotifyFlagIsKept) {
    EXPECT_TRUE(files->isNotifyOnMissingFile());
    files->setNotifyOnMissingFile(false);
    EXPECT_FALSE(files->isNotifyOnMissingFile());
    files->setNotifyOnMissingFile(true);
}

} // namespace
