// The terrain's debug probe, drawn with the fixed-function pipeline.

#include "classes/world/terrain.h"
#include "engine/frame/director.h"

#include <GL/glew.h>

namespace {

constexpr float kProbePointSize = 10.0f;
constexpr float kProbeLineHeight = 400.0f; // world units above the surface point

// The source lives in a function-local static, built on first use, so setting it does not depend
// on the order in which globals are constructed.
Terrain::ViewMatrixSource& viewMatrixSource() {
    static Terrain::ViewMatrixSource source;
    return source;
}

void point(const engine::Vec3& at, float red, float green, float blue) {
    glColor3f(red, green, blue);
    glBegin(GL_POINTS);
    glVertex3f(at.x, at.y, at.z);
    glEnd();
}

void line(const engine::Vec3& from, const engine::Vec3& to) {
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(to.x, to.y, to.z);
}

} // namespace

void Terrain::SetCurrentViewMatrixSource(ViewMatrixSource source) {
    viewMatrixSource() = std::move(source);
}

// Shows the plain grid's surface only: where GetChangedHeight answers for the point, or no grid
// triangle holds it, nothing is drawn.
void Terrain::DrawHeightProbe(float x, float y) const {
    if (!enabled)
        return;
    float changed = 0.0f;
    GridTriangle cellTriangle;
    if (GetChangedHeight(x, y, changed) || !FindGridTriangle(x, y, cellTriangle))
        return;
    engine::Mat4 matrix = engine::Director::getInstance()->getMatrix(engine::Director::MatrixStackType::PROJECTION);
    const engine::Mat4 view = viewMatrixSource() ? viewMatrixSource()() : engine::Mat4::IDENTITY;
    // The product overwrites a local copy, so the director's projection stack stays as it was.
    engine::Mat4::multiply(matrix, view, &matrix);

    glUseProgram(0);
    // Immediate mode supplies its own vertices, so every generic attribute array is switched off
    // first, up to the count the driver reports.
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint index = 0; index < attributes; ++index)
        glDisableVertexAttribArray(static_cast<GLuint>(index));
    glMatrixMode(GL_MODELVIEW);
    // Projection and view go into the model-view matrix together; the fixed-function projection
    // matrix is not set here and has to be the identity.
    glLoadMatrixf(matrix.m);
    glPointSize(kProbePointSize);
    point(cellTriangle.p00, 1.0f, 1.0f, 1.0f);
    point(cellTriangle.p10, 0.0f, 0.0f, 1.0f);
    point(cellTriangle.p11, 0.0f, 1.0f, 0.0f);
    point(cellTriangle.p01, 1.0f, 0.0f, 0.0f);
    point(cellTriangle.surface, 1.0f, 1.0f, 0.0f);

    // Both halves of the cell share the p00-p11 diagonal: the upper left one is p00, p11, p01 and
    // the other p00, p10, p11.
    const engine::Vec3& b = cellTriangle.upperLeft ? cellTriangle.p11 : cellTriangle.p10;
    const engine::Vec3& c = cellTriangle.upperLeft ? cellTriangle.p01 : cellTriangle.p11;
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    line(cellTriangle.p00, b);
    line(b, c);
    line(c, cellTriangle.p00);
    glColor3f(1.0f, 1.0f, 0.0f);
    const engine::Vec3 above{cellTriangle.surface.x, cellTriangle.surface.y, cellTriangle.surface.z + kProbeLineHeight};
    line(cellTriangle.surface, above);
    glEnd();

    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    glPointSize(1.0f);
}
