// The terrain on the GPU: the full-grid vertex buffer filled in chunks, the
// window's double-buffered index (and, without a grid buffer, vertex)
// buffers streamed within the frame's upload budget, and the three passes
// that draw them. Main thread, GL context current.

#include "classes/world/terrain.h"

#include "classes/common/runtime_assert.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/render_view.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <limits>

// Sections: budget; grid upload; window streaming; passes; scale debug mode;
// tangent display; buffers.

namespace {

constexpr std::int32_t kWideIndexSize = 4;
constexpr std::int32_t kNarrowIndexSize = 2;
// 20 bytes: three floats of position and two of texture coordinates, the layout
// BuildWindowVertices fills.
constexpr std::int32_t kWindowVertexSize = sizeof(Terrain::PlainVertex);
// Byte offsets of the attributes in the lit and tangent layouts.
constexpr std::size_t kTexCoordOffset = 12;
// The offsets follow the order BuildPreCalculateData writes: position at 0, texture coordinates at
// 12, normal at 20, tangent at 32, bitangent at 44. A lit vertex therefore ends at 32 bytes and a
// tangent one at 56, and a change to either side must be made on both.
constexpr std::size_t kNormalOffset = 20;
constexpr std::size_t kTangentOffset = 32;
constexpr std::size_t kBinormalOffset = 44;
// The tangent display: vertices this near the eye, lines this long.
constexpr float kTangentDisplayRange = 5000.0f;
constexpr float kTangentDisplayLength = 100.0f;

// Bytes the frame's budget lets through: the measured rate times the budget,
// saturated so that a huge or odd value never wraps.
std::int64_t ChunkBytes() {
    const UploadAccount& account = GetUploadAccount();
    const double bytes = account.UploadRate() * double(account.FrameBudget());
    // Written as a negated comparison so that a NaN product also yields 0; anything under one byte
    // means no upload this frame.
    if (!(bytes >= 1.0))
        return 0;
    // The cap is tested before the cast, because converting a double that does not fit the integer
    // type is undefined. A product of 2048.7 gives 2048, and one of 1e12 gives the 32-bit maximum.
    constexpr double kMax = double(std::numeric_limits<std::int32_t>::max());
    return bytes >= kMax ? std::numeric_limits<std::int32_t>::max() : std::int64_t(bytes);
}

bool GlReady() {
    return GetRenderLayerState().ready;
}

void UnbindBuffers() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Attribute bits for the state cache.
constexpr std::uint32_t Bit(std::uint32_t location) {
    // Location 3, for instance, gives 8; the bits are OR-ed into the mask that enableVertexAttribs
    // takes.
    return 1u << location;
}

} // namespace

// One flag for all terrains, handed out by reference so callers can both read and set it. DrawMesh
// looks at it on each draw.
bool& Terrain::ClipViewShown() {
    static bool shown = false;
    return shown;
}

// --- grid upload ---

void Terrain::PostLoadAsyncData() {
    // Runs once the load worker has published the grid data. It only reserves GPU storage and
    // resets the counter; the vertices themselves follow from UploadGridChunk over later frames.
    const GridVertexData* data = GetGridVertexData();
    if (data == nullptr || !GlReady())
        return;
    // Layout and vertex size are copied because the CPU data is freed after the last chunk, while
    // the draws go on needing both.
    gridLayout = data->layout;
    gridVertexSize = static_cast<std::int32_t>(data->vertexSize);
    if (gridVertexBuffer == 0)
        glGenBuffers(1, &gridVertexBuffer);
    if (gridVertexBuffer == 0) {
        ReleaseGridVertexData();
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Terrain::PostLoadAsyncData");
    }
    glBindBuffer(GL_ARRAY_BUFFER, gridVertexBuffer);
    // A null pointer reserves the storage without filling it, which keeps this call free of a
    // large copy.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data->vertexCount * data->vertexSize), nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gridVerticesUploaded = 0;
}

