/*
 * Moves the arrays of a surface into OpenGL buffers, deletes those buffers again, and adds up
 * beforehand how many bytes a model will take. The buffer names live in surface.buffers, where 0
 * stands for no buffer. Uploading and deleting need a current GL context on the calling thread;
 * the byte count does not. Uploading overwrites stored names, so old buffers have to be deleted
 * first.
 */
#include "classes/vantor/renderer/model_upload.h"

#include "classes/vantor/renderer/tangent_frames.h"

#include <GL/glew.h>

namespace {

constexpr std::uint64_t kVec3Bytes = 12;
constexpr std::uint64_t kTangentBytes = 24;
constexpr std::uint64_t kTexCoordBytes = 8;
constexpr std::uint64_t kIndexBytes = 2;

// Counts one frame, as the upload does. 100 vertices with positions, normals and texture
// coordinates plus 300 indices give 1200 + 1200 + 800 + 600 = 3800 bytes.
std::uint64_t surfaceBytes(const ModelSurface& surface) {
    const auto vertices = static_cast<std::uint64_t>(surface.vertexCount);
    std::uint64_t bytes = 0;
    if (!surface.positions.empty())
        bytes += kVec3Bytes * vertices;
    if (surface.HasNormals())
        bytes += kVec3Bytes * vertices;
    if (!surface.tangents.empty())
        bytes += kTangentBytes * vertices;
    if (!surface.texCoords.empty())
        bytes += kTexCoordBytes * vertices;
    bytes += kIndexBytes * surface.indices.size();
    bytes += kIndexBytes * surface.stripIndices.size();
    return bytes;
}

// count is in elements, not bytes. The new buffer stays bound to target, which r_UploadSurface
// undoes at its end.
template <class T>
std::uint32_t bufferOf(GLenum target, const T* data, std::size_t count) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(count * sizeof(T)), data, GL_STATIC_DRAW);
    return name;
}

void deleteBuffer(std::uint32_t& name) {
    // Resetting the name to 0 makes a second call do nothing.
    if (name != 0) {
        const GLuint doomed = name;
        glDeleteBuffers(1, &doomed);
        name = 0;
    }
}

} // namespace

// Ask before uploading: tangents dropped by r_UploadSurface no longer count.
std::uint64_t ModelUploadBytes(const ModelRecord& model) {
    std::uint64_t bytes = 0;
    for (const ModelLod& lod : model.lods) {
        for (const ModelSurface& surface : lod.surfaces)
            bytes += surfaceBytes(surface);
    }
    return bytes;
}

void r_UploadSurface(ModelSurface& surface, bool keepNormals) {
    const auto vertices = static_cast<std::size_t>(surface.vertexCount);
    SurfaceBuffers& b = surface.buffers;
    // Only the first frame goes up: of 900 floats for 100 vertices in 3 frames, 300 are sent.
    if (!surface.positions.empty() && surface.positions.size() >= vertices * 3)
        b.positions = bufferOf(GL_ARRAY_BUFFER, surface.positions.data(), vertices * 3);
    if (surface.HasNormals() && surface.normals.size() >= vertices * 3)
        b.normals = bufferOf(GL_ARRAY_BUFFER, surface.normals.data(), vertices * 3);
    if (surface.tangents.size() >= vertices * kTangentRecordFloats && !surface.tangents.empty())
        b.tangents = bufferOf(GL_ARRAY_BUFFER, surface.tangents.data(), vertices * kTangentRecordFloats);
    if (!surface.texCoords.empty())
        b.texCoords = bufferOf(GL_ARRAY_BUFFER, surface.texCoords.data(), surface.texCoords.size());
    if (!surface.indices.empty())
        b.indices = bufferOf(GL_ELEMENT_ARRAY_BUFFER, surface.indices.data(), surface.indices.size());
    if (!surface.stripIndices.empty())
        b.stripIndices = bufferOf(GL_ELEMENT_ARRAY_BUFFER, surface.stripIndices.data(), surface.stripIndices.size());
    // glBufferData has copied the data by now, so the arrays can go.
    if (!keepNormals) {
        surface.normals = {};
        surface.tangents = {};
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void r_DeleteSurfaceBuffers(ModelSurface& surface) {
    SurfaceBuffers& b = surface.buffers;
    deleteBuffer(b.tangents);
    deleteBuffer(b.positions);
    deleteBuffer(b.normals);
    deleteBuffer(b.texCoords);
    deleteBuffer(b.indices);
    deleteBuffer(b.stripIndices);
}
