/*
 * Draws simple shapes at once with a single-colour program, using state shared by the functions. A
 * drawing call goes through prepareProgram, which looks the program up on first use, makes it
 * current and sets matrices and colour; then it points the position attribute at its own array,
 * draws and counts. Setters just store values for later draws.
 */
#include "engine/scene/drawing_primitives.h"

#include "engine/core/color.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <vector>

namespace engine::DrawPrimitives {

namespace {

constexpr const char* kProgramName = kShaderPositionUColor;
constexpr const char* kColorUniform = "u_color";
constexpr const char* kPointSizeUniform = "u_pointSize";
constexpr std::uint32_t kPositionAttribMask = 1;

// The shared state of the functions: what lazyInit found and what the
// callers set.
struct State {
    bool initialised = false;
    GLProgram* program = nullptr;
    std::int32_t colorLocation = -1;
    std::int32_t pointSizeLocation = -1;
    Color4F color{1.0f, 1.0f, 1.0f, 1.0f};
    float pointSize = 1.0f;
};

State& state() {
    static State shared;
    return shared;
}

// Makes the program current with the director's matrices and the colour;
// false when there is no program to draw with.
bool prepareProgram() {
    lazyInit();
    State& shared = state();
    if (shared.program == nullptr) {
        return false;
    }
    // The program has to be current before its uniforms are set, since glUniform calls write to
    // the program in use.
    GLStateCache::useProgram(shared.program->getProgram());
    shared.program->setBuiltinUniforms();
    const Color4F& color = shared.color;
    const std::array<float, 4> rgba{color.r, color.g, color.b, color.a};
    shared.program->setUniformVec4Array(shared.colorLocation, rgba.data(), 1);
    return true;
}

// The positions come from client memory: no array buffer may be bound, or
// GL would read them as an offset into it.
void pointPositionsAt(const float* positions) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Stride 0 means tightly packed pairs. GL reads the memory at the draw call, so positions must
    // stay alive until then; the callers' local arrays do.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
}

void countDraw(int vertices) {
    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(vertices);
}

} // namespace

void lazyInit() {
    State& shared = state();
    if (shared.initialised) {
        return;
    }
    // Set before the lookup, so a program the cache does not have is asked for once; drawing then
    // stays a no-op until reset.
    shared.initialised = true;
    shared.program = GLProgramCache::getInstance()->getProgram(kProgramName);
    if (shared.program == nullptr) {
        return;
    }
    shared.program->retain();
    shared.colorLocation = glGetUniformLocation(shared.program->getProgram(), kColorUniform);
    shared.pointSizeLocation = glGetUniformLocation(shared.program->getProgram(), kPointSizeUniform);
}

void reset() {
    State& shared = state();
    if (shared.program != nullptr) {
        shared.program->release();
    }
    // Colour and point size are left alone, so they carry over to the next program.
    shared.program = nullptr;
    shared.colorLocation = -1;
    shared.pointSizeLocation = -1;
    shared.initialised = false;
}

void drawPoint(const Vec2& point) {
    if (!prepareProgram()) {
        return;
    }
    State& shared = state();
    GLStateCache::enableVertexAttribs(kPositionAttribMask);
    shared.program->setUniformFloat(shared.pointSizeLocation, shared.pointSize);
    const std::array<float, 2> position{point.x, point.y};
    pointPositionsAt(position.data());
    glDrawArrays(GL_POINTS, 0, 1);
    countDraw(1);
}

void drawLine(const Vec2& origin, const Vec2& destination) {
    if (!prepareProgram()) {
        return;
    }
    GLStateCache::enableVertexAttribs(kPositionAttribMask);
    const std::array<float, 4> positions{origin.x, origin.y, destination.x, destination.y};
    pointPositionsAt(positions.data());
    glDrawArrays(GL_LINES, 0, 2);
    countDraw(2);
}

void drawRect(const Vec2& origin, const Vec2& destination) {
    // From (0, 0) to (10, 5) the sides run to (10, 0), (10, 5), (0, 5) and back to (0, 0). Each is
    // a draw of its own, so a rectangle counts as 4 batches and 8 vertices.
    drawLine(Vec2(origin.x, origin.y), Vec2(destination.x, origin.y));
    drawLine(Vec2(destination.x, origin.y), Vec2(destination.x, destination.y));
    drawLine(Vec2(destination.x, destination.y), Vec2(origin.x, destination.y));
    drawLine(Vec2(origin.x, destination.y), Vec2(origin.x, origin.y));
}

void drawSolidPoly(const Vec2* vertices, unsigned int count) {
    // The input is checked first, so a rejected polygon changes no GL state.
    if (vertices == nullptr || count < 3 || !prepareProgram()) {
        return;
    }
    GLStateCache::enableVertexAttribs(kPositionAttribMask);
    std::vector<float> positions;
    positions.reserve(static_cast<std::size_t>(count) * 2);
    for (unsigned int i = 0; i < count; ++i) {
        // x and y are copied out one by one, so the layout of Vec2 does not matter; 4 vertices
        // give 8 floats and, as a fan, the triangles 0-1-2 and 0-2-3.
        positions.push_back(vertices[i].x);
        positions.push_back(vertices[i].y);
    }
    pointPositionsAt(positions.data());
    glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(count));
    countDraw(static_cast<int>(count));
}

void setDrawColor4F(float red, float green, float blue, float alpha) {
    state().color = Color4F(red, green, blue, alpha);
}

void setPointSize(float size) {
    state().pointSize = size;
}

} // namespace engine::DrawPrimitives
