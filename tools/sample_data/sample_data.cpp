/*
 * Generates the pictures, atlas descriptions and click sound of a small game data folder and
 * writes them to disk. The drawing functions paint solid rectangles into a Picture and encode it
 * as PNG. The two sheet functions also collect a property-list entry for each frame they paint,
 * using the same coordinates, so texture and description must be changed together. writeSampleData
 * drives it all: it creates the folders, then writes the files, and stops at the first failure.
 */
#include "tools/sample_data/sample_data.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace sample_data {

namespace {

constexpr std::uint8_t kDarkAlpha = 160;
constexpr int kInterfaceFrame = 8;
// Where the looks' row starts: below the two plain frames, past the extrusion.
constexpr int kLookLeft = 1;
// This gives 8 + 2 = 10: the repeated row above a look lands on y = 9 and leaves y = 8 empty below
// the plain frames.
constexpr int kLookTop = kInterfaceFrame + 2;
constexpr std::uint32_t kClickSampleRate = 22050;
// A twentieth of a second; the integer division gives 1102 frames.
constexpr std::uint32_t kClickFrames = kClickSampleRate / 20;
constexpr double kClickFrequencyHz = 1800.0;
constexpr double kClickAmplitude = 0.4;

// An RGBA canvas, row by row from the top, that starts as transparent black, so texels nobody
// fills stay invisible.
class Picture {
public:
    Picture(int width, int height) : width_(width), pixels_(static_cast<std::size_t>(4 * width * height), 0) {}

    // The rectangle must lie inside the picture, as nothing is clipped here: a column past the
    // right edge would land in the next row.
    void fill(int x, int y, int width, int height, const Rgba& colour) {
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + width; ++column) {
                for (int c = 0; c < 4; ++c) {
                    pixels_[static_cast<std::size_t>(4 * (row * width_ + column) + c)] = colour[c];
                }
            }
        }
    }

    // The height is not stored, so the caller has to pass the one given to the constructor.
    Bytes png(int height) const { return image_fixtures::png(width_, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels_); }

private:
    int width_;
    Bytes pixels_;
};

// These helpers insert their text unescaped, so names and values must not contain characters such
// as "&" or "<".
std::string key(const std::string& name) {
    return "<key>" + name + "</key>";
}
std::string text(const std::string& value) {
    return "<string>" + value + "</string>";
}
std::string dict(const std::string& body) {
    return "<dict>" + body + "</dict>";
}

std::string rectText(int x, int y, int width, int height) {
    return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(width) + "," +
           std::to_string(height) + "}}";
}

// The rectangle is the bare frame, without the extruded texels around it. The zero offset and a
// source size equal to the frame's state that nothing was trimmed.
std::string frameEntry(const std::string& name, int x, int y, int width, int height) {
    const std::string size = "{" + std::to_string(width) + "," + std::to_string(height) + "}";
    return key(name) + dict(key("frame") + text(rectText(x, y, width, height)) + key("offset") + text("{0,0}") +
                            key("rotated") + "<false/>" + key("sourceSize") + text(size));
}

std::string plist(const std::string& frames, const std::string& textureName, int width, int height) {
    const std::string size = "{" + std::to_string(width) + "," + std::to_string(height) + "}";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
           dict(key("frames") + dict(frames) + key("metadata") +
                dict(key("format") + "<integer>2</integer>" + key("size") + text(size) + key("textureFileName") +
                     text(textureName))) +
           "</plist>\n";
}

// The 1 leaves room for the extruded column at x = 0. The pitch must be at least kSpinnerSide + 2,
// or neighbouring blocks overwrite each other's border.
int spinnerX(int frame) {
    return 1 + (frame % kSpinnerPerRow) * kSpinnerPitch;
}

int spinnerY(int frame) {
    return kSpinnerTop + (frame / kSpinnerPerRow) * kSpinnerPitch;
}

// A frame's block with one texel of its colour around it.
void fillExtruded(Picture& picture, int x, int y, int width, int height, const Rgba& colour) {
    // Filtering at a frame's edge then blends with its own colour instead of a neighbour's. x and
    // y must be at least 1, with a free texel on the far sides too.
    picture.fill(x - 1, y - 1, width + 2, height + 2, colour);
}

