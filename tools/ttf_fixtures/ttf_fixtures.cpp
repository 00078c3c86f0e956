/*
 * Turns a Font into the bytes of a TrueType file. trueTypeFile() puts the empty missing glyph in
 * front, and that one glyph list then feeds each table, so a glyph's position in it is its index
 * throughout the file. Outlines are packed into glyf while loca records where each starts; the
 * other tables are built separately from the same list. directoryAndTables() comes last, because
 * its checksums, offsets and lengths need the finished tables. Numbers are written through be16()
 * and be32(), which keep the file big-endian on any host.
 */
#include "tools/ttf_fixtures/ttf_fixtures.h"

#include <algorithm>
#include <limits>
#include <string>

// Sections: big-endian writing; the tables; the table directory.

namespace ttf_fixtures {

namespace {

// --- Big-endian writing ------------------------------------------------------

void be16(Bytes& out, std::uint32_t value) {
    // Bits above the low 16 are dropped. Signed values are cast to 16 bits by the caller and so
    // come out in two's complement: a descender of -200 is written as FF 38.
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void be32(Bytes& out, std::uint32_t value) {
    be16(out, value >> 16);
    be16(out, value & 0xFFFF);
}

// Counts from the start of the buffer, so it aligns a file offset only when the buffer starts at
// an aligned place in the file.
void padTo(Bytes& out, std::size_t alignment) {
    while (out.size() % alignment != 0) {
        out.push_back(0);
    }
}

// --- The tables --------------------------------------------------------------

constexpr std::uint32_t kVersion1 = 0x00010000;
constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr std::uint8_t kOnCurve = 0x01;
// Platform 3 (Windows), encoding 10 (full Unicode): cmap format 12.
constexpr std::uint16_t kWindowsPlatform = 3;
constexpr std::uint16_t kUnicodeFullEncoding = 10;
constexpr std::uint16_t kSegmentedCoverage = 12;
constexpr std::uint16_t kMaxZones = 2;

struct Box {
    std::int16_t xMin = 0;
    std::int16_t yMin = 0;
    std::int16_t xMax = 0;
    std::int16_t yMax = 0;
};

Box boxOf(const Glyph& glyph) {
    // Starts inside out, so that the first point sets all four sides. The flag catches glyphs
    // without points, which get a zero box instead of these extremes.
    Box box{std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::max(),
            std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::min()};
    bool any = false;
    for (const auto& contour : glyph.contours) {
        for (const Point& p : contour) {
            box.xMin = std::min(box.xMin, p.x);
            box.yMin = std::min(box.yMin, p.y);
            box.xMax = std::max(box.xMax, p.x);
            box.yMax = std::max(box.yMax, p.y);
            any = true;
        }
    }
    return any ? box : Box{};
}

std::size_t pointCount(const Glyph& glyph) {
    std::size_t count = 0;
    for (const auto& contour : glyph.contours) {
        count += contour.size();
    }
    return count;
}

// A simple glyph with every point on the curve and coordinates as 16-bit
// deltas; a glyph without contours has no data at all.
Bytes glyphData(const Glyph& glyph) {
    Bytes out;
    if (glyph.contours.empty()) {
        return out;
    }
    const Box box = boxOf(glyph);
    be16(out, static_cast<std::uint16_t>(glyph.contours.size()));
    be16(out, static_cast<std::uint16_t>(box.xMin));
    be16(out, static_cast<std::uint16_t>(box.yMin));
    be16(out, static_cast<std::uint16_t>(box.xMax));
    be16(out, static_cast<std::uint16_t>(box.yMax));
    std::size_t end = 0;
    for (const auto& contour : glyph.contours) {
        end += contour.size();
        // The format wants the index of each contour's last point, counted through the whole
        // glyph: contours of 4 and 3 points give 3 and 6. A contour must have at least one point,
        // or the index would not advance.
        be16(out, static_cast<std::uint16_t>(end - 1));
    }
    be16(out, 0); // no instructions
    const std::size_t points = pointCount(glyph);
    // One flag byte a point. With only the on-curve bit set, no coordinate is shortened or left
    // out, so each one below takes two bytes.
    out.insert(out.end(), points, kOnCurve);
    // Deltas run on from one contour to the next and start from 0 only once for each axis. The x
    // values 100, 100, 600, 600 of 'A' become 100, 0, 500, 0.
    std::int16_t previous = 0;
    for (const auto& contour : glyph.contours) {
        for (const Point& p : contour) {
            be16(out, static_cast<std::uint16_t>(p.x - previous));
            previous = p.x;
        }
    }
    previous = 0;
    for (const auto& contour : glyph.contours) {
        for (const Point& p : contour) {
            be16(out, static_cast<std::uint16_t>(p.y - previous));
            previous = p.y;
        }
    }
    // An odd number of points leaves an odd length, as the flags are single bytes.
    padTo(out, 2);
    return out;
}

// The glyphs in file order: the empty missing glyph first.
std::vector<Glyph> fileGlyphs(const Font& font) {
    std::vector<Glyph> glyphs;
    // One em wide. Its code 0 is not mapped, because cmapTable() starts at index 1.
    glyphs.push_back(Glyph{0, font.unitsPerEm, {}});
    glyphs.insert(glyphs.end(), font.glyphs.begin(), font.glyphs.end());
    return glyphs;
}

Bytes headTable(const Font& font, const std::vector<Glyph>& glyphs) {
    // Starts at the origin rather than inside out, so the font's box includes (0, 0). The sample
    // font gives (0, 0) to (600, 700).
    Box all{0, 0, 0, 0};
    for (const Glyph& glyph : glyphs) {
        const Box box = boxOf(glyph);
        all = Box{std::min(all.xMin, box.xMin), std::min(all.yMin, box.yMin), std::max(all.xMax, box.xMax),
                  std::max(all.yMax, box.yMax)};
    }
    Bytes out;
    be32(out, kVersion1);
    be32(out, kVersion1); // font revision
    be32(out, 0);         // checksum adjustment
    be32(out, kHeadMagic);
    be16(out, 0x000B); // baseline and left side bearing at 0, integer scaling
    be16(out, font.unitsPerEm);
    be32(out, 0); // created, modified
    be32(out, 0);
    be32(out, 0);
    be32(out, 0);
    be16(out, static_cast<std::uint16_t>(all.xMin));
    be16(out, static_cast<std::uint16_t>(all.yMin));
    be16(out, static_cast<std::uint16_t>(all.xMax));
    be16(out, static_cast<std::uint16_t>(all.yMax));
    be16(out, 0); // style
    be16(out, 8); // smallest readable size in pixels
    be16(out, 2); // direction hint
    // Has to agree with trueTypeFile(), which writes the loca offsets with be32().
    be16(out, 1); // long loca offsets
    be16(out, 0); // glyph data format
    return out;
}

Bytes hheaTable(const Font& font, const std::vector<Glyph>& glyphs) {
    // The missing glyph counts as well, so the sample font's widest advance is 1000, not the 700
    // of 'A'.
    std::uint16_t widest = 0;
    for (const Glyph& glyph : glyphs) {
        widest = std::max(widest, glyph.advance);
    }
    Bytes out;
    be32(out, kVersion1);
    be16(out, static_cast<std::uint16_t>(font.ascender));
    be16(out, static_cast<std::uint16_t>(font.descender));
    be16(out, 0); // line gap
    be16(out, widest);
    be16(out, 0); // min left and right bearings, widest extent
    be16(out, 0);
    be16(out, widest);
    be16(out, 1); // caret upright
    be16(out, 0);
    be16(out, 0);
    for (int reserved = 0; reserved < 4; ++reserved) {
        be16(out, 0);
    }
    be16(out, 0); // metric data format
    // The number of advance and bearing pairs in hmtx. It equals the glyph count because
    // hmtxTable() writes a full pair for each glyph.
    be16(out, static_cast<std::uint16_t>(glyphs.size()));
    return out;
}

Bytes maxpTable(const std::vector<Glyph>& glyphs) {
    // The largest counts found in a single glyph, not totals: 4 points and 1 contour for the
    // sample font.
    std::size_t points = 0;
    std::size_t contours = 0;
    for (const Glyph& glyph : glyphs) {
        points = std::max(points, pointCount(glyph));
        contours = std::max(contours, glyph.contours.size());
    }
    Bytes out;
    be32(out, kVersion1);
    be16(out, static_cast<std::uint16_t>(glyphs.size()));
    be16(out, static_cast<std::uint16_t>(points));
    be16(out, static_cast<std::uint16_t>(contours));
    be16(out, 0); // composite points and contours
    be16(out, 0);
    be16(out, kMaxZones);
    for (int field = 0; field < 8; ++field) { // twilight points .. component depth
        be16(out, 0);
    }
    return out;
}

Bytes cmapTable(const std::vector<Glyph>& glyphs) {
    Bytes out;
    be16(out, 0); // version
    be16(out, 1); // one subtable
    be16(out, kWindowsPlatform);
    be16(out, kUnicodeFullEncoding);
    be32(out, 12); // its offset
    // Relies on the missing glyph being present; an empty list would wrap around.
    const std::size_t groups = glyphs.size() - 1;
    be16(out, kSegmentedCoverage);
    be16(out, 0);
    // Subtable length: a 16-byte header and 12 bytes a group, so 52 for the sample's three
    // characters.
    be32(out, static_cast<std::uint32_t>(16 + 12 * groups));
    be32(out, 0); // language
    be32(out, static_cast<std::uint32_t>(groups));
    std::vector<std::pair<char32_t, std::uint32_t>> codes;
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        codes.emplace_back(glyphs[i].code, static_cast<std::uint32_t>(i));
    }
    // Format 12 needs its groups in ascending order of code, while a Font may list its glyphs in
    // any order. The sample's 'A', ' ', '|' become ' ' to glyph 2, 'A' to 1 and '|' to 3. Two
    // glyphs must not share a code, as each gets a group of its own.
    std::sort(codes.begin(), codes.end());
    for (const auto& [code, index] : codes) {
        be32(out, code);
        be32(out, code);
        be32(out, index);
    }
    return out;
}

Bytes hmtxTable(const std::vector<Glyph>& glyphs) {
    Bytes out;
    for (const Glyph& glyph : glyphs) {
        be16(out, glyph.advance);
        // The left side bearing is the outline's left edge, in line with the flag in head that
        // puts the bearing point at 0.
        be16(out, static_cast<std::uint16_t>(boxOf(glyph).xMin));
    }
    return out;
}

// --- The table directory -----------------------------------------------------

struct Table {
    // Exactly four characters, since the directory allows 16 bytes an entry.
    std::string tag;
    Bytes data;
};

// Sums big-endian 32-bit words, wrapping on overflow. Bytes past the end count as 0, so the result
// is the same as for the padded table in the file.
std::uint32_t checksum(const Bytes& data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            word = (word << 8) | (i + j < data.size() ? data[i + j] : 0);
        }
        sum += word;
    }
    return sum;
}

