/*
 * Batches textured quads that share one texture into a single indexed draw call. Quads are edited
 * in a CPU array that sets the dirty flag; the next draw copies the used part to the vertex buffer
 * and clears the flag. The index array follows a fixed pattern that depends only on the capacity,
 * so it is rebuilt when the capacity changes, not when quads do. Where vertex arrays are supported
 * the attribute setup is recorded once, otherwise it is repeated at each draw. Initialisation has
 * to come first, because it creates the GL buffers that resizing and drawing rely on.
 */
#include "engine/renderer/texture_atlas.h"

#include "engine/core/log.h"
#include "engine/core/string_utils.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

constexpr std::size_t kQuadBytes = sizeof(TexturedQuad);
constexpr std::size_t kIndexBytesPerQuad = TextureAtlas::kIndicesPerQuad * sizeof(std::uint16_t);
constexpr std::int32_t kVerticesPerQuad = 4;

// Attribute locations every program binds: position, colour, texture
// coordinates.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 1;
constexpr GLuint kTexCoordAttribute = 2;
// One bit per attribute location: 1 | 2 | 4 = 7.
constexpr std::uint32_t kQuadAttributeMask =
    (1u << kPositionAttribute) | (1u << kColorAttribute) | (1u << kTexCoordAttribute);

bool supportsVertexArrays() {
    return Configuration::getInstance()->supportsShareableVAO;
}

// Zero is accepted and leaves both arrays null. The upper bound exists because a 16-bit index
// reaches 65536 vertices, which is 16384 quads of four.
bool validCapacity(std::int32_t capacity) {
    return capacity >= 0 && capacity <= TextureAtlas::kMaxQuads;
}

// With a buffer bound, GL reads its pointer arguments as byte offsets into that buffer.
const void* bufferOffset(std::size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

// The vertex buffer must be bound to GL_ARRAY_BUFFER beforehand, since each pointer call captures
// that binding. Colour bytes are normalised, so 255 reaches the shader as 1.0.
void setQuadAttributePointers() {
    const auto stride = static_cast<GLsizei>(kTexturedVertexBytes);
    glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, stride, bufferOffset(0));
    glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          bufferOffset(kTexturedVertexColorOffset));
    glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                          bufferOffset(kTexturedVertexTexCoordOffset));
}

// Resizes a C-allocated array of `count` elements to `wanted`, zeroing the
// new room; null (with the old array freed) when memory runs out.
template <typename T>
T* resizeZeroed(T* array, std::int32_t count, std::int32_t wanted) {
    // Handled apart because realloc with a size of zero differs between C libraries. Null is then
    // the expected result, so callers test for failure only when the capacity is above zero.
    if (wanted == 0) {
        std::free(array);
        return nullptr;
    }
    auto* resized = static_cast<T*>(std::realloc(array, static_cast<std::size_t>(wanted) * sizeof(T)));
    if (resized == nullptr) {
        std::free(array);
        return nullptr;
    }
    // Growing from 4 to 10 elements clears elements 4 to 9 and keeps 0 to 3.
    if (wanted > count) {
        std::memset(static_cast<void*>(resized + count), 0, static_cast<std::size_t>(wanted - count) * sizeof(T));
    }
    return resized;
}

} // namespace

TextureAtlas::~TextureAtlas() {
    releaseStorage();
    releaseGlObjects();
    setTexture(nullptr);
}

// Can be called again on a live atlas: the previous arrays and GL objects are released before new
// ones are made. A refused capacity returns before anything is changed, while failed allocation
// leaves an empty atlas without a texture.
bool TextureAtlas::initWithTexture(Texture2D* texture, std::int32_t capacity) {
    if (!validCapacity(capacity)) {
        log("TextureAtlas: capacity %d refused; 16-bit indices reach at most %d quads", capacity, kMaxQuads);
        return false;
    }
    capacity_ = capacity;
    totalQuads_ = 0;
    setTexture(texture);
    releaseStorage();
    releaseGlObjects();
    quads_ = resizeZeroed<TexturedQuad>(nullptr, 0, capacity);
    indices_ = resizeZeroed<std::uint16_t>(nullptr, 0, capacity * kIndicesPerQuad);
    if (capacity > 0 && (quads_ == nullptr || indices_ == nullptr)) {
        releaseStorage();
        capacity_ = 0;
        setTexture(nullptr);
        return false;
    }
    fillIndices();
    if (supportsVertexArrays()) {
        setupVertexArray();
    } else {
        glGenBuffers(1, &vertexBuffer_);
        glGenBuffers(1, &indexBuffer_);
        specifyBuffers();
    }
    dirty_ = true;
    return true;
}

