/*
 * Loads bitmap font descriptions and builds glyph atlases from them. FontFNT::create asks
 * FNTConfigLoadFile, which returns the configuration cached for that path or has
 * BMFontConfiguration choose the binary or text parser by the first three bytes. Either parser
 * fills the same configuration and returns the set of character ids, with null meaning failure.
 * The cache and the fonts hold separate references to a shared configuration, so clearing the
 * cache leaves existing fonts usable. createFontAtlas later turns the glyph records into letter
 * definitions and loads the image they refer to.
 */
#include "engine/text/font_fnt.h"

#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_cache.h"
#include "engine/text/font_atlas.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

// Sections: the configuration map; the text form; the binary form; the font
// and its atlas.

namespace engine {

namespace {

// Sizes closer than this are the same size.
constexpr float kSizeEpsilon = 1.1920929e-7f;
// Labels index letters by 16-bit code points.
constexpr std::uint32_t kMaxUsableCharId = 65535;

// --- The configuration map -------------------------------------------------

std::unordered_map<std::string, BMFontConfiguration*>& configurationMap() {
    // Built on first use, so it is ready even when called during static initialisation. The raw
    // pointers own one reference each, taken in FNTConfigLoadFile and given back in
    // FNTConfigRemoveCache.
    static std::unordered_map<std::string, BMFontConfiguration*> configurations;
    return configurations;
}

// --- Reading numbers after keys ----------------------------------------------

// A cursor over one line: finds keys after the previous one and reads the
// number that follows, in the C locale.
class LineReader {
public:
    explicit LineReader(std::string_view line) : line_(line) {}

    // Moves past the next occurrence of key; false when there is none.
    bool find(std::string_view key) {
        // The search starts at the cursor, so keys must be asked for in the order they stand in
        // the line. A failed search leaves the cursor where it was.
        std::size_t at = line_.find(key, position_);
        if (at == std::string_view::npos) {
            return false;
        }
        position_ = at + key.size();
        return true;
    }
    void rewind() { position_ = 0; }

    template <typename Number>
    std::optional<Number> number() {
        skipBlanks();
        const char* first = line_.data() + position_;
        const char* last = line_.data() + line_.size();
        // std::from_chars does not accept a leading plus sign, so it is stepped over here.
        if (first != last && *first == '+') {
            ++first;
        }
        Number value{};
        auto [end, error] = std::from_chars(first, last, value);
        // Covers both text that is no number and a value too large for Number. A minus sign before
        // an unsigned type also ends here, so a character id of -1 is refused.
        if (error != std::errc()) {
            return std::nullopt;
        }
        position_ = static_cast<std::size_t>(end - line_.data());
        return value;
    }

    // The number after the next key; nothing when the key or number is missing.
    template <typename Number>
    std::optional<Number> valueAfter(std::string_view key) {
        return find(key) ? number<Number>() : std::nullopt;
    }

    bool skip(char expected) {
        if (position_ < line_.size() && line_[position_] == expected) {
            ++position_;
            return true;
        }
        return false;
    }

    // The text up to the next double quote (or the line's end).
    std::string_view quotedRest() const {
        std::string_view rest = line_.substr(position_);
        // Without a closing quote find returns npos, and substr then keeps the whole rest of the
        // line.
        return rest.substr(0, rest.find('"'));
    }

private:
    void skipBlanks() {
        while (position_ < line_.size() && (line_[position_] == ' ' || line_[position_] == '\t')) {
            ++position_;
        }
    }

