// The terrain editor's tools, which level designers run from the client's
// console on the current world: the normal map baked from the heights, the
// layers' blend masks and low-detail picture, the stacked layer textures,
// the passability picture and the live layer editor. They write pictures
// beside the height file and answer as messages of the player's robot.
// Sections: helpers; normal map; layer pictures; layer arrays;
// passability; layer editor.

#include "classes/world/terrain.h"

#include "classes/common/client_services.h"
#include "classes/common/file_helper.h"
#include "classes/common/image_helper.h"
#include "classes/common/string_helper.h"
#include "classes/entities/entity_services.h"
#include "classes/platforms/platform.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/world/passability_grid.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_2d.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>

namespace {

// ----- helpers

constexpr float kNormalMapFlattening = 5.0f;
// Shortest normal length the bake divides by. AddNormalized skips anything below it, and
// BuildNormalMapFromTerrainHeight leaves such a sum as it is, so a zero vector never leads to a
// division by zero.
constexpr float kMinNormalLength = 2e-37f;
// Side in pixels of the square that one step between grid points takes in the passability picture.
// A row of 257 points has 256 steps and so gives 2048 pixels.
constexpr std::int32_t kPassabilityPixelsPerCell = 8;
// Side of the square low-detail picture when BuildLayerImages is called with `large`; otherwise
// kLayerPicture is used. An RGBA buffer of 8192 x 8192 pixels takes 268,435,456 bytes, so only one
// such buffer should live at a time.
constexpr std::int32_t kLargeLayerPicture = 8192;
constexpr std::int32_t kLayerPicture = 2048;
// Upper limit that CheckLayerImageMode enforces before any picture is built. The marker colour
// table has this many entries and ChooseLayers keeps one bit per layer, so raising it means
// extending the table and staying within 32 bits.
constexpr std::int32_t kMaxLayers = 16;
// One mask slice is an RGBA picture and each channel carries the weight of one layer. Layer k sits
// in slice k / 4, channel k % 4: layer 6 is the blue channel of slice 1. ChosenLayers uses the
// same number as its capacity.
constexpr std::int32_t kLayersPerSlice = 4;
// Side assumed by BuildLayerArrays when the first layer lacks a texture. Missing albedos and
// normals are refused right after, so in practice it only sizes the mask stack of a terrain
// without pbr masks.
constexpr std::int32_t kMissingTextureSide = 512;
constexpr std::uint8_t kOpaque = 255;

// Marker colours of the splat import, by layer (13 and 15 share one).
constexpr std::array<std::array<std::uint8_t, 3>, kMaxLayers> kMarkerColours = {{
    {255, 255, 0},
    {255, 0, 255},
    {0, 255, 255},
    {0, 255, 0},
    {0, 0, 255},
    {255, 0, 0},
    {100, 0, 255},
    {100, 150, 255},
    {255, 150, 0},
    {100, 50, 0},
    {50, 150, 150},
    {200, 200, 0},
    {100, 100, 100},
    {255, 75, 255},
    {150, 150, 100},
    {255, 75, 255},
}};

// All output of the tools goes through here, so a change of channel needs to be made only in this
// place.
void Say(const std::string& text) {
    entity_services::AddRobotMessage(text);
}

// The values are handed on to StringFormat as they come, which is why callers pass c_str() for
// "%s" and never a std::string. The number and types of the values must match the format.
template <typename... Values>
void SayFormat(const char* format, Values... values) {
    std::string text;
    StringFormat(text, format, values...);
    Say(text);
}

using Clock = std::chrono::steady_clock;

// `format` must hold exactly one floating-point placeholder, which receives seconds. The steady
// clock keeps a change of the system time during a long build from distorting the result.
void SayElapsed(const char* format, Clock::time_point since) {
    const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
    SayFormat(format, seconds);
}

// One pixel with four 8-bit channels. The default is transparent black, which SampleImagePixel
// returns for whatever it cannot read; taken as a mask weight, that means the layer does not show.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The pixel at (x mod width, y mod height); pictures without alpha read
// opaque.
Rgba SampleImagePixel(const engine::Image& image, std::int32_t x, std::int32_t y) {
    const std::int32_t w = image.getWidth();
    const std::int32_t h = image.getHeight();
    if (w <= 0 || h <= 0 || image.getData() == nullptr) {
        return {};
    }
    // The second addition and modulo bring negative coordinates into range, because % keeps the
    // sign in C++: with w = 4, x = -1 gives -1, then 3, then 3. The bilinear samplers rely on the
    // wrap when they ask for column x0 + 1 at the right edge.
    x = ((x % w) + w) % w;
    y = ((y % h) + h) % h;
    const bool alpha = image.getRenderFormat() == engine::PixelFormat::RGBA8888;
    // Only 8-bit RGB and RGBA layouts are decoded below. Any other format reads as zero in all
    // channels, so the pointer arithmetic is never applied to pixels of a different size.
    if (!alpha && image.getRenderFormat() != engine::PixelFormat::RGB888) {
        return {};
    }
    const std::int32_t bytes = alpha ? 4 : 3;
    const std::uint8_t* p = image.getData() + (static_cast<std::size_t>(y) * w + x) * bytes;
    // A mask stored without alpha reads as 255 everywhere, which makes its layer fully opaque and
    // hides the layers under it.
    return {p[0], p[1], p[2], alpha ? p[3] : kOpaque};
}

// Writes RGBA pixels as a picture at `path` (the format by its extension)
// through a temporary name, so that a failed save leaves an older file
// whole.
bool SavePixels(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                const std::string& path, bool rgb) {
    ImageHelper picture;
    // `pixels` must hold width * height * 4 bytes, since LoadRawData is given only the pointer and
    // the two sides.
    if (!picture.LoadRawData(pixels.data(), width, height)) {
        return false;
    }
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    // A dot counts as the start of an extension only after the last slash. In "maps.v2/height" the
    // dot belongs to the folder, so ".partial" is added at the end and the folder name stays
    // intact.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    // The marker goes before the extension because saveToFile picks the format by it:
    // "dir/blends.tga" is written as "dir/blends.partial.tga". The temporary file shares the
    // target's folder, so the rename does not have to cross file systems.
    const std::string temporary =
        hasExtension ? path.substr(0, dot) + ".partial" + path.substr(dot) : path + ".partial";
    if (!picture.GetImage()->saveToFile(temporary, rgb)) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Maps a component in -1..1 to 0..255, cutting the fraction off: -1 gives 0, 0 gives 127 (from
// 127.5) and 1 gives 255. Callers must pass a normalized component, as there is no clamping.
std::uint8_t NormalByte(float component) {
    return static_cast<std::uint8_t>(static_cast<std::int32_t>((component + 1.0f) * 0.5f * 255.0f));
}

// Right-handed cross product, so the order of the arguments decides which way the normal points.
// The triangle order in BuildNormalMapFromTerrainHeight depends on this.
engine::Vec3 Cross(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Adds the unit vector of `normal`, so that each triangle counts the same at a corner whatever its
// area. A degenerate triangle adds nothing.
void AddNormalized(engine::Vec3& to, engine::Vec3 normal) {
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length < kMinNormalLength) {
        return;
    }
    to.x += normal.x / length;
    to.y += normal.y / length;
    to.z += normal.z / length;
}

float Frac(float value) {
    return value - std::floor(value);
}

} // namespace

// Resolves a tool's file name against the height file. Inputs and outputs both pass through here,
// so a splat map exported by BuildLayerImages is looked up under the same path when it is imported
// again.
std::string Terrain::EditorOutputPath(const std::string& name) const {
    return engine::FileUtils::getInstance()->fullPathFromRelativeFile(name, heightFilePath);
}

// ----- normal map

bool Terrain::BuildNormalMapFromTerrainHeight() {
    // The search paths serve only for reading. The result's name is derived from heightFilePath
    // itself further down, not from the path found here.
    const std::string path = FindFileInSearchPaths(heightFilePath);
    if (path.empty()) {
        return false;
    }
    // Each grid point takes two bytes in the height file. The empty grid is refused before the
    // loops below, which divide by sizeX.
    const std::size_t count = std::size_t(sizeX) * sizeY;
    std::vector<std::uint8_t> bytes(count * 2);
    FileReader reader;
    if (count == 0 || !reader.Open(path) || !reader.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()))) {
        return false;
    }
    std::vector<engine::Vec3> positions(count);
    for (std::size_t k = 0; k < count; ++k) {
        // Heights are unsigned 16-bit values with the low byte first: bytes 0x10, 0x02 give 16 +
        // 512 = 528. Assembling them by hand makes the result independent of the machine's byte
        // order.
        const float raw = static_cast<float>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        const auto c = static_cast<float>(k % sizeX);
        const auto r = static_cast<float>(k / sizeX);
        // Grid points become world positions centred on the origin, starting at -worldRadius on
        // both axes. The height is divided by kNormalMapFlattening, which makes slopes gentler in
        // the baked map than in the terrain itself.
        positions[k] = {c * cell - static_cast<float>(worldRadius), r * cell - static_cast<float>(worldRadius),
                        (raw - static_cast<float>(deltaHeight)) * heightScale / kNormalMapFlattening};
    }
    std::vector<engine::Vec3> normals(count);
    // Adds one triangle's face normal to its three corners. A point inside the grid gathers six
    // triangles this way, and its sum, normalized later, is their average direction.
    const auto addTriangle = [&](std::size_t a, std::size_t b, std::size_t c) {
        const engine::Vec3 u{positions[b].x - positions[a].x, positions[b].y - positions[a].y,
                             positions[b].z - positions[a].z};
        const engine::Vec3 v{positions[c].x - positions[a].x, positions[c].y - positions[a].y,
                             positions[c].z - positions[a].z};
        const engine::Vec3 n = Cross(u, v);
        for (std::size_t corner : {a, b, c}) {
            AddNormalized(normals[corner], n);
        }
    };
    // The bounds are written as r + 1 < sizeY so that no square reaches past the last row or
    // column; a grid with a single row or column simply yields no triangles.
    for (std::size_t r = 0; r + 1 < sizeY; ++r) {
        for (std::size_t c = 0; c + 1 < sizeX; ++c) {
            const std::size_t k = c + r * sizeX;
            // Both triangles of a square are wound so that the normal points to +z. On flat ground
            // with corners (1,0), (0,1), (0,0) the edges are (-1,1) and (-1,0), whose cross
            // product has z = 0 * -1 - 1 * -1 = 1. Reversing the order would turn the whole map
            // upside down.
            addTriangle(k + 1, k + sizeX, k);
            addTriangle(k + sizeX + 1, k + sizeX, k + 1);
        }
    }
    std::vector<std::uint8_t> pixels(count * 4);
    for (std::size_t k = 0; k < count; ++k) {
        engine::Vec3 n = normals[k];
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // The sum of several unit vectors is longer than 1, and NormalByte needs -1..1. Flat
        // ground ends up as (0, 0, 1), stored as 127, 127, 255.
        if (length >= kMinNormalLength) {
            n = {n.x / length, n.y / length, n.z / length};
        }
        // Grid row 0 is the picture's last row.
        const std::size_t row = sizeY - 1 - k / sizeX;
        std::uint8_t* p = &pixels[(row * sizeX + k % sizeX) * 4];
        p[0] = NormalByte(n.x);
        p[1] = NormalByte(n.y);
        p[2] = NormalByte(n.z);
        p[3] = kOpaque;
    }
    // "maps/height.raw" leads to "maps/height_normal.png". If the name has no dot, find_last_of
    // returns npos and substr keeps the whole name.
    const std::size_t dot = heightFilePath.find_last_of('.');
    const std::string output = heightFilePath.substr(0, dot) + "_normal.png";
    return SavePixels(pixels, sizeX, sizeY, output, true);
}