// Sends the next run of whole vertices and frees the CPU copy once the last one is up.
// gridVerticesUploaded holds the position between frames.
void Terrain::UploadGridChunk() {
    const GridVertexData* data = GetGridVertexData();
    if (data == nullptr || gridVertexBuffer == 0)
        return;
    // Rounded down to whole vertices: a budget of 1000 bytes with 56-byte vertices sends 17 of
    // them, 952 bytes. A budget below one vertex sends nothing, and the upload waits for a later
    // frame.
    const std::int64_t count = ChunkBytes() / std::int64_t(data->vertexSize);
    if (count <= 0)
        return;
    const std::int64_t total = std::int64_t(data->vertexCount);
    // The last chunk is cut to what remains, so the copy never reads or writes past the end.
    const std::int64_t n = std::min(count, total - gridVerticesUploaded);
    const std::size_t offset = std::size_t(gridVerticesUploaded) * data->vertexSize;
    glBindBuffer(GL_ARRAY_BUFFER, gridVertexBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(std::size_t(n) * data->vertexSize),
                    reinterpret_cast<const std::uint8_t*>(data->floats.data()) + offset);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gridVerticesUploaded += static_cast<std::int32_t>(n);
    // Freeing the data also wakes the loader, which holds a requested window back until this
    // pointer is null. The data must not be touched after this call.
    if (gridVerticesUploaded >= total)
        ReleaseGridVertexData();
}

// --- window streaming ---

bool Terrain::UpdateStreaming() {
    // Returns true while a window is being streamed, including the call that finishes it, and
    // false when there is nothing to stream.
    if (!GlReady())
        return false;
    UploadGridChunk();
    // The acquire load pairs with the loader's release store, so the index and vertex lists it
    // built are complete and visible here.
    if (loaderState.load(std::memory_order_acquire) == kLoaderBuilt) {
        AllocBackIndexBuffer(reallocateBackBuffers);
        AllocBackVertexBuffer(reallocateBackBuffers);
        // Set before the state goes back to idle: CanRequestWindow needs both idle and not
        // streaming, so no new request can let the loader rewrite the lists while they are still
        // being uploaded.
        streaming = true;
        loaderState.store(kLoaderIdle, std::memory_order_release);
    }
    if (!streaming)
        return false;
    StreamWindowBuffers();
    return true;
}

// Makes sure the back index buffer exists with room for windowCapacity indices. A buffer just
// created always gets storage; an existing one keeps its storage unless `force` is set.
void Terrain::AllocBackIndexBuffer(bool force) {
    if (backIndexBuffer == 0) {
        glGenBuffers(1, &backIndexBuffer);
        force = true;
    }
    if (!force)
        return;
    // Capacity counts indices, not bytes: 60000 narrow indices need 120000 bytes. The product is
    // taken in 64 bits so that a large capacity does not overflow.
    const std::int32_t indexSize = wideIndices ? kWideIndexSize : kNarrowIndexSize;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, backIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(std::int64_t(windowCapacity) * indexSize), nullptr,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Terrain::AllocBackVertexBuffer(bool force) {
    // The list is empty when the window draws from the grid's vertices, and then no vertex buffer
    // of its own is needed.
    if (windowVertices.empty())
        return;
    if (backVertexBuffer == 0) {
        glGenBuffers(1, &backVertexBuffer);
        force = true;
    }
    if (!force)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, backVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(std::int64_t(windowCapacity) * kWindowVertexSize), nullptr,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// At most one chunk a frame: the indices first, then the window's own
// vertices; the buffers swap once both are complete.
void Terrain::StreamWindowBuffers() {
    // One call does one step, taken from how far the counters have come. Only the back buffers are
    // written, so the front pair stays drawable throughout.
    const std::int64_t bytes = ChunkBytes();
    const std::int32_t indexSize = wideIndices ? kWideIndexSize : kNarrowIndexSize;
    const std::int64_t indexCount = std::int64_t(wideIndices ? windowIndices32.size() : windowIndices16.size());
    const auto* indexBytes = wideIndices ? reinterpret_cast<const std::uint8_t*>(windowIndices32.data())
                                         : reinterpret_cast<const std::uint8_t*>(windowIndices16.data());
    // With 10000 narrow indices and 8000 bytes a frame, three calls send 4000, 4000 and 2000
    // indices. If the window has no vertices of its own, the fourth call finds nothing left and
    // swaps.
    if (indicesUploaded < indexCount) {
        std::int64_t n = bytes / indexSize;
        // Less than one index fits this frame. Nothing has been bound yet, so leaving here skips
        // no clean-up.
        if (n == 0)
            return;
        n = std::min(n, indexCount - indicesUploaded);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, backIndexBuffer);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(std::int64_t(indicesUploaded) * indexSize),
                        GLsizeiptr(n * indexSize), indexBytes + std::int64_t(indicesUploaded) * indexSize);
        indicesUploaded += static_cast<std::int32_t>(n);
    } else if (verticesUploaded < std::int64_t(windowVertices.size())) {
        std::int64_t n = bytes / kWindowVertexSize;
        if (n == 0)
            return;
        n = std::min(n, std::int64_t(windowVertices.size()) - verticesUploaded);
        glBindBuffer(GL_ARRAY_BUFFER, backVertexBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(std::int64_t(verticesUploaded) * kWindowVertexSize),
                        GLsizeiptr(n * kWindowVertexSize), windowVertices.data() + verticesUploaded);
        verticesUploaded += static_cast<std::int32_t>(n);
        // Unlike the index branch, the last vertex chunk swaps in the same call, since nothing is
        // left to send after it.
        if (verticesUploaded >= std::int64_t(windowVertices.size()))
            SwapWindowBuffers();
    } else {
        SwapWindowBuffers();
    }
    UnbindBuffers();
}

