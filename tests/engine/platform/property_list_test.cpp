/*
 * Checks the property list writer and reader, both against each other and against fixed texts. A
 * Value tree becomes XML through plistTextOfMap or plistTextOfVector and comes back through read,
 * where a SAXParser passes its events to a DictMaker that builds the map or vector. The writer
 * tests look at layout, exact round trips and what is left out. The reader tests feed short
 * hand-written bodies, among them misplaced, cut off and mismatched ones. The delegator has to be
 * set before parsing, and the result is taken once parsing is over, even after a fault.
 */
#include "engine/platform/dict_maker.h"
#include "engine/platform/plist_writer.h"
#include "engine/platform/sax_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

// Result and kind must agree, which readMap and readVector see to. The text is taken by value
// because the parser writes into the buffer it is given, so the caller's string stays unchanged.
template <typename Result>
Result read(std::string text, engine::DictMaker::ResultKind kind) {
    engine::DictMaker maker(kind);
    engine::SAXParser parser;
    parser.setDelegator(&maker);
    // The success flag is not looked at, so a document that fails halfway still yields what the
    // maker has gathered. AFaultKeepsWhatWasReadBeforeIt relies on that.
    parser.parse(text.data(), static_cast<int>(text.size()));
    // The two take functions return different types, so only the branch that fits Result may be
    // compiled; a plain if would not build.
    if constexpr (std::is_same_v<Result, ValueMap>) {
        return maker.takeMap();
    } else {
        return maker.takeVector();
    }
}

ValueMap readMap(const std::string& text) {
    return read<ValueMap>(text, engine::DictMaker::ResultKind::Map);
}
ValueVector readVector(const std::string& text) {
    return read<ValueVector>(text, engine::DictMaker::ResultKind::Vector);
}

// Adds no blanks of its own, so the whitespace the parser sees is exactly what the test wrote into
// body.
std::string plist(const std::string& body) {
    return "<plist version=\"1.0\">" + body + "</plist>";
}

// Same kinds and contents, maps compared by key whatever their order.
bool sameValue(const Value& a, const Value& b) {
    // The kinds must be compared first, since scalars are compared by their text below and
    // Value(1) would otherwise equal Value("1").
    if (a.getType() != b.getType()) {
        return false;
    }
    if (a.getType() == Value::Type::MAP) {
        const ValueMap& left = a.asValueMap();
        const ValueMap& right = b.asValueMap();
        // Keys are unique, so equal sizes plus every left key being found on the right prove that
        // both maps have the same keys. The values are then compared recursively.
        return left.size() == right.size() && std::all_of(left.begin(), left.end(), [&right](const auto& entry) {
                   auto found = right.find(entry.first);
                   return found != right.end() && sameValue(entry.second, found->second);
               });
    }
    if (a.getType() == Value::Type::VECTOR) {
        const ValueVector& left = a.asValueVector();
        const ValueVector& right = b.asValueVector();
        // The four-iterator form returns false for vectors of different lengths instead of reading
        // past the shorter one.
        return std::equal(left.begin(), left.end(), right.begin(), right.end(), sameValue);
    }
    // A real's text has a fixed number of decimals (2.5 gives 2.5000000000000000), so tiny
    // differences vanish here. Tests that need exact reals compare asDouble instead.
    return a.asString() == b.asString();
}