Bytes directoryAndTables(std::vector<Table> tables) {
    // The directory has to be in ascending order of tags so that readers can search it by halves.
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
    std::uint16_t power = 1;
    std::uint16_t log2 = 0;
    // Finds the largest power of two not above the table count. Seven tables give power 4 and log2
    // 2, and the fields below become 64, 2 and 112 - 64 = 48.
    while (power * 2 <= tables.size()) {
        power *= 2;
        ++log2;
    }
    Bytes out;
    be32(out, kVersion1);
    be16(out, static_cast<std::uint16_t>(tables.size()));
    be16(out, static_cast<std::uint16_t>(power * 16));
    be16(out, log2);
    be16(out, static_cast<std::uint16_t>(tables.size() * 16 - power * 16));
    // The first table follows the 12 bytes written so far and the directory: 12 + 7 * 16 = 124.
    std::size_t offset = out.size() + tables.size() * 16;
    for (const Table& table : tables) {
        out.insert(out.end(), table.tag.begin(), table.tag.end());
        be32(out, checksum(table.data));
        be32(out, static_cast<std::uint32_t>(offset));
        be32(out, static_cast<std::uint32_t>(table.data.size()));
        // Rounds up to four bytes, 58 to 60, while the length above stays unpadded. The loop below
        // must keep the same order and padding, or the offsets point at the wrong bytes.
        offset += (table.data.size() + 3) / 4 * 4;
    }
    for (const Table& table : tables) {
        out.insert(out.end(), table.data.begin(), table.data.end());
        padTo(out, 4);
    }
    return out;
}

} // namespace

