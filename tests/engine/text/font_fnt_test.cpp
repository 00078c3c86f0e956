/*
 * Checks the reading of .fnt bitmap font descriptions, in text and in binary form, and the kerning
 * of text that builds on them. Input is generated from a fixture font where both forms are
 * compared field by field, and handwritten or deliberately damaged where limits and rejection are
 * checked. Some tests parse into a local BMFontConfiguration. Others use FNTConfigLoadFile, which
 * keeps one configuration per path, so those tests need a new file name for each new content and
 * don't own the pointers they get.
 */
#include "engine/text/font_fnt.h"

#include "tests/support/temp_dir.h"
#include "tools/fnt_fixtures/fnt_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::BMFontConfiguration;
using fnt_fixtures::Bytes;

constexpr int kCellWidth = 12;
constexpr int kCellHeight = 16;
// With ten columns of 12 x 16 cells, B is number 33 counted from "!", so its cell starts at x 36
// and y 48.
constexpr int kColumns = 10;

class FontFntTest : public testing_support::TempDirTest {
protected:
    // Configurations from FNTConfigLoadFile are held in a static map. Pointers to them are not
    // used after this.
    void TearDown() override { engine::FNTConfigRemoveCache(); }

    std::string writeBytes(const std::string& name, const Bytes& bytes) {
        // Built from a range, so zero bytes inside binary data are kept.
        return temp.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Parses a file without the configuration map; null when it fails.
    static std::unique_ptr<std::set<std::uint32_t>> parse(BMFontConfiguration& config, const std::string& path) {
        // The same call reads both forms. It returns the set of character IDs to the caller and
        // puts everything else into config.
        return config.parseConfigFile(path);
    }

    static fnt_fixtures::Font grid() { return fnt_fixtures::gridFont(kCellWidth, kCellHeight, kColumns); }
};

// The ASSERTs in here leave this helper but not the test that called it.
void expectSameConfiguration(const BMFontConfiguration& a, const BMFontConfiguration& b) {
    EXPECT_EQ(a.getFontSize(), b.getFontSize());
    EXPECT_EQ(a.getCommonHeight(), b.getCommonHeight());
    EXPECT_EQ(a.getPadding().top, b.getPadding().top);
    EXPECT_EQ(a.getPadding().right, b.getPadding().right);
    EXPECT_EQ(a.getPadding().bottom, b.getPadding().bottom);
    EXPECT_EQ(a.getPadding().left, b.getPadding().left);
    EXPECT_EQ(a.getAtlasName(), b.getAtlasName());
    ASSERT_NE(a.getCharacterSet(), nullptr);
    ASSERT_NE(b.getCharacterSet(), nullptr);
    EXPECT_EQ(*a.getCharacterSet(), *b.getCharacterSet());
    EXPECT_EQ(a.getKerningDictionary(), b.getKerningDictionary());
    // With equal sizes established, looking up each ID of a in b is enough to show that both hold
    // the same IDs.
    ASSERT_EQ(a.getFontDefDictionary().size(), b.getFontDefDictionary().size());
    for (const auto& [id, def] : a.getFontDefDictionary()) {
        auto other = b.getFontDefDictionary().find(id);
        // Stops before the end iterator could be dereferenced below.
        ASSERT_NE(other, b.getFontDefDictionary().end()) << id;
        EXPECT_EQ(def.charID, other->second.charID);
        EXPECT_EQ(def.rect.origin.x, other->second.rect.origin.x) << id;
        EXPECT_EQ(def.rect.origin.y, other->second.rect.origin.y) << id;
        EXPECT_EQ(def.rect.size, other->second.rect.size) << id;
        EXPECT_EQ(def.xOffset, other->second.xOffset) << id;
        EXPECT_EQ(def.yOffset, other->second.yOffset) << id;
        EXPECT_EQ(def.xAdvance, other->second.xAdvance) << id;
    }
}

TEST_F(FontFntTest, TextAndBinaryFormsOfOneFontReadTheSame) {
    // Four different padding values, so that a mixed-up order shows. The first is the top and the
    // last the left.
    fnt_fixtures::Font font = grid();
    font.padding[0] = 1;
    font.padding[1] = 2;
    font.padding[2] = 3;
    font.padding[3] = 4;
    std::string textPath = temp.write("grid.fnt", fnt_fixtures::textFnt(font));
    std::string binaryPath = writeBytes("grid_bin.fnt", fnt_fixtures::binaryFnt(font));

    BMFontConfiguration* text = engine::FNTConfigLoadFile(textPath);
    BMFontConfiguration* binary = engine::FNTConfigLoadFile(binaryPath);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(binary, nullptr);
    expectSameConfiguration(*text, *binary);

    // And both read what the description says.
    EXPECT_EQ(text->getFontSize(), 16);
    // The fixture's line is 2 px taller than its cell: 16 + 2 = 18.
    EXPECT_EQ(text->getCommonHeight(), kCellHeight + 2);
    EXPECT_EQ(text->getPadding().top, 1);
    EXPECT_EQ(text->getPadding().left, 4);
    // The page name is stored as a full path, in the directory of the .fnt.
    EXPECT_EQ(text->getAtlasName(), temp.file("fixture.png"));
    EXPECT_EQ(text->getCharacterSet()->size(), font.characters.size());
    const engine::BMFontDef& b = text->getFontDefDictionary().at('B');
    EXPECT_EQ(b.rect.origin.x, ('B' - '!') % kColumns * kCellWidth);
    EXPECT_EQ(b.rect.origin.y, ('B' - '!') / kColumns * kCellHeight);
    EXPECT_EQ(b.rect.size.width, kCellWidth);
    EXPECT_EQ(b.xAdvance, kCellWidth + 1);
    EXPECT_EQ(text->getKerningDictionary().at(BMFontConfiguration::kerningKey('A', 'V')), -2);
    // Spells out the key's layout: the first character in the upper 32 bits, the second in the
    // lower ones.
    EXPECT_EQ(text->getKerningDictionary().at((65ULL << 32) | 86), -2);
}

// The sign has to survive in both forms; the reader passes a negative size on as it stands.
TEST_F(FontFntTest, NegativeSizeReadsTheSameInBothForms) {
    fnt_fixtures::Font font = grid();
    font.size = -20;
    BMFontConfiguration text, binary;
    ASSERT_NE(parse(text, temp.write("neg.fnt", fnt_fixtures::textFnt(font))), nullptr);
    ASSERT_NE(parse(binary, writeBytes("neg_bin.fnt", fnt_fixtures::binaryFnt(font))), nullptr);
    EXPECT_EQ(text.getFontSize(), -20);
    EXPECT_EQ(binary.getFontSize(), -20);
}

TEST_F(FontFntTest, TextFormLineRules) {
    // The "chars count" line begins with the same four letters as a "char" line and must not be
    // taken for one. IDs above 16 bits are accepted, lines of different kinds may be mixed, and
    // the text ends without a line feed on purpose.
    const std::string text = "info face=\"x\" size=10 padding=0,0,0,0\n"
                             "common lineHeight=12 base=10\n"
                             "chars count=95\n"
                             "char id=70000 x=1 y=2 width=3 height=4 xoffset=-1 yoffset=2 xadvance=5 page=0\n"
                             "kerning first=65 second=86 amount=-2\n"
                             "char id=66 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=5 page=0";
    BMFontConfiguration config;
    auto characters = parse(config, temp.write("rules.fnt", text));
    ASSERT_NE(characters, nullptr);
    // The count line is no character; the last line counts without its line feed.
    EXPECT_EQ(*characters, (std::set<std::uint32_t>{66, 70000}));
    EXPECT_EQ(config.getFontDefDictionary().at(70000).xOffset, -1);
    EXPECT_EQ(config.getKerningDictionary().at(BMFontConfiguration::kerningKey(65, 86)), -2);
    EXPECT_EQ(config.getCommonHeight(), 12);
}

// The lines of a text file, each without its line feed.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The step moves start past the line feed before it searches again, so the order of its two
    // parts matters.
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
    }
    // Adds a last line that has no line feed. "a\nb" and "a\nb\n" both give two lines, with no
    // empty one at the end.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// Loads each text with and without its final line feed and compares both with the binary form. The
