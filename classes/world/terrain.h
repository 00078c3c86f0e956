#pragma once

#include "classes/vantor/renderer/render_settings.h"
#include "classes/world/terrain_layers.h"
#include "engine/core/mat4.h"
#include "engine/core/vec.h"
#include "engine/renderer/render_state.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}
namespace engine {
class Texture2D;
}
class PassabilityGrid;
class ShaderProgram;
struct RenderView;

// The ground of a world: a regular grid of 16-bit height samples read from
// the world's "Terrain.kq", configured by the "Terrain" element of
// "World.xml", with flat and inclined height overrides. Sample (c, r) lies at
// (c * cell - worldRadius, r * cell - worldRadius); its height is
// (raw - deltaHeight) * heightScale.
//
// Configured and filled on the world-load worker, then only read on the main
// thread (heights, ray picks) once the load has completed.
//
// What is drawn is a square window of the grid around the camera: the main
// thread requests it (RequestWindow), the terrain's own loader thread builds
// its index list, and the main thread streams it into the back buffers over
// the next frames and swaps them in. loaderState hands the window fields over:
// the main thread writes them only while it is 0, the loader only between
// reading 1 and storing 2.
class Terrain {
public:
    // The largest side of a grid, in samples. Larger sides would allocate
    // gigabytes of samples and mesh data on the load worker.
    static constexpr int kMaxSideSamples = 4097;
    // Steps of a ray march before it gives up looking for the ground.
    static constexpr int kMaxRaySteps = 1000;
    static constexpr int kRayRefinements = 32;

    struct ChangeRect {
        float x0, y0, x1, y1, height;
    };
    struct ChangeIncline {
        engine::Vec3 v0, v1, v2, v3;
        float minX, minY, maxX, maxY;
    };
    struct ResetTriangle {
        engine::Vec3 corners[3];
    };
    using Effect = EffectEntry;

    // What the load takes from the client when it is queued.
    struct LoadSettings {
        std::int32_t graphicsQuality = 3; // "Render:QualityGraphics" in effect
        bool lightingDisabled = false;    // "Render:DisableLight" in effect
        bool normalMapping = false;       // terrain normal mapping in effect
        bool terrainLayers = true;        // "Render:Terrain:Layers" in effect
        bool terrainPbr = false;          // "Render:Terrain:Pbr" in effect
    };

    // Vertex layouts of the full-grid mesh data, tightly packed floats.
    struct PlainVertex {
        float x, y, z, u, v;
    };
    struct LitVertex {
        float x, y, z, u, v, nx, ny, nz;
    };
    struct TangentVertex {
        float x, y, z, u, v, nx, ny, nz, tx, ty, tz, bx, by, bz;
    };
    enum class VertexLayout { Plain, Lit, Tangent };

    // The full-grid vertices waiting for upload, in one of the layouts.
    struct GridVertexData {
        VertexLayout layout = VertexLayout::Plain;
        std::size_t vertexSize = 0;
        std::size_t vertexCount = 0;
        std::vector<float> floats; // vertexCount * vertexSize / 4 floats
    };

    // The loader's states (loaderState).
    static constexpr std::int32_t kLoaderIdle = 0;
    static constexpr std::int32_t kLoaderRequested = 1;
    static constexpr std::int32_t kLoaderBuilt = 2;

    // A window of samples around a focus, as the world's view update asks
    // for it; `capacity` is 2 * n * n elements for a window of at most
    // n x n samples.
    struct WindowRequest {
        std::uint16_t x0 = 0, y0 = 0;
        std::uint16_t width = 0, height = 0;
        std::int32_t capacity = 0;
        float nearDistance = 0.0f, farDistance = 0.0f;
        float focusX = 0.0f, focusY = 0.0f, focusHeight = 0.0f;
    };