// ----- layer pictures

namespace {

// What BuildLayerImages holds for one layer while it runs. `albedo` is loaded only when colour is
// wanted. `hasMask` must be checked before the mask's image is read; a layer without a mask gets
// weight 0 everywhere.
struct LayerSource {
    ImageHelper albedo;
    ImageHelper mask;
    bool hasMask = false;
    float uvScaleLow = 1.0f;
    std::array<std::uint8_t, 4> lowColor{};
};

// A layer's weight is the mask's alpha; the mask's colours are ignored. Without `bilinear` the
// nearest lower pixel is taken, otherwise the four neighbours are mixed: at x = 2.25 between
// alphas 100 and 200 the result is 100 * 0.75 + 200 * 0.25 = 125.
std::uint8_t MaskWeight(const engine::Image& mask, float u, float v, bool bilinear) {
    const float x = Frac(u) * static_cast<float>(mask.getWidth());
    const float y = Frac(v) * static_cast<float>(mask.getHeight());
    if (!bilinear) {
        return SampleImagePixel(mask, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)).a;
    }
    const auto x0 = static_cast<std::int32_t>(std::floor(x));
    const auto y0 = static_cast<std::int32_t>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const float top = SampleImagePixel(mask, x0, y0).a * (1.0f - fx) + SampleImagePixel(mask, x0 + 1, y0).a * fx;
    const float bottom =
        SampleImagePixel(mask, x0, y0 + 1).a * (1.0f - fx) + SampleImagePixel(mask, x0 + 1, y0 + 1).a * fx;
    return static_cast<std::uint8_t>(top * (1.0f - fy) + bottom * fy);
}

