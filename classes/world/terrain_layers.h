#pragma once

#include "engine/image/pixel_format.h"

#include <cstdint>
#include <string>

namespace engine {
class Texture2D;
}

// One texture layer of a terrain painted the layer way: its albedo, optional
// normal map and PBR mask, with the scales and colours its "Layer" element
// of "World.xml" gives.
struct TerrainLayer {
    std::string info;
    std::string albedoName;
    std::string normalName;
    std::string maskName;
    float uvScale = 1.0f;
    float uvScaleLow = 1.0f;
    float uvScaleDetail = 1.0f;
    float blendDetail = 0.0f;
    float shininess = 1.0f;
    float lowColor[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // "RGBALow" / 255
    std::uint8_t lowColorBytes[4] = {0, 0, 0, 0}; // "RGBALow"
    engine::Texture2D* albedoTexture = nullptr;
    engine::Texture2D* normalMap = nullptr;
    engine::Texture2D* pbrMask = nullptr;
    // Extra load flags OR-ed into this layer's texture loads.
    std::uint32_t loadFlags = 0;

    // `name` becomes the albedo; the normal map and mask names are derived
    // from it (its first "_albedo" removed) when asked for, else kept.
    static void SetTextureNames(TerrainLayer& layer, const std::string& name, bool withNormal, bool withMask);
};

// Layers the blend mask holds weights for: 4 slices of 4 channels.
inline constexpr std::int32_t kMaxTerrainLayers = 16;

// Slices of the blend-mask array for a layer count: 0 for 0 or 1 layer, 1
// for 2 to 4, 2 for 5 to 8, 4 for 9 or more.
std::int32_t MaskSlicesForLayers(std::size_t count);

// The upload hook of a texture array: level `level` of a picture whose
// slices are stacked vertically (each `width` square), uploaded with the
// texture's target and slice count (`depth`). Small compressed levels are
// skipped, as is a picture that is not width x slices high (logged).
void TextureArrayUpload(const engine::PixelFormatInfo& info, engine::Texture2D& texture, std::int32_t level,
                        std::int32_t width, std::int32_t height, std::int32_t length, const std::uint8_t* data);
// Makes a loaded texture an array of `slices` slices uploaded through
// TextureArrayUpload.
void MakeTextureArray(engine::Texture2D& texture, std::int32_t slices);