TEST(PlistWriterTest, MixedDictionaryRoundTrips) {
    ValueMap nested;
    nested["name"] = Value("inner");
    nested["list"] = Value(ValueVector{Value(1), Value("x"), Value(ValueMap())});
    ValueMap map;
    map["text"] = Value("a & b < c > d");
    map["seven"] = Value(7);
    map["negative"] = Value(-12);
    map["float"] = Value(2.5f);
    map["double"] = Value(0.1);
    map["yes"] = Value(true);
    map["no"] = Value(false);
    map["empty"] = Value(ValueVector());
    map["nested"] = Value(nested);

    const ValueMap back = readMap(engine::plistTextOfMap(map));

    ASSERT_EQ(back.size(), map.size());
    // The reader gives DOUBLE for every <real>, so a float changes kind on the way and sameValue
    // would reject it. That is why it is checked here and missing from the loop below. The value
    // can be compared exactly because 2.5 has an exact binary form.
    EXPECT_EQ(back.at("float").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(back.at("float").asDouble(), 2.5);
    EXPECT_EQ(back.at("double").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(back.at("double").asDouble(), 0.1);
    for (const char* key : {"text", "seven", "negative", "yes", "no", "empty", "nested"}) {
        EXPECT_TRUE(sameValue(back.at(key), map.at(key))) << key;
    }
}

TEST(PlistWriterTest, LaysOutOneNodeALineWithFourSpaceIndent) {
    ValueMap map;
    // The map has a single key, so the expected text does not depend on the order in which a map
    // hands out its entries. The list covers an integer, a real, a boolean, a string with markup
    // characters and an empty container, which is written as one closed tag.
    map["list"] = Value(ValueVector{Value(7), Value(2.5f), Value(true), Value("a & <b>"), Value(ValueMap())});
    EXPECT_EQ(engine::plistTextOfMap(map), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                           "<plist version=\"1.0\">\n"
                                           "    <dict>\n"
                                           "        <key>list</key>\n"
                                           "        <array>\n"
                                           "            <integer>7</integer>\n"
                                           "            <real>2.5</real>\n"
                                           "            <true/>\n"
                                           "            <string>a &amp; &lt;b&gt;</string>\n"
                                           "            <dict/>\n"
                                           "        </array>\n"
                                           "    </dict>\n"
                                           "</plist>\n");
}

TEST(PlistWriterTest, RealsReadBackExactly) {
    // Covers the ends of the double range, 4.9e-324 being the smallest positive value and
    // 1.7976931348623157e308 the largest, and values such as 1.0 / 3.0 that need up to 17
    // significant digits to be read back unchanged.
    const double doubles[] = {1.5e-300, 0.1, 1.0 / 3.0, -2.5e10, 1e21, 4.9e-324, 1.7976931348623157e308, 0.0};
    const float floats[] = {0.1f, 1e-30f, 3.4028235e38f, 1.0f / 3.0f};
    ValueVector vector;
    for (double d : doubles) {
        vector.push_back(Value(d));
    }
    for (float f : floats) {
        vector.push_back(Value(f));
    }
    const ValueVector back = readVector(engine::plistTextOfVector(vector));
    // Stops the test on a wrong count, since the loops below index back without further checks.
    ASSERT_EQ(back.size(), vector.size());
    for (size_t i = 0; i < std::size(doubles); ++i) {
        EXPECT_EQ(back[i].asDouble(), doubles[i]) << doubles[i];
    }
    for (size_t i = 0; i < std::size(floats); ++i) {
        // The floats follow the eight doubles, so floats[1] is at back[9]. They come back as
        // doubles, and narrowing must give the very float that was written.
        EXPECT_EQ(static_cast<float>(back[std::size(doubles) + i].asDouble()), floats[i]) << floats[i];
    }
}

TEST(PlistWriterTest, TextsXmlCannotHoldRawAreEscapedOrLeftOut) {
    ValueMap map;
    map["crlf"] = Value("a\r\nb");
    map["cr"] = Value("\r");
    map["blank"] = Value(" ");
    map["lines"] = Value("\n\n");
    map["tab"] = Value("\t");
    map["empty"] = Value("");
    map["bell"] = Value("ring\a");
    map["escape"] = Value("\x1b[2J");
    // The length is passed explicitly because a plain literal would end at the NUL, leaving just
    // "a".
    map["nul"] = Value(std::string("a\0b", 3));
    // Here the key is what XML cannot hold, though its value is harmless; the whole entry has to
    // go.
    map[std::string("key\x01")] = Value("v");
    map["list"] = Value(ValueVector{Value("ok"), Value("\x1f"), Value(" ")});

    testing::internal::CaptureStderr();
    // Starts as true so that the check below proves the writer has cleared it.
    bool complete = true;
    const std::string text = engine::plistTextOfMap(map, &complete);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(complete);
    // The carriage return is in this list although "crlf" and "cr" must read back unchanged, so
    // the writer has to put it in escaped form. XML line end handling would otherwise allow a
    // reader to turn it into a newline.
    for (char raw : {'\r', '\a', '\x1b', '\x01', '\x1f', '\0'}) {
        EXPECT_EQ(text.find(raw), std::string::npos) << static_cast<int>(raw);
    }
    // The log has to name what was dropped, with control bytes spelled out as \x01 or \x07 so that
    // the message itself stays printable.
    EXPECT_NE(logged.find("key\\x01"), std::string::npos) << logged;
    EXPECT_NE(logged.find("ring\\x07"), std::string::npos) << logged;

    const ValueMap back = readMap(text);
    for (const char* key : {"crlf", "cr", "blank", "lines", "tab", "empty"}) {
        ASSERT_EQ(back.count(key), 1u) << key;
        EXPECT_EQ(back.at(key).asString(), map.at(key).asString()) << key;
    }
    // Map entries that XML cannot hold disappear together with their key, unlike list items, which
    // are kept as empty strings.
    for (const char* key : {"bell", "escape", "nul", "key\x01"}) {
        EXPECT_EQ(back.count(key), 0u) << key;
    }
    // The item XML cannot hold is blanked, so that the later ones keep their index.
    const ValueVector& list = back.at("list").asValueVector();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].asString(), "ok");
    EXPECT_EQ(list[1].asString(), "");
    EXPECT_EQ(list[2].asString(), " ");
}