// Bilinear colour lookup in a repeating texture, in the range 0..255 but unrounded, so that
// BuildLayerImages can tint and blend without rounding losses. At the last column the right
// neighbour wraps to column 0, which keeps the seam between tiles smooth.
std::array<float, 3> SampleAlbedo(const engine::Image& image, float u, float v) {
    const float x = Frac(u) * static_cast<float>(image.getWidth());
    const float y = Frac(v) * static_cast<float>(image.getHeight());
    const auto x0 = static_cast<std::int32_t>(std::floor(x));
    const auto y0 = static_cast<std::int32_t>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const Rgba p00 = SampleImagePixel(image, x0, y0);
    const Rgba p10 = SampleImagePixel(image, x0 + 1, y0);
    const Rgba p01 = SampleImagePixel(image, x0, y0 + 1);
    const Rgba p11 = SampleImagePixel(image, x0 + 1, y0 + 1);
    const auto mix = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        return (a * (1.0f - fx) + b * fx) * (1.0f - fy) + (c * (1.0f - fx) + d * fx) * fy;
    };
    return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b)};
}

// The layers a pixel shows, at most four, by falling weight.
struct ChosenLayers {
    // Only the first `count` entries are valid. begin() and end() cover just these, so range loops
    // and std::sort do not touch the unused zeros, which would otherwise pass for layer 0.
    std::array<std::int32_t, kLayersPerSlice> layers{};
    std::size_t count = 0;
    std::int32_t* begin() { return layers.data(); }
    std::int32_t* end() { return layers.data() + count; }
};

// Up to four layers with the largest non-zero weights, from the top down to
// the highest fully opaque one; the lower index wins a tie. Nothing is
// allocated: this runs for each of a picture's millions of pixels.
ChosenLayers ChooseLayers(const std::vector<std::uint8_t>& weights) {
    const auto count = static_cast<std::int32_t>(weights.size());
    // With no fully opaque layer the search starts at layer 0. With weights {255, 0, 255, 40} the
    // scan from the top stops at layer 2, so layer 0 is left out although its own weight is 255,
    // as it is completely covered.
    std::int32_t bottom = 0;
    for (std::int32_t k = count - 1; k >= 0; --k) {
        if (weights[static_cast<std::size_t>(k)] == kOpaque) {
            bottom = k;
            break;
        }
    }
    ChosenLayers chosen;
    static_assert(kMaxLayers <= 32, "a bit per layer");
    std::uint32_t taken = 0;
    // Each round picks the largest remaining weight and marks its bit as taken. For {255, 0, 255,
    // 40} the rounds yield layers 2 and 3, then find nothing and stop. The strict comparison is
    // what lets the lower index win a tie.
    while (chosen.count < chosen.layers.size()) {
        std::int32_t best = -1;
        for (std::int32_t k = bottom; k < count; ++k) {
            const std::uint8_t weight = weights[static_cast<std::size_t>(k)];
            const bool free = (taken & (1u << k)) == 0;
            if (weight != 0 && free && (best < 0 || weight > weights[static_cast<std::size_t>(best)])) {
                best = k;
            }
        }
        if (best < 0) {
            break;
        }
        taken |= 1u << best;
        chosen.layers[chosen.count++] = best;
    }
    return chosen;
}

} // namespace

// Decides which picture can be built in the current mode and explains it to the designer. With an
// atlas and layers allowed it switches the caller's `noColorImage` on, so the caller must read the
// flag after the call. On success with layers allowed the flag is always true, which means
// BuildLayerImages never builds colour and blend masks in the same run.
bool Terrain::CheckLayerImageMode(bool& noColorImage) const {
    if (layers.size() < 2) {
        Say("Доступно только для режима нескольких слоев");
        return false;
    }
    const char* kOnlyLowEnd = "Построить blends.tga можно только в режиме включенных слоев, генерируются только "
                              "terrain.tga для слабых устройств";
    // Layers on leads to blends.tga only, layers off to terrain.tga only. Both branches continue
    // after their message; just the case of layers allowed, no atlas and colour requested is
    // refused.
    if (useAtlas && !noColorImage) {
        if (!layersAllowed) {
            Say(kOnlyLowEnd);
        } else {
            Say("Построить terrain.tga для слабых устройств можно только в режиме отключенных слоев, генерируется "
                "только blends.tga");
            noColorImage = true;
        }
    } else if (!layersAllowed) {
        Say(kOnlyLowEnd);
    } else if (!noColorImage) {
        Say("Построить terrain.tga для слабых устройств можно только в режиме отключенных слоев");
        return false;
    }
    // BuildLayerImages indexes the marker colours by layer and ChooseLayers shifts a 32-bit mask
    // by it, so this limit must be checked before either runs.
    if (layers.size() > static_cast<std::size_t>(kMaxLayers)) {
        Say("На данный момент поддерживаетеся 16 слоев");
        return false;
    }
    return true;
}