bool writeBytes(const std::string& path, const Bytes& bytes) {
    return image_fixtures::writeFile(path.c_str(), bytes.data(), bytes.size());
}

bool writeText(const std::string& path, const std::string& content) {
    return image_fixtures::writeFile(path.c_str(), content.data(), content.size());
}

// An existing folder counts as success, so the tool can run again over its own output.
bool makeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

} // namespace

Rgba spinnerColour(int frame) {
    // A light sweep: each frame a step brighter, then back to the start.
    const auto step = static_cast<std::uint8_t>(frame * 8);
    // Red and green rise while blue falls: frame 0 is 64, 160, 255 and frame 1 is 72, 164, 247.
    // Red and green stay within a byte up to frame 23.
    return Rgba{static_cast<std::uint8_t>(64 + step), static_cast<std::uint8_t>(160 + frame * 4),
                static_cast<std::uint8_t>(255 - step), 255};
}

Sheet beginSheet(const Rgba& background) {
    Picture picture(kBeginTextureWidth, kBeginTextureHeight);
    fillExtruded(picture, 1, 1, kBackgroundWidth, kBackgroundHeight, background);
    std::string frames = frameEntry("begin/background", 1, 1, kBackgroundWidth, kBackgroundHeight);
    for (int i = 0; i < kSpinnerFrames; ++i) {
        fillExtruded(picture, spinnerX(i), spinnerY(i), kSpinnerSide, kSpinnerSide, spinnerColour(i));
        frames +=
            frameEntry("begin/progress_" + std::to_string(i), spinnerX(i), spinnerY(i), kSpinnerSide, kSpinnerSide);
    }
    return Sheet{picture.png(kBeginTextureHeight), plist(frames, "begin.png", kBeginTextureWidth, kBeginTextureHeight)};
}

Bytes darkTexture() {
    Picture picture(4, 4);
    picture.fill(0, 0, 4, 4, Rgba{0, 0, 0, kDarkAlpha});
    return picture.png(4);
}

// Blends linearly from top at row 0 to bottom at the last row; row must stay in that range.
// Multiplying before dividing keeps the integer steps: with a height of 5, going from 200 to 100,
// row 1 gives 200 - 100 / 4 = 175.
Rgba lookColour(const Look& look, int row) {
    Rgba colour{};
    for (std::size_t c = 0; c < colour.size(); ++c) {
        const int top = look.top[c];
        const int bottom = look.bottom[c];
        colour[c] = static_cast<std::uint8_t>(top + (bottom - top) * row / (kLookHeight - 1));
    }
    return colour;
}

Sheet interfaceSheet() {
    Picture picture(kInterfaceTextureSide, kInterfaceTextureSide);
    picture.fill(0, 0, kInterfaceFrame, kInterfaceFrame, Rgba{255, 255, 255, 255});
    picture.fill(kInterfaceFrame, 0, kInterfaceFrame, kInterfaceFrame, Rgba{255, 255, 255, 255});
    picture.fill(kInterfaceFrame + 1, 1, kInterfaceFrame - 2, kInterfaceFrame - 2, Rgba{96, 96, 96, 255});
    std::string frames = frameEntry("interface/white", 0, 0, kInterfaceFrame, kInterfaceFrame) +
                         frameEntry("interface/frame", kInterfaceFrame, 0, kInterfaceFrame, kInterfaceFrame);
    int x = kLookLeft;
    for (const Look& look : kLooks) {
        // Row by row, with the first and last rows repeated above and
        // below, and each row's colour one texel past both sides.
        for (int row = -1; row <= kLookHeight; ++row) {
            const int shade = row < 0 ? 0 : (row >= kLookHeight ? kLookHeight - 1 : row);
            picture.fill(x - 1, kLookTop + row, kLookWidth + 2, 1, lookColour(look, shade));
        }
        frames += frameEntry(look.name, x, kLookTop, kLookWidth, kLookHeight);
        // Two extra texels cover this look's right border and the next one's left border, so the
        // extruded blocks touch without overlapping.
        x += kLookWidth + 2;
    }
    return Sheet{picture.png(kInterfaceTextureSide),
                 plist(frames, "interface.png", kInterfaceTextureSide, kInterfaceTextureSide)};
}

