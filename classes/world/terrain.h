#pragma once

#include "classes/vantor/renderer/render_settings.h"
#include "engine/core/mat4.h"
#include "engine/core/vec.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}
struct RenderView;

// The ground of a world: a regular grid of 16-bit height samples read from
// the world's "Terrain.kq", configured by the "Terrain" element of
// "World.xml", with flat and inclined height overrides. Sample (c, r) lies at
// (c * cell - worldRadius, r * cell - worldRadius); its height is
// (raw - deltaHeight) * heightScale.
//
// Configured and filled on the world-load worker, then only read on the main
// thread (heights, ray picks) once the load has completed.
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

    Terrain() = default;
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
    // Main thread, when the world's load completes: the GL side of the mesh
    // data (the terrain's drawing fills it in).
    void PostLoadAsyncData() {}
    // Main thread, every frame: the next chunk of the grid's upload, and the
    // window the loader has built; true while a window streams.
    bool UpdateStreaming();
    // The textures and shader defines of the terrain, rebuilt when needed.
    void LoadRenderResources();
    // The terrain into the depth buffer only.
    void DrawDepthPrepass(const RenderView& view);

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

    // The view window around the camera that the world's view update asks
    // the loader thread for. The requester writes these fields only while
    // loaderState is kLoaderIdle and streaming is clear, and hands them over
    // by storing kLoaderRequested last, with release; the loader acquires.
    static constexpr std::int32_t kLoaderIdle = 0;
    static constexpr std::int32_t kLoaderRequested = 1;
    static constexpr std::int32_t kLoaderBuilt = 2;
    std::atomic<std::int32_t> loaderState{kLoaderIdle};
    bool streaming = false;             // a built window is being uploaded
    std::int32_t windowCapacity = 0;    // 2 x n x n elements for an n x n window
    bool reallocateBackBuffers = false; // the capacity grew
    std::uint16_t windowX0 = 0;
    std::uint16_t windowY0 = 0;
    std::uint16_t windowWidth = 0;
    std::uint16_t windowHeight = 0;
    float windowNear = 0.0f;
    float windowFar = 0.0f;
    float windowFocusX = 0.0f;
    float windowFocusY = 0.0f;
    float windowFocusHeight = 0.0f;
    std::int32_t requestedX0 = 0; // the requester's last origin
    std::int32_t requestedY0 = 0;

private:
    float SampleHeight(int column, int row) const;
    void ReadSize(const tinyxml2::XMLElement* element, const std::string& baseFolder);
    void ReadHeightChanges(const tinyxml2::XMLElement* element);
    void ReadTextures(const tinyxml2::XMLElement* element);

    std::atomic<GridVertexData*> gridVertexData{nullptr};
};

// True when (x, y) lies strictly inside the triangle a, b, c of the ground
// plane (z is ignored); points on an edge or a corner are outside.
bool IsPointInTriangle(const engine::Vec3& a, const engine::Vec3& b, const engine::Vec3& c, float x, float y);