TEST(PlistWriterTest, LeavesOutKindsWithoutAnElement) {
    ValueMap onlyUnsigned;
    // An unsigned value has no plist element, so the entry is skipped and the map is written like
    // an empty one, as <dict/>.
    onlyUnsigned["u"] = Value(static_cast<std::uint32_t>(5));
    EXPECT_NE(engine::plistTextOfMap(onlyUnsigned).find("<plist version=\"1.0\">\n    <dict/>\n</plist>"),
              std::string::npos);

    ValueMap intKeys;
    // Neither a map with integer keys nor an empty Value can be written. The key must go with the
    // value, or the dict would hold a <key> with nothing after it.
    intKeys["m"] = Value(engine::ValueMapIntKey{{1, Value(2)}});
    intKeys["n"] = Value();
    EXPECT_EQ(engine::plistTextOfMap(intKeys).find("<key>"), std::string::npos);

    // A byte value in a list is left out altogether, so "x" moves up to index 0 and one item is
    // read back. This differs from a string with control characters, which keeps its place as an
    // empty string.
    const ValueVector vector{Value(static_cast<std::uint8_t>(65)), Value("x")};
    const std::string text = engine::plistTextOfVector(vector);
    EXPECT_NE(text.find("    <array>\n        <string>x</string>\n    </array>\n"), std::string::npos);
    EXPECT_EQ(readVector(text).size(), 1u);
}

TEST(DictMakerTest, ReadsTextElementsAsTheirKinds) {
    // Numbers are read as far as they go: "12abc" gives 12, "abc" gives 0, and 99999999999 is
    // clamped to the largest 32-bit int, 2147483647. The string split by a comment arrives as two
    // text events, "one" and "two", which the maker must join. Text inside <true> has no effect.
    struct Case {
        std::string element;
        Value::Type type;
        std::string asString;
    } cases[] = {
        {"<integer>12abc</integer>", Value::Type::INTEGER, "12"},
        {"<integer>abc</integer>", Value::Type::INTEGER, "0"},
        {"<integer></integer>", Value::Type::INTEGER, "0"},
        {"<integer> -42</integer>", Value::Type::INTEGER, "-42"},
        {"<integer>99999999999</integer>", Value::Type::INTEGER, "2147483647"},
        {"<real>2.5</real>", Value::Type::DOUBLE, "2.5000000000000000"},
        {"<real>0.123456789</real>", Value::Type::DOUBLE, "0.1234567890000000"},
        {"<real>x</real>", Value::Type::DOUBLE, "0.0000000000000000"},
        {"<string>a&amp;b</string>", Value::Type::STRING, "a&b"},
        {"<string></string>", Value::Type::STRING, ""},
        {"<string>one<!-- c -->two</string>", Value::Type::STRING, "onetwo"},
        {"<true/>", Value::Type::BOOLEAN, "true"},
        {"<false/>", Value::Type::BOOLEAN, "false"},
        {"<true>ignored</true>", Value::Type::BOOLEAN, "true"},
    };
    for (const Case& c : cases) {
        const ValueMap map = readMap(plist("<dict><key>k</key>" + c.element + "</dict>"));
        // Ends the test if the key is absent, because at() below would throw.
        ASSERT_EQ(map.count("k"), 1u) << c.element;
        EXPECT_EQ(map.at("k").getType(), c.type) << c.element;
        EXPECT_EQ(map.at("k").asString(), c.asString) << c.element;
    }
}