// last line of each kind must count either way, and the order of the kinds must not matter.
TEST_F(FontFntTest, LastLineWithoutLineFeedReadsAsWithOne) {
    const fnt_fixtures::Font font = grid();
    const std::vector<std::string> lines = splitLines(fnt_fixtures::textFnt(font));
    BMFontConfiguration* binary = engine::FNTConfigLoadFile(writeBytes("grid_bin.fnt", fnt_fixtures::binaryFnt(font)));
    ASSERT_NE(binary, nullptr);
    // Each case moves the last line of one kind to the end of the file.
    const std::string lastLineKinds[] = {"char id=", "kerning first=", "page id="};
    // The index goes into the file names. Configurations are remembered by path, so a repeated
    // name would return the previous case's result.
    for (std::size_t i = 0; i < std::size(lastLineKinds); ++i) {
        const std::string& kind = lastLineKinds[i];
        SCOPED_TRACE(kind);
        std::vector<std::string> moved = lines;
        // Searches from the back, so it finds the last line of its kind. rfind with position 0
        // tests whether the line starts with the text.
        auto last = std::find_if(moved.rbegin(), moved.rend(),
                                 [&](const std::string& line) { return line.rfind(kind, 0) == 0; });
        ASSERT_NE(last, moved.rend());
        // Copied before the erase, which invalidates the iterator.
        const std::string line = *last;
        // The base of a reverse iterator points one past its element, so stepping on by one first
        // gives a forward iterator to the line itself.
        moved.erase(std::next(last).base());
        moved.push_back(line);
        std::string text;
        for (const std::string& each : moved) {
            text += each + "\n";
        }
        const std::string suffix = std::to_string(i) + ".fnt";
        BMFontConfiguration* withLineFeed = engine::FNTConfigLoadFile(temp.write("with" + suffix, text));
        // Takes away the final line feed and nothing else, which is the whole difference between
        // the two files.
        text.pop_back();
        BMFontConfiguration* without = engine::FNTConfigLoadFile(temp.write("without" + suffix, text));
        ASSERT_NE(withLineFeed, nullptr);
        ASSERT_NE(without, nullptr);
        expectSameConfiguration(*without, *withLineFeed);
        expectSameConfiguration(*without, *binary);
    }
}