// Builds the low-detail colour picture or the blend masks from the layers' masks. Optional splat
// maps come first, then albedos and masks are loaded; each pixel then gets its weights, its chosen
// layers and its output. `splatImport` 0 imports nothing, 1 uses the splat channels as masks in
// memory, and other values write them out as mask files. The files are saved before the reload at
// the end, so that the reload can pick up the new ones.
bool Terrain::BuildLayerImages(bool noColorImage, bool large, bool exportSplatMaps, std::int32_t splatImport,
                               bool additive) {
    if (!CheckLayerImageMode(noColorImage)) {
        return false;
    }
    const auto layerCount = static_cast<std::int32_t>(layers.size());
    std::vector<LayerSource> sources(layers.size());
    Clock::time_point phase = Clock::now();
    if (splatImport != 0) {
        for (std::int32_t slice = 0; slice < maskSlices; ++slice) {
            std::string name;
            StringFormat(name, "unity/Terrain_splatmap_%d.tga", slice);
            ImageHelper splat;
            // A missing splat map does not end the tool. Its four layers keep `hasMask` false and
            // fall back on their mask files in the loading loop below.
            if (!splat.LoadFile(EditorOutputPath(name))) {
                SayFormat("Не удается загрузить splatmap Unity %s", name.c_str());
                continue;
            }
            const engine::Image& picture = *splat.GetImage();
            for (std::int32_t channel = 0; channel < kLayersPerSlice; ++channel) {
                const std::int32_t layer = slice * kLayersPerSlice + channel;
                // The last slice may be only partly used: with 6 layers, slice 1 has channels 0
                // and 1, and channels 2 and 3 are left out.
                if (layer >= layerCount) {
                    break;
                }
                std::vector<std::uint8_t> pixels(static_cast<std::size_t>(picture.getWidth()) * picture.getHeight() *
                                                 4);
                for (std::int32_t y = 0; y < picture.getHeight(); ++y) {
                    for (std::int32_t x = 0; x < picture.getWidth(); ++x) {
                        const Rgba source = SampleImagePixel(picture, x, y);
                        const std::uint8_t values[4] = {source.r, source.g, source.b, source.a};
                        std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * picture.getWidth() + x) * 4];
                        // The marker colour only makes the layers distinguishable when a mask is
                        // opened as a picture. MaskWeight reads nothing but the alpha, which is
                        // where the splat channel goes.
                        const auto& colour = kMarkerColours[static_cast<std::size_t>(layer)];
                        p[0] = colour[0];
                        p[1] = colour[1];
                        p[2] = colour[2];
                        p[3] = values[channel];
                    }
                }
                std::string maskName;
                StringFormat(maskName, "mask_as_layer/layer_%d.tga", layer);
                // In mode 1 the mask stays in memory and `hasMask` keeps the loading loop from
                // replacing it with the file. In the other mode the file is written here and read
                // back by that loop.
                if (splatImport == 1) {
                    LayerSource& source = sources[static_cast<std::size_t>(layer)];
                    source.hasMask = source.mask.LoadRawData(pixels.data(), picture.getWidth(), picture.getHeight());
                } else if (!SavePixels(pixels, picture.getWidth(), picture.getHeight(), EditorOutputPath(maskName),
                                       false)) {
                    SayFormat("Не удается сохранить в файл %s", maskName.c_str());
                }
            }
        }
        SayElapsed("LoadSplats = %.2f", phase);
        phase = Clock::now();
    }
    for (std::int32_t k = 0; k < layerCount; ++k) {
        LayerSource& source = sources[static_cast<std::size_t>(k)];
        const TerrainLayer& layer = layers[static_cast<std::size_t>(k)];
        // Albedos are needed only for colour, and one that is missing ends the tool, whereas a
        // missing mask merely leaves its layer invisible.
        if (!noColorImage && !source.albedo.LoadFile(FindTexturePath(layer.albedoName))) {
            SayFormat("Не удается загрузить текстуру %s", layer.albedoName.c_str());
            return false;
        }
        if (!source.hasMask) {
            std::string maskName;
            StringFormat(maskName, "mask_as_layer/layer_%d.tga", k);
            source.hasMask = source.mask.LoadFile(EditorOutputPath(maskName));
            if (!source.hasMask && splatImport == 0) {
                SayFormat("Не удается загрузить маску %s", maskName.c_str());
            }
        }
        source.uvScaleLow = layer.uvScaleLow;
        std::copy(std::begin(layer.lowColorBytes), std::end(layer.lowColorBytes), source.lowColor.begin());
    }
    SayElapsed("LoadLayers = %.2f", phase);
    phase = Clock::now();

    std::int32_t width = large ? kLargeLayerPicture : kLayerPicture;
    std::int32_t height = width;
    // Blend masks take the size of the first layer's mask, so their pixels line up with it: for a
    // width of 2048, column 3 becomes u = 3 / 2048 and leads back to x = 3. Masks of other sizes
    // are resampled to this one.
    if (noColorImage) {
        const LayerSource& first = sources.front();
        width = first.hasMask ? first.mask.GetImage()->getWidth() : 0;
        height = first.hasMask ? first.mask.GetImage()->getHeight() : 0;
    }
    // maskSlices must cover all layers, that is the layer count divided by four and rounded up,
    // because the slice index k / 4 below addresses `blends` directly.
    const std::int32_t slices = std::max(maskSlices, 1);
    const bool buildColour = !noColorImage && !layersAllowed;
    // Just one of these two buffers is filled: colour requires layers to be off and blends
    // requires them to be on. The other stays empty, which saves memory at the large size.
    std::vector<std::uint8_t> colour(buildColour ? static_cast<std::size_t>(width) * height * 4 : 0);
    std::vector<std::uint8_t> blends(layersAllowed ? static_cast<std::size_t>(width) * height * 4 * slices : 0);
    // Allocated once and overwritten for every pixel. Each entry is set on each pass, with 0 for a
    // layer without a mask, so no weight is carried over from the pixel before.
    std::vector<std::uint8_t> weights(layers.size());
    for (std::int32_t i = 0; i < height; ++i) {
        for (std::int32_t j = 0; j < width; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(width);
            const float v = static_cast<float>(i) / static_cast<float>(height);
            for (std::size_t k = 0; k < sources.size(); ++k) {
                weights[k] = sources[k].hasMask ? MaskWeight(*sources[k].mask.GetImage(), u, v, large) : 0;
            }
            ChosenLayers chosen = ChooseLayers(weights);
            const std::size_t pixel = static_cast<std::size_t>(i) * width + j;
            for (std::int32_t k : chosen) {
                if (layersAllowed) {
                    const std::size_t slice = static_cast<std::size_t>(k / kLayersPerSlice);
                    // Slices lie one below the other in a single tall picture, and a layer's
                    // weight is one byte of the pixel. Layer 6 goes to row height + i, byte 2.
                    // Layers that were not chosen keep the initial 0, so a pixel has at most four
                    // non-zero weights over all slices.
                    blends[((slice * height + i) * width + j) * 4 + k % kLayersPerSlice] =
                        weights[static_cast<std::size_t>(k)];
                }
            }
            if (!buildColour) {
                continue;
            }
            // ChooseLayers orders by weight, but blending has to run from the bottom layer up,
            // because each layer covers what has been laid down before it.
            std::sort(chosen.begin(), chosen.end());
            float sum[3] = {0.0f, 0.0f, 0.0f};
            // Additive mode starts from the terrain's base colour and adds each layer's share. The
            // other mode starts from black and lets the layers cover it.
            if (additive) {
                for (int c = 0; c < 3; ++c) {
                    sum[c] = baseColor[c] / 255.0f;
                }
            }
            for (std::int32_t k : chosen) {
                const LayerSource& source = sources[static_cast<std::size_t>(k)];
                std::array<float, 3> sample =
                    SampleAlbedo(*source.albedo.GetImage(), source.uvScaleLow * u, source.uvScaleLow * v);
                // The fourth byte of the low colour is the strength of a tint. At 51 the result is
                // 80% texture and 20% tint, at 255 the tint replaces the texture, and at 0 the
                // texture stays unchanged.
                if (const float a = source.lowColor[3]; a != 0.0f) {
                    for (int c = 0; c < 3; ++c) {
                        sample[c] = sample[c] * (1.0f - a / 255.0f) + source.lowColor[c] * a / 255.0f;
                    }
                }
                const float w = weights[static_cast<std::size_t>(k)] / 255.0f;
                for (int c = 0; c < 3; ++c) {
                    // The sum is kept in 0..1 while the samples are 0..255. In covering mode, a
                    // bottom layer of 200 at full weight under a layer of 100 with weight 51 (w =
                    // 0.2) gives 100 * 0.2 + 200 * 0.8 = 180.
                    sum[c] = additive ? sum[c] + w * sample[c] / 255.0f : sample[c] / 255.0f * w + sum[c] * (1.0f - w);
                }
            }
            for (int c = 0; c < 3; ++c) {
                colour[pixel * 4 + c] = static_cast<std::uint8_t>(static_cast<std::int32_t>(sum[c] * 255.0f) & 0xFF);
            }
            colour[pixel * 4 + 3] = kOpaque;
        }
    }
    SayElapsed("Build = %.2f", phase);
    phase = Clock::now();
    bool result = true;
    if (buildColour) {
        result = SavePixels(colour, width, height, EditorOutputPath("terrain.tga"), true);
    }
    if (layersAllowed) {
        // Masks are saved with `rgb` false because the alpha channel holds the weight of every
        // fourth layer; dropping it would lose layers 3, 7, 11 and 15.
        if (!exportSplatMaps) {
            const std::string path = EditorOutputPath("blends.tga");
            if (!SavePixels(blends, width, height * slices, path, false)) {
                SayFormat("Не удается сохранить blends.tga в %s", path.c_str());
                result = false;
            }
        } else {
            // The slices follow each other without gaps in `blends`, so a plain byte range is a
            // complete picture of one slice. The names match those that the import at the top
            // reads.
            const std::size_t sliceBytes = static_cast<std::size_t>(width) * height * 4;
            for (std::int32_t slice = 0; slice < slices; ++slice) {
                std::string name;
                StringFormat(name, "unity/Terrain_splatmap_%d.tga", slice);
                const std::vector<std::uint8_t> part(blends.begin() + static_cast<std::ptrdiff_t>(sliceBytes * slice),
                                                     blends.begin() +
                                                         static_cast<std::ptrdiff_t>(sliceBytes * (slice + 1)));
                const std::string path = EditorOutputPath(name);
                if (!SavePixels(part, width, height, path, false)) {
                    SayFormat("Не удается сохранить Terrain_splatmap.tga в %s", path.c_str());
                    result = false;
                }
            }
        }
    }
    SayElapsed("Save files = %.2f", phase);
    // Mode 1 reloads only the blend mask and mode 2 nothing, as it serves to write the mask files.
    // After a colour build everything is reloaded. The reload does not depend on whether saving
    // worked.
    if (splatImport == 1) {
        ReloadLayer("blend", -1, "");
    } else if (splatImport != 2 && !noColorImage && !layersAllowed) {
        ReloadLayer("all", -1, "");
    }
    return result;
}