    std::string_view line_;
    std::size_t position_ = 0;
};

// Narrows without wrapping: 40000 becomes "no value", which makes parseCharacterDefinition reject
// the line instead of storing a negative offset. A value that was already missing stays missing.
std::optional<std::int16_t> toInt16(std::optional<int> value) {
    if (!value || *value < std::numeric_limits<std::int16_t>::min() ||
        *value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(*value);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr shortens itself to the text's length, so a line shorter than the prefix simply does
    // not match.
    return text.substr(0, prefix.size()) == prefix;
}

// --- Little-endian fields of the binary form --------------------------------

std::uint16_t readU16(const std::uint8_t* p) {
    // The low byte comes first: bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::int16_t readI16(const std::uint8_t* p) {
    // Reinterprets the 16 bits as signed, so bytes 0xFF 0xFF give -1.
    return static_cast<std::int16_t>(readU16(p));
}
std::uint32_t readU32(const std::uint8_t* p) {
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

// --- The text form -------------------------------------------------------------

// Reads the lines of a text .fnt file into a configuration. Every failure
// is logged once and makes the whole file fail.
class BMFontTextParser {
public:
    // Both arguments are kept as references and must outlive the parser; parseConfigFile uses it
    // as a temporary within one expression.
    BMFontTextParser(BMFontConfiguration& config, const std::string& controlFile)
        : config_(config), controlFile_(controlFile) {}

    std::unique_ptr<std::set<std::uint32_t>> parse(std::string_view contents) {
        auto characters = std::make_unique<std::set<std::uint32_t>>();
        characters_ = characters.get();
        std::size_t start = 0;
        int lineNumber = 0;
        // Writers differ on whether the last line ends in a line feed: text
        // after the last one is a line all the same.
        while (start < contents.size()) {
            std::size_t end = contents.find('\n', start);
            if (end == std::string_view::npos) {
                end = contents.size();
            }
            ++lineNumber;
            std::string_view line = contents.substr(start, end - start);
            // Steps over the line feed. After an unterminated last line this lands one past the
            // end, which also stops the loop.
            start = end + 1;
            if (line.size() > BMFontConfiguration::kMaxLineBytes) {
                return fail(lineNumber, "line too long");
            }
            if (!parseLine(line)) {
                return fail(lineNumber, "malformed line");
            }
        }
        return characters;
    }

private:
    std::unique_ptr<std::set<std::uint32_t>> fail(int lineNumber, const char* what) {
        engine::log("Bitmap font %s: %s (line %d)", controlFile_.c_str(), what, lineNumber);
        return nullptr;
    }

    bool parseLine(std::string_view line) {
        // Chooses by the start of the line. Lines of an unknown kind are accepted and ignored, and
        // info and common lines cannot fail the file: a value missing there leaves the
        // configuration's field as it was.
        if (startsWith(line, "info face")) {
            parseInfo(line);
        } else if (startsWith(line, "common lineHeight")) {
            parseCommon(line);
        } else if (startsWith(line, "page id")) {
            // "chars c" has to be tested before "char", because the count line begins with both
            // and would fail as a character definition for lack of an id.
            return parseImageFileName(line);
        } else if (startsWith(line, "chars c")) {
            // the count line
        } else if (startsWith(line, "char")) {
            return parseCharacterDefinition(line);
        } else if (startsWith(line, "kerning first")) {
            return parseKerningEntry(line);
        }
        return true;
    }

    void parseInfo(std::string_view line) {
        LineReader reader(line);
        if (auto size = reader.valueAfter<int>("size=")) {
            config_.fontSize_ = *size;
        }
        // The padding key is looked for from the start of the line again, so it may stand before
        // or after the size.
        reader.rewind();
        if (!reader.find("padding=")) {
            return;
        }
        // The four numbers are stored in the order top, right, bottom, left. If the list breaks
        // off, the values read so far are kept and the remaining fields are not touched.
        int* fields[] = {&config_.padding_.top, &config_.padding_.right, &config_.padding_.bottom,
                         &config_.padding_.left};
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            auto value = reader.number<int>();
            if (!value) {
                return;
            }
            *fields[i] = *value;
            if (i + 1 < std::size(fields) && !reader.skip(',')) {
                return;
            }
        }
    }

    void parseCommon(std::string_view line) {
        LineReader reader(line);
        if (auto height = reader.valueAfter<int>("lineHeight=")) {
            config_.commonHeight_ = *height;
        }
    }

    bool parseImageFileName(std::string_view line) {
        LineReader reader(line);
        // A page line without a quoted file name is accepted and leaves atlasName_ unchanged,
        // whereas an overlong name fails the file.
        if (!reader.find("file=\"")) {
            return true;
        }
        std::string_view name = reader.quotedRest();
        if (name.size() > BMFontConfiguration::kMaxPageNameBytes) {
            return false;
        }
        config_.atlasName_ = FileUtils::getInstance()->fullPathFromRelativeFile(std::string(name), controlFile_);
        return true;
    }

    bool parseCharacterDefinition(std::string_view line) {
        LineReader reader(line);
        // The reads share one cursor and so depend on the key order id, x, y, width, height,
        // xoffset, yoffset, xadvance. A line with the keys in another order is rejected.
        auto id = reader.valueAfter<std::uint32_t>("id=");
        auto x = reader.valueAfter<float>("x=");
        auto y = reader.valueAfter<float>("y=");
        auto width = reader.valueAfter<float>("width=");
        auto height = reader.valueAfter<float>("height=");
        auto xOffset = toInt16(reader.valueAfter<int>("xoffset="));
        auto yOffset = toInt16(reader.valueAfter<int>("yoffset="));
        auto xAdvance = toInt16(reader.valueAfter<int>("xadvance="));
        // Checked before the dictionary is touched, because operator[] below would insert an entry
        // even for a bad line.
        if (!id || !x || !y || !width || !height || !xOffset || !yOffset || !xAdvance) {
            return false;
        }
        // An id that appears twice reuses its entry, so the later line replaces the earlier glyph.
        BMFontDef& def = config_.fontDefDictionary_[*id];
        def.charID = *id;
        def.rect = Rect(*x, *y, *width, *height);
        def.xOffset = *xOffset;
        def.yOffset = *yOffset;
        def.xAdvance = *xAdvance;
        characters_->insert(*id);
        return true;
    }

    bool parseKerningEntry(std::string_view line) {
        LineReader reader(line);
        auto first = reader.valueAfter<int>("first=");
        auto second = reader.valueAfter<int>("second=");
        auto amount = reader.valueAfter<int>("amount=");
        if (!first || !second || !amount) {
            return false;
        }
        // The ids are cast to unsigned so that the key is built from the same type as in the
        // binary form. A repeated pair keeps the last amount.
        config_.kerningDictionary_[BMFontConfiguration::kerningKey(static_cast<std::uint32_t>(*first),
                                                                   static_cast<std::uint32_t>(*second))] = *amount;
        return true;
    }

    BMFontConfiguration& config_;
    const std::string& controlFile_;
    // Points into the set that parse owns and returns; it is set at the start of parse, before a
    // line is read.
    std::set<std::uint32_t>* characters_ = nullptr;
};

// --- The binary form -------------------------------------------------------------

// Reads the blocks of a binary .fnt file ("BMF", a version byte, then blocks
// of a 1-byte id, a 4-byte size and the data). A block that runs past the
// data or is too short for its fields makes the whole file fail.
class BMFontBinaryParser {
public:
    static constexpr std::size_t kHeaderBytes = 4;
    static constexpr std::size_t kBlockHeaderBytes = 5;
    // The smallest size that covers the last byte read: parseInfo goes up to block[10]. Longer
    // blocks are accepted and their extra bytes skipped.
    static constexpr std::size_t kInfoBytesRead = 11;
    static constexpr std::size_t kCommonBytesRead = 2;
    // The distance between records, not the bytes used: parseChars reads the first 18 and ignores
    // the rest.
    static constexpr std::size_t kCharRecordBytes = 20;
    static constexpr std::size_t kKerningRecordBytes = 10;

    enum BlockId : std::uint8_t { INFO = 1, COMMON = 2, PAGES = 3, CHARS = 4, KERNING_PAIRS = 5 };

    BMFontBinaryParser(BMFontConfiguration& config, const std::string& controlFile)
        : config_(config), controlFile_(controlFile) {}

    std::unique_ptr<std::set<std::uint32_t>> parse(const std::uint8_t* data, std::size_t size) {
        auto characters = std::make_unique<std::set<std::uint32_t>>();
        characters_ = characters.get();
        if (size < kHeaderBytes) {
            return fail("no header");
        }
        std::size_t offset = kHeaderBytes;
        while (offset < size) {
            // offset is below size here, so the subtraction cannot wrap around.
            if (size - offset < kBlockHeaderBytes) {
                return fail("cut-off block header");
            }
            const std::uint8_t id = data[offset];
            const std::uint32_t blockSize = readU32(data + offset + 1);
            offset += kBlockHeaderBytes;
            // Compares with the bytes left rather than adding to offset, so a huge block size
            // cannot overflow the sum. In a 30-byte file the first block's data starts at 9,
            // leaving 21 bytes: a size of 21 passes and 22 fails.
            if (blockSize > size - offset) {
                return fail("block runs past the end of the file");
            }
            if (!parseBlock(id, data + offset, blockSize)) {
                return fail("malformed block");
            }
            // Moves on by the stated size, not by what parseBlock read, so unknown blocks and
            // unread trailing fields are stepped over.
            offset += blockSize;
        }
        return characters;
    }

private:
    std::unique_ptr<std::set<std::uint32_t>> fail(const char* what) {
        engine::log("Bitmap font %s: %s", controlFile_.c_str(), what);
        return nullptr;
    }

    bool parseBlock(std::uint8_t id, const std::uint8_t* block, std::size_t size) {
        switch (id) {
        case INFO:
            return parseInfo(block, size);
        case COMMON:
            if (size < kCommonBytesRead) {
                return false;
            }
            config_.commonHeight_ = readU16(block);
            return true;
        case PAGES:
            return parsePages(block, size);
        case CHARS:
            parseChars(block, size);
            return true;
        case KERNING_PAIRS:
            parseKerningPairs(block, size);
            return true;
        default:
            // Blocks with an unknown id are ignored rather than failing the file.
            return true;
        }
    }

    bool parseInfo(const std::uint8_t* block, std::size_t size) {
        if (size < kInfoBytesRead) {
            return false;
        }
        // Signed, as the text form writes it (negative: matched to the
        // character height).
        config_.fontSize_ = readI16(block);
        // The four padding bytes are in the same order as in the text form: top, right, bottom,
        // left.
        config_.padding_.top = block[7];
        config_.padding_.right = block[8];
        config_.padding_.bottom = block[9];
        config_.padding_.left = block[10];
        return true;
    }

    bool parsePages(const std::uint8_t* block, std::size_t size) {
        // The search is limited to the block, so a name without a terminating zero, or an empty
        // block, is rejected instead of being read into the next block.
        const void* terminator = std::memchr(block, 0, size);
        if (terminator == nullptr) {
            return false;
        }
        std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(terminator) - block);
        if (length > BMFontConfiguration::kMaxPageNameBytes) {
            return false;
        }
        // Only the name up to the first zero is taken, which suits createFontAtlas, where a single
        // texture is loaded.
        std::string name(reinterpret_cast<const char*>(block), length);
        config_.atlasName_ = FileUtils::getInstance()->fullPathFromRelativeFile(name, controlFile_);
        return true;
    }

    void parseChars(const std::uint8_t* block, std::size_t size) {
        // The division drops an incomplete last record: 45 bytes hold two records and the
        // remaining 5 are ignored.
        for (std::size_t i = 0; i < size / kCharRecordBytes; ++i) {
            const std::uint8_t* record = block + i * kCharRecordBytes;
            const std::uint32_t id = readU32(record);
            BMFontDef& def = config_.fontDefDictionary_[id];
            def.charID = id;
            // Position and size are unsigned, while the offsets and the advance below are signed
            // because a glyph may be shifted back.
            def.rect = Rect(readU16(record + 4), readU16(record + 6), readU16(record + 8), readU16(record + 10));
            def.xOffset = readI16(record + 12);
            def.yOffset = readI16(record + 14);
            def.xAdvance = readI16(record + 16);
            characters_->insert(id);
        }
    }

    void parseKerningPairs(const std::uint8_t* block, std::size_t size) {
        for (std::size_t i = 0; i < size / kKerningRecordBytes; ++i) {
            const std::uint8_t* record = block + i * kKerningRecordBytes;
            // A record is two 4-byte character ids followed by a signed 2-byte amount; a repeated
            // pair keeps the last amount.
            config_.kerningDictionary_[BMFontConfiguration::kerningKey(readU32(record), readU32(record + 4))] =
                readI16(record + 8);
        }
    }

    BMFontConfiguration& config_;
    const std::string& controlFile_;
    std::set<std::uint32_t>* characters_ = nullptr;
};

// --- The configuration -------------------------------------------------------------

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile) {
    auto* config = new BMFontConfiguration();
    // The parser may have filled part of the configuration before failing, so a null set discards
    // the whole object. On success the result is autoreleased, and whoever wants to keep it must
    // retain it.
    config->characterSet_ = config->parseConfigFile(fntFile);
    if (config->characterSet_ == nullptr) {
        config->release();
        return nullptr;
    }
    config->autorelease();
    return config;
}

BMFontConfiguration::~BMFontConfiguration() = default;

std::unique_ptr<std::set<std::uint32_t>> BMFontConfiguration::parseConfigFile(const std::string& controlFile) {
    const std::string contents = FileUtils::getInstance()->getStringFromFile(controlFile);
    if (contents.empty()) {
        return nullptr;
    }
    // The signature is tested first, since the text parser ignores lines it does not know and
    // would not notice binary data by itself. The data pointer refers to the local string and is
    // valid only during this call.
    if (contents.size() >= 3 && contents.compare(0, 3, "BMF") == 0) {
        return parseBinaryConfigFile(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size(),
                                     controlFile);
    }
    if (contents[0] == '\0') {
        return nullptr;
    }
    return BMFontTextParser(*this, controlFile).parse(contents);
}

std::unique_ptr<std::set<std::uint32_t>>
BMFontConfiguration::parseBinaryConfigFile(const std::uint8_t* data, std::size_t size, const std::string& controlFile) {
    return BMFontBinaryParser(*this, controlFile).parse(data, size);
}

BMFontConfiguration* FNTConfigLoadFile(const std::string& fntFile) {
    auto& configurations = configurationMap();
    // The path string itself is the key, so two spellings of one file are loaded and stored
    // separately.
    auto found = configurations.find(fntFile);
    if (found != configurations.end()) {
        return found->second;
    }
    BMFontConfiguration* config = BMFontConfiguration::create(fntFile);
    if (config != nullptr) {
        // This reference belongs to the map and keeps the configuration alive after the
        // autoreleased one is gone. Failed loads are not stored, so a later call reads the file
        // again.
        config->retain();
        configurations.emplace(fntFile, config);
    }
    return config;
}

void FNTConfigRemoveCache() {
    auto& configurations = configurationMap();
    for (auto& entry : configurations) {
        // Gives up only the map's references; a FontFNT retains its configuration in its
        // constructor and keeps it until it is destroyed.
        entry.second->release();
    }
    configurations.clear();
}

// --- The font and its atlas -------------------------------------------------------------

FontFNT* FontFNT::create(const std::string& fntFilePath, const Rect& imageRect, bool imageRotated) {
    BMFontConfiguration* config = FNTConfigLoadFile(fntFilePath);
    if (config == nullptr) {
        return nullptr;
    }
    // imageRect comes in pixels and is stored in points: with a content scale of 2, a width of 100
    // becomes 50.
    const float scale = Director::getInstance()->getContentScaleFactor();
    Rect inPoints(imageRect.origin.x / scale, imageRect.origin.y / scale, imageRect.size.width / scale,
                  imageRect.size.height / scale);
    auto* font = new FontFNT(config, inPoints, imageRotated);
    font->autorelease();
    return font;
}

// The configuration must not be null, as its size is read in the initialiser list. fontSize_
// starts equal to that size, which gives createFontAtlas a factor of 1 as long as it is unchanged.
FontFNT::FontFNT(BMFontConfiguration* configuration, const Rect& imageRectInPoints, bool imageRotated)
    : configuration_(configuration), imageRectInPoints_(imageRectInPoints), imageRotated_(imageRotated),
      fontSize_(static_cast<float>(configuration->getFontSize())) {
    configuration_->retain();
}

FontFNT::~FontFNT() {
    configuration_->release();
}

int FontFNT::getOriginalFontSize() const {
    return configuration_->getFontSize();
}

std::vector<int>* FontFNT::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outNumLetters,
                                                            std::vector<int>* kernings) const {
    // Set before the early return, so the caller gets a count of 0 along with the null result for
    // empty text.
    outNumLetters = static_cast<int>(text.size());
    if (text.empty()) {
        return nullptr;
    }
    // A vector passed in is overwritten and returned; otherwise a new one is allocated and the
    // caller must delete it.
    std::vector<int>* result = kernings != nullptr ? kernings : new std::vector<int>();
    result->assign(text.size(), 0);
    const auto& pairs = configuration_->getKerningDictionary();
    if (pairs.empty()) {
        return result;
    }
    // Entry i holds the amount between letters i - 1 and i, and entry 0 stays 0. For "AVA" with
    // only the pair A, V known at -2, the result is 0, -2, 0.
    for (std::size_t i = 1; i < text.size(); ++i) {
        auto found = pairs.find(BMFontConfiguration::kerningKey(text[i - 1], text[i]));
        if (found != pairs.end()) {
            (*result)[i] = found->second;
        }
    }
    return result;
}