// Puts the finished window on display and readies the state for the next request. Call it only
// when both lists are fully uploaded, as the next draw uses the new front pair.
void Terrain::SwapWindowBuffers() {
    std::swap(backIndexBuffer, frontIndexBuffer);
    std::swap(backVertexBuffer, frontVertexBuffer);
    // After the swap the back pair is the old front one, still sized for the former capacity, so
    // it is enlarged here too. This has to come before windowVertices is cleared, because
    // AllocBackVertexBuffer does nothing for an empty list.
    if (reallocateBackBuffers) {
        AllocBackIndexBuffer(true);
        AllocBackVertexBuffer(true);
        reallocateBackBuffers = false;
    }
    // The count changes together with the buffer it describes. The index lists are kept, as
    // BuildScaledIndices can upload the 32-bit one again.
    drawIndexCount = static_cast<std::int32_t>(wideIndices ? windowIndices32.size() : windowIndices16.size());
    windowVertices.clear();
    // Clearing the flag lets CanRequestWindow accept the next window; the zeroed counters make its
    // upload start at the beginning.
    streaming = false;
    indicesUploaded = 0;
    verticesUploaded = 0;
}

// --- passes ---

void Terrain::Draw(const RenderView& view, std::uint32_t depthFunction) {
    if (!enabled)
        return;
    // Stored before the mesh is drawn because BuildScaledIndices reads its `continuous` field from
    // there.
    GetRenderLayerState().currentView = view;
    if (renderState != nullptr) {
        renderState->setDepthFunction(depthFunction);
        renderState->bind();
    }
    DrawMesh(view);
}

// The grid buffer when there is one, else the window's own vertices; the
// front indices either way.
void Terrain::BindMeshBuffers() const {
    // While the grid buffer exists the strip's indices address the whole grid; without it they
    // address the window's own vertices. Binding the other buffer would draw the wrong samples, so
    // this choice must match BuildWindowIndices.
    glBindBuffer(GL_ARRAY_BUFFER, gridVertexBuffer != 0 ? gridVertexBuffer : frontVertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, frontIndexBuffer);
}

// Expects BindMeshBuffers and the attribute pointers to be set, and a drawIndexCount above 0,
// which the callers test.
void Terrain::DrawElements() const {
    // The loader builds one strip for the window, while BuildScaledIndices writes separate
    // triangles for a scale of 2 or more.
    const GLenum mode = scale < 2 ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    glDrawElements(mode, drawIndexCount, wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        if (engine::Renderer* renderer = director->getRenderer()) {
            renderer->addDrawnBatches(1);
            renderer->addDrawnVertices(drawIndexCount);
        }
    }
}