// ----- layer arrays

bool Terrain::BuildLayerArrays() {
    if (!layersAllowed) {
        Say("Слои не поддерживаются или отключены");
        return false;
    }
    if (useAtlas && !layers.empty()) {
        Say("Сначала отключить использование атласа UseAtlas=\"0\" в World.xml");
        return false;
    }
    if (layers.empty()) {
        return false;
    }
    const auto side = [](const engine::Texture2D* texture) {
        return texture != nullptr ? texture->getPixelsWide() : kMissingTextureSide;
    };
    const TerrainLayer& first = layers.front();
    const std::int32_t sizes[3] = {side(first.albedoTexture), side(first.normalMap), side(first.pbrMask)};
    // Without a pbr mask atlas name, masks are neither checked nor copied. Their stack is still
    // allocated and saved, filled with zeros.
    const bool withMasks = !textureAtlasPbrMaskName.empty();
    struct Kind {
        const char* missing;
        const char* wrongSize;
    };
    const Kind kinds[3] = {{"Не загружена текстура %s", "У текстуры %s размер не %dx%d"},
                           {"Не загружены нормали %s", "У нормали %s размер не %dx%d"},
                           {"Не загружены pbr маски %s", "У pbr маски %s размер не %dx%d"}};
    // The first layer is checked too. This catches a missing texture, for which `side` supplied
    // only a substitute, and one that is not square, since the height is compared with the width.
    for (const TerrainLayer& layer : layers) {
        const engine::Texture2D* textures[3] = {layer.albedoTexture, layer.normalMap, layer.pbrMask};
        const std::string* names[3] = {&layer.albedoName, &layer.normalName, &layer.maskName};
        for (int t = 0; t < (withMasks ? 3 : 2); ++t) {
            if (textures[t] == nullptr) {
                SayFormat(kinds[t].missing, names[t]->c_str());
                return false;
            }
            if (textures[t]->getPixelsWide() != sizes[t] || textures[t]->getPixelsHigh() != sizes[t]) {
                SayFormat(kinds[t].wrongSize, names[t]->c_str(), sizes[t], sizes[t]);
                return false;
            }
        }
    }
    Clock::time_point phase = Clock::now();
    const auto count = static_cast<std::int32_t>(layers.size());
    std::vector<std::uint8_t> stacks[3];
    for (int t = 0; t < 3; ++t) {
        stacks[t].assign(static_cast<std::size_t>(sizes[t]) * sizes[t] * count * 4, 0);
    }
    for (std::int32_t k = 0; k < count; ++k) {
        const TerrainLayer& layer = layers[static_cast<std::size_t>(k)];
        const engine::Texture2D* textures[3] = {layer.albedoTexture, layer.normalMap, layer.pbrMask};
        for (int t = 0; t < (withMasks ? 3 : 2); ++t) {
            ImageHelper picture;
            // Pixels are read again from the texture's file, because the texture object is asked
            // only for its size and path. If the file cannot be loaded, this layer's square stays
            // zero and the others keep their places.
            if (!picture.LoadFile(textures[t]->getFilePath())) {
                continue;
            }
            const engine::Image& image = *picture.GetImage();
            // The checks above looked at the loaded texture, not at the file. The smaller of both
            // sizes keeps the copy within the layer's own square even if the picture on disk is
            // larger.
            for (std::int32_t y = 0; y < std::min(image.getHeight(), sizes[t]); ++y) {
                for (std::int32_t x = 0; x < std::min(image.getWidth(), sizes[t]); ++x) {
                    const Rgba p = SampleImagePixel(image, x, y);
                    // Layer k begins at row k * size. For layer 2 of size 512, y = 10 and x = 5,
                    // that is row 1034, pixel 529413 and byte 2117652.
                    std::uint8_t* out = &stacks[t][((static_cast<std::size_t>(k) * sizes[t] + y) * sizes[t] + x) * 4];
                    out[0] = p.r;
                    out[1] = p.g;
                    out[2] = p.b;
                    out[3] = p.a;
                }
            }
        }
    }
    SayElapsed("LoadAndBuildLayers = %.2f", phase);
    phase = Clock::now();
    const char* names[3] = {"layers.png", "layers_normal.png", "layers_pbr.tga"};
    // The first failed save ends the tool: the files after it are not
    // written, and the tool reports the failure.
    bool result = true;
    for (int t = 0; t < 3 && result; ++t) {
        const std::string path = EditorOutputPath(names[t]);
        // Albedos and normals are saved as RGB; only the pbr masks, at index 2, keep their alpha
        // channel.
        result = SavePixels(stacks[t], sizes[t], sizes[t] * count, path, t != 2);
        if (!result) {
            SayFormat("Не удалось сохранить %s в %s", names[t], path.c_str());
        }
    }
    SayElapsed("SavelLayers = %.2f", phase);
    return result;
}