FontAtlas* FontFNT::createFontAtlas() {
    const auto& definitions = configuration_->getFontDefDictionary();
    const std::set<std::uint32_t>* characters = configuration_->getCharacterSet();
    // Without glyphs, characters or a line height there is nothing to lay text out with, so no
    // atlas is made.
    if (definitions.empty() || characters == nullptr || characters->empty() || configuration_->getCommonHeight() == 0) {
        return nullptr;
    }
    auto* atlas = new FontAtlas(*this);
    const float originalSize = static_cast<float>(configuration_->getFontSize());
    // Equal sizes take 1 directly, which also avoids 0 / 0 when the file gives no size. Otherwise
    // a font set to 24 from a file size of 32 gets 0.75, turning a common height of 40 into a line
    // height of 30.
    const float factor = std::fabs(fontSize_ - originalSize) < kSizeEpsilon ? 1.0f : fontSize_ / originalSize;
    atlas->setLineHeight(configuration_->getCommonHeight() * factor);
    addLetterDefinitions(*atlas);
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(configuration_->getAtlasName());
    if (texture == nullptr) {
        // The atlas is returned without autorelease, so the caller owns it; on this path no one
        // would, and it has to be released here.
        atlas->release();
        return nullptr;
    }
    // Slot 0 must match the textureID that addLetterDefinitions writes into each letter.
    atlas->addTexture(texture, 0);
    return atlas;
}