TEST(DictMakerTest, KeepsKeysAndStringsAsWritten) {
    // An empty <key></key> and <key/> both mean the empty key, and must not leave the previous key
    // "a" in force, or the 2 would overwrite the 1. Keys and strings made only of blanks are kept
    // to the byte. The expected entries are listed in sorted order, so "" comes before "a".
    struct Case {
        std::string body;
        std::vector<std::pair<std::string, std::string>> entries;
    } cases[] = {
        {"<key>a</key><integer>1</integer><key></key><integer>2</integer>", {{"", "2"}, {"a", "1"}}},
        {"<key>a</key><integer>1</integer><key/><integer>2</integer>", {{"", "2"}, {"a", "1"}}},
        {"<key>a</key><integer>1</integer><key> </key><integer>2</integer>", {{" ", "2"}, {"a", "1"}}},
        {"<key>a</key><integer>1</integer><key>\n\t</key><integer>2</integer>", {{"\n\t", "2"}, {"a", "1"}}},
        {"<key>a<!-- c -->b</key><string>v</string>", {{"ab", "v"}}},
        {"<key>a&amp;b</key><string>v</string>", {{"a&b", "v"}}},
        {"<key>s</key><string> </string>", {{"s", " "}}},
        {"<key>s</key><string>\n\n</string>", {{"s", "\n\n"}}},
        {"<key>s</key><string>  \t\n </string>", {{"s", "  \t\n "}}},
        {"<key>s</key><string></string><key>t</key><string>\n</string>", {{"s", ""}, {"t", "\n"}}},
    };
    for (const Case& c : cases) {
        // The line breaks and indentation around the body lie between tags, so they must not turn
        // up in a key or a string.
        const ValueMap map = readMap(plist("<dict>\n    " + c.body + "\n</dict>"));
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& [key, value] : map) {
            entries.emplace_back(key, value.asString());
        }
        // Sorting makes the comparison independent of the map's iteration order.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, c.entries) << c.body;
    }
}

TEST(DictMakerTest, KeepsTheLastValueOfARepeatedKey) {
    // The key stays in force after its first value, so a second value without a new <key>
    // overwrites "first".
    const ValueMap map = readMap(plist("<dict><key>k</key><string>first</string><string>second</string></dict>"));
    EXPECT_EQ(map.at("k").asString(), "second");
}

TEST(DictMakerTest, WrongRootKindGivesAnEmptyResult) {
    // The dict inside the array must not be taken for the root map, nor the array inside the dict
    // for the root vector, so both results stay empty.
    EXPECT_TRUE(readMap(plist("<array><string>a</string><dict><key>k</key><true/></dict></array>")).empty());
    EXPECT_TRUE(readVector(plist("<dict><key>k</key><array><string>a</string></array></dict>")).empty());
}

TEST(DictMakerTest, ReadsAVectorRoot) {
    const ValueVector vector = readVector(plist("<array><integer>1</integer><array><true/></array><dict>"
                                                "<key>k</key><string>v</string></dict></array>"));
    ASSERT_EQ(vector.size(), 3u);
    EXPECT_EQ(vector[0].asInt(), 1);
    EXPECT_EQ(vector[1].asValueVector().at(0).asBool(), true);
    EXPECT_EQ(vector[2].asValueMap().at("k").asString(), "v");
}

