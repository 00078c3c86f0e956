// The terrain's texture layers: the "Layers" element of "World.xml", the
// textures and texture arrays they name, the define list of the terrain's
// program variant, the per-layer uniforms and the texture units of the main
// pass.

#include "classes/world/terrain.h"

#include "classes/common/client_services.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/render_view.h"
#include "classes/vantor/renderer/shader_program.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "engine/core/log.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/texture_2d.h"

#include <GL/glew.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

// Sections: names and slices; reading "Layers"; texture arrays; render
// resources; uniforms; texture units.

namespace {

// SetTextureNames cuts this out of a layer's texture name before it adds the endings for the
// normal map and the mask.
constexpr const char* kAlbedoSuffix = "_albedo";
constexpr std::uint32_t kColourFlags = texture_flag::kMipmaps | texture_flag::kMaxAnisotropy;
constexpr std::uint32_t kNamedFlags = kColourFlags | texture_flag::kPath;
// Serves the terrain's own normal texture as well as the normal map and the mask of each single
// layer.
constexpr std::uint32_t kNormalFlags = kNamedFlags | texture_flag::kDataTexture;
constexpr std::uint32_t kDetailFlags = kColourFlags | texture_flag::kDataTexture;
constexpr float kByteScale = 255.0f;
// A level narrower than this of a compressed array holds less than one block.
constexpr std::int32_t kMinCompressedWidth = 3;

// A null element and an absent attribute both give an empty string, so callers only have to test
// empty().
std::string attributeText(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? value : "";
}

// An empty name means that no texture was asked for: it gives null and never reaches the loader.
engine::Texture2D* load(const std::string& name, std::uint32_t flags) {
    return name.empty() ? nullptr : r_LoadTexture(name, flags);
}

// The text is cut at 63 characters. The one define built here, with a count of 16, takes 31.
std::string formatted(const char* format, std::int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The fragment samplers the driver offers; binding above it fails.
std::int32_t maxTextureUnits() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    return units;
}

} // namespace

// --- names and slices ---

void TerrainLayer::SetTextureNames(TerrainLayer& layer, const std::string& name, bool withNormal, bool withMask) {
    layer.albedoName = name;
    std::string base = name;
    const std::size_t at = base.find(kAlbedoSuffix);
    if (at != std::string::npos)
        base.erase(at, std::char_traits<char>::length(kAlbedoSuffix));
    if (withNormal)
        layer.normalName = base + "_normal";
    if (withMask)
        layer.maskName = base + "_mask";
}

// A single layer needs no blending and so no mask. The count goes from two slices straight to
// four: 8 layers give 2, 9 layers already give 4. TextureArrayUpload holds the mask picture to
// this number, so for 9 layers a mask 512 wide must be 2048 high.
std::int32_t MaskSlicesForLayers(std::size_t count) {
    if (count <= 1)
        return 0;
    if (count <= 4)
        return 1;
    if (count <= 8)
        return 2;
    return 4;
}

// --- reading "Layers" ---

