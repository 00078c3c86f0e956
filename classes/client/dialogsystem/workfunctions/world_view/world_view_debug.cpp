/*
 * Computes the top-down map camera and draws debug lines and points with the fixed-function
 * pipeline. Each drawing call first leaves the shaders, then loads one combined matrix, sends its
 * vertices in world coordinates and resets the matrix at the end. The map camera is pure
 * arithmetic and touches no GL state.
 */
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_debug.h"

#include "classes/vantor/renderer/scene_backend.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"

#include <GL/glew.h>

namespace WorldViewDraw {

namespace {

// The map camera's depth range, in parts of the map's size.
constexpr float kMapNearShare = 0.25f;
constexpr float kMapFarShare = 1.3f;

// The sun's lines start this high above the robot.
constexpr float kSunLineHeight = 500.0f;
constexpr float kMoveLineLength = 80.0f;
constexpr float kLightLineLength = 100.0f;
constexpr float kSideLineOffset = 10.0f;
constexpr float kAimPointSize = 100.0f;
constexpr float kSunDistanceShare = 1.5f;
constexpr float kOriginPointSize = 1000.0f;

engine::Vec3 Along(const engine::Vec3& from, const engine::Vec3& direction, float length) {
    return {from.x + direction.x * length, from.y + direction.y * length, from.z + direction.z * length};
}

void Vertex(const engine::Vec3& point) {
    glVertex3f(point.x, point.y, point.z);
}

void Line(const engine::Vec3& from, const engine::Vec3& to) {
    Vertex(from);
    Vertex(to);
}

void Point(const engine::Vec3& point, float size) {
    glPointSize(size);
    glBegin(GL_POINTS);
    Vertex(point);
    glEnd();
}

// Fixed-function drawing reads no program and no vertex arrays; the
// engine's cache is told, so that its next program is bound again.
void LeaveShaders() {
    engine::GLStateCache::useProgram(0);
    engine::GLStateCache::enableVertexAttribs(0);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint index = 0; index < attributes; ++index) {
        glDisableVertexAttribArray(static_cast<GLuint>(index));
    }
}

void DrawSunLines(const SunDebug& sun) {
    const engine::Vec3 top(sun.robot.x, sun.robot.y, sun.robot.z + kSunLineHeight);
    // Across the movement, level with the ground.
    engine::Vec3 side(-sun.moveVector.y, sun.moveVector.x, 0.0f);
    // Without sideways movement there is no direction across it; side then stays zero, since a
    // zero vector cannot be normalized.
    if (side.length() > 0.0f) {
        side.normalize();
    }
    const engine::Vec3 moveEnd = Along(top, sun.moveVector, kMoveLineLength);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    Line(top, moveEnd);
    glColor3f(0.0f, 0.0f, 1.0f);
    Line(top, Along(top, sun.light, kLightLineLength));
    glColor3f(1.0f, 1.0f, 1.0f);
    Line(Along(top, side, kSideLineOffset), Along(moveEnd, side, kSideLineOffset));
    Line(Along(top, side, -kSideLineOffset), Along(moveEnd, side, -kSideLineOffset));
    glEnd();
}

void LoadModelView(const engine::Mat4& modelView) {
    // The matrix passed in already holds the projection, so the projection stack gets the
    // identity; loading a projection there too would apply it twice.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelView.m);
}

} // namespace

MapMatrixCamera MapMatrixFor(float corner, float extent, float zoom, float cellSize) {
    MapMatrixCamera camera;
    // With extent 1000, zoom 1 and cells of 10 the border is 20: the view moves the world 1020
    // down the eye's axis, the box reaches 510 to each side, and the depth range is 250 to 1300.
    // Ground at height 0 then lies at depth 1020, inside the range.
    const float border = 2.0f * zoom * cellSize;
    camera.view.setIdentity();
    camera.view.translate(corner, corner, -extent - border);
    const float half = (border + extent) / 2.0f;
    engine::Mat4::createOrthographicBounds(-half, half, -half, half, extent * kMapNearShare, extent * kMapFarShare,
                                           &camera.projection);
    camera.matrix = MatrixProduct(camera.projection, camera.view);
    return camera;
}

void DrawSunDebug(const SunDebug& sun) {
    LeaveShaders();
    LoadModelView(sun.modelView);
    DrawSunLines(sun);
    glColor3f(1.0f, 1.0f, 0.0f);
    Point(sun.aimPoints[0], kAimPointSize);
    Point(sun.aimPoints[1], kAimPointSize);
    // The light vector points away from the sun, hence the minus: light (0, 0, -1) and a world
    // radius of 1000 put the point at (0, 0, 1500).
    Point(Along(engine::Vec3(), sun.light, -sun.radiusWorld * kSunDistanceShare), kAimPointSize);
    Point(engine::Vec3(), kOriginPointSize);
    glPointSize(1.0f);
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
}

engine::Mat4 DebugModelView(const engine::Mat4& view) {
    engine::Mat4 projection;
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        // The director's current projection is read, so the result holds only as long as that
        // projection stays in place.
        projection = director->getMatrix(engine::Director::MatrixStackType::PROJECTION);
    }
    return MatrixProduct(projection, view);
}

void DrawWhiteLines(const engine::Mat4& modelView, const std::vector<DebugLine>& lines) {
    // Returning before LeaveShaders keeps the bound program and vertex arrays as they are when
    // there is nothing to draw.
    if (lines.empty()) {
        return;
    }
    LeaveShaders();
    LoadModelView(modelView);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    for (const DebugLine& line : lines) {
        Line(line[0], line[1]);
    }
    glEnd();
    glLoadIdentity();
}

} // namespace WorldViewDraw
