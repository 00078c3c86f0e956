/*
 * Checks that value maps and vectors survive the way through a property-list file. The tests write
 * to an absolute path below a temporary root and read back by bare name, so the search paths take
 * part in the reading. Reading something missing, empty or of the wrong root kind gives an empty
 * container, while a write answers false if the file can't be made or a text can't be stored. The
 * last test feeds such a file to the file name look-up.
 */
#include "engine/platform/file_utils.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

// A fresh instance searching the temporary folder + "/root/".
class FileUtilsPlistTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        root = temp.file("root") + "/";
        // The folder has to exist before a test writes into it, as the writers don't make missing
        // folders.
        std::filesystem::create_directories(root);
        files->setDefaultResourceRootPath(root);
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    FileUtils* files = nullptr;
    std::string root;
};

TEST_F(FileUtilsPlistTest, MapWrittenToAFileReadsBackThroughTheSearchPaths) {
    ValueMap inner;
    inner["depth"] = Value(2);
    ValueMap map;
    // "&" and "<" have a meaning in XML, so they come back intact only if they are escaped on
    // writing and decoded on reading.
    map["name"] = Value("Tarnhold & <co>");
    map["scale"] = Value(0.5f);
    map["on"] = Value(true);
    map["inner"] = Value(inner);
    map["list"] = Value(ValueVector{Value("a"), Value(3)});
    ASSERT_TRUE(files->writeValueMapToFile(map, root + "settings.plist"));

    const ValueMap back = files->getValueMapFromFile("settings.plist");
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back.at("name").asString(), "Tarnhold & <co>");
    // A float is not kept as a float: it reads back as a double. The exact comparison holds
    // because 0.5 has an exact binary form.
    EXPECT_EQ(back.at("scale").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(back.at("scale").asDouble(), 0.5);
    EXPECT_TRUE(back.at("on").asBool());
    EXPECT_EQ(back.at("inner").asValueMap().at("depth").asInt(), 2);
    EXPECT_EQ(back.at("list").asValueVector().at(1).asInt(), 3);
}

TEST_F(FileUtilsPlistTest, WrittenFileUsesLineFeedsOnly) {
    ValueMap map;
    map["k"] = Value("v");
    ASSERT_TRUE(files->writeToFile(map, root + "lf.plist"));
    const std::string text = testing_support::TempDir::read(root + "lf.plist");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // Fixes the layout too: four spaces for each level below the plist element, and a key on its
    // own line above its value.
    EXPECT_NE(text.find("<plist version=\"1.0\">\n    <dict>\n        <key>k</key>\n        <string>v</string>\n"),
              std::string::npos);
}

TEST_F(FileUtilsPlistTest, VectorRoundTripsAndRootKindsDoNotMix) {
    const ValueVector vector{Value("x"), Value(ValueVector{Value(false)}), Value(1.25)};
    ASSERT_TRUE(files->writeValueVectorToFile(vector, root + "list.plist"));
    const ValueVector back = files->getValueVectorFromFile("list.plist");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].asString(), "x");
    EXPECT_FALSE(back[1].asValueVector().at(0).asBool());
    EXPECT_EQ(back[2].asDouble(), 1.25);
    // An array at the root read as a map gives an empty map, not a converted one; the other
    // direction is checked below.
    EXPECT_TRUE(files->getValueMapFromFile("list.plist").empty());

    ValueMap map;
    map["k"] = Value(1);
    ASSERT_TRUE(files->writeValueMapToFile(map, root + "map.plist"));
    EXPECT_TRUE(files->getValueVectorFromFile("map.plist").empty());
}

TEST_F(FileUtilsPlistTest, MissingEmptyAndUnwritableFilesGiveEmptyResultsOrFalse) {
    // Paths given to temp start at the temporary folder, so "root/" is needed to put the file
    // where the search looks.
    temp.write("root/empty.plist", "");
    EXPECT_TRUE(files->getValueMapFromFile("missing.plist").empty());
    EXPECT_TRUE(files->getValueMapFromFile("empty.plist").empty());
    EXPECT_TRUE(files->getValueVectorFromFile("missing.plist").empty());
    EXPECT_FALSE(files->writeValueMapToFile(ValueMap(), root + "no/such/folder/x.plist"));
    EXPECT_FALSE(files->writeValueVectorToFile(ValueVector(), root + "no/such/folder/x.plist"));
}