// Hits both limits exactly; the malformed cases below go one byte beyond them.
TEST_F(FontFntTest, LongestLinesAndPageNamesThatStillFit) {
    std::string name(BMFontConfiguration::kMaxPageNameBytes, 'p');
    std::string page = "page id=0 file=\"" + name + "\"";
    std::string line = "common lineHeight=9 ";
    // Pads with spaces up to kMaxLineBytes, not counting the line feed. The prefix is 20
    // characters long and the spaces make up the rest.
    line += std::string(BMFontConfiguration::kMaxLineBytes - line.size(), ' ');
    BMFontConfiguration config;
    ASSERT_NE(parse(config, temp.write("fits.fnt", page + "\n" + line + "\n")), nullptr);
    EXPECT_EQ(config.getAtlasName(), temp.file(name));
    EXPECT_EQ(config.getCommonHeight(), 9);
}

// The contents are a std::string because one case starts with a zero byte, which would end a C
// string at once. That case gives its length for the same reason.
struct MalformedText {
    const char* what;
    std::string contents;
};

TEST_F(FontFntTest, MalformedTextFilesDoNotLoad) {
    // A valid line placed before the overlong one, to show that one bad line fails the whole file
    // rather than just itself.
    const std::string goodChar = "char id=65 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n";
    // Each case has one defect. The offset of 40000 is a proper number but lies above 32767, the
    // largest signed 16-bit value.
    const MalformedText cases[] = {
        {"empty file", ""},
        {"zero first byte", std::string("\0info face=\"x\" size=1\n", 23)},
        {"line of 512 characters", goodChar + std::string(BMFontConfiguration::kMaxLineBytes + 1, 'x') + "\n"},
        {"page name of 256 characters",
         "page id=0 file=\"" + std::string(BMFontConfiguration::kMaxPageNameBytes + 1, 'p') + "\"\n"},
        {"char line without xadvance", "char id=65 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0\n"},
        {"char line with a broken number", "char id=65 x=zero y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n"},
        {"char line with an offset beyond 16 bits",
         "char id=65 x=0 y=0 width=1 height=1 xoffset=40000 yoffset=0 xadvance=1\n"},
        {"kerning line without amount", "kerning first=65 second=86\n"},
    };
    int index = 0;
    for (const MalformedText& c : cases) {
        BMFontConfiguration config;
        EXPECT_EQ(parse(config, temp.write("bad" + std::to_string(index++) + ".fnt", c.contents)), nullptr) << c.what;
    }
    // A file that isn't there gives null like a malformed one.
    EXPECT_EQ(engine::FNTConfigLoadFile(temp.file("missing.fnt")), nullptr);
}