void TextureAtlas::updateQuad(const TexturedQuad& quad, std::int32_t index) {
    if (index < 0 || index >= capacity_) {
        log("TextureAtlas: updateQuad at %d outside the capacity %d refused", index, capacity_);
        return;
    }
    quads_[index] = quad;
    // Writing past the end extends the used range: with 3 quads, index 7 makes the total 8, and
    // slots 3 to 6 are then counted with whatever they hold.
    if (index >= totalQuads_) {
        totalQuads_ = index + 1;
    }
    dirty_ = true;
}

// Shifts the tail up by one slot; an index equal to the total appends. With 5 quads and index 2,
// quads 2 to 4 move to 3 to 5 and the total becomes 6.
void TextureAtlas::insertQuad(const TexturedQuad& quad, std::int32_t index) {
    if (totalQuads_ >= capacity_ || index < 0 || index > totalQuads_) {
        log("TextureAtlas: insertQuad at %d with %d of %d quads refused", index, totalQuads_, capacity_);
        return;
    }
    const std::size_t moved = static_cast<std::size_t>(totalQuads_ - index);
    // Source and destination overlap, which memmove allows and memcpy does not.
    std::memmove(static_cast<void*>(quads_ + index + 1), quads_ + index, moved * kQuadBytes);
    quads_[index] = quad;
    ++totalQuads_;
    dirty_ = true;
}

bool TextureAtlas::setCapacity(std::int32_t capacity) {
    if (capacity == capacity_) {
        return true;
    }
    if (!validCapacity(capacity)) {
        log("TextureAtlas: capacity %d refused; 16-bit indices reach at most %d quads", capacity, kMaxQuads);
        return false;
    }
    const std::int32_t oldCapacity = capacity_;
    capacity_ = capacity;
    // Shrinking drops the quads beyond the new capacity, so the used range stays inside the array.
    totalQuads_ = std::min(totalQuads_, capacity);
    quads_ = resizeZeroed(quads_, oldCapacity, capacity);
    indices_ = resizeZeroed(indices_, oldCapacity * kIndicesPerQuad, capacity * kIndicesPerQuad);
    // A failed resize has already freed its own array; releasing the storage frees the other one
    // too. With the capacity at 0, later draws return early.
    if (capacity > 0 && (quads_ == nullptr || indices_ == nullptr)) {
        releaseStorage();
        totalQuads_ = 0;
        capacity_ = 0;
        return false;
    }
    fillIndices();
    specifyBuffers();
    dirty_ = true;
    return true;
}

