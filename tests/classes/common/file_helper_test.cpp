/*
 * Checks how a file name becomes a path and then bytes, and how the data and chat folders are
 * chosen, against small trees built in a temporary folder. A name first goes through the published
 * world overrides, then through the search paths in order, where a gzip companion is preferred to
 * the plain file. The override map, the kept data folder and the missing-file notice are shared by
 * the whole process, so tests that change them put them back. The last part feeds FileReader from
 * memory to check its bounds and its length-prefixed strings.
 */
#include "classes/common/file_helper.h"

#include "classes/common/world_services.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"
#include "tools/image_fixtures/image_fixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// gzip bytes of a text, as the game data's ".gz" companions are made.
std::string gzipped(const std::string& text) {
    const image_fixtures::Bytes packed = image_fixtures::gzip(image_fixtures::Bytes(text.begin(), text.end()));
    return std::string(packed.begin(), packed.end());
}

// A data tree with two search paths, "a/" before "b/", below a writable
// folder of its own.
class FileHelperTest : public testing_support::TempDirTest {
protected:
    // The writable folder is the temporary root itself, so the record files such as .app-data-path
    // and the default folders lie directly in it.
    void SetUp() override {
        files = engine::FileUtils::getInstance();
        files->setWritablePath(temp.path() + "/");
        files->setSearchPaths({temp.file("a"), temp.file("b")});
    }
    // The override map does not belong to FileUtils, so it is withdrawn separately; otherwise the
    // next test would still see its names redirected.
    void TearDown() override {
        PublishWorldFileOverrides(nullptr);
        engine::FileUtils::destroyInstance();
    }

    std::string readWhole(const std::string& name) {
        FileReader reader;
        if (!reader.Open(name)) {
            return "<none>";
        }
        std::string text(static_cast<std::size_t>(reader.GetSize()), '\0');
        reader.Read(text.data(), reader.GetSize());
        return text;
    }

    engine::FileUtils* files = nullptr;
};

TEST_F(FileHelperTest, CompressedCompanionWins) {
    temp.write("a/ClientConfig.xml", "plain");
    temp.write("a/ClientConfig.xml.gz", gzipped("packed"));
    EXPECT_EQ(readWhole("ClientConfig.xml"), "packed");
    EXPECT_EQ(ReadTextFile("ClientConfig.xml"), "packed");
    // The resolved path is that of the companion, so whoever opens it directly gets gzip bytes and
    // must unpack them.
    EXPECT_EQ(ResolveFilePath("ClientConfig.xml"), temp.file("a/ClientConfig.xml.gz"));
}

TEST_F(FileHelperTest, CorruptCompanionFallsBackToThePlainFile) {
    temp.write("a/ClientConfig.xml", "plain");
    temp.write("a/ClientConfig.xml.gz", "not gzip at all");
    EXPECT_EQ(readWhole("ClientConfig.xml"), "plain");
}

TEST_F(FileHelperTest, CompanionAloneAndMissingFiles) {
    temp.write("b/ui/ui.xml.gz", gzipped("<ui/>"));
    EXPECT_EQ(readWhole("ui/ui.xml"), "<ui/>");
    // Asking for the .gz name itself also gives the unpacked text.
    EXPECT_EQ(readWhole("ui/ui.xml.gz"), "<ui/>");
    EXPECT_EQ(readWhole("missing.xml"), "<none>");
    temp.write("a/empty.bin", "");
    // An empty file counts as one that cannot be opened, so Open never hands out a reader of size
    // 0 here.
    EXPECT_EQ(readWhole("empty.bin"), "<none>");
    EXPECT_EQ(ResolveFilePath("missing.xml"), "");
}

TEST_F(FileHelperTest, WorldOverridesRedirectNames) {
    temp.write("a/worlds/w1/World.xml", "own");
    PublishWorldFileOverrides(
        std::make_shared<const WorldFileOverrides>(WorldFileOverrides{{"World.xml", "worlds/w1/World.xml"}}));
    EXPECT_EQ(ApplyWorldFileOverride("World.xml"), "worlds/w1/World.xml");
    EXPECT_EQ(ApplyWorldFileOverride("Other.xml"), "Other.xml");
    // There is no World.xml at the top of either search path, so only the override inside Open can
    // lead to this text.
    EXPECT_EQ(readWhole("World.xml"), "own");
}

TEST_F(FileHelperTest, AWithdrawnMapLeavesNamesAloneWhileAnEarlierReaderKeepsItsSnapshot) {
    PublishWorldFileOverrides(std::make_shared<const WorldFileOverrides>(WorldFileOverrides{{"a.xml", "b.xml"}}));
    // The shared pointer keeps this map alive after it is withdrawn, so a reader that took it
    // earlier can finish its lookups on unchanged data.
    const std::shared_ptr<const WorldFileOverrides> held = GetWorldFileOverrides();
    PublishWorldFileOverrides(nullptr);
    EXPECT_EQ(ApplyWorldFileOverride("a.xml"), "a.xml");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->at("a.xml"), "b.xml");
}