TEST_F(FontFntTest, BinaryKerningBlockOfThirtyBytesGivesThreePairs) {
    fnt_fixtures::Font font = grid();
    // Three pairs of 10 bytes each. The last one has an ID that needs more than 16 bits and an
    // amount that needs more than 8, so a field read too narrowly would show.
    font.kernings = {{1, 2, -1}, {3, 4, 5}, {0x10000, 7, -300}};
    BMFontConfiguration config;
    ASSERT_NE(parse(config, writeBytes("kern.fnt", fnt_fixtures::binaryFnt(font))), nullptr);
    ASSERT_EQ(config.getKerningDictionary().size(), 3u);
    EXPECT_EQ(config.getKerningDictionary().at(BMFontConfiguration::kerningKey(0x10000, 7)), -300);
}

// Replaces the 4-byte size of the block that starts at `offset`.
void setBlockSize(Bytes& bytes, std::size_t offset, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + 1 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
}

TEST_F(FontFntTest, MalformedBinaryFilesDoNotLoad) {
    const Bytes good = fnt_fixtures::binaryFnt(grid());
    const std::size_t infoOffset = 4;
    // Two of the four size bytes are enough, as the info block is far smaller than 65536 bytes.
    const std::uint32_t infoSize = good[infoOffset + 1] | (good[infoOffset + 2] << 8);
    // Each block is its 5-byte header followed by its data; the common block's data takes 15
    // bytes.
    const std::size_t commonOffset = infoOffset + 5 + infoSize;
    const std::size_t pagesOffset = commonOffset + 5 + 15;

    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"header only", Bytes{'B', 'M', 'F'}});
    // Keeps the type byte and two of the four size bytes.
    cases.push_back({"cut inside a block header", Bytes(good.begin(), good.begin() + infoOffset + 3)});
    // The kerning block (5 + 2 x 10 bytes) ends the file: cut 5 bytes more.
    cases.push_back({"cut inside the chars block", Bytes(good.begin(), good.end() - 30)});
    Bytes pastEnd = good;
    // Far larger than the file, and -16 if it were taken as a signed 32-bit number. The reader has
    // to compare it with the bytes that are left.
    setBlockSize(pastEnd, infoOffset, 0xFFFFFFF0u);
    cases.push_back({"block size past the data", pastEnd});
    Bytes shortInfo = good;
    // Keeps 10 bytes of the info data and corrects the size to match, so the block is consistent
    // in itself and fails for being too short.
    shortInfo.erase(shortInfo.begin() + infoOffset + 5 + 10, shortInfo.begin() + infoOffset + 5 + infoSize);
    setBlockSize(shortInfo, infoOffset, 10);
    cases.push_back({"info block too short for the padding", shortInfo});
    Bytes unterminated = good;
    // Cuts the file right after the header of the pages block; its size is then set to fit the
    // three letters exactly, with no zero byte after them.
    unterminated.resize(pagesOffset + 5);
    setBlockSize(unterminated, pagesOffset, 3);
    unterminated.insert(unterminated.end(), {'a', 'b', 'c'});
    cases.push_back({"page name without its terminator", unterminated});
    Bytes longName = good;
    longName.resize(pagesOffset + 5);
    // kMaxPageNameBytes + 1 letters and the terminator. The size is right, so the name's length is
    // the sole defect.
    setBlockSize(longName, pagesOffset, BMFontConfiguration::kMaxPageNameBytes + 2);
    longName.insert(longName.end(), BMFontConfiguration::kMaxPageNameBytes + 1, 'n');
    longName.push_back(0);
    cases.push_back({"page name of 256 characters", longName});

    int index = 0;
    for (const auto& [what, bytes] : cases) {
        BMFontConfiguration config;
        EXPECT_EQ(parse(config, writeBytes("bad" + std::to_string(index++) + ".fnt", bytes)), nullptr) << what;
    }
}