Font sampleFont() {
    Font font;
    font.glyphs.push_back(Glyph{U'A', 700, {{{100, 0}, {100, 700}, {600, 700}, {600, 0}}}});
    // No contours, so it takes no bytes in glyf but still has an advance, a loca entry and a cmap
    // group.
    font.glyphs.push_back(Glyph{U' ', 300, {}});
    font.glyphs.push_back(Glyph{U'|', 200, {{{0, 0}, {0, 700}}}});
    return font;
}

Bytes trueTypeFile(const Font& font) {
    const std::vector<Glyph> glyphs = fileGlyphs(font);
    Bytes glyf;
    Bytes loca;
    for (const Glyph& glyph : glyphs) {
        // Taken before the outline is added, so it is the glyph's start; a glyph without data
        // shares its offset with the next one.
        be32(loca, static_cast<std::uint32_t>(glyf.size()));
        const Bytes data = glyphData(glyph);
        glyf.insert(glyf.end(), data.begin(), data.end());
    }
    // One entry more than there are glyphs, since a glyph's length is the next offset minus its
    // own. The sample font gives 0, 0, 34, 34, 58.
    be32(loca, static_cast<std::uint32_t>(glyf.size()));
    return directoryAndTables({
        {"head", headTable(font, glyphs)},
        {"hhea", hheaTable(font, glyphs)},
        {"maxp", maxpTable(glyphs)},
        {"cmap", cmapTable(glyphs)},
        {"hmtx", hmtxTable(glyphs)},
        {"loca", loca},
        {"glyf", glyf},
    });
}

} // namespace ttf_fixtures
