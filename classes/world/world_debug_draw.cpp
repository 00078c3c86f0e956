// The world's debug drawings: the boxes of the visible passive objects and a
// frustum, in lines over the scene with the fixed-function pipeline.

#include "classes/entities/object.h"
#include "classes/render/render_client_state.h"
#include "classes/world/world.h"

#include "engine/frame/director.h"

#include <GL/glew.h>

#include <array>

namespace {

constexpr float kGrey = 0.5f;
constexpr float kFaceAlpha = 0.25f;

// Corner i of a box: bit 0 the first axis, bit 1 the second, bit 2 the third.
using BoxCorners = std::array<engine::Vec3, 8>;
// The twelve edges as pairs of corners that differ in one bit.
constexpr int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

void Vertex(const engine::Vec3& v) {
    glVertex3f(v.x, v.y, v.z);
}

// Fixed-function lines in the engine's current projection x model-view;
// every state changed here is put back by EndDebugLines.
void BeginDebugLines() {
    engine::Director* director = engine::Director::getInstance();
    engine::Mat4 matrix;
    engine::Mat4::multiply(director->getMatrix(engine::Director::MatrixStackType::PROJECTION),
                           director->getMatrix(engine::Director::MatrixStackType::MODELVIEW), &matrix);
    glUseProgram(0);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint index = 0; index < attributes; ++index) {
        glDisableVertexAttribArray(static_cast<GLuint>(index));
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(matrix.m);
}

void EndDebugLines() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void DrawBoxEdges(const BoxCorners& corners) {
    glBegin(GL_LINES);
    for (const auto& edge : kBoxEdges) {
        Vertex(corners[static_cast<std::size_t>(edge[0])]);
        Vertex(corners[static_cast<std::size_t>(edge[1])]);
    }
    glEnd();
}

BoxCorners ObjectBox(Object& object) {
    const ObjectPrototype* prototype = object.GetObjectPrototype();
    engine::Vec3 size = prototype != nullptr ? prototype->size : engine::Vec3(1.0f, 1.0f, 1.0f);
    if (object.HasFlag(entity_flag::kOwnScale)) {
        const engine::Vec3& scale = object.GetScale();
        size = engine::Vec3(size.x * scale.x, size.y * scale.y, size.z * scale.z);
    }
    const engine::Vec3 centre = object.GetPosition();
    const Basis& basis = object.GetBasis();
    BoxCorners corners;
    for (int i = 0; i < 8; ++i) {
        const float a = (i & 1) ? 0.5f : -0.5f;
        const float b = (i & 2) ? 0.5f : -0.5f;
        const float c = (i & 4) ? 0.5f : -0.5f;
        corners[static_cast<std::size_t>(i)] =
            engine::Vec3(centre.x + basis[0].x * size.x * a + basis[1].x * size.y * b + basis[2].x * size.z * c,
                         centre.y + basis[0].y * size.x * a + basis[1].y * size.y * b + basis[2].y * size.z * c,
                         centre.z + basis[0].z * size.x * a + basis[1].z * size.y * b + basis[2].z * size.z * c);
    }
    return corners;
}

void DrawGroundRect(Object& object) {
    const GroundRect& rect = object.GetGroundRect();
    const float z = object.GetPosition().z;
    glBegin(GL_LINE_LOOP);
    glVertex3f(static_cast<float>(rect.minX), static_cast<float>(rect.minY), z);
    glVertex3f(static_cast<float>(rect.maxX), static_cast<float>(rect.minY), z);
    glVertex3f(static_cast<float>(rect.maxX), static_cast<float>(rect.maxY), z);
    glVertex3f(static_cast<float>(rect.minX), static_cast<float>(rect.maxY), z);
    glEnd();
}

} // namespace

void World::DrawPassiveBoxes() {
    if (!GetRenderClientState().debugFlag(RenderDebugFlag::BoundingBox) || visiblePassives.empty()) {
        return;
    }
    BeginDebugLines();
    for (auto& [key, object] : visiblePassives) {
        glColor3f(1.0f, 0.0f, 0.0f);
        DrawBoxEdges(ObjectBox(*object));
        glColor3f(kGrey, kGrey, kGrey);
        DrawGroundRect(*object);
    }
    EndDebugLines();
}

void World::DrawFrustumDebug(const ViewVolume& frustum) {
    // Corner bits: 0 right, 1 bottom, 2 far; the volume keeps top-left,
    // top-right, bottom-left, bottom-right.
    BoxCorners corners;
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i] = frustum.nearCorners[i];
        corners[i + 4] = frustum.farCorners[i];
    }
    BeginDebugLines();
    // The four side faces, see-through so the scene stays visible, then
    // the edges over them.
    const GLboolean blend = glIsEnabled(GL_BLEND);
    GLint source = GL_ONE;
    GLint destination = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(kGrey, kGrey, kGrey, kFaceAlpha);
    static constexpr int kSides[4][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
    glBegin(GL_QUADS);
    for (const auto& side : kSides) {
        for (int corner : side) {
            Vertex(corners[static_cast<std::size_t>(corner)]);
        }
    }
    glEnd();
    glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
    if (!blend) {
        glDisable(GL_BLEND);
    }
    glColor3f(1.0f, 0.0f, 0.0f);
    DrawBoxEdges(corners);
    EndDebugLines();
}
