/*
 * Collects coloured vertices in client memory and draws them later through queued render commands.
 * Drawing calls append to a buffer and mark it dirty; draw queues a command for a buffer that
 * holds vertices; when the renderer runs it, the matching method sets up the program and hands
 * over to drawBuffer, which uploads and draws. GL objects are created at that point, so the
 * earlier steps need no context. The vertex vector's size equals the buffer's capacity, and count
 * says how much of it is in use.
 */
#include "engine/scene/draw_node.h"

#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"

#include <GL/glew.h>

#include <algorithm>

namespace engine {

namespace {

constexpr float kColorByteScale = 255.0f;
constexpr float kOpacityScale = 255.0f;
// Position, colour and texture coordinates.
constexpr std::uint32_t kVertexAttribMask = (1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                            (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                                            (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD);

// Truncates: 0.5 becomes 127 (127.5 cut off) and 1.0 becomes 255. The channel must lie in 0 to 1,
// since a product beyond the byte's range has no defined conversion.
std::uint8_t toByte(float channel) {
    return static_cast<std::uint8_t>(channel * kColorByteScale);
}

bool usesVertexArrays() {
    return Configuration::getInstance()->supportsShareableVAO;
}

GLsizeiptr bytesOf(int vertices) {
    return static_cast<GLsizeiptr>(vertices) * static_cast<GLsizeiptr>(kV2F_C4B_T2FBytes);
}

} // namespace

DrawNode* DrawNode::create(float defaultLineWidth) {
    auto* node = new DrawNode(defaultLineWidth);
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    // The pool holds the creation reference from here on, so a caller that keeps the node must
    // retain it.
    node->autorelease();
    return node;
}

DrawNode::DrawNode(float defaultLineWidth) : lineWidth_(defaultLineWidth), defaultLineWidth_(defaultLineWidth) {
    blendFunc_ = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
}

DrawNode::~DrawNode() {
    // No vertex array that is about to be deleted stays bound. Buffers that were never drawn have
    // zero ids, for which the deletes below do nothing.
    if (usesVertexArrays() && (triangles_.vertexArray != 0 || points_.vertexArray != 0 || lines_.vertexArray != 0)) {
        GLStateCache::bindVAO(0);
    }
    deleteGLObjects(triangles_);
    deleteGLObjects(points_);
    deleteGLObjects(lines_);
}

bool DrawNode::init() {
    blendFunc_ = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    ensureCapacity(triangles_, kInitialTriangleVertices);
    ensureCapacity(points_, kInitialPointVertices);
    ensureCapacity(lines_, kInitialLineVertices);
    triangles_.dirty = true;
    points_.dirty = true;
    lines_.dirty = true;
    return true;
}

// --- Geometry ----------------------------------------------------------------

void DrawNode::ensureCapacity(VertexBuffer& buffer, int more) {
    if (buffer.count + more <= buffer.capacity) {
        return;
    }
    // Starting from 0, a request for 512 gives 512. A full buffer of 256 asked for 2 more grows by
    // 256 to 512. The resize can move the vertices, so a pointer from getLineVertices does not
    // survive it.
    buffer.capacity += std::max(buffer.capacity, more);
    buffer.vertices.resize(static_cast<std::size_t>(buffer.capacity));
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
    // Must come before the writes: they index the vector directly, without growing it.
    ensureCapacity(lines_, 2);
    const Color4B bytes{toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a)};
    lines_.vertices[static_cast<std::size_t>(lines_.count)] = V2F_C4B_T2F{from, bytes, Tex2F{}};
    lines_.vertices[static_cast<std::size_t>(lines_.count) + 1] = V2F_C4B_T2F{to, bytes, Tex2F{}};
    lines_.count += 2;
    lines_.dirty = true;
}

void DrawNode::clear() {
    triangles_.count = 0;
    points_.count = 0;
    lines_.count = 0;
    triangles_.dirty = true;
    points_.dirty = true;
    lines_.dirty = true;
    lineWidth_ = defaultLineWidth_;
}

// --- Queuing -----------------------------------------------------------------

void DrawNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    Node::visit(renderer, isolated_ ? Mat4::IDENTITY : parentTransform, parentFlags);
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    queueBuffer(renderer, triangles_, transform, flags, &DrawNode::drawTriangleBuffer);
    queueBuffer(renderer, points_, transform, flags, &DrawNode::drawPointBuffer);
    queueBuffer(renderer, lines_, transform, flags, &DrawNode::drawLineBuffer);
}

void DrawNode::queueBuffer(Renderer* renderer, VertexBuffer& buffer, const Mat4& transform, std::uint32_t flags,
                           void (DrawNode::*drawBuffer)(const Mat4&, std::uint32_t)) {
    if (buffer.count == 0) {
        return;
    }
    // The renderer is given a pointer to the command inside the buffer, and the function captures
    // this, so the node has to outlive its execution. The transform is copied into the function,
    // but vertices, count and line width are read when it runs, so changes made in between show
    // up.
    buffer.command.init(getGlobalZOrder(), transform, flags);
    buffer.command.func = [this, drawBuffer, transform, flags] { (this->*drawBuffer)(transform, flags); };
    renderer->addCommand(&buffer.command);
}

// --- Drawing -----------------------------------------------------------------

// The program state is taken at the first draw, where a GL context is
// certain, like the GL objects.
void DrawNode::drawTriangleBuffer(const Mat4& transform, std::uint32_t /*flags*/) {
    if (getGLProgramState() == nullptr) {
        setGLProgramState(GLProgramState::getOrCreateForProgramName(kTriangleProgram));
    }
    GLProgramState* state = getGLProgramState();
    if (state == nullptr) {
        return;
    }
    state->apply(transform);
    setAlphaUniform(state->getGLProgram());
    drawBuffer(triangles_, GL_TRIANGLES);
}

void DrawNode::drawLineBuffer(const Mat4& transform, std::uint32_t /*flags*/) {
    GLProgram* program = GLProgramCache::getInstance()->getProgram(kLineProgram);
    if (program == nullptr) {
        return;
    }
    GLStateCache::useProgram(program->getProgram());
    program->setBuiltinUniforms(transform);
    setAlphaUniform(program);
    // The width is GL state for the whole draw call: lines in the buffer share the last value set,
    // whatever it was when they were added.
    glLineWidth(lineWidth_);
    drawBuffer(lines_, GL_LINES);
}

void DrawNode::drawPointBuffer(const Mat4& transform, std::uint32_t /*flags*/) {
    GLProgram* program = GLProgramCache::getInstance()->getProgram(kPointProgram);
    if (program == nullptr) {
        return;
    }
    GLStateCache::useProgram(program->getProgram());
    program->setBuiltinUniforms(transform);
    setAlphaUniform(program);
    drawBuffer(points_, GL_POINTS);
}

void DrawNode::setAlphaUniform(GLProgram* program) const {
    if (program == nullptr) {
        return;
    }
    if (const GLProgram::Uniform* alpha = program->getUniform(kAlphaUniform)) {
        // Callers put the program in use before this, as GL sets uniforms on the current one. An
        // opacity of 51 gives 0.2; a program without the uniform is left as it is.
        program->setUniformFloat(alpha->location, static_cast<float>(getDisplayedOpacity()) / kOpacityScale);
    }
}

void DrawNode::drawBuffer(VertexBuffer& buffer, std::uint32_t mode) {
    GLStateCache::blendFunc(blendFunc_.src, blendFunc_.dst);
    if (buffer.bufferObject == 0) {
        // Creation uploads the vertices and clears dirty, so a first draw does not upload twice.
        createGLObjects(buffer);
    }
    const bool vertexArrays = usesVertexArrays();
    if (vertexArrays) {
        GLStateCache::bindVAO(buffer.vertexArray);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer.bufferObject);
    if (buffer.dirty) {
        // The whole capacity is uploaded, not just count, and glBufferData replaces the store, so
        // a buffer that grew since the last draw needs no separate resizing. One line in a
        // 256-vertex buffer sends 5120 bytes and draws 2 vertices.
        glBufferData(GL_ARRAY_BUFFER, bytesOf(buffer.capacity), buffer.vertices.data(), GL_STREAM_DRAW);
        buffer.dirty = false;
    }
    if (!vertexArrays) {
        GLStateCache::enableVertexAttribs(kVertexAttribMask);
        pointAttributes();
    }
    glDrawArrays(mode, 0, buffer.count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (vertexArrays) {
        GLStateCache::bindVAO(0);
    }
    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(buffer.count);
}

// --- GL objects --------------------------------------------------------------

// Points the three attributes into the bound array buffer.
void DrawNode::pointAttributes() {
    const auto stride = static_cast<GLsizei>(kV2F_C4B_T2FBytes);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    // GL_TRUE maps colour bytes to 0 to 1, so 255 reads as 1.0. With an array buffer bound, the
    // pointer arguments are byte offsets into it.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(kV2F_C4B_T2FColorOffset));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(kV2F_C4B_T2FTexCoordOffset));
}

// With vertex-array objects the attribute bindings are recorded once in the
// buffer's vertex array; without, they are set before every draw.
void DrawNode::createGLObjects(VertexBuffer& buffer) {
    const bool vertexArrays = usesVertexArrays();
    if (vertexArrays) {
        glGenVertexArrays(1, &buffer.vertexArray);
        // Bound first because the enable and pointer calls below are recorded in the current
        // vertex array, along with the array buffer bound at that moment.
        GLStateCache::bindVAO(buffer.vertexArray);
    }
    glGenBuffers(1, &buffer.bufferObject);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.bufferObject);
    glBufferData(GL_ARRAY_BUFFER, bytesOf(buffer.capacity), buffer.vertices.data(), GL_STREAM_DRAW);
    buffer.dirty = false;
    if (vertexArrays) {
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
        pointAttributes();
        GLStateCache::bindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void DrawNode::deleteGLObjects(VertexBuffer& buffer) {
    if (buffer.bufferObject != 0) {
        glDeleteBuffers(1, &buffer.bufferObject);
        buffer.bufferObject = 0;
    }
    if (buffer.vertexArray != 0) {
        glDeleteVertexArrays(1, &buffer.vertexArray);
        buffer.vertexArray = 0;
    }
}

} // namespace engine
