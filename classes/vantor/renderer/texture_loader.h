#pragma once

#include "engine/core/worker_task_pool.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Texture2D;
}

// The render layer's textures: every texture it draws is loaded here by name
// into the engine's texture cache, so a name is loaded once and shared. By
// default a load is asynchronous: the texture exists at once with a grey
// placeholder, the file is decoded on the texture worker and uploaded on the
// main thread later, a few per frame within the frame's upload budget,
// smallest first. Missing files become a four-colour dummy; "white" is always
// a 16 x 16 white texture. Main thread only, except the worker's decoding.

// Load flags; callers combine them. 0x8 and 0x10 mean nothing.
namespace texture_flag {
constexpr std::uint32_t kMipmaps = 0x1;
constexpr std::uint32_t kClamp = 0x2;     // wins over kMirroredRepeat
constexpr std::uint32_t kNoMipmaps = 0x4; // shader stages drop kMipmaps for it
constexpr std::uint32_t kMaxAnisotropy = 0x20;
constexpr std::uint32_t kSynchronous = 0x40;
constexpr std::uint32_t kPath = 0x80;         // no "textures/" in front of the name
constexpr std::uint32_t kDataTexture = 0x100; // normals, masks: no level-of-detail bias
constexpr std::uint32_t kNearest = 0x200;
constexpr std::uint32_t kMirroredRepeat = 0x400;
} // namespace texture_flag

// Load states: kNone also for a texture the layer does not know and for the
// dummy an asynchronous load fell back to.
namespace texture_state {
constexpr std::int32_t kNone = 0;
constexpr std::int32_t kLoading = 1;
constexpr std::int32_t kReady = 2;
} // namespace texture_state

// Edge of the "white" texture and the dummy, in pixels.
constexpr std::int32_t kSmallTextureEdge = 16;
// Edge of r_CreateTextureFromPixels' pictures, in pixels (RGBA).
constexpr std::int32_t kPixelTextureEdge = 256;
// Textures wider and higher than this get the positive level-of-detail bias.
constexpr std::int32_t kLodBiasMinEdge = 128;
// From this "AnisotropyLevel" on, mipmaps are blended trilinearly.
constexpr std::int32_t kTrilinearAnisotropyLevel = 8;
// The anisotropy a colour texture gets at least.
constexpr float kMinAnisotropy = 4.0f;

// The texture of a name, loading it on first use. Null for an empty name (or
// when the engine cannot make a texture). A name already cached is returned
// as it is.
engine::Texture2D* r_LoadTexture(const std::string& name, std::uint32_t flags);

// The file a load of the name with these flags reads: the name below
// "textures/" unless kPath, through the world's file mapper and the search
// paths, each image extension tried in turn. Empty when there is none (the
// load then falls back to the dummy).
std::string r_TextureFilePath(const std::string& name, std::uint32_t flags);

// Uploads decoded textures, smallest first, while the account's frame budget
// lasts; the first two loads of a frame (counted in `appliedThisFrame`,
// shared with the model uploads) go regardless. The budget left is written
// back to the account.
void r_ProcessLoadedTextures(std::int32_t& appliedThisFrame);

// Flushes every texture of the layer: queued and running loads go stale,
// states are forgotten and the layer's textures leave the engine cache.
void r_FreeAllTextures();

// Forgets the texture's state and removes it from the engine cache.
void r_ReleaseTexture(engine::Texture2D* texture);
// Forgets the texture's state (a load still in flight is then dropped);
// the number of entries removed, 0 or 1.
std::int32_t r_ForgetTexture(engine::Texture2D* texture);
// A texture of kPixelTextureEdge squared RGBA pixels under the name,
// replacing the content of one cached under it. Null for an empty name or a
// driver whose textures cannot be that large.
engine::Texture2D* r_CreateTextureFromPixels(const std::string& name, const std::uint8_t* pixels);
std::int32_t r_GetTextureLoadState(engine::Texture2D* texture);

// Raised by every flush. Holders of textures outside the shader table
// compare it with the one they loaded under, and load by name again when it
// moved on.
std::int32_t r_TextureGeneration();
// Asynchronous loads queued and not yet applied.
std::int32_t r_PendingTextureLoads();

// Binds the texture on unit GL_TEXTURE0 + unit through the GL state cache;
// null unbinds.
void gl_BindTextureUnit(std::uint32_t unit, engine::Texture2D* texture);

// What the driver offers for texture filtering, asked once per run.
struct TextureFilterCapabilities {
    bool lodBias = false;       // "texture_lod_bias"
    bool anisotropic = false;   // "texture_filter_anisotropic"
    float maxAnisotropy = 1.0f; // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
};
// Tests set what the driver offers; nullopt asks the driver again.
void r_SetTextureFilterCapabilities(std::optional<TextureFilterCapabilities> capabilities);
// Whether the GL_RENDERER string names one of Mesa's software rasterisers,
// which offer anisotropic filtering but pay for it many times over: the
// driver's capabilities then leave it out (a maximum of 1).
bool r_IsSoftwareRasteriser(const char* renderer);

// Where the asynchronous loads run and how time is read: the engine's worker
// pool and the performance counter unless a test installs its own. Empty
// members keep the default.
struct TextureLoadTasks {
    std::function<void(engine::WorkerTaskPool::TaskKind kind, engine::WorkerTaskPool::Task task,
                       engine::WorkerTaskPool::Completion completion)>
        enqueue;
    std::function<void(engine::WorkerTaskPool::TaskKind kind)> clear;
    std::function<std::int64_t()> clockMicroseconds;
};
void r_SetTextureLoadTasks(TextureLoadTasks tasks);