// One row of the lookup table: the name asked for without extension, the files that exist, and the
// one that must be chosen.
struct TextureCase {
    const char* name;
    std::vector<const char*> present;
    const char* expected; // empty: not found
};

class TexturePathTest : public FileHelperTest, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TexturePathTest, TriesEachExtensionCompressedFirstInListOrder) {
    for (const char* file : GetParam().present) {
        // The content plays no part: a lone "x" under a .gz name is still chosen, because the
        // lookup goes by file names and unpacks nothing.
        temp.write(file, "x");
    }
    // The empty case is kept apart because temp.file would put the temporary folder in front, and
    // the result for a missing texture is a plain empty string.
    std::string expected = *GetParam().expected ? temp.file(GetParam().expected) : "";
    EXPECT_EQ(FindTexturePath(GetParam().name), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TexturePathTest,
    ::testing::Values(TextureCase{"textures/t", {"a/textures/t.png", "a/textures/t.dds.gz"}, "a/textures/t.dds.gz"},
                      TextureCase{"textures/t", {"a/textures/t.png", "a/textures/t.dds"}, "a/textures/t.dds"},
                      TextureCase{"textures/t", {"a/textures/t.tga", "a/textures/t.jpg"}, "a/textures/t.jpg"},
                      TextureCase{"textures/t", {"a/textures/t.png", "a/textures/t.png.gz"}, "a/textures/t.png.gz"},
                      // The first search path that has the name wins.
                      TextureCase{"textures/t", {"b/textures/t.png", "a/textures/t.png"}, "a/textures/t.png"},
                      TextureCase{"textures/t", {"b/textures/t.ktx"}, "b/textures/t.ktx"},
                      TextureCase{"textures/t", {"a/textures/t.bmp"}, ""}));

TEST_F(FileHelperTest, TexturePathOfAnAbsoluteName) {
    temp.write("abs/t.png", "x");
    // An absolute name skips the search paths, as abs lies in neither of them, but the extensions
    // are still tried.
    EXPECT_EQ(FindTexturePath(temp.file("abs/t")), temp.file("abs/t.png"));
    EXPECT_EQ(FindTexturePath(temp.file("abs/none")), "");
    EXPECT_EQ(FindFileInSearchPaths(""), "");
}

TEST_F(FileHelperTest, PopupNotifyGuardsCountAcrossThreads) {
    files->setNotifyOnMissingFile(true);
    {
        PopupNotifyGuard outer;
        EXPECT_FALSE(files->isNotifyOnMissingFile());
        // The inner guard begins and ends on another thread while the outer one lives. The count
        // drops from 2 to 1, not to 0, so the notice must stay off.
        std::thread([] { PopupNotifyGuard inner; }).join();
        // A guard ending on another thread does not switch it back early.
        EXPECT_FALSE(files->isNotifyOnMissingFile());
    }
    EXPECT_TRUE(files->isNotifyOnMissingFile());
    files->setNotifyOnMissingFile(false);
    { PopupNotifyGuard guard; }
    // The last guard restores the setting it found rather than switching the notice on, so a
    // notice that was off stays off.
    EXPECT_FALSE(files->isNotifyOnMissingFile());
}

TEST_F(FileHelperTest, DataFolderFromItsRecordOrTheDefault) {
    temp.write("elsewhere/keep", "");
    temp.write(".app-data-path", temp.file("elsewhere"));
    // The recorded text comes back exactly as written, here without a slash at the end, while the
    // default below ends in one.
    EXPECT_EQ(ComputeAppDataPath(), temp.file("elsewhere"));
    // A folder that cannot be made (below a file) gives the default, which
    // is recorded in place of the old text and becomes the resource root.
    temp.write("blocker", "");
    temp.write(".app-data-path", temp.file("blocker/game"));
    EXPECT_EQ(ComputeAppDataPath(), temp.path() + "/game/");
    EXPECT_EQ(testing_support::TempDir::read(temp.file(".app-data-path")), temp.path() + "/game/");
    EXPECT_TRUE(files->directoryExists(temp.path() + "/game/"));
    // The new root replaces the whole list, so a/ and b/ are no longer searched.
    EXPECT_EQ(files->getSearchPaths(), std::vector<std::string>{temp.path() + "/game/"});
}

// A folder change during the setup must reach the asset update that follows
// in the same run, and only folders the game made carry its mark.
TEST_F(FileHelperTest, SettingTheDataFolderReplacesTheKeptOneAndMarksNewFolders) {
    // GetAppDataPath keeps its answer between calls, so a folder kept from an earlier test must be
    // dropped before the default can be worked out for this one.
    ForgetAppDataPath();
    EXPECT_EQ(GetAppDataPath(), temp.path() + "/game/");
    temp.write("mine/own.txt", "the user's");
    ASSERT_TRUE(SetAppDataPath(temp.file("mine") + "/"));
    EXPECT_EQ(GetAppDataPath(), temp.file("mine") + "/");
    EXPECT_EQ(testing_support::TempDir::read(temp.file(".app-data-path")), temp.file("mine") + "/");
    // The folder mine existed before the call, so it gets no mark; fresh below is created by the
    // call and does.
    EXPECT_FALSE(files->fileExists(temp.file("mine/.tarnhold-data-folder")));
    ASSERT_TRUE(SetAppDataPath(temp.file("fresh") + "/"));
    EXPECT_EQ(GetAppDataPath(), temp.file("fresh") + "/");
    EXPECT_TRUE(files->fileExists(temp.file("fresh/.tarnhold-data-folder")));
    // A folder that cannot be made changes nothing.
    temp.write("blocker", "");
    EXPECT_FALSE(SetAppDataPath(temp.file("blocker/game") + "/"));
    EXPECT_EQ(GetAppDataPath(), temp.file("fresh") + "/");
    // Drops the kept folder again, since it lies in this test's temporary tree and would outlive
    // it.
    ForgetAppDataPath();
}

TEST_F(FileHelperTest, ChatFolderFromItsRecordOrTheDefault) {
    EXPECT_EQ(ComputeChatDataPath(), temp.path() + "/Data/");
    temp.write(".chat-data-path", temp.file("chats"));
    EXPECT_EQ(ComputeChatDataPath(), temp.file("chats"));
    // The recorded chat folder did not exist before; working out the path also creates it.
    EXPECT_TRUE(files->directoryExists(temp.file("chats")));
}

// Puts a 4-byte length, lowest byte first, in front of the bytes: 3000 is 0x0BB8 and becomes B8 0B
// 00 00. The length is passed separately from the bytes so that a row can state a wrong one.
std::string lengthPrefixed(std::int32_t length, const std::string& bytes) {
    auto value = static_cast<std::uint32_t>(length);
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out + bytes;
}

struct StringCase {
    const char* name;
    std::string data;
    std::string expected;
    // Where the reader must stand afterwards, counted from the start of the data and including the
    // 4 length bytes.
    std::int32_t position;
};

class FileLoadStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(FileLoadStringTest, ReadsLengthPrefixedText) {
    FileReader reader;
    engine::Data data;
    data.copy(reinterpret_cast<const std::uint8_t*>(GetParam().data.data()),
              static_cast<std::int32_t>(GetParam().data.size()));
    reader.SetData(std::move(data));
    // Starts with old text so that the failing rows prove the output is emptied and not just left
    // alone.
    std::string out = "stale";
    FileHelpers::FileLoadString(reader, out);
    EXPECT_EQ(out, GetParam().expected);
    EXPECT_EQ(reader.GetPosition(), GetParam().position);
}

// Plain ends at 4 + 3 = 7 and leaves the Z unread. EndsAtZero cuts the text at the zero byte but
// still moves past all five bytes, to 9, so the next field is read from the right place. A length
// that is negative, zero or larger than what is left uses up only the length field, and a field
// shorter than 4 bytes uses up nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FileLoadStringTest,
    ::testing::Values(StringCase{"Plain", lengthPrefixed(3, "abcZ"), "abc", 7},
                      StringCase{"EndsAtZero", lengthPrefixed(5, std::string("ab\0cd", 5)), "ab", 9},
                      StringCase{"Long", lengthPrefixed(3000, std::string(3000, 'q')), std::string(3000, 'q'), 3004},
                      StringCase{"NegativeLength", lengthPrefixed(-1, "abc"), "", 4},
                      StringCase{"ZeroLength", lengthPrefixed(0, "abc"), "", 4},
                      StringCase{"PastTheEnd", lengthPrefixed(10, "abc"), "", 4},
                      StringCase{"ShortLengthField", std::string("\x03\x00", 2), "", 0}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

TEST(FileReaderTest, ReadsStayInsideTheData) {
    FileReader reader;
    char byte = 0;
    EXPECT_FALSE(reader.Read(&byte, 1));
    engine::Data data;
    data.copy(reinterpret_cast<const std::uint8_t*>("xy"), 2);
    reader.SetData(std::move(data));
    EXPECT_FALSE(reader.Read(&byte, 0));
    char three[3];
    // A read is all or nothing: asking for 3 of 2 bytes fails without moving, which is why the
    // read of 2 after it still succeeds.
    EXPECT_FALSE(reader.Read(three, 3));
    char two[2];
    EXPECT_TRUE(reader.Read(two, 2));
    EXPECT_FALSE(reader.Read(&byte, 1));
    reader.Close();
    EXPECT_FALSE(reader.HasData());
}

} // namespace