// ----- passability

namespace {

// A bit past the cell's 16 (or a negative one, both typed at the console)
// is never set.
bool CellHasBit(std::uint16_t value, std::int32_t bit) {
    constexpr std::int32_t kCellBits = 16;
    // The range is tested first because && stops there: shifting by a negative number or by the
    // full width of the type is undefined in C++. A value of 0x0005 has bits 0 and 2, so bit 2
    // gives true and bit 1 false.
    return bit >= 0 && bit < kCellBits && ((value >> bit) & 1u) != 0;
}

} // namespace

// Paints one bit of the passability grid in black and white. Each pixel is turned into a world
// position and looked up in the grid, so the picture's resolution is independent of the grid's own
// cell size.
bool Terrain::BuildPassabilityImage(PassabilityGrid& grid, std::int32_t bit, bool inverted) {
    const std::int32_t width = sizeX * kPassabilityPixelsPerCell - kPassabilityPixelsPerCell;
    const std::int32_t height = sizeY * kPassabilityPixelsPerCell - kPassabilityPixelsPerCell;
    // The loops divide by width - 1 and height - 1, so a side of 1 or less must not get through. A
    // single row or column of points already yields 0 here.
    if (width <= 1 || height <= 1) {
        return false;
    }
    const Clock::time_point phase = Clock::now();
    const float span = 2.0f * static_cast<float>(worldRadius);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::int32_t i = 0; i < height; ++i) {
        for (std::int32_t j = 0; j < width; ++j) {
            // The grids are square: the width divides the rows and the
            // height the columns.
            const auto y =
                static_cast<std::int32_t>((1.0f - static_cast<float>(i) / static_cast<float>(width - 1)) * span -
                                          static_cast<float>(worldRadius));
            // Columns run from -worldRadius to +worldRadius, while the rows above run the other
            // way, so that the top of the picture is the +y edge. With a radius of 1000, row 0 is
            // y = 1000 and the last row y = -1000. The cast cuts towards zero.
            const auto x = static_cast<std::int32_t>(static_cast<float>(j) / static_cast<float>(height - 1) * span -
                                                     static_cast<float>(worldRadius));
            // A position for which the grid has no cell counts as a cleared bit: black in the
            // normal picture and white in the inverted one.
            const std::uint16_t* cellValue = grid.GetCell(x, y);
            bool white = cellValue != nullptr && CellHasBit(*cellValue, bit);
            if (inverted) {
                white = !white;
            }
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(i) * width + j) * 4];
            p[0] = p[1] = p[2] = white ? 255 : 0;
            p[3] = kOpaque;
        }
    }
    SayElapsed("Build = %.2f", phase);
    const Clock::time_point save = Clock::now();
    const bool result = SavePixels(pixels, width, height, EditorOutputPath("passibility.tga"), true);
    SayElapsed("Save files = %.2f", save);
    return result;
}

// ----- layer editor

namespace {

// The game-relative name of a picture file: the engine's first search path,
// everything up to "/game/" and the extension removed.
std::string GameRelativeName(std::string path) {
    const std::vector<std::string>& searchPaths = engine::FileUtils::getInstance()->getSearchPaths();
    if (!searchPaths.empty() && path.rfind(searchPaths.front(), 0) == 0) {
        path.erase(0, searchPaths.front().size());
    }
    // The pattern is greedy, so everything up to the last "/game/" disappears, even if the folder
    // name occurs more than once. A path without it is left as it is.
    path = std::regex_replace(path, std::regex("(.*)/game/"), "");
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        path.erase(dot);
    }
    return path;
}