    // Starts the loader thread.
    Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Reads the "Terrain" element (null reads as an element with nothing in
    // it) for the world in folder `worldPath`; the variant height files are
    // looked for by the graphics quality in `settings`.
    void LoadConfig(const tinyxml2::XMLElement* element, const std::string& worldPath, const LoadSettings& settings);
    // Reads the height file and builds the mesh data; load worker only.
    void LoadAsyncData();

    // The ground height at a world point; 0 for a terrain that is not enabled.
    float GetHeight(float x, float y) const;
    // The height the change areas give the point, if any.
    bool GetChangedHeight(float x, float y, float& height) const;
    // Distance from `origin` to where the ray meets the ground (written to
    // `hit`), or 0 for no hit. One march step is direction * cell / 2.
    float IntersectRay(const engine::Vec3& origin, const engine::Vec3& direction, engine::Vec3& hit) const;

    // The grid cell under a point, its four corners and the triangle that
    // holds the point, as the height query uses them.
    struct GridTriangle {
        engine::Vec3 p00, p10, p11, p01;
        bool upperLeft = false; // the triangle P00, P11, P01; else P00, P10, P11
        engine::Vec3 surface;   // the point on the triangle's plane
    };
    // False outside the grid. Change areas are not asked.
    bool FindGridTriangle(float x, float y, GridTriangle& out) const;
    // Debug drawing of the triangle under a point: the cell's corners, the
    // surface point, the triangle's edges and a line above the point, with
    // the fixed-function pipeline over the current view. Nothing when a
    // change area answers or the point is outside the grid. Main thread, GL.
    void DrawHeightProbe(float x, float y) const;
    // The model-view matrix of the render back-end's current view, which the
    // probe draws in; the back-end installs it (identity until then).
    using ViewMatrixSource = std::function<engine::Mat4()>;
    static void SetCurrentViewMatrixSource(ViewMatrixSource source);
    // Main thread, when the world's load completes: room in a GL buffer for
    // the full-grid vertices, filled in chunks by UpdateStreaming.
    void PostLoadAsyncData();

    // --- window requests (main thread) ---

    // Whether a new window may be asked for: enabled, nothing streaming and
    // the loader idle.
    bool CanRequestWindow() const;
    // Writes the window fields (raising reallocateBackBuffers when the
    // capacity grows), loads the render resources when needed and, as the
    // last write, hands the window to the loader thread. Nothing unless
    // CanRequestWindow.
    void RequestWindow(const WindowRequest& request);

    // --- loader thread ---

    // The strip over the requested window into windowIndices16 or
    // windowIndices32: (width + 1) * (height - 1) * 2 - 2 indices, none for
    // fewer than 2 rows or no columns.
    void BuildWindowIndices();
    // Whether the requested window lies inside the grid and its vertices and
    // indices fit windowCapacity.
    bool WindowFits() const;

    // --- streaming and drawing (main thread, GL) ---

    // Uploads the next full-grid chunk, takes over a built window and streams
    // it; true while a window streams.
    bool UpdateStreaming();
    void StreamWindowBuffers();
    void AllocBackIndexBuffer(bool force);
    void AllocBackVertexBuffer(bool force);
    // Main pass, shadow map and depth pre-pass.
    void Draw(const RenderView& view, std::uint32_t depthFunction);
    // Into the bound shadow map; `matrix` is the light's projection times
    // its view.
    void DrawShadow(const engine::Mat4& matrix);
    void DrawDepthPrepass(const RenderView& view);
    // The scale debug mode's triangle list over every 2^scale-th sample.
    void BuildScaledIndices(bool upload);

    // --- layers, textures and programs (terrain_layers.cpp) ---

    void LoadRenderResources();
    void ReloadShaderPrograms();
    void UploadLayerUniforms();

    // --- the editor's tools (terrain_editor.cpp), main thread ---

    // The vertex normals of the height file as "<height file>_normal.png".
    bool BuildNormalMapFromTerrainHeight();
    // The layers' blend masks ("blends.tga", or the splat maps of
    // "unity/" for an export) and the low-detail "terrain.tga"; a splat
    // import (1: into memory, 2 and up: as "mask_as_layer/" pictures) reads
    // the splat maps first.
    bool BuildLayerImages(bool noColorImage, bool large, bool exportSplatMaps, std::int32_t splatImport, bool additive);
    // The layers' albedo, normal and PBR pictures stacked per kind.
    bool BuildLayerArrays();
    // "passibility.tga": white where the grid's cell has the bit.
    bool BuildPassabilityImage(PassabilityGrid& grid, std::int32_t bit, bool inverted);
    // The live layer editor: releases and reloads textures or changes a
    // layer's parameters (-1: every layer).
    void ReloadLayer(const std::string& type, std::int32_t layer, const std::string& parameter);
    void OnLayerTextureChosen(std::int32_t layer, const std::string& path);
    void UpdatePbrFlag();

    // Computes minHeight and, for a full-grid mesh, the vertex data.
    void BuildPreCalculateData();
    // The mesh data for the upload, or null; published for the loader thread.
    const GridVertexData* GetGridVertexData() const { return gridVertexData.load(std::memory_order_acquire); }
    // Frees the mesh data once it has been uploaded.
    void ReleaseGridVertexData();

    ~Terrain();

    // Configuration, as read.
    std::uint16_t sizeX = 0;
    std::uint16_t sizeY = 0;
    float cell = 128.0f;
    std::int32_t worldRadius = 65536;
    std::int32_t deltaHeight = 0;
    float heightScale = 1.0f;
    std::vector<ChangeRect> changeRects;
    std::vector<ChangeIncline> changeInclines;
    std::vector<ResetTriangle> resetTriangles;
    bool enabled = false;
    std::int32_t renderAfterObjects = 0;
    bool gridMesh = false;
    bool wideIndices = true;
    float minHeight = 0.0f;
    std::string defines;
    std::string heightFilePath;
    std::string worldPath;
    std::vector<Effect> effects;
    LoadSettings settings;

    // Texture names as read; the render layer resolves them.
    std::string textureName;
    std::string textureNames[4];
    std::string textureNormalName;
    std::string textureSnowName;
    std::string textureDetailName;
    float detailScale = 0.0f;
    float detailFactor = 1.0f;
    bool specular = false;
    float specularShininess = 0.0f;
    float specularStrength = 0.0f;

    // The raw samples, sizeX * sizeY, row-major.
    std::vector<std::uint16_t> heights;

    // --- the window and its buffers ---
    std::vector<PlainVertex> windowVertices; // only without a grid buffer
    std::vector<std::uint16_t> windowIndices16;
    std::vector<std::uint32_t> windowIndices32;
    std::int32_t windowCapacity = 0;
    std::uint16_t windowWidth = 0, windowHeight = 0;
    std::uint16_t windowX0 = 0, windowY0 = 0;
    float windowNear = 0.0f, windowFar = 0.0f;
    float windowFocusX = 0.0f, windowFocusY = 0.0f, windowFocusHeight = 0.0f;
    std::int32_t drawIndexCount = 0;
    std::uint32_t frontVertexBuffer = 0;
    std::uint32_t gridVertexBuffer = 0;
    std::uint32_t frontIndexBuffer = 0;
    std::uint32_t backVertexBuffer = 0;
    std::uint32_t backIndexBuffer = 0;
    // The grid buffer's layout and vertex size, kept once the data is freed.
    VertexLayout gridLayout = VertexLayout::Plain;
    std::int32_t gridVertexSize = sizeof(PlainVertex);
    bool streaming = false;
    std::int32_t indicesUploaded = 0;
    std::int32_t verticesUploaded = 0;
    bool reallocateBackBuffers = false;
    std::int32_t requestedX0 = 0, requestedY0 = 0;
    std::int32_t gridVerticesUploaded = 0;
    std::atomic<std::int32_t> loaderState{kLoaderIdle};
    std::int32_t scale = 1;
    // The depth pre-pass mode the renderer's debug command steps through
    // (0, 1, 2).
    std::int32_t depthPrepassMode = 0;

    // --- layers, textures and shading (terrain_layers.cpp) ---
    std::vector<TerrainLayer> layers;
    std::uint8_t baseColor[3] = {0, 0, 0};
    bool layersOn = false;
    bool useAtlas = false;
    bool layersAllowed = true;
    std::int32_t maskSlices = 0;
    bool normalMapping = false;
    bool pbr = false;
    std::string textureIdName;
    std::string textureMaskName;
    std::string textureAtlasName;
    std::string textureAtlasNormalName;
    std::string textureAtlasPbrMaskName;
    engine::Texture2D* baseTexture = nullptr;
    engine::Texture2D* textures[4] = {nullptr, nullptr, nullptr, nullptr};
    engine::Texture2D* normalTexture = nullptr;
    engine::Texture2D* snowTexture = nullptr;
    engine::Texture2D* detailTexture = nullptr;
    engine::Texture2D* blendMask = nullptr;
    engine::Texture2D* atlas = nullptr;
    engine::Texture2D* atlasNormal = nullptr;
    engine::Texture2D* atlasPbrMask = nullptr;
    bool renderResourcesLoaded = false;
    // The texture layer's generation the textures were loaded under; a flush
    // since then leaves them dangling, so they are loaded again.
    std::int32_t textureGeneration = 0;
    std::string programDefines;
    ShaderProgram* program = nullptr;
    ShaderProgram* clipProgram = nullptr;
    // The pass state: blending off, depth test and write on, back faces
    // culled; one reference held.
    engine::RenderState::StateBlock* renderState = nullptr;

    // Main-thread switches the passes read, set by the interface (camera
    // clips) and the render layer; tests set them directly.
    static bool& ClipViewShown();

private:
    // The editor's helpers (terrain_editor.cpp).
    std::string EditorOutputPath(const std::string& name) const;
    bool CheckLayerImageMode(bool& noColorImage) const;
    bool SetLayerScale(const std::string& type, float value, const std::vector<TerrainLayer*>& chosen);
    void OpenLayerTextureDialog(std::int32_t layer);

    void LoaderThread();
    void WakeLoader();
    void BuildWindowVertices();
    void UploadGridChunk();
    void SwapWindowBuffers();
    void DrawMesh(const RenderView& view);
    void BindMeshBuffers() const;
    void DrawElements() const;
    void DrawTangentFrames(const RenderView& view);
    std::int32_t BindLayerTextures(const ShaderProgram& shader);
    void ReadLayers(const tinyxml2::XMLElement* element);
    void ApplyLayerSwitches();
    void LoadLayerTextures(std::int32_t count);
    void ReleaseRenderState();
    void DeleteBuffers();
    // The whole grid in the tangent layout (terrain_mesh.cpp).
    void BuildTangentVertices(std::vector<TangentVertex>& out) const;

    float SampleHeight(int column, int row) const;
    void ReadSize(const tinyxml2::XMLElement* element, const std::string& baseFolder);
    void ReadHeightChanges(const tinyxml2::XMLElement* element);
    void ReadTextures(const tinyxml2::XMLElement* element);

    std::atomic<GridVertexData*> gridVertexData{nullptr};

    // The loader thread sleeps on loaderWake until a request, the freed grid
    // data or the destructor wakes it.
    std::atomic<bool> loaderRunning{true};
    std::mutex loaderMutex;
    std::condition_variable loaderWake;
    // The tangent frames of the whole grid for the debug display, built on
    // first use.
    std::vector<TangentVertex> debugFrames;
    // PBR masks are loaded for the layers (an atlas or per layer).
    bool pbrMasksInUse = false;
    // Expires with the terrain: a file chooser's later answer checks it.
    std::shared_ptr<char> lifeToken = std::make_shared<char>();
    std::thread loader;
};

// True when (x, y) lies strictly inside the triangle a, b, c of the ground
// plane (z is ignored); points on an edge or a corner are outside.
bool IsPointInTriangle(const engine::Vec3& a, const engine::Vec3& b, const engine::Vec3& c, float x, float y);
