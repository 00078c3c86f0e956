/*
 * Finds out which drawn things were hidden, with answers that lag behind the drawing. Create opens
 * the pool, Begin and End bracket a draw while it is open, Close shuts it after the scene, and
 * Read copies the counts into the results and opens it again. Until that Read succeeds, neither
 * new queries nor lookups are served. QueryBox holds the cube to draw inside such a query, and its
 * Create must come before Bind, Draw and Unbind.
 */
#include "classes/vantor/renderer/occlusion_queries.h"

#include "classes/render/gl_capabilities.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>

#include <memory>
#include <utility>

OcclusionQueryGl DefaultOcclusionQueryGl() {
    OcclusionQueryGl gl;
    gl.generate = [](std::size_t count, std::uint32_t* names) { glGenQueries(static_cast<GLsizei>(count), names); };
    // The target the driver's capabilities chose (a sample count or an
    // any-samples answer: the pool only asks for zero or not). A query ends
    // on the target it began on.
    auto begun = std::make_shared<GLenum>(GameGLFunctionTable::kSamplesPassed);
    // Begin and end share one heap cell, because each std::function holds its own copy of the
    // captures. Begin records the target there, so end names that one even if the capability table
    // has changed in between.
    gl.begin = [begun](std::uint32_t name) {
        *begun = GetGameGLFunctionTable().occlusionQueryTarget;
        glBeginQuery(*begun, name);
    };
    gl.end = [begun] { glEndQuery(*begun); };
    gl.resultAvailable = [](std::uint32_t name) {
        GLuint available = 0;
        glGetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
        return available != 0;
    };
    // Asking for the result makes GL wait until it is ready, so a caller that must not stall asks
    // resultAvailable first.
    gl.result = [](std::uint32_t name) {
        GLuint samples = 0;
        glGetQueryObjectuiv(name, GL_QUERY_RESULT, &samples);
        return static_cast<std::uint32_t>(samples);
    };
    return gl;
}

OcclusionQueryPool::OcclusionQueryPool(OcclusionQueryGl gl)
    : gl_(std::move(gl)), names_(std::make_unique<std::array<std::uint32_t, kOcclusionQueryCount>>()),
      results_(std::make_unique<std::array<Result, kOcclusionQueryCount>>()),
      issuedOwners_(std::make_unique<std::array<OcclusionOwnerKey, kOcclusionQueryCount>>()) {}

void OcclusionQueryPool::Create() {
    names_->fill(0);
    results_->fill(Result{});
    gl_.generate(kOcclusionQueryCount, names_->data());
    created_ = true;
    open_ = true;
}

// Slots go out in order, so issued_ is both the count and the next free slot. The index is the
// slot plus one, which leaves 0 for "none": the first owner gets slot 0 and index 1, the last one
// slot 8191 and index 8192.
std::int32_t OcclusionQueryPool::Alloc(const OcclusionOwnerKey& owner, std::uint32_t* name) {
    if (!open_ || issued_ >= kOcclusionQueryCount)
        return 0;
    const std::uint32_t slot = issued_++;
    (*issuedOwners_)[slot] = owner;
    if (name != nullptr)
        *name = (*names_)[slot];
    return static_cast<std::int32_t>(slot + 1);
}

std::int32_t OcclusionQueryPool::Begin(const OcclusionOwnerKey& owner) {
    std::uint32_t name = 0;
    const std::int32_t index = Alloc(owner, &name);
    if (index != 0)
        gl_.begin(name);
    return index;
}

// Does not check that a query is running, so call it only after Begin returned a nonzero index.
void OcclusionQueryPool::End() {
    gl_.end();
}

bool OcclusionQueryPool::GetResult(std::int32_t index, const OcclusionOwnerKey& owner, std::uint32_t& result) const {
    if (!open_ || index < 1 || index > static_cast<std::int32_t>(kOcclusionQueryCount))
        return false;
    const Result& stored = (*results_)[static_cast<std::size_t>(index - 1)];
    // Slots are handed out anew each round, so an index kept from an earlier one may now belong to
    // someone else. The owner comparison turns that into "no answer", and `result` stays
    // untouched.
    if (!(stored.owner == owner))
        return false;
    result = stored.samples;
    return true;
}