// Tells the designer how a texture change went, judged by the path after the reload. A texture
// that is null or has no path is an error, and the old path again means that nothing changed. Only
// for the albedo does success print the names, so that the three calls per layer do not repeat
// them.
void ReportNewTexture(const engine::Texture2D* texture, const std::string& oldPath, const std::string& name,
                      const char* errorLabel, const char* sameText, bool albedo) {
    if (texture == nullptr || texture->getFilePath().empty()) {
        SayFormat("\\c<255 50 50>%s\\b %s", errorLabel, name.c_str());
        return;
    }
    if (texture->getFilePath() == oldPath) {
        SayFormat("\\c<255 50 50>%s\\b %s", errorLabel, sameText);
        return;
    }
    if (!albedo) {
        return;
    }
    const std::string relative = GameRelativeName(texture->getFilePath());
    SayFormat("\\c<50 255 50>Wolrd.xml: \\b%s", relative.c_str());
    // The second message gives the bare name without folder and "_albedo": "textures/grass_albedo"
    // becomes "grass".
    std::string value =
        relative.substr(relative.find_last_of('/') == std::string::npos ? 0 : relative.find_last_of('/') + 1);
    if (const std::size_t at = value.find("_albedo"); at != std::string::npos) {
        value.erase(at, std::strlen("_albedo"));
    }
    SayFormat("%s", value.c_str());
}

// Takes the pointer by reference so that the member itself becomes null and nothing is left
// pointing at the released texture. A null pointer is accepted, so callers need not check for
// textures that were never loaded.
void ReleaseTexture(engine::Texture2D*& texture) {
    if (texture != nullptr) {
        r_ReleaseTexture(texture);
        r_ForgetTexture(texture);
        texture = nullptr;
    }
}

} // namespace

// Every condition has to hold, so one missing prerequisite is enough to turn pbr off. The
// "change-pbr" command switches it off directly but comes here to switch it on, and so cannot
// force it where the terrain or the settings do not support it.
void Terrain::UpdatePbrFlag() {
    pbr = !settings.lightingDisabled && gridMesh && !textureNormalName.empty() && settings.normalMapping &&
          settings.terrainPbr && normalMapping;
}

// Central command of the live editor. It resolves the layer number, releases or changes what
// `type` names, then loads the render resources again. A negative `layer` means all layers.
// BuildLayerImages calls it after saving, and the file dialog comes back through it with the
// chosen texture.
void Terrain::ReloadLayer(const std::string& type, std::int32_t layer, const std::string& parameter) {
    std::string summary = "Reload для ";
    const auto count = static_cast<std::int32_t>(layers.size());
    if (count != 0 && layer >= 0) {
        if (layer >= count) {
            SayFormat("!!!Слоя #%d не существует!!!", layer);
            return;
        }
        StringAppendFormat(summary, " слоя #%d '%s'", layer, layers[static_cast<std::size_t>(layer)].info.c_str());
    }
    StringAppendFormat(summary, " типа '%s'.", type.c_str());
    // For "texture" the parameter is left out of the summary, since ReportNewTexture prints the
    // result after the reload.
    if (!parameter.empty() && type != "texture") {
        StringAppendFormat(summary, " Param '%s'", parameter.c_str());
    }
    // atof returns 0 for an empty or non-numeric parameter. The scale types refuse 0, while
    // "uvblenddetail" takes it as a valid value.
    const float value = static_cast<float>(std::atof(parameter.c_str()));
    // Holds pointers into `layers`, which are still used after LoadRenderResources for the report.
    // The vector must therefore not be resized or reordered until this function ends.
    std::vector<TerrainLayer*> chosen;
    for (std::int32_t k = 0; k < count; ++k) {
        if (layer < 0 || k == layer) {
            chosen.push_back(&layers[static_cast<std::size_t>(k)]);
        }
    }
    struct OldPaths {
        std::string albedo, normal, mask;
    };
    std::vector<OldPaths> oldPaths;
    bool showSummary = true;
    // The full reload ignores the chosen layer and releases the textures of the terrain and of all
    // its layers. It prints no summary.
    if (type.empty() || type == "all") {
        ReleaseTexture(baseTexture);
        for (engine::Texture2D*& texture : textures) {
            ReleaseTexture(texture);
        }
        ReleaseTexture(blendMask);
        ReleaseTexture(atlas);
        ReleaseTexture(atlasNormal);
        ReleaseTexture(atlasPbrMask);
        for (TerrainLayer& each : layers) {
            ReleaseTexture(each.albedoTexture);
            ReleaseTexture(each.normalMap);
            ReleaseTexture(each.pbrMask);
        }
        showSummary = false;
    } else if (type == "change-pbr") {
        if (pbr) {
            pbr = false;
        } else {
            UpdatePbrFlag();
        }
    } else if (type == "blend") {
        ReleaseTexture(blendMask);
    } else if (type == "layer" || type == "color" || type == "mask") {
        const bool all = type == "layer";
        if (all || type == "color") {
            ReleaseTexture(atlas);
        }
        if (all) {
            ReleaseTexture(atlasNormal);
        }
        if (all || type == "mask") {
            ReleaseTexture(atlasPbrMask);
        }
        // The atlases above belong to the whole terrain and are released even if one layer was
        // named; here only the chosen layers lose their textures. "color" touches albedos, "mask"
        // touches pbr masks, and "layer" covers both and the normals.
        for (TerrainLayer* each : chosen) {
            if (all || type == "color") {
                ReleaseTexture(each->albedoTexture);
            }
            if (all) {
                ReleaseTexture(each->normalMap);
            }
            if (all || type == "mask") {
                ReleaseTexture(each->pbrMask);
            }
        }
    } else if (type == "texture") {
        if (layer < 0) {
            Say("Укажите корректный номер слоя");
            return;
        }
        // A terrain without layers has no layer of any number.
        if (layer >= count) {
            SayFormat("!!!Слоя #%d не существует!!!", layer);
            return;
        }
        // The dialog only starts here. Its answer calls this function again with the same type and
        // the chosen name, so nothing may be released or reloaded yet.
        if (parameter == "open") {
            OpenLayerTextureDialog(layer);
            return;
        }
        for (TerrainLayer* each : chosen) {
            TerrainLayer::SetTextureNames(*each, parameter, !textureAtlasNormalName.empty(),
                                          !textureAtlasPbrMaskName.empty());
            // The report after the reload reads the new texture's path at once, so the texture has
            // to be there when LoadRenderResources returns.
            each->loadFlags |= texture_flag::kSynchronous;
            const auto pathOf = [](const engine::Texture2D* texture) {
                return texture != nullptr ? texture->getFilePath() : std::string();
            };
            // The paths have to be noted before the release, which sets the pointers to null.
            // Entries follow the order of `chosen`, because the report pairs the two by index.
            oldPaths.push_back({pathOf(each->albedoTexture), pathOf(each->normalMap), pathOf(each->pbrMask)});
            ReleaseTexture(each->albedoTexture);
            ReleaseTexture(each->normalMap);
            ReleaseTexture(each->pbrMask);
        }
    } else if (type == "uvscale" || type == "uvscalelow" || type == "uvscaledetail" || type == "shininess") {
        if (!SetLayerScale(type, value, chosen)) {
            Say(summary);
            renderResourcesLoaded = false;
            LoadRenderResources();
            return;
        }
    } else if (type == "uvblenddetail") {
        // Zero is allowed here, unlike for the scales. A negative value leaves the layers
        // unchanged, but the reload below still runs.
        if (value < 0.0f) {
            Say("Scale должен быть больше или равно 0");
        } else if (count != 0) {
            for (TerrainLayer* each : chosen) {
                each->blendDetail = value;
            }
        }
    } else {
        SayFormat("Не корректный тип '%s'", type.c_str());
        return;
    }
    if (showSummary) {
        Say(summary);
    }
    // Clearing the flag and calling LoadRenderResources belong together, here as in the
    // refused-scale branch. It happens after all releases and changes, so that the load sees the
    // final state.
    renderResourcesLoaded = false;
    LoadRenderResources();
    // `oldPaths` is filled only by the "texture" branch, so the loop does nothing for the other
    // types.
    for (std::size_t i = 0; i < oldPaths.size(); ++i) {
        const TerrainLayer& each = *chosen[i];
        ReportNewTexture(each.albedoTexture, oldPaths[i].albedo, each.albedoName,
                         "ERROR:", "старая текстура была такой же", true);
        ReportNewTexture(each.normalMap, oldPaths[i].normal, each.normalName,
                         "ERROR norm:", "старая нормаль была такой же", false);
        ReportNewTexture(each.pbrMask, oldPaths[i].mask, each.maskName, "ERROR mask:", "старая маска была такой же",
                         false);
    }
}