void Terrain::DrawMesh(const RenderView& view) {
    // The clip program replaces the normal one only when the flag is on and it has loaded;
    // otherwise the terrain draws as usual.
    ShaderProgram* shader =
        ClipViewShown() && clipProgram != nullptr && clipProgram->program != nullptr ? clipProgram : program;
    if (shader == nullptr || shader->program == nullptr || frontIndexBuffer == 0)
        return;
    // The window's own vertices are always plain; the grid's follow its
    // layout, and an attribute the layout lacks stays off.
    const bool ownVertices = gridVertexBuffer == 0;
    const VertexLayout layout = ownVertices ? VertexLayout::Plain : gridLayout;
    const GLsizei stride = ownVertices ? kWindowVertexSize : gridVertexSize;
    // An attribute is enabled only if the shader has it and the vertices carry it. Reading a
    // normal from a plain vertex would take bytes of the next one.
    const bool normals = shader->a_normal >= 0 && layout != VertexLayout::Plain;
    const bool tangents = layout == VertexLayout::Tangent;
    std::uint32_t attributes =
        Bit(engine::GLProgram::VERTEX_ATTRIB_POSITION) | Bit(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD);
    if (normals)
        attributes |= Bit(engine::GLProgram::VERTEX_ATTRIB_NORMAL);
    if (tangents && shader->a_tangent >= 0)
        attributes |= Bit(engine::GLProgram::VERTEX_ATTRIB_TANGENT);
    if (tangents && shader->a_binormal >= 0)
        attributes |= Bit(engine::GLProgram::VERTEX_ATTRIB_BINORMAL);

    engine::GLStateCache::useProgram(shader->program->getProgram());
    engine::GLStateCache::enableVertexAttribs(attributes);
    r_SetProgramMatrices(*shader->program, view.viewMatrix);
    shader->SetFrameUniforms(false);
    engine::GLStateCache::useProgram(shader->program->getProgram());
    const std::int32_t unitsUsed = BindLayerTextures(*shader);

    BindMeshBuffers();
    // Must follow BindMeshBuffers: called with false it binds nothing itself and writes to
    // whichever index buffer is bound. It may also change drawIndexCount, so it comes before the
    // draw.
    BuildScaledIndices(false);
    auto pointer = [stride](std::uint32_t location, GLint size, std::size_t offset) {
        // With an array buffer bound, GL takes this pointer as a byte offset into that buffer, and
        // it records the buffer for the attribute at this call.
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    pointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 3, 0);
    pointer(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, kTexCoordOffset);
    if (attributes & Bit(engine::GLProgram::VERTEX_ATTRIB_NORMAL))
        pointer(engine::GLProgram::VERTEX_ATTRIB_NORMAL, 3, kNormalOffset);
    if (attributes & Bit(engine::GLProgram::VERTEX_ATTRIB_TANGENT))
        pointer(engine::GLProgram::VERTEX_ATTRIB_TANGENT, 3, kTangentOffset);
    if (attributes & Bit(engine::GLProgram::VERTEX_ATTRIB_BINORMAL))
        pointer(engine::GLProgram::VERTEX_ATTRIB_BINORMAL, 3, kBinormalOffset);
    if (drawIndexCount > 0)
        DrawElements();

    // Each unit that BindLayerTextures used is emptied for both the 2D and the array target, so
    // later draws do not inherit the terrain's layers.
    for (std::int32_t unit = 0; unit < unitsUsed; ++unit) {
        engine::GLStateCache::bindTextureUnit(std::uint32_t(unit), 0, GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    }
    UnbindBuffers();
    engine::GLStateCache::enableVertexAttribs(0);
    engine::GLStateCache::useProgram(0);
    // Comes after the program is set to 0 and the attributes are off, since the lines go through
    // the fixed-function pipeline.
    if (GetRenderClientState().debugFlag(RenderDebugFlag::TerrainNormal))
        DrawTangentFrames(view);
}

// Draws depth from the light with positions only. The same front window as in the colour pass is
// used, so ground outside it casts no shadow.
void Terrain::DrawShadow(const engine::Mat4& matrix) {
    ShaderProgram* shader = GetShaderProgramManager().GetProgram(kShaderShadowMapRender);
    if (shader == nullptr || shader->program == nullptr || frontIndexBuffer == 0)
        return;
    engine::GLStateCache::useProgram(shader->program->getProgram());
    engine::GLStateCache::enableVertexAttribs(Bit(engine::GLProgram::VERTEX_ATTRIB_POSITION));
    // The light's own matrix places the ground in the map, as it places the
    // objects: the camera's projection has no part in a shadow map.
    const GLint lightMatrix = shader->program->getBuiltinUniformLocation(engine::GLProgram::UNIFORM_MVP_MATRIX);
    // A location of -1 means the shader has no such uniform.
    if (lightMatrix >= 0)
        glUniformMatrix4fv(lightMatrix, 1, GL_FALSE, matrix.m);
    BindMeshBuffers();
    // Position sits at offset 0 in every layout, so only the stride depends on which vertices are
    // bound.
    const GLsizei stride = gridVertexBuffer != 0 ? gridVertexSize : kWindowVertexSize;
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    if (drawIndexCount > 0)
        DrawElements();
    UnbindBuffers();
    engine::GLStateCache::useProgram(0);
    engine::GLStateCache::enableVertexAttribs(0);
}

// Lays down the window's depth with a position-only shader, using the same view matrices and
// buffers as DrawMesh.
void Terrain::DrawDepthPrepass(const RenderView& view) {
    GetRenderLayerState().currentView = view;
    if (renderState != nullptr) {
        renderState->setDepthFunction(GL_LESS);
        renderState->bind();
    }
    ShaderProgram* shader = GetShaderProgramManager().GetProgram(kShaderDepthOnly);
    if (shader == nullptr || shader->program == nullptr || frontIndexBuffer == 0)
        return;
    engine::GLStateCache::useProgram(shader->program->getProgram());
    engine::GLStateCache::enableVertexAttribs(Bit(engine::GLProgram::VERTEX_ATTRIB_POSITION));
    r_SetProgramMatrices(*shader->program, view.viewMatrix);
    BindMeshBuffers();
    const GLsizei stride = gridVertexBuffer != 0 ? gridVertexSize : kWindowVertexSize;
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    if (drawIndexCount > 0)
        DrawElements();
    UnbindBuffers();
}

// --- scale debug mode ---

void Terrain::BuildScaledIndices(bool upload) {
    // The scaled lists hold 32-bit indices, so a terrain with narrow ones is left as it is.
    if (!wideIndices || frontIndexBuffer == 0)
        return;
    // The window list belongs to the loader while a window is requested.
    if (loaderState.load(std::memory_order_acquire) == kLoaderRequested)
        return;
    std::vector<std::uint32_t> scaled;
    const std::vector<std::uint32_t>* list = nullptr;
    // A scale of 1 with `upload` puts the window's own strip back into the front buffer. At 0 or 1
    // without `upload` the function returns and leaves buffer and count alone.
    if (scale == 1 && upload) {
        list = &windowIndices32;
    } else if (scale >= 2 && (upload || GetRenderLayerState().currentView.continuous != 0)) {
        // The step is two to the power of the scale, so 2 joins every fourth sample and 3 every
        // eighth; the exponent stops at 16.
        const std::int64_t step = std::int64_t(1) << std::min(scale, 16);
        const std::int64_t columns = sizeX;
        // On a 9 x 9 grid with a step of 4, rows and columns start at 0 and 4, giving four cells
        // and 24 indices. The first cell yields 4, 36, 0 and 40, 36, 4. Samples beyond the last
        // whole step are left out.
        for (std::int64_t row = 0; row + step <= std::int64_t(sizeY) - 1; row += step) {
            for (std::int64_t column = 0; column + step <= columns - 1; column += step) {
                const std::int64_t k = column + row * columns;
                for (std::int64_t index :
                     {k + step, k + step * columns, k, k + step * (columns + 1), k + step * columns, k + step})
                    scaled.push_back(static_cast<std::uint32_t>(index));
            }
        }
        list = &scaled;
    } else {
        return;
    }
    // If the step is larger than the grid the list is empty, the count becomes 0 and the callers
    // skip the draw.
    drawIndexCount = static_cast<std::int32_t>(list->size());
    if (upload)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, frontIndexBuffer);
    // The list of the whole grid may be larger than the window's buffer.
    const GLsizeiptr bytes = GLsizeiptr(list->size() * sizeof(std::uint32_t));
    GLint held = 0;
    // Asks for the size of the buffer bound now. Storage is replaced only when the list does not
    // fit, and the old contents go with it, which is fine as the whole list is written next.
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &held);
    if (bytes > held)
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, bytes, list->data());
    if (upload)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// --- tangent display ---

