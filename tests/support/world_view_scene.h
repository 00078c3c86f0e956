#pragma once

// The world view's generated scene (tools/world_fixtures/world_view_world.h)
// put on the render layer straight: its terrain, its boxes and its robot as
// render entities, its camera and light in a render view, and a raw frame
// that draws them with no shadow fitting, caching or dialog around them.
// The picture tests hold the world view's frames against it and against the
// reference pictures; the world view's benchmark runs it beside the view.
// A current GL context, the director's view and search paths that reach the
// game folder (the generated one first, then the sample game's programs)
// are the caller's.

#include "classes/entities/render_entity.h"
#include "classes/vantor/renderer/render_settings.h"
#include "classes/vantor/renderer/render_view.h"
#include "classes/world/terrain.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The scene's camera and light in a render view (no fog, no shadow map).
RenderView WorldViewSceneView();
// The same light seen from another eye looking at `target`.
RenderView WorldViewSceneView(const engine::Vec3& eye, const engine::Vec3& target);

// The render layer ready for the scene at the view's size: lit programs
// (with or without shadow maps, built for `quality`: whether they read the
// added low map is decided then), loads run at once, the boxes' flat
// textures and shader scripts in place. The GL function table and client
// state it changes are put back by ReleaseSceneRendering.
void PrepareSceneRendering(bool shadows, const ShadowQuality& quality = DefaultShadowQuality());
// Frees every model, shader, texture and program and puts the render
// layer's state back as it was before PrepareSceneRendering.
void ReleaseSceneRendering();
// Uploads every loaded model and texture within a few frames' budgets.
void ProcessSceneUploads();
// Asks the terrain for its whole grid and streams it in; false when its
// loader does not answer.
bool StreamWholeTerrain(Terrain& terrain);

// The scene's boxes (and its robot) placed by a world transform each.
struct PlacedBox {
    std::int32_t modelHandle = 0;
    float x = 0.0f;
    float y = 0.0f;
};

class WorldViewSceneRenderer {
public:
    WorldViewSceneRenderer();
    ~WorldViewSceneRenderer();
    WorldViewSceneRenderer(const WorldViewSceneRenderer&) = delete;
    WorldViewSceneRenderer& operator=(const WorldViewSceneRenderer&) = delete;

    // Lit programs without shadows, the boxes' shader scripts and flat
    // textures, their models and the terrain, each loaded and uploaded at
    // once; false with `error` saying what did not come.
    bool Load(std::string& error);
    // The three boxes and the robot, or a crowd of them (replacing them).
    void PlaceScene();
    void PlaceCrowd(int passives, int actives);

    // One frame at the view's size: clear, terrain, every box through the
    // scene back-end, nothing else.
    void DrawRaw(const RenderView& view);

    std::size_t EntityCount() const { return entities_.size(); }
    Terrain& GetTerrain() { return *terrain_; }

    // Gives back what Load made (models, shaders, textures, programs), so
    // that the next user of the process starts clean.
    void Release();

private:
    void Place(const std::vector<PlacedBox>& boxes);
    bool LoadTerrain(std::string& error);
    bool LoadModels(std::string& error);

    std::unique_ptr<Terrain> terrain_;
    std::vector<std::int32_t> models_; // the three boxes, then the robot
    std::vector<std::unique_ptr<RenderInstance>> instances_;
    std::vector<std::unique_ptr<RenderEntity>> entities_;
    bool loaded_ = false;
};

// The view as RGBA rows, bottom row first (as GL reads them).
std::vector<std::uint8_t> ReadViewPixels(int width, int height);

// How a frame compares with a reference picture: pixels the reference
// marks (alpha 255) that differ by more than `tolerance` in a channel, out
// of the marked pixels. `mismatched` holds a few of them for the message.
struct PictureComparison {
    int compared = 0;
    int differing = 0;
    std::string mismatched;
};
// `reference` is a PNG's RGBA rows, top row first; `frame` from ReadViewPixels.
PictureComparison ComparePictures(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& reference,
                                  int width, int height, int tolerance);
// The RGBA rows of a PNG file, top row first; empty when it cannot be read.
std::vector<std::uint8_t> ReadReferencePicture(const std::string& path, int& width, int& height);

} // namespace testing_support