// Random damage to a good binary file: every result is a clean success or a
// clean failure (the sanitizers watch the reads).
TEST_F(FontFntTest, DamagedBinaryFilesAreReadWithinTheirBytes) {
    const Bytes good = fnt_fixtures::binaryFnt(grid());
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    constexpr int kRounds = 3000;
    int loaded = 0;
    for (int round = 0; round < kRounds; ++round) {
        Bytes damaged = good;
        // One to four edits, each of which changes a byte, cuts the end off or inserts a byte.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 3) {
            case 0:
                damaged[at] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                // Keeps at least 4 bytes, so the remainder taken above never divides by zero.
                damaged.resize(std::max<std::size_t>(at, 4));
                break;
            default:
                damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
                break;
            }
        }
        // An exact-size heap copy, so that a read past the end is caught.
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[damaged.size()]);
        std::copy(damaged.begin(), damaged.end(), bytes.get());
        BMFontConfiguration config;
        // Parses from memory, so the path serves as a name and no file is written in any of the
        // 3000 rounds.
        loaded += config.parseBinaryConfigFile(bytes.get(), damaged.size(), temp.file("damaged.fnt")) != nullptr;
    }
    // Some damage leaves a readable file (a changed glyph field), most does not.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, kRounds);
}

// The first load fails because the file doesn't exist yet. Once it is written the same path loads,
// and asking again returns the same object.
TEST_F(FontFntTest, ConfigurationsAreParsedOncePerPathAndFailuresAreNotRemembered) {
    std::string path = temp.file("late.fnt");
    EXPECT_EQ(engine::FNTConfigLoadFile(path), nullptr);
    temp.write("late.fnt", fnt_fixtures::textFnt(grid()));
    BMFontConfiguration* first = engine::FNTConfigLoadFile(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine::FNTConfigLoadFile(path), first);
}

TEST_F(FontFntTest, KerningOfTextFollowsThePairs) {
    std::string path = temp.write("kerning.fnt", fnt_fixtures::textFnt(grid()));
    engine::FontFNT* font = engine::FontFNT::create(path);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getOriginalFontSize(), 16);
    // Starts at -1 so that the test can tell the call has written the count.
    int letters = -1;
    // Longer than the text and filled with 9, to show that the call resizes a vector it is given
    // and overwrites the old values.
    std::vector<int> kernings = {9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(font->getHorizontalKerningForTextUTF32(U"AVATo", letters, &kernings), &kernings);
    EXPECT_EQ(letters, 5);
    // Entry i is the kerning between letter i - 1 and letter i, so the first is 0. "AV" gives -2
    // at index 1 and "To" gives -1 at index 4.
    EXPECT_EQ(kernings, (std::vector<int>{0, -2, 0, 0, -1}));
    // Empty text gives null even when a vector was passed in, and sets the count to 0.
    EXPECT_EQ(font->getHorizontalKerningForTextUTF32(U"", letters, &kernings), nullptr);
    EXPECT_EQ(letters, 0);
    // Without a vector the call allocates one, which the caller has to delete; the unique_ptr does
    // that here.
    std::unique_ptr<std::vector<int>> made(font->getHorizontalKerningForTextUTF32(U"AV", letters, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(*made, (std::vector<int>{0, -2}));
}

} // namespace