void Terrain::DrawTangentFrames(const RenderView& view) {
    // Lines drawn the fixed-function way exist only in a compatibility
    // context.
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    if ((profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0)
        return;
    // Built on first use and then kept, as working out a frame for every sample of the grid is
    // costly. The list covers the whole grid, so moving the window needs no rebuild.
    if (debugFrames.empty())
        BuildTangentVertices(debugFrames);
    engine::Mat4 matrix = engine::Director::getInstance()->getMatrix(engine::Director::MatrixStackType::PROJECTION);
    // Projection and view are multiplied into one matrix, which is loaded as the model-view matrix
    // below.
    engine::Mat4::multiply(matrix, view.viewMatrix, &matrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(matrix.m);
    glBegin(GL_LINES);
    const float rangeSquared = kTangentDisplayRange * kTangentDisplayRange;
    // Walks the current window only, but indexes by grid position because debugFrames holds one
    // entry per sample, row after row.
    for (int row = windowY0; row < windowY0 + windowHeight; ++row) {
        for (int column = windowX0; column < windowX0 + windowWidth; ++column) {
            const std::size_t k = std::size_t(column) + std::size_t(row) * sizeX;
            if (k >= debugFrames.size())
                continue;
            const TangentVertex& v = debugFrames[k];
            const float dx = v.x - view.eyePosition.x, dy = v.y - view.eyePosition.y, dz = v.z - view.eyePosition.z;
            // Compares squares and so needs no root. An offset of 3000, 4000, 0 is exactly 5000
            // away and is still drawn.
            if (dx * dx + dy * dy + dz * dz > rangeSquared)
                continue;
            auto line = [&v](float r, float g, float b, float x, float y, float z) {
                glColor3f(r, g, b);
                glVertex3f(v.x, v.y, v.z);
                glVertex3f(v.x + kTangentDisplayLength * x, v.y + kTangentDisplayLength * y,
                           v.z + kTangentDisplayLength * z);
            };
            // Normals are blue, tangents red and bitangents green, each starting at the vertex.
            line(0.0f, 0.0f, 1.0f, v.nx, v.ny, v.nz);
            line(1.0f, 0.0f, 0.0f, v.tx, v.ty, v.tz);
            line(0.0f, 1.0f, 0.0f, v.bx, v.by, v.bz);
        }
    }
    glEnd();
    // Matrix, colour and point size go back to GL's defaults so that later fixed-function drawing
    // does not pick up these values.
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    glPointSize(1.0f);
}

// --- buffers ---

void Terrain::DeleteBuffers() {
    // Names are set to 0 after deletion, so a second call deletes nothing and the tests for 0
    // elsewhere see that there is no buffer. The GL context must be current.
    for (std::uint32_t* buffer :
         {&frontVertexBuffer, &backVertexBuffer, &gridVertexBuffer, &backIndexBuffer, &frontIndexBuffer}) {
        if (*buffer != 0)
            glDeleteBuffers(1, buffer);
        *buffer = 0;
    }
}