namespace {

// Keeps the colour twice, as bytes and as floats from 0 to 1. "255 128 0" gives the bytes 255,
// 128, 0, 0 and the floats 1, about 0.502, 0 and 0. Without the attribute both stay as the layer
// was constructed.
void readLowColour(const tinyxml2::XMLElement* element, TerrainLayer& layer) {
    const char* text = element->Attribute("RGBALow");
    if (text == nullptr)
        return;
    // Channels the text leaves out read as opaque white's r, g, b and a = 0.
    unsigned char rgba[4] = {255, 255, 255, 0};
    std::sscanf(text, "%hhu %hhu %hhu %hhu", &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    for (int i = 0; i < 4; ++i) {
        layer.lowColorBytes[i] = rgba[i];
        layer.lowColor[i] = float(rgba[i]) / kByteScale;
    }
}

TerrainLayer readLayer(const tinyxml2::XMLElement* element, bool withNormal, bool withMask) {
    TerrainLayer layer;
    if (const char* info = element->Attribute("Info"))
        layer.info = info;
    TerrainLayer::SetTextureNames(layer, attributeText(element, "Texture"), withNormal, withMask);
    // "UVScale" and "Shininess" are always read: absent, they are 0.
    layer.uvScale = 0.0f;
    element->QueryFloatAttribute("UVScale", &layer.uvScale);
    // A query leaves its target alone when the attribute is absent, so these three keep the
    // defaults of TerrainLayer, unlike the two values that are set to 0 first.
    element->QueryFloatAttribute("UVScaleDetail", &layer.uvScaleDetail);
    element->QueryFloatAttribute("UVScaleLow", &layer.uvScaleLow);
    element->QueryFloatAttribute("BlendDetail", &layer.blendDetail);
    layer.shininess = 0.0f;
    element->QueryFloatAttribute("Shininess", &layer.shininess);
    readLowColour(element, layer);
    return layer;
}

} // namespace

// Old layers are dropped even when the element or its list is missing; maskSlices then becomes 0,
// while the atlas switch, the base colour and the texture names keep their earlier values.
void Terrain::ReadLayers(const tinyxml2::XMLElement* element) {
    layers.clear();
    const tinyxml2::XMLElement* list = element != nullptr ? element->FirstChildElement("Layers") : nullptr;
    if (list != nullptr) {
        int atlasSwitch = 0;
        list->QueryIntAttribute("UseAtlas", &atlasSwitch);
        useAtlas = atlasSwitch != 0;
        unsigned char rgb[3] = {0, 0, 0};
        if (const char* base = list->Attribute("BaseRGB"))
            std::sscanf(base, "%hhu %hhu %hhu", &rgb[0], &rgb[1], &rgb[2]);
        // Stays in bytes here; UploadLayerUniforms divides by 255 when it sends the colour. A list
        // without "BaseRGB" gives black.
        std::copy(rgb, rgb + 3, baseColor);
        textureIdName = attributeText(list, "TextureID");
        textureMaskName = attributeText(list, "TextureMask");
        textureAtlasName = attributeText(list, "TextureAtlas");
        textureAtlasNormalName = attributeText(list, "TextureAtlasNormal");
        textureAtlasPbrMaskName = attributeText(list, "TextureAtlasPbrMask");
        bool dropped = false;
        for (auto* layer = list->FirstChildElement("Layer"); layer != nullptr;
             layer = layer->NextSiblingElement("Layer")) {
            // The blend mask and the texture units hold 16 layers.
            if (layers.size() == std::size_t(kMaxTerrainLayers)) {
                dropped = true;
                break;
            }
            // Layers get normal and mask names only if the list names the matching atlas, so the
            // atlas attributes must be read before this loop. This holds even with "UseAtlas" at
            // 0, where the atlas name does no more than switch the per-layer names on.
            layers.push_back(readLayer(layer, !textureAtlasNormalName.empty(), !textureAtlasPbrMaskName.empty()));
        }
        if (dropped)
            engine::log("Terrain: more than %d layers; the first %d are used", kMaxTerrainLayers, kMaxTerrainLayers);
    }
    maskSlices = MaskSlicesForLayers(layers.size());
}

// The order matters: pbr builds on the normalMapping just computed, so without normal mapping
// there is no PBR either. LoadRenderResources turns these switches into program defines, so they
// have to be settled before it runs; a later change does not alter the defines until the resources
// are loaded again.
void Terrain::ApplyLayerSwitches() {
    const bool lit = !settings.lightingDisabled;
    normalMapping = lit && gridMesh && !textureNormalName.empty() && settings.normalMapping;
    pbr = normalMapping && settings.terrainPbr;
    // Unlike the two switches above, this one is also an input: the line can turn specular off but
    // never on.
    specular = specular && lit;
}

// --- texture arrays ---

void MakeTextureArray(engine::Texture2D& texture, std::int32_t slices) {
    texture.target = GL_TEXTURE_2D_ARRAY;
    texture.depth = slices;
    texture.uploadHook = TextureArrayUpload;
}

// Uploads one mip level of a picture whose square slices are stacked from top to bottom. With 4
// slices, a level 256 wide must be 1024 high and goes up as 256 x 256 x 4. Each smaller level
// keeps the slice count and halves only the sides, so the same height test fits every level.
void TextureArrayUpload(const engine::PixelFormatInfo& info, engine::Texture2D& texture, std::int32_t level,
                        std::int32_t width, std::int32_t height, std::int32_t length, const std::uint8_t* data) {
    // Level 0 is exempt, so even a tiny texture gets its base level. Further down, widths 2 and 1
    // are left out.
    if (level > 0 && info.compressed && width < kMinCompressedWidth)
        return;
    // The driver reads width x width x slices pixels: a picture of another
    // height would be read past its end.
    if (std::int64_t(height) != std::int64_t(width) * texture.depth) {
        engine::log("Terrain: texture array %s level %d is %d x %d, not %d slices of %d x %d; skipped",
                    texture.getFilePath().c_str(), level, width, height, texture.depth, width, width);
        return;
    }
    const GameGLFunctionTable& table = GetGameGLFunctionTable();
    if (info.compressed) {
        // The entry points come from a table filled at run time and can be null; the level is then
        // left out without a log line.
        auto upload = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE3DPROC>(table.compressedTexImage3D);
        if (upload == nullptr)
            return;
        upload(texture.target, level, info.internalFormat, width, width, texture.depth, 0, length, data);
    } else {
        auto upload = reinterpret_cast<PFNGLTEXIMAGE3DPROC>(table.texImage3D);
        if (upload == nullptr)
            return;
        upload(texture.target, level, GLint(info.internalFormat), width, width, texture.depth, 0, info.format,
               info.type, data);
    }
    // Moves the end of the mip chain to the level just sent. A compressed array 256 wide stops at
    // level 6, where the width is 4. Without this the chain would count as incomplete because of
    // the levels left out above, and mipmapped sampling would not work.
    if (level > 0)
        glTexParameteri(texture.target, GL_TEXTURE_MAX_LEVEL, level);
}

// --- render resources ---

void Terrain::LoadRenderResources() {
    // A texture flush since the last load freed the textures held here.
    if (renderResourcesLoaded && textureGeneration == r_TextureGeneration())
        return;
    // Leaves renderResourcesLoaded as it was, so the next call tries again.
    if (!GetRenderLayerState().ready)
        return;
    textureGeneration = r_TextureGeneration();
    for (int i = 0; i < 4; ++i)
        textures[i] = load(textureNames[i], kNamedFlags);
    normalTexture = load(textureNormalName, kNormalFlags);
    // Outside winter this is null even if the world names a snow texture; BindLayerTextures copes
    // with the null.
    snowTexture = IsWinterSeasonOnce() ? load(textureSnowName, kColourFlags) : nullptr;

    // Starts again from the world's own list on each load, so defines added by an earlier load do
    // not pile up. The closing semicolon keeps the last entry of that list from running into the
    // first one appended below.
    programDefines = defines;
    if (!programDefines.empty() && programDefines.back() != ';')
        programDefines += ';';
    layersAllowed = gl_HasTexture3D() && settings.terrainLayers;
    std::int32_t count = static_cast<std::int32_t>(layers.size());
    // Five layers on a driver without 3D textures give a count of 0 and the plain base and detail
    // textures. A single layer keeps its count of 1, as it needs no blending, but layersOn stays
    // false and the base texture is still used.
    if (!layersAllowed && count > 1)
        count = 0;
    layersOn = count > 1;
    programDefines += formatted("COMPILE_WITH_TERRAIN_LAYERS %d;", count);
    pbrMasksInUse = false;
    if (count != 0 && !layers.empty())
        LoadLayerTextures(count);

    if (layersOn) {
        baseTexture = nullptr;
        detailTexture = nullptr;
    } else {
        baseTexture = load(textureName, kNamedFlags);
        detailTexture = load(textureDetailName, kDetailFlags);
    }
    if (gl_HasOcclusionQuery())
        programDefines += "COMPILE_WITH_PRE_RENDER_DEPTH;";
    if (normalMapping) {
        programDefines += "USE_NORMAL_MAPPING;";
        if (engine::Configuration::getInstance()->supportsS3TC && UseDxt5nmNormals())
            programDefines += "USE_NORMAL_MAPPING_DXT5nm;";
        if (pbrMasksInUse)
            programDefines += "COMPILE_WITH_MASK_PBR;";
    }
    if (specular)
        programDefines += "COMPILE_WITH_SPECULAR_SHININESS;";
    if (GetRenderClientState().debugFlag(RenderDebugFlag::ScreenshotMapMatrix))
        programDefines += "COMPILE_WITH_SCREENSHOT_MAP;";
    // The main and the clip program get the same define list, so both are compiled for the same
    // layer count.
    program = GetShaderProgramManager().GetProgramVariant(kShaderTerrain, programDefines);
    clipProgram = GetShaderProgramManager().GetProgramVariant(kShaderTerrainClip, programDefines);
    UploadLayerUniforms();
    // This function runs again after a texture flush, so the block from the previous load is given
    // back before its pointer is overwritten. The retain below is the reference that
    // ReleaseRenderState returns.
    ReleaseRenderState();
    renderState = engine::RenderState::StateBlock::create();
    renderState->retain();
    renderState->setBlendFunc(GL_ONE, GL_ZERO);
    renderState->setBlend(false);
    renderState->setDepthWrite(true);
    renderState->setDepthTest(true);
    renderState->setCullFace(true);
    renderState->setCullFaceSide(GL_BACK);
    renderResourcesLoaded = true;
}

// Picks between one atlas array for all layers and separate textures per layer. The atlas has one
// slice per layer, so its picture must be count times as high as it is wide: 6 layers at 512 need
// 512 x 3072.
void Terrain::LoadLayerTextures(std::int32_t count) {
    pbrMasksInUse = false;
    blendMask = atlas = atlasNormal = atlasPbrMask = nullptr;
    auto loadArray = [](const std::string& name, std::int32_t slices) {
        engine::Texture2D* texture = load(name, kNamedFlags);
        if (texture != nullptr)
            MakeTextureArray(*texture, slices);
        return texture;
    };
    if (!textureMaskName.empty())
        blendMask = loadArray(textureMaskName, maskSlices);
    if (!textureAtlasName.empty() && useAtlas) {
        programDefines += "COMPILE_WITH_TERRAIN_ATLAS;";
        atlas = loadArray(textureAtlasName, count);
    }
    if (!textureAtlasNormalName.empty() && normalMapping && useAtlas) {
        programDefines += "COMPILE_WITH_TERRAIN_ATLAS_NORMAL;";
        atlasNormal = loadArray(textureAtlasNormalName, count);
    }
    if (!textureAtlasPbrMaskName.empty() && normalMapping && useAtlas && pbr) {
        programDefines += "COMPILE_WITH_TERRAIN_ATLAS_PBR_MASK;";
        atlasPbrMask = loadArray(textureAtlasPbrMaskName, count);
        pbrMasksInUse = true;
    }
    // A loaded albedo atlas replaces the separate textures. With no atlas named, "UseAtlas" off or
    // a null from the loader, the layers load their own.
    if (atlas != nullptr)
        return;
    for (TerrainLayer& layer : layers) {
        // Without an albedo name the layer gets no normal map or mask either, whatever their names
        // say.
        if (layer.albedoName.empty())
            continue;
        layer.albedoTexture = load(layer.albedoName, layer.loadFlags | kNamedFlags);
        if (layer.normalName.empty() || !normalMapping)
            continue;
        layer.normalMap = load(layer.normalName, layer.loadFlags | kNormalFlags);
        // A mask is loaded only for a layer that also has a normal map, and only while no mask
        // atlas is loaded.
        if (!layer.maskName.empty() && pbr && atlasPbrMask == nullptr) {
            layer.pbrMask = load(layer.maskName, layer.loadFlags | kNormalFlags);
            pbrMasksInUse = true;
        }
    }
}

void Terrain::ReleaseRenderState() {
    if (renderState != nullptr)
        renderState->release();
    renderState = nullptr;
}

// Rebuilds only the programs, from the define list of the last load; textures and render state
// stay. Uniform values belong to the program object, so the new programs need them sent again.
// Before the first load there is no define list to build from.
void Terrain::ReloadShaderPrograms() {
    if (!renderResourcesLoaded)
        return;
    program = GetShaderProgramManager().GetProgramVariant(kShaderTerrain, programDefines);
    clipProgram = GetShaderProgramManager().GetProgramVariant(kShaderTerrainClip, programDefines);
    UploadLayerUniforms();
}

// --- uniforms ---

void Terrain::UploadLayerUniforms() {
    const std::int32_t count = static_cast<std::int32_t>(layers.size());
    std::vector<float> uv, detail, colour, shine;
    for (const TerrainLayer& layer : layers) {
        uv.push_back(layer.uvScale);
        detail.insert(detail.end(), {layer.uvScaleDetail, layer.blendDetail});
        colour.insert(colour.end(), {layer.lowColor[0], layer.lowColor[1], layer.lowColor[2]});
        shine.push_back(layer.shininess);
    }
    auto common = [&](const ShaderProgram& shader) {
        engine::GLProgram& gl = *shader.program;
        // Uniform calls act on the program in use, so it is made current before the first of them.
        // The base colour and shininess below rely on this too.
        engine::GLStateCache::useProgram(gl.getProgram());
        gl.setUniformFloatArray(shader.u_layersUV, uv.data(), count);
        gl.setUniformVec2Array(shader.u_layersDetail, detail.data(), count);
        gl.setUniformVec3Array(shader.u_layers_color, colour.data(), count);
    };
    if (program != nullptr && program->program != nullptr) {
        common(*program);
        const float base[3] = {baseColor[0] / kByteScale, baseColor[1] / kByteScale, baseColor[2] / kByteScale};
        program->program->setUniformVec3Array(program->u_layers_base_color, base, 1);
        program->program->setUniformFloatArray(program->u_layers_shininess, shine.data(), count);
    }
    // The clip program gets the shared arrays only, not the base colour or the shininess.
    if (clipProgram != nullptr && clipProgram->program != nullptr)
        common(*clipProgram);
    engine::GLStateCache::useProgram(0);
}

// --- texture units ---

std::int32_t Terrain::BindLayerTextures(const ShaderProgram& shader) {
    engine::GLProgram& gl = *shader.program;
    // Asked once, on the first call, which therefore needs a current GL context; later calls reuse
    // the answer.
    static const std::int32_t limit = maxTextureUnits();
    std::int32_t unit = 0;
    // Takes a unit even for a null texture, which leaves that unit empty. It does not check the
    // limit; its callers do.
    auto bindOn = [&](engine::Texture2D* texture, std::int32_t location) {
        engine::GLStateCache::bindTextureUnit(std::uint32_t(unit), texture != nullptr ? texture->getName() : 0,
                                              texture != nullptr ? texture->target : GL_TEXTURE_2D);
        gl.setUniformInt(location, unit);
        ++unit;
    };
    // The classic program's samplers without a texture read unit 0, the
    // base texture. With layers, unit 0 holds the blend mask's array: a
    // sampler the program declares but this terrain has no texture for (the
    // snow of a world that names none) gets an empty unit of its own, as two
    // sampler types on one unit make the draw fail.
    auto take = [&](engine::Texture2D* texture, std::int32_t location) {
        // A sampler the program does not have uses up no unit. Once the units run out, the
        // sampler's uniform is left as it was.
        if (location >= 0 && unit < limit && (texture != nullptr || layersOn))
            bindOn(texture, location);
    };
    // One unit per layer. A layer without the texture samples an empty
    // two-dimensional unit of its own: unit 0 may hold an array, and two
    // sampler types on one unit make the draw fail.
    std::int32_t emptyUnit = -1;
    // Fills a sampler array with one unit number per layer. With the next unit at 2 and three
    // layers of which the second has no texture, the array becomes 2, 3, 4, with unit 3 empty. A
    // further layer without a texture would get 3 again.
    auto takeArray = [&](std::int32_t location, engine::Texture2D* TerrainLayer::*member) {
        if (location < 0)
            return;
        // On the stack: the loader keeps no more layers than the sampler
        // arrays hold, and a frame's binding allocates nothing.
        std::array<GLint, kMaxTerrainLayers> units{};
        std::size_t count = 0;
        for (TerrainLayer& layer : layers) {
            if (count == units.size())
                break;
            engine::Texture2D* texture = layer.*member;
            if (texture != nullptr && unit < limit) {
                units[count++] = unit;
                engine::GLStateCache::bindTextureUnit(std::uint32_t(unit++), texture->getName(), texture->target);
                continue;
            }
            // The empty unit is made on first need and kept outside this lambda, so the albedo,
            // normal and mask arrays share one and do not spend a unit per gap.
            if (emptyUnit < 0 && unit < limit) {
                emptyUnit = unit++;
                engine::GLStateCache::bindTextureUnit(std::uint32_t(emptyUnit), 0, GL_TEXTURE_2D);
            }
            // Falls back to unit 0 when no unit was left for an empty one.
            units[count++] = std::max(emptyUnit, 0);
        }
        // The size is in bytes, while the GL call takes the number of samplers. The call is made
        // only when cacheUniformValue returns true.
        if (gl.cacheUniformValue(location, units.data(), count * sizeof(GLint)))
            glUniform1iv(location, GLsizei(count), units.data());
    };
    // Must come first: it puts the base texture on unit 0, where the classic samplers without a
    // texture look.
    if (!layersOn)
        take(baseTexture, shader.u_texture);
    const std::int32_t classic[4] = {shader.u_texture1, shader.u_texture2, shader.u_texture3, shader.u_texture4};
    for (int i = 0; i < 4; ++i)
        take(textures[i], classic[i]);
    // Also entered with a single layer, where layersOn is false; null arrays then take no unit.
    if (!layers.empty()) {
        take(blendMask, shader.u_texture_layer_blend);
        take(atlas, shader.u_texture_atlas);
        take(atlasNormal, shader.u_texture_atlas_normal);
        take(atlasPbrMask, shader.u_texture_atlas_pbr_mask);
        takeArray(shader.u_texture_layers, &TerrainLayer::albedoTexture);
        takeArray(shader.u_texture_layers_n, &TerrainLayer::normalMap);
        takeArray(shader.u_texture_layers_pbr_mask, &TerrainLayer::pbrMask);
    }
    if (normalMapping)
        take(normalTexture, shader.u_normalTex);
    take(snowTexture, shader.u_snow);
    if (!layersOn) {
        // Calls bindOn directly: a missing detail texture must read an empty unit here, whereas
        // take would leave the sampler on unit 0 and the base texture.
        if (shader.u_Detail >= 0 && unit < limit)
            bindOn(detailTexture, shader.u_Detail);
        gl.setUniformFloat(shader.u_DetailUV, detailScale);
        gl.setUniformFloat(shader.u_DetailFactor, detailFactor);
    }
    if (specular && shader.u_specularShininess >= 0)
        gl.setUniformFloat2(shader.u_specularShininess, specularShininess, specularStrength);
    const RenderView& view = GetRenderLayerState().currentView;
    // Like take, but for the view's shadow maps, which come as plain GL names. A name of 0 still
    // uses up a unit. These run last, so when units are short the shadow maps are the first to go
    // without.
    auto takeShadow = [&](std::uint32_t name, std::int32_t location) {
        if (location < 0 || unit >= limit)
            return;
        engine::GLStateCache::bindTextureUnit(std::uint32_t(unit), name, GL_TEXTURE_2D);
        gl.setUniformInt(location, unit);
        ++unit;
    };
    takeShadow(view.shadowMap, shader.u_shadow_map);
    takeShadow(view.farShadowMap, shader.u_shadow_map_low);
    return unit;
}