Bytes cursorTexture() {
    Picture picture(kCursorSide, kCursorSide);
    for (int y = 0; y < kCursorSide; ++y) {
        // The slope starts at the tip in the top left corner: row 3 ends at x = 2 and row 9 at x =
        // 6. Texels to the right of it stay transparent.
        const int rowEnd = y * 2 / 3; // the arrow's right edge on this row
        for (int x = 0; x <= rowEnd; ++x) {
            const bool edge = x == 0 || x == rowEnd || y == kCursorSide - 1;
            picture.fill(x, y, 1, 1, edge ? kCursorOutline : kCursorFill);
        }
    }
    return picture.png(kCursorSide);
}

std::uint8_t decalAlpha(int x, int y) {
    const auto onArm = [](int v) { return v >= kDecalArmFrom && v < kDecalArmTo; };
    // The crossing is tested first, because the test below would give it the full 255 of a single
    // arm.
    if (onArm(x) && onArm(y)) {
        return kDecalCentreAlpha;
    }
    return onArm(x) || onArm(y) ? 255 : 0;
}

Bytes decalTexture(int scale) {
    const int side = kDecalSide * scale;
    Picture picture(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Dividing by the scale maps each block of scale x scale texels to one texel of the
            // base design, so at scale 2 columns 2 and 3 both read column 1.
            const std::uint8_t alpha = decalAlpha(x / scale, y / scale);
            picture.fill(x, y, 1, 1, alpha != 0 ? Rgba{255, 255, 255, alpha} : Rgba{0, 0, 0, 0});
        }
    }
    return picture.png(side);
}

Bytes slotTexture(const Rgba& colour) {
    Picture picture(kInterfaceFrame, kInterfaceFrame);
    picture.fill(0, 0, kInterfaceFrame, kInterfaceFrame, colour);
    return picture.png(kInterfaceFrame);
}

sound_fixtures::Tone clickTone() {
    sound_fixtures::Tone tone;
    tone.sampleRate = kClickSampleRate;
    tone.frames = kClickFrames;
    tone.frequency = kClickFrequencyHz;
    tone.amplitude = kClickAmplitude;
    return tone;
}

bool writeSampleData(const std::string& gameFolder) {
    const std::string textures = gameFolder + "/textures";
    const std::string atlas = textures + "/atlas";
    const std::string interfaceFolder = textures + "/interface";
    const std::string sounds = gameFolder + "/sounds";
    const std::string decals = textures + "/game";
    const std::string icons = textures + "/icons";
    // Parents come before their children, since mkdir creates a single level; the folder above
    // gameFolder must therefore exist already.
    if (!makeFolder(gameFolder) || !makeFolder(textures) || !makeFolder(atlas) || !makeFolder(interfaceFolder) ||
        !makeFolder(sounds) || !makeFolder(sounds + "/ogg") || !makeFolder(decals) || !makeFolder(icons)) {
        return false;
    }
    if (!writeBytes(decals + "/decal_star.png", decalTexture(1)) ||
        !writeBytes(decals + "/decal_starx2.png", decalTexture(2)) ||
        !writeBytes(icons + "/decal_star.png", decalTexture(1)) ||
        !writeBytes(interfaceFolder + "/slot_empty.png", slotTexture(kSlotEmpty)) ||
        !writeBytes(interfaceFolder + "/slot_green.png", slotTexture(kSlotGreen)) ||
        !writeBytes(interfaceFolder + "/slot_red.png", slotTexture(kSlotRed))) {
        return false;
    }
    if (!writeBytes(interfaceFolder + "/cursor.png", cursorTexture()) ||
        !sound_fixtures::writeOgg(sounds + "/ogg/click.ogg", clickTone())) {
        return false;
    }
    // Each sheet is built once and its two halves are written side by side, as the plist names the
    // PNG file it belongs to. A failure leaves the files written so far in place.
    const Sheet begin = beginSheet();
    const Sheet interface = interfaceSheet();
    return writeBytes(atlas + "/begin.png", begin.texturePng) && writeText(atlas + "/begin.plist", begin.plist) &&
           writeBytes(atlas + "/interface.png", interface.texturePng) &&
           writeText(atlas + "/interface.plist", interface.plist) && writeBytes(textures + "/dark.png", darkTexture());
}

} // namespace sample_data