void TextureAtlas::drawQuads(std::int32_t count) {
    count = std::min(count, capacity_);
    if (count <= 0) {
        return;
    }
    bindTextures();
    if (vertexArray_ != 0) {
        // The array buffer binding is not part of the vertex array's state, so the upload can run
        // before the vertex array is bound.
        uploadQuadsIfDirty();
        GLStateCache::bindVAO(vertexArray_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        drawElements(count);
        GLStateCache::bindVAO(0);
    } else {
        // Bound before the upload because without a vertex array the upload writes to the current
        // binding, and the attribute pointers below capture it as well.
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        uploadQuadsIfDirty();
        GLStateCache::enableVertexAttribs(kQuadAttributeMask);
        setQuadAttributePointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        drawElements(count);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // Reached with no vertex array bound; clearing this binding earlier would detach the index
    // buffer from the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(1);
        // Counts indices rather than stored vertices: 10 quads report 60, not 40.
        renderer->addDrawnVertices(count * kIndicesPerQuad);
    }
}

std::string TextureAtlas::description() const {
    return formatString("<TextureAtlas | totalQuads = %d>", static_cast<int>(totalQuads_));
}

// Retains the new texture before releasing the old one, so passing the texture already held cannot
// destroy it in between.
void TextureAtlas::setTexture(Texture2D* texture) {
    if (texture != nullptr) {
        texture->retain();
    }
    if (texture_ != nullptr) {
        texture_->release();
    }
    texture_ = texture;
}

// Gives each quad two triangles that share the edge between its second and third vertices. Quad 1
// starts at vertex 4 and gets 4, 5, 6 and 7, 6, 5; the reversed shared edge keeps both triangles
// winding the same way.
void TextureAtlas::fillIndices() {
    for (std::int32_t quad = 0; quad < capacity_; ++quad) {
        const auto first = static_cast<std::uint16_t>(quad * kVerticesPerQuad);
        std::uint16_t* index = indices_ + quad * kIndicesPerQuad;
        index[0] = first;
        index[1] = static_cast<std::uint16_t>(first + 1);
        index[2] = static_cast<std::uint16_t>(first + 2);
        index[3] = static_cast<std::uint16_t>(first + 3);
        index[4] = static_cast<std::uint16_t>(first + 2);
        index[5] = static_cast<std::uint16_t>(first + 1);
    }
}

void TextureAtlas::setupVertexArray() {
    glGenVertexArrays(1, &vertexArray_);
    GLStateCache::bindVAO(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kQuadBytes), quads_, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(kPositionAttribute);
    glEnableVertexAttribArray(kColorAttribute);
    glEnableVertexAttribArray(kTexCoordAttribute);
    setQuadAttributePointers();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kIndexBytesPerQuad), indices_,
                 GL_STATIC_DRAW);
    // Unbound before the index buffer, whose binding the vertex array records. The vertex buffer
    // can be unbound freely, as the attribute pointers have already captured it.
    GLStateCache::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Reallocates both GL buffers at the current capacity, which glBufferSubData cannot do, and fills
// them from the arrays. The buffer names stay the same, so a recorded vertex array remains valid.
void TextureAtlas::specifyBuffers() {
    if (vertexBuffer_ == 0) {
        return; // not initialised
    }
    if (vertexArray_ != 0) {
        // Keeps the index buffer binds below from altering a vertex array that is still bound.
        GLStateCache::bindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kQuadBytes), quads_, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kIndexBytesPerQuad), indices_,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// With a vertex array the vertex buffer is bound here; without one the
// caller has bound it already.
void TextureAtlas::uploadQuadsIfDirty() {
    if (!dirty_) {
        return;
    }
    const bool ownBinding = vertexArray_ != 0;
    if (ownBinding) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    }
    // Sends only the used quads; the buffer was sized for the full capacity, so they fit.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(totalQuads_ * kQuadBytes), quads_);
    if (ownBinding) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    dirty_ = false;
}

// Colour goes to unit 0, or name 0 without a texture. Unit 1 is touched only when there is an
// alpha texture with a GL name.
void TextureAtlas::bindTextures() const {
    GLStateCache::bindTexture2DUnit(0, texture_ != nullptr ? texture_->getName() : 0);
    const Texture2D* alpha = texture_ != nullptr ? texture_->getAlphaTexture() : nullptr;
    if (alpha != nullptr && alpha->getName() != 0) {
        GLStateCache::bindTexture2DUnit(1, alpha->getName());
    }
}

void TextureAtlas::drawElements(std::int32_t count) const {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * kIndicesPerQuad), GL_UNSIGNED_SHORT, bufferOffset(0));
}

// Names are reset to 0, the mark for "not created" that drawing and buffer setup test, so a second
// call does nothing.
void TextureAtlas::releaseGlObjects() {
    if (vertexBuffer_ != 0 || indexBuffer_ != 0) {
        const GLuint buffers[] = {vertexBuffer_, indexBuffer_};
        glDeleteBuffers(2, buffers);
        vertexBuffer_ = 0;
        indexBuffer_ = 0;
    }
    if (vertexArray_ != 0) {
        glDeleteVertexArrays(1, &vertexArray_);
        GLStateCache::bindVAO(0);
        vertexArray_ = 0;
    }
}

// Nulling the pointers makes repeated calls harmless, since free accepts null.
void TextureAtlas::releaseStorage() {
    std::free(quads_);
    std::free(indices_);
    quads_ = nullptr;
    indices_ = nullptr;
}

} // namespace engine