// Sets a scale or shininess; false after a refused value (its message
// shown), which still reloads.
bool Terrain::SetLayerScale(const std::string& type, float value, const std::vector<TerrainLayer*>& chosen) {
    const bool withLayers = !layers.empty();
    if (type == "uvscale") {
        if (value <= 0.0f) {
            Say("Scale должен быть больше 0");
            return false;
        }
        // Without layers the scale applies to the terrain's own detail texture. `chosen` is empty
        // in that case, so the loop below has nothing to do.
        if (!withLayers) {
            detailScale = value;
        }
        for (TerrainLayer* each : chosen) {
            each->uvScale = value;
        }
        return true;
    }
    const char* refused = type == "shininess"    ? "Shininess должен быть больше 0."
                          : type == "uvscalelow" ? "Scale low должен быть больше 0"
                                                 : "Scale должен быть больше 0";
    const char* needsLayers = type == "shininess"    ? "Shininess доступен со слоями."
                              : type == "uvscalelow" ? "Scale low доступен со слоями."
                                                     : "Scale detail доступен со слоями.";
    // The value is checked before the layers, so a bad value on a terrain without layers reports
    // the value. Having no layers returns true, as nothing was refused.
    if (value <= 0.0f) {
        Say(refused);
        return false;
    }
    if (!withLayers) {
        Say(needsLayers);
        return true;
    }
    // The nested conditional yields a reference to one of the three fields, so a single assignment
    // serves all types. "uvscaledetail" is the remaining case; a new type added in ReloadLayer
    // would land there too unless it gets its own branch.
    for (TerrainLayer* each : chosen) {
        (type == "shininess" ? each->shininess : type == "uvscalelow" ? each->uvScaleLow : each->uvScaleDetail) = value;
    }
    return true;
}

// Asks for a file and returns at once; the answer arrives in OnLayerTextureChosen. `layer` must be
// a valid index, which ReloadLayer has checked before calling.
void Terrain::OpenLayerTextureDialog(std::int32_t layer) {
    Tarnhold::Platform::GetFileOpenDataIn request;
    request.initialFolder = engine::FileUtils::getInstance()->getWritablePath();
    request.title = "Выбрать файл текстуры для слоя #" + layers[static_cast<std::size_t>(layer)].info;
    request.filters = {{ClientGetText("Albedo"), "*albedo*"},
                       {ClientGetText("PNG"), "*.png"},
                       {ClientGetText("TGA"), "*.tga"},
                       {ClientGetText("Все файлы"), "*.*"}};
    // Only the path is used in the answer, so there is no need to load the picture's contents.
    request.readContents = false;
    // The answer comes in a later frame: the world, and this terrain with
    // it, may be gone by then.
    std::weak_ptr<char> life = lifeToken;
    // The lambda captures the layer's number rather than a pointer to it. ReloadLayer checks the
    // number again when the answer arrives, so a changed layer list cannot leave it dangling.
    // `this` may be used only after the check of `life`.
    request.callback = [this, life, layer](const Tarnhold::Platform::GetFileOpenDataOut& answer) {
        if (!life.expired()) {
            OnLayerTextureChosen(layer, answer.path);
        }
    };
    Tarnhold::Platform::getInstance()->getFileOpen(request);
}

void Terrain::OnLayerTextureChosen(std::int32_t layer, const std::string& path) {
    // An empty path names no file, so the layer keeps its texture and no reload is started.
    if (path.empty()) {
        return;
    }
    std::string lowered = path;
    // Lower case lets GameRelativeName find "/game/" in a path spelled "/Game/". The lambda takes
    // unsigned char because tolower is undefined for negative values, which bytes of non-Latin
    // names would have as plain char.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ReloadLayer("texture", layer, GameRelativeName(lowered));
}