TEST_F(FileUtilsPlistTest, AnswersFalseWhenATextWasNotWrittenAndKeepsTheRest) {
    ValueMap badKey;
    // XML 1.0 has no way to hold the control character 1, not even escaped, so a text containing
    // it can't be stored.
    badKey[std::string("key\x01")] = Value(1);
    ValueMap badString;
    badString["good"] = Value("kept");
    badString["bell"] = Value("ring\a");
    ValueMap noElement;
    // An unsigned number has no element in the format, which makes it a value left out without
    // turning the answer to false.
    noElement["u"] = Value(static_cast<std::uint32_t>(5));
    noElement["good"] = Value("kept");
    struct Case {
        const char* label;
        Value root; // a map or a vector
        bool answer;
    };
    const Case cases[] = {
        {"string in a map", Value(badString), false},
        {"key in a map", Value(badKey), false},
        {"string in an array", Value(ValueVector{Value("a"), Value("\x1b[2J"), Value("c")}), false},
        {"key in a map inside an array", Value(ValueVector{Value(badKey)}), false},
        {"string in an array inside a map", Value(ValueMap{{"list", Value(ValueVector{Value("\x1f")})}}), false},
        // Kinds without an element are left out by design, not lost.
        {"a map with an unsigned value", Value(noElement), true},
        {"an array with a byte", Value(ValueVector{Value(static_cast<std::uint8_t>(65)), Value("x")}), true},
    };
    // Keeps whatever the failing writes print out of the test output. The capture has to be ended
    // by GetCapturedStderr() before another can start.
    testing::internal::CaptureStderr();
    int index = 0;
    for (const Case& c : cases) {
        // Files are numbered by row, and the checks below read case0 and case2 by name. A row
        // inserted above those would shift the numbers.
        const std::string path = root + "case" + std::to_string(index++) + ".plist";
        const bool answer = c.root.getType() == Value::Type::MAP
                                ? files->writeValueMapToFile(c.root.asValueMap(), path)
                                : files->writeValueVectorToFile(c.root.asValueVector(), path);
        EXPECT_EQ(answer, c.answer) << c.label;
        EXPECT_TRUE(std::filesystem::exists(path)) << c.label << ": the file keeps what could be written";
    }
    testing::internal::GetCapturedStderr();

    const ValueMap map = files->getValueMapFromFile("case0.plist");
    // In a map the whole entry goes, key included, so only "good" is left.
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("good").asString(), "kept");
    const ValueVector vector = files->getValueVectorFromFile("case2.plist");
    ASSERT_EQ(vector.size(), 3u) << "later items keep their index";
    EXPECT_EQ(vector[0].asString(), "a");
    // In an array an empty string takes the place of the lost text. Dropping the item would move
    // "c" from index 2 to 1.
    EXPECT_EQ(vector[1].asString(), "");
    EXPECT_EQ(vector[2].asString(), "c");
}

TEST_F(FileUtilsPlistTest, DataIsReadFromAPrivateCopy) {
    const std::string text = "<plist><dict><key>a&amp;b</key><integer>12abc</integer></dict></plist>";
    // Decoding "&amp;" to "&" shortens the text, so a parser working in place would alter the
    // caller's buffer. Comparing with this copy shows that it stays untouched.
    const std::string before = text;
    const ValueMap map = files->getValueMapFromData(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(text, before);
    ASSERT_EQ(map.count("a&b"), 1u);
    // The leading digits count and the rest is ignored, so "12abc" gives 12.
    EXPECT_EQ(map.at("a&b").asInt(), 12);
    // Null data gives an empty map whatever length is passed with it, and so does a length of 0.
    EXPECT_TRUE(files->getValueMapFromData(nullptr, 10).empty());
    EXPECT_TRUE(files->getValueMapFromData(text.data(), 0).empty());
}

// The lookup dictionary's file form: a "metadata" dictionary with version 1
// and a "filenames" dictionary, read through the property-list reader.
TEST_F(FileUtilsPlistTest, LookupDictionaryFileRenamesBeforeTheSearch) {
    temp.write("root/sprites/real.png", "png");
    temp.write("root/lookup.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
    <dict>
        <key>filenames</key>
        <dict>
            <key>alias.png</key>
            <string>sprites/real.png</string>
        </dict>
        <key>metadata</key>
        <dict>
            <key>version</key>
            <integer>1</integer>
        </dict>
    </dict>
</plist>
)");
    // Asked before the dictionary is loaded, the alias is unknown. This miss must not stick, since
    // the same name has to be found after loading.
    EXPECT_EQ(files->fullPathForFilename("alias.png"), "");
    files->loadFilenameLookupDictionaryFromFile("lookup.plist");
    EXPECT_EQ(files->fullPathForFilename("alias.png"), root + "sprites/real.png");
}

} // namespace