// Glyph rectangles placed into the image rectangle, turned when the image
// is stored rotated in its texture.
void FontFNT::addLetterDefinitions(FontAtlas& atlas) const {
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The image rectangle keeps its upright size, so a rotated 100 x 40 image takes up 40 across
    // in the texture, which is its height.
    const float rotatedWidth = imageRotated_ ? imageRectInPoints_.size.height : imageRectInPoints_.size.width;
    for (const auto& [id, fontDef] : configuration_->getFontDefDictionary()) {
        if (id > kMaxUsableCharId) {
            continue;
        }
        const Rect rect(fontDef.rect.origin.x / scale, fontDef.rect.origin.y / scale, fontDef.rect.size.width / scale,
                        fontDef.rect.size.height / scale);
        FontLetterDefinition def;
        def.offsetX = fontDef.xOffset;
        def.offsetY = fontDef.yOffset;
        if (imageRotated_) {
            // The glyph's top edge ends up on the right. With the image at (200, 300), sized 100 x
            // 40, a glyph at (10, 5) sized 8 x 12 gets U = 200 + 40 - 5 - 12 = 223 and V = 300 +
            // 10 = 310; unrotated it would be (210, 305).
            def.U = imageRectInPoints_.origin.x + rotatedWidth - rect.origin.y - rect.size.height;
            def.V = imageRectInPoints_.origin.y + rect.origin.x;
        } else {
            def.U = imageRectInPoints_.origin.x + rect.origin.x;
            def.V = imageRectInPoints_.origin.y + rect.origin.y;
        }
        // Width and height stay those of the upright glyph even in a rotated image; the rotated
        // flag below tells the two cases apart.
        def.width = rect.size.width;
        def.height = rect.size.height;
        def.textureID = 0;
        def.validDefinition = true;
        def.xAdvance = fontDef.xAdvance;
        def.rotated = imageRotated_;
        atlas.addLetterDefinition(id, def);
    }
}

} // namespace engine