TEST(DictMakerTest, DropsValuesOutOfPlaceAndKeepsLateOnesInTheRoot) {
    // "early" comes before any container exists and is dropped. The entry for b follows the
    // closing </dict>, yet it still lands in the root map, giving two entries.
    const ValueMap map = readMap("<string>early</string>" +
                                 plist("<dict><key>a</key><string>1</string></dict><key>b</key><string>2</string>"));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("a").asString(), "1");
    EXPECT_EQ(map.at("b").asString(), "2");
}

TEST(DictMakerTest, AFaultKeepsWhatWasReadBeforeIt) {
    // The text "2" is cut off before </string>, and a string is stored only when its element
    // closes, so b gets no entry.
    const ValueMap map = readMap("<plist><dict><key>a</key><string>1</string><key>b</key><string>2");
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("a").asString(), "1");
}

// Mismatched closing tags (which the parser accepts) must not leave the
// reader writing into a container that a later entry replaced.
TEST(DictMakerTest, MismatchedClosesNeverWriteIntoReplacedContainers) {
    // In the first document </dict> ends the array under a, and a then receives the string "x" in
    // that array's place. The closes and the extra array that follow must not lead back to the
    // array that is gone. The others do the same one level deeper, swap the closing tags of the
    // roots, or begin with closes that match nothing.
    const char* documents[] = {
        "<dict><key>a</key><array></dict><key>a</key><string>x</string></array><array><string>z</string></array>",
        ("<dict><key>a</key><dict><key>b</key><array></dict></dict><key>a</key><true/><string>y</string></array>"
         "<array><string>z</string></array>"),
        "<array></dict><dict></array><key>k</key><string>v</string></dict>",
        "</dict></array></dict><dict><key>k</key><string>v</string>",
    };
    for (const char* document : documents) {
        const ValueMap map = readMap(plist(document));
        // Only a bound on the size is checked, not the exact content. A write into a destroyed
        // container would show up as a crash or a memory checker's report.
        EXPECT_LE(map.size(), 2u) << document;
        // The result is dropped; the same document only has to be read through with a vector as
        // the wanted root.
        readVector(plist(document));
    }
}

TEST(DictMakerTest, ReadsASpriteSheetIntoNestedMaps) {
    const ValueMap sheet = readMap(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
    <dict>
        <key>frames</key>
        <dict>
            <key>robot_walk_01.png</key>
            <dict>
                <key>frame</key>
                <string>{{2,2},{64,96}}</string>
                <key>offset</key>
                <string>{0,-1}</string>
                <key>rotated</key>
                <false/>
                <key>sourceSize</key>
                <string>{64,98}</string>
            </dict>
            <key>robot_walk_02.png</key>
            <dict>
                <key>frame</key>
                <string>{{68,2},{64,96}}</string>
                <key>rotated</key>
                <true/>
            </dict>
        </dict>
        <key>metadata</key>
        <dict>
            <key>format</key>
            <integer>2</integer>
            <key>size</key>
            <string>{256,128}</string>
            <key>textureFileName</key>
            <string>robot.png</string>
        </dict>
    </dict>
</plist>
)");
    ASSERT_EQ(sheet.size(), 2u);
    // These are references into sheet, not copies, so sheet has to outlive them.
    const ValueMap& frames = sheet.at("frames").asValueMap();
    ASSERT_EQ(frames.size(), 2u);
    const ValueMap& first = frames.at("robot_walk_01.png").asValueMap();
    // Points and rectangles stay plain strings; the reader does not take the braces apart.
    EXPECT_EQ(first.at("frame").asString(), "{{2,2},{64,96}}");
    EXPECT_EQ(first.at("offset").asString(), "{0,-1}");
    EXPECT_FALSE(first.at("rotated").asBool());
    EXPECT_EQ(first.at("sourceSize").asString(), "{64,98}");
    EXPECT_TRUE(frames.at("robot_walk_02.png").asValueMap().at("rotated").asBool());
    const ValueMap& metadata = sheet.at("metadata").asValueMap();
    EXPECT_EQ(metadata.at("format").getType(), Value::Type::INTEGER);
    EXPECT_EQ(metadata.at("format").asInt(), 2);
    EXPECT_EQ(metadata.at("textureFileName").asString(), "robot.png");
}

} // namespace