void OcclusionQueryPool::Read() {
    if (!created_ || readMode_ == occlusion_read::kNothing)
        return;
    if (issued_ > 0) {
        // Queries on one target finish in the order they were issued, so the last one answers for
        // the rest. Returning early leaves the pool closed with its mode and count, and the next
        // Read tries again.
        const std::uint32_t last = (*names_)[issued_ - 1];
        // Waiting mode skips a frame rather than stall on the driver.
        if (readMode_ == occlusion_read::kWhenAvailable && !gl_.resultAvailable(last))
            return;
    }
    for (std::uint32_t i = 0; i < issued_; ++i) {
        (*results_)[i].samples = gl_.result((*names_)[i]);
        (*results_)[i].owner = (*issuedOwners_)[i];
    }
    issued_ = 0;
    readMode_ = occlusion_read::kNothing;
    open_ = true;
}

void OcclusionQueryPool::Close(bool readAtOnce) {
    // With nothing issued the pool stays open, and the earlier results go on answering.
    if (!open_ || issued_ == 0)
        return;
    open_ = false;
    readMode_ = readAtOnce ? occlusion_read::kAtOnce : occlusion_read::kWhenAvailable;
}

const std::array<float, 14 * 3>& QueryBoxPositions() {
    // The eight corners, then six repeated corners that the original layout
    // carries; the indices use the first eight.
    static const std::array<float, 14 * 3> positions = {
        -50, -50, -50, 50, -50, -50, 50, 50, -50, -50, 50, -50, // bottom (z = -50)
        -50, -50, 50,  50, -50, 50,  50, 50, 50,  -50, 50, 50,  // top (z = 50)
        -50, -50, -50, 50, -50, -50, 50, 50, -50, -50, 50, -50, -50, -50, 50, 50, -50, 50,
    };
    return positions;
}

const std::array<std::uint16_t, kQueryBoxIndexCount>& QueryBoxIndices() {
    // The winding decides the facing. For 0, 2, 1 the edges from corner 0 are (100, 100, 0) and
    // (100, 0, 0), whose cross product points to -z, out of the box.
    static const std::array<std::uint16_t, kQueryBoxIndexCount> indices = {
        0, 2, 1, 0, 3, 2, // z = -50, facing -z
        4, 5, 6, 4, 6, 7, // z = +50
        0, 1, 5, 0, 5, 4, // y = -50
        3, 6, 2, 3, 7, 6, // y = +50
        0, 4, 7, 0, 7, 3, // x = -50
        1, 2, 6, 1, 6, 5, // x = +50
    };
    return indices;
}

bool QueryBox::Create() {
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    if (vertexBuffer_ == 0 || indexBuffer_ == 0) {
        Release();
        return false;
    }
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * QueryBoxPositions().size(), QueryBoxPositions().data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(std::uint16_t) * QueryBoxIndices().size(), QueryBoxIndices().data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (engine::Configuration::getInstance()->supportsShareableVAO && glGenVertexArrays != nullptr) {
        glGenVertexArrays(1, &vertexArray_);
        engine::GLStateCache::bindVAO(vertexArray_);
        bindBuffers();
        // The index buffer binding is part of the vertex array, so the array is unbound while that
        // binding is still in place.
        engine::GLStateCache::bindVAO(0);
    }
    return true;
}

void QueryBox::bindBuffers() const {
    // glVertexAttribPointer takes the buffer bound at the time of the call, so this bind has to
    // come first. Stride 0 means tightly packed, 12 bytes per position.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
}

void QueryBox::Bind() const {
    if (vertexArray_ != 0) {
        engine::GLStateCache::bindVAO(vertexArray_);
        return;
    }
    engine::GLStateCache::enableVertexAttribs(1u << 0);
    bindBuffers();
}

void QueryBox::Unbind() const {
    // The vertex array goes first: clearing the index buffer while it is bound would erase the
    // box's own index binding.
    if (vertexArray_ != 0)
        engine::GLStateCache::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void QueryBox::Release() {
    if (vertexArray_ != 0)
        glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_ != 0)
        glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_ != 0)
        glDeleteBuffers(1, &indexBuffer_);
    // Zeroed names make a second Release do nothing and let Create run again.
    vertexArray_ = vertexBuffer_ = indexBuffer_ = 0;
}

void QueryBox::Draw() const {
    // The null pointer is offset 0 into the bound index buffer, so Bind must come first.
    glDrawElements(GL_TRIANGLES, kQueryBoxIndexCount, GL_UNSIGNED_SHORT, nullptr);
}
