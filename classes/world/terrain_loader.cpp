// The terrain's loader thread: it builds the vertex and index lists of the
// window the main thread requested and hands them back through loaderState.
// It sleeps on a condition variable between requests, so an idle terrain
// costs no processor time.

#include "classes/world/terrain.h"

#include "engine/core/log.h"

#include <algorithm>

// Sections: lifetime; requests; the loader; index and vertex lists.

// --- lifetime ---

Terrain::Terrain() {
    loader = std::thread([this] { LoaderThread(); });
}

Terrain::~Terrain() {
    loaderRunning.store(false, std::memory_order_release);
    WakeLoader();
    if (loader.joinable())
        loader.join();
    delete gridVertexData.exchange(nullptr);
    ReleaseRenderState();
    DeleteBuffers();
}

void Terrain::ReleaseGridVertexData() {
    delete gridVertexData.exchange(nullptr, std::memory_order_acq_rel);
    // The loader holds the first window back until the grid is on the GPU.
    WakeLoader();
}

// Taking the mutex between the store the loader waits for and the notice
// means the loader either sees the store when it tests, or is already asleep
// and gets the notice.
void Terrain::WakeLoader() {
    { std::lock_guard<std::mutex> lock(loaderMutex); }
    loaderWake.notify_one();
}

// --- requests ---

bool Terrain::CanRequestWindow() const {
    return enabled && !streaming && loaderState.load(std::memory_order_acquire) == kLoaderIdle;
}

void Terrain::RequestWindow(const WindowRequest& request) {
    if (!CanRequestWindow())
        return;
    if (request.capacity != windowCapacity) {
        if (request.capacity > windowCapacity)
            reallocateBackBuffers = true;
        windowCapacity = request.capacity;
    }
    windowNear = request.nearDistance;
    windowFar = request.farDistance;
    windowX0 = request.x0;
    windowFocusX = request.focusX;
    windowFocusY = request.focusY;
    windowWidth = request.width;
    windowHeight = request.height;
    windowY0 = request.y0;
    windowFocusHeight = request.focusHeight;
    LoadRenderResources();
    // The last write: from here the window fields are the loader's.
    loaderState.store(kLoaderRequested, std::memory_order_release);
    WakeLoader();
}

// --- the loader ---

void Terrain::LoaderThread() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(loaderMutex);
            loaderWake.wait(lock, [this] {
                return !loaderRunning.load(std::memory_order_acquire) ||
                       (loaderState.load(std::memory_order_acquire) == kLoaderRequested &&
                        gridVertexData.load(std::memory_order_acquire) == nullptr);
            });
        }
        if (!loaderRunning.load(std::memory_order_acquire))
            return;
        if (!WindowFits()) {
            // A window outside the grid would index past the vertices; the
            // window drawn now stays.
            engine::log("Terrain: window %u,%u of %u x %u samples does not fit the %u x %u grid or capacity %d",
                        unsigned(windowX0), unsigned(windowY0), unsigned(windowWidth), unsigned(windowHeight),
                        unsigned(sizeX), unsigned(sizeY), windowCapacity);
            loaderState.store(kLoaderIdle, std::memory_order_release);
            continue;
        }
        if (enabled && gridVertexBuffer == 0)
            BuildWindowVertices();
        BuildWindowIndices();
        loaderState.store(kLoaderBuilt, std::memory_order_release);
    }
}

// --- index and vertex lists ---

namespace {

std::int64_t StripIndexCount(std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 2)
        return 0;
    return (width + 1) * (height - 1) * 2 - 2;
}

// Rows y0 .. y0 + height - 1 and columns x0 .. x0 + width - 1 of a grid whose
// rows are `rowLength` long, as one strip; the two joins after each row but
// the last repeat its last index and the next row's first, which keeps the
// strip's winding.
template <class Index>
void FillStrip(std::vector<Index>& out, std::int64_t rowLength, std::int64_t x0, std::int64_t y0, std::int64_t width,
               std::int64_t height) {
    out.resize(static_cast<std::size_t>(StripIndexCount(width, height)));
    if (out.empty())
        return;
    Index* write = out.data();
    const std::int64_t lastRow = y0 + height - 2;
    for (std::int64_t row = y0; row <= lastRow; ++row) {
        for (std::int64_t column = x0; column < x0 + width; ++column) {
            *write++ = static_cast<Index>((row + 1) * rowLength + column);
            *write++ = static_cast<Index>(row * rowLength + column);
        }
        if (row != lastRow) {
            const Index last = write[-1];
            *write++ = last;
            *write++ = static_cast<Index>((row + 2) * rowLength + x0);
        }
    }
}

} // namespace

bool Terrain::WindowFits() const {
    const std::int64_t vertices = std::int64_t(windowWidth) * windowHeight;
    return std::int64_t(windowX0) + windowWidth <= sizeX && std::int64_t(windowY0) + windowHeight <= sizeY &&
           vertices <= windowCapacity && StripIndexCount(windowWidth, windowHeight) <= windowCapacity;
}

void Terrain::BuildWindowIndices() {
    // With the grid on the GPU the strip addresses the whole grid, else the
    // window's own vertices, which start at its first sample.
    const bool onGrid = gridVertexBuffer != 0;
    const std::int64_t rowLength = onGrid ? sizeX : windowWidth;
    const std::int64_t x0 = onGrid ? windowX0 : 0;
    const std::int64_t y0 = onGrid ? windowY0 : 0;
    if (wideIndices)
        FillStrip(windowIndices32, rowLength, x0, y0, windowWidth, windowHeight);
    else
        FillStrip(windowIndices16, rowLength, x0, y0, windowWidth, windowHeight);
}

void Terrain::BuildWindowVertices() {
    windowVertices.resize(static_cast<std::size_t>(std::max(windowCapacity, 0)));
    const float uSpan = sizeY > 1 ? float(sizeY - 1) : 1.0f;
    const float vSpan = sizeX > 1 ? float(sizeX - 1) : 1.0f;
    std::size_t out = 0;
    for (int row = windowY0; row < windowY0 + windowHeight; ++row) {
        for (int column = windowX0; column < windowX0 + windowWidth; ++column) {
            const std::size_t k = std::size_t(column) + std::size_t(row) * sizeX;
            const float raw = k < heights.size() ? float(heights[k]) : 0.0f;
            windowVertices[out++] = {float(column) * cell - float(worldRadius), float(row) * cell - float(worldRadius),
                                     (raw - float(deltaHeight)) * heightScale, float(column) / uSpan,
                                     1.0f - float(row) / vSpan};
        }
    }
}
