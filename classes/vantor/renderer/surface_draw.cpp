/*
 * Turns model surfaces and particle quads into OpenGL draw calls for the colour, shadow and depth
 * passes. A model entity is posed first (unless its skinned results are all cached), then its
 * surfaces are packed into a SurfaceContext and handed to the drawing of the current pass. There
 * the vertices are prepared, attributes and textures bound, a program selected where the pass
 * needs one, and the indices drawn per instance. The current program, the bound texture units and
 * the frame-blend arrays sit in one static DrawState, while the texture unit counter and stage
 * colours sit in the shared layer state. Vertex preparation has to come before the attribute
 * set-up because it replaces the context's pointers and buffer names.
 */
#include "classes/vantor/renderer/surface_draw.h"

#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/common_program.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/render_state_helpers.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_stages.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "classes/vantor/renderer/skinning.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// Sections: program and counters; vertex set-up; per-instance uniforms and
// the draw; the common program's textures; the colour pass; shadow and
// depth passes; model surfaces.

namespace {

// Generic attribute locations the vertex set-up feeds. disableAttributes lists the same six by
// name, so a location added here must be added there too, or its array stays enabled for later
// draws.
constexpr GLuint kAttribPosition = 0;
constexpr GLuint kAttribLife = 1;
constexpr GLuint kAttribTexCoord = 2;
constexpr GLuint kAttribNormal = 6;
constexpr GLuint kAttribTangent = 9;
constexpr GLuint kAttribBitangent = 10;
// A particle vertex is four floats, 16 bytes: xyz, then one more value at byte 12. Both are read
// from the position buffer.
constexpr GLsizei kParticleStride = 16;
// Six floats a vertex: the tangent at byte 0 and the bitangent at byte 12.
constexpr GLsizei kTangentStride = 24;
constexpr std::uintptr_t kLifeOffset = 12;
constexpr std::uintptr_t kBitangentOffset = 12;
constexpr float kDefaultCutOut = 0.2f;
constexpr float kPercent = 100.0f;
// These factors apply in setInstanceColours when a surface is drawn without light or without
// normal maps.
constexpr float kUnlitEmissionFactor = 1.1f;
constexpr float kUnlitColourAlpha = 0.4f;
constexpr float kUnlitSecondColourAlpha = 0.7f;

// One static instance shared by the whole renderer, so nothing in it belongs to a single surface.
// Null in `program` makes the colour pass pick a variant by itself and makes instance drawing fall
// back to the fixed-function matrices.
struct DrawState {
    ShaderProgram* program = nullptr;
    SurfaceDrawCounters counters;
    // Interpolated vertex frames; grown to the largest surface drawn.
    std::vector<float> framePositions;
    // Like the positions above, this is overwritten by the next blended surface, so a context
    // pointing here is good for the current draw only.
    std::vector<float> frameNormals;
    // Units given a texture since the last r_UnbindStageTextures, which clears these and no
    // others.
    std::array<bool, engine::GLStateCache::kMaxTextureUnits> unitBound{};
};

DrawState& drawState() {
    static DrawState state;
    return state;
}

const RenderClientState& client() {
    return GetRenderClientState();
}
RenderLayerState& layer() {
    return GetRenderLayerState();
}

bool lightDisabled() {
    return client().lightingDisabled;
}
// Switching lighting off switches normal maps off as well, so callers need not test both.
bool normalMapsOff() {
    return client().normalMapsDisabled || client().lightingDisabled;
}

// Adds the indices submitted, not distinct vertices: a quad drawn as two triangles counts 6. The
// renderer's own statistics are skipped when no director or renderer exists, while the local
// counters still advance.
void countDraw(std::int32_t indexCount) {
    ++drawState().counters.drawCalls;
    drawState().counters.indices += indexCount;
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        if (engine::Renderer* renderer = director->getRenderer()) {
            renderer->addDrawnBatches(1);
            renderer->addDrawnVertices(indexCount);
        }
    }
}

} // namespace

// --- program and counters ---

void r_UseProgram(ShaderProgram* program) {
    // A wrapper whose GL program is missing is stored as null, so a non-null r_CurrentProgram()
    // after this call has a GL program behind it. Callers rely on that to detect unknown and
    // unbuilt programs with one test.
    drawState().program = program != nullptr && program->program != nullptr ? program : nullptr;
    // Program 0 returns GL to the fixed-function pipeline, which the normals view draws with.
    engine::GLStateCache::useProgram(drawState().program ? drawState().program->program->getProgram() : 0);
}

ShaderProgram* r_CurrentProgram() {
    return drawState().program;
}

SurfaceDrawCounters& r_SurfaceDrawCounters() {
    return drawState().counters;
}

// --- vertex set-up ---

namespace {

// Feeds one float attribute from a buffer object or from client memory. With a buffer the pointer
// argument is a byte offset, without one it is a real address: for bitangents it is 12 in the
// first case and `array` plus 12 bytes in the second.
void attribPointer(GLuint attribute, GLint size, GLsizei stride, std::uint32_t buffer, const void* array,
                   std::uintptr_t offset = 0) {
    // glVertexAttribPointer records the buffer bound at the moment of the call, so this comes
    // first. Binding 0 matters as much, since a leftover buffer would turn a client address into
    // an offset.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const void* pointer = buffer != 0 ? reinterpret_cast<const void*>(offset)
                                      : static_cast<const void*>(static_cast<const char*>(array) + offset);
    glEnableVertexAttribArray(attribute);
    glVertexAttribPointer(attribute, size, GL_FLOAT, GL_FALSE, stride, pointer);
}

void setPositions(const SurfaceContext& context) {
    if (context.particle) {
        attribPointer(kAttribPosition, 3, kParticleStride, context.buffers.positions, context.positions);
        // Same buffer and stride as the positions, starting at the fourth float of each record.
        attribPointer(kAttribLife, 1, kParticleStride, context.buffers.positions, context.positions, kLifeOffset);
        return;
    }
    attribPointer(kAttribPosition, 3, 0, context.buffers.positions, context.positions);
}

void setNormals(const SurfaceContext& context) {
    // Without normals the attribute is left alone; disableAttributes turned it off after the
    // previous colour surface.
    if (context.HasNormals())
        attribPointer(kAttribNormal, 3, 0, context.buffers.normals, context.normals);
}

void setTexCoords(const SurfaceContext& context) {
    if (context.texCoords != nullptr || context.buffers.texCoords != 0)
        attribPointer(kAttribTexCoord, 2, 0, context.buffers.texCoords, context.texCoords);
}

// Makes no check of its own: bindVariantInputs calls it just when the variant's key contains
// normal mapping.
void setTangents(const SurfaceContext& context) {
    attribPointer(kAttribTangent, 3, kTangentStride, context.buffers.tangents, context.tangents);
    attribPointer(kAttribBitangent, 3, kTangentStride, context.buffers.tangents, context.tangents, kBitangentOffset);
}

void disableAttributes() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // attribPointer enables arrays with direct GL calls the state cache is not told about, so the
    // cache is set to none and the arrays are then also disabled directly.
    engine::GLStateCache::enableVertexAttribs(0);
    for (GLuint attribute :
         {kAttribPosition, kAttribLife, kAttribTexCoord, kAttribNormal, kAttribTangent, kAttribBitangent})
        glDisableVertexAttribArray(attribute);
}

// Blends two whole vertex frames on the CPU. Frames lie one after another in the arrays, so with
// 100 vertices a frame is 300 floats and frame 2 starts at float 600. The frame numbers must
// already be clamped, as nothing here checks them against the array size.
void interpolateFrames(SurfaceContext& context) {
    DrawState& state = drawState();
    const std::size_t floats = static_cast<std::size_t>(context.vertexCount) * 3;
    const std::size_t offsetA = static_cast<std::size_t>(context.frameA) * floats;
    const std::size_t offsetB = static_cast<std::size_t>(context.frameB) * floats;
    state.framePositions.resize(floats);
    for (std::size_t i = 0; i < floats; ++i) {
        const float a = context.positions[offsetA + i];
        // With a = 1, b = 3 and a blend of 0.25 this gives 1.5; a blend of 0 gives frame A
        // exactly.
        state.framePositions[i] = a + (context.positions[offsetB + i] - a) * context.blend;
    }
    if (context.normals != nullptr) {
        state.frameNormals.resize(floats);
        for (std::size_t i = 0; i < floats; ++i) {
            const float a = context.normals[offsetA + i];
            state.frameNormals[i] = a + (context.normals[offsetB + i] - a) * context.blend;
        }
        // The context now points into the shared array, no longer into the model's frames. It is
        // switched after the loop because the loop still reads the original frames through the
        // same pointer.
        context.normals = state.frameNormals.data();
    }
    context.positions = state.framePositions.data();
}

} // namespace

// Brings the context's vertices into the shape to be drawn: vertex-frame surfaces are blended,
// skeletal ones skinned, and others stay as uploaded. It rewrites pointers and buffer names in the
// context, so it must run once, before setPositions and setNormals read them.
void r_PrepareVertices(SurfaceContext& context, bool tangentUse) {
    if (!(context.flags & surface_flag::kVertexFrames)) {
        if (context.flags & surface_flag::kSkeletalPose)
            r_SkinModel(context, tangentUse, {client().debugFlag(RenderDebugFlag::Normal), lightDisabled()});
        return;
    }
    // Blending reads the CPU arrays. Without them the buffer names stay in place and the surface
    // is drawn as uploaded.
    if (context.positions == nullptr)
        return;
    // Frames the surface does not have would read past its arrays.
    context.frameA = std::clamp(context.frameA, 0, std::max(context.frameCount - 1, 0));
    context.frameB = std::clamp(context.frameB, 0, std::max(context.frameCount - 1, 0));
    // attribPointer prefers a buffer over an array, so the names must go to 0. Otherwise the
    // uploaded frame would be drawn and the pointers set below ignored.
    context.buffers.positions = 0;
    context.buffers.normals = 0;
    // Equal frames need no blending and no copy: moving the pointers is enough. Frame 2 of a
    // 100-vertex surface starts 2 x 100 x 3 = 600 floats in.
    if (context.frameA == context.frameB) {
        const std::size_t offset = static_cast<std::size_t>(context.frameA) * context.vertexCount * 3;
        context.positions += offset;
        if (context.normals != nullptr)
            context.normals += offset;
        return;
    }
    interpolateFrames(context);
}

// --- per-instance uniforms and the draw ---

namespace {

void setMatrix4(std::int32_t location, const engine::Mat4& matrix) {
    // A negative location means the program does not use the uniform. GL_FALSE is right because
    // the matrices are already column-major.
    if (location >= 0)
        glUniformMatrix4fv(location, 1, GL_FALSE, matrix.m);
}

void setVec4(std::int32_t location, const float* values, GLsizei count = 1) {
    if (location >= 0)
        glUniform4fv(location, count, values);
}

// Projection stands left of view, so a point is taken to eye space first. A view with an override
// supplies the finished product and neither factor is read.
engine::Mat4 viewProjection() {
    const RenderView& view = layer().currentView;
    if (view.viewProjectionOverride != nullptr)
        return *view.viewProjectionOverride;
    return MatrixProduct(r_Projection(), view.viewMatrix);
}

// Inverse transpose of the model's upper 3x3, which keeps normals perpendicular to their surface
// under uneven scale: a scale of (2, 1, 1) gives the diagonal (0.5, 1, 1). The translation is
// cleared first, since directions must not move. A matrix that cannot be inverted, such as one
// with a zero scale, gives the identity.
void normalMatrix(const engine::Mat4& model, float out[9]) {
    engine::Mat4 inverse = model;
    inverse.m[12] = inverse.m[13] = inverse.m[14] = 0.0f;
    if (!inverse.invert())
        inverse = engine::Mat4();
    inverse.transpose();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out[column * 3 + row] = inverse.m[column * 4 + row];
}

// A packed value of 0 means "no override", so the four fallback floats are taken.
void colourOr(std::uint32_t override, const float* fallback, float out[4]) {
    if (override != 0)
        UnpackColour(override, out);
    else
        std::copy(fallback, fallback + 4, out);
}

// Gathers the colours of one instance, its own values standing in front of the layer state's
// defaults, and uploads them to the current program. The scaling works on local copies, so the
// layer's defaults are not changed from one instance to the next.
void setInstanceColours(const ShaderProgram& program, const RenderInstance& instance, bool lit) {
    const RenderLayerState& state = layer();
    float colour[4], pbr[4], emission[4], colours[16];
    colourOr(instance.mainColour, state.stageColour, colour);
    colourOr(instance.pbrColour, state.pbrValues, pbr);
    colourOr(instance.emissionColour, state.emissionColour, emission);
    // This order ties the instance's four object colours to their defaults and to the vec4
    // elements of u_colors: metal, main, deco, deco2.
    const float* defaults[4] = {state.metalColour, state.mainColour, state.decoColour, state.deco2Colour};
    for (int i = 0; i < 4; ++i)
        colourOr(instance.objectColours[i], defaults[i], colours + 4 * i);
    // Unlit drawing lowers the alphas instead. With emission alpha 1 and pbr[2] 0.5 the emission
    // alpha becomes 0.55, and object colour alphas of 1 become 0.4, 0.7, 0.4 and 0.4.
    if (!lit || normalMapsOff()) {
        emission[3] *= pbr[2] * kUnlitEmissionFactor;
        colours[3] *= kUnlitColourAlpha;
        colours[7] *= kUnlitSecondColourAlpha;
        colours[11] *= kUnlitColourAlpha;
        colours[15] *= kUnlitColourAlpha;
    }
    // Doubled after the unlit branch because that branch scales the emission by the undoubled
    // value; swapping the two would double unlit emission.
    pbr[2] *= 2.0f;
    setVec4(program.u_color, colour);
    setVec4(program.u_colors_pbr, pbr);
    setVec4(program.u_colors_emission, emission);
    setVec4(program.u_colors, colours, 4);
}

// Sets what differs between instances of one surface. With no program the matrix goes to the
// fixed-function modelview stack and the colours are not used; otherwise the program must already
// be current, since glUniform writes to whichever one is.
void setInstanceUniforms(const SurfaceContext& context, const RenderInstance& instance) {
    ShaderProgram* program = drawState().program;
    if (program == nullptr) {
        const engine::Mat4 modelView = MatrixProduct(layer().currentView.viewMatrix, instance.transform);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelView.m);
        return;
    }
    setMatrix4(program->EN_MVPMatrix, MatrixProduct(viewProjection(), instance.transform));
    setMatrix4(program->u_matrix_model, instance.transform);
    // Light needs a program that takes a normal matrix, a surface with normals and lighting
    // switched on. If one is missing, the matrix is not computed and the colours take the unlit
    // scaling.
    const bool lit = program->u_matrix_normal >= 0 && context.HasNormals() && !lightDisabled();
    if (lit) {
        float normal[9];
        normalMatrix(instance.transform, normal);
        glUniformMatrix3fv(program->u_matrix_normal, 1, GL_FALSE, normal);
    }
    setInstanceColours(*program, instance, lit);
}

// What glDrawElements needs. A null pointer is valid as long as an element buffer is bound, where
// it means offset 0; r_DrawIndexed tells the two cases apart.
struct IndexSource {
    GLenum mode = GL_TRIANGLES;
    GLsizei count = 0;
    const void* pointer = nullptr;
};

// Order of preference: the triangle list's buffer, then a strip from buffer or memory, then the
// triangle list in client memory. A strip therefore wins over a list that was not uploaded.
IndexSource bindIndices(const SurfaceContext& context) {
    IndexSource source;
    if (context.buffers.indices != 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, context.buffers.indices);
        source.count = context.indexCount;
    } else if (context.buffers.stripIndices != 0 || context.stripIndices != nullptr) {
        // For a strip held in client memory the name is 0, which unbinds the element buffer so
        // that the pointer below is read as an address.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, context.buffers.stripIndices);
        source.mode = GL_TRIANGLE_STRIP;
        source.count = context.stripIndexCount;
        source.pointer = context.buffers.stripIndices != 0 ? nullptr : context.stripIndices;
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        source.count = context.indexCount;
        source.pointer = context.indices;
    }
    return source;
}

void drawOnce(const IndexSource& source) {
    // Indices are 16-bit, so a surface can address at most 65536 vertices.
    glDrawElements(source.mode, source.count, GL_UNSIGNED_SHORT, source.pointer);
    countDraw(source.count);
}

// Occlusion queries belong to the colour pass alone and need a pool to take them from.
bool queriesAllowed() {
    return r_RenderPass == render_pass::kColour && r_GetOcclusionPool() != nullptr;
}

// One draw call per instance, with vertices and indices shared and the uniforms set anew. An empty
// list draws nothing.
void drawInstances(SurfaceContext& context, const IndexSource& source) {
    for (RenderInstance* instance : *context.instances) {
        setInstanceUniforms(context, *instance);
        const bool queried = queriesAllowed() && r_BeginInstanceQuery(*instance, context.surfaceIndex);
        drawOnce(source);
        // Ended before the next instance begins its own, as GL allows one active query per target.
        // When none was begun there is nothing to end.
        if (queried)
            r_EndInstanceQuery();
    }
}

// Draws without an instance transform. Program uniforms were set when the program was bound; in
// fixed function the modelview becomes the identity, so the last instance's matrix does not move
// the vertices.
void drawSingle(SurfaceContext& context, const IndexSource& source) {
    if (drawState().program == nullptr) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    const bool queried = queriesAllowed() && context.queryOwner != nullptr &&
                         r_BeginInstanceQuery(*context.queryOwner, context.surfaceIndex);
    drawOnce(source);
    if (queried)
        r_EndInstanceQuery();
}

} // namespace

void r_DrawIndexed(SurfaceContext& context) {
    const IndexSource source = bindIndices(context);
    // Stops when there is nothing to index: a count of 0, or neither a buffer nor an array. GL
    // would otherwise read through a null address.
    if (source.count <= 0 ||
        (source.pointer == nullptr && context.buffers.indices == 0 && context.buffers.stripIndices == 0)) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return;
    }
    if (context.instances != nullptr)
        drawInstances(context, source);
    else
        drawSingle(context, source);
    // A buffer left bound would make a later draw from client memory treat its index address as an
    // offset.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// --- the common program's textures ---

namespace {

// Takes the next unit whether or not the texture can be bound, so the numbering follows the order
// of the calls. A unit past the limit is dropped without a bind. Location -1 binds the texture and
// leaves the sampler uniform as the program has it, which the stage's frame textures rely on.
void bindOnNextUnit(engine::Texture2D* texture, std::int32_t location) {
    RenderLayerState& state = layer();
    const std::int32_t unit = state.nextTextureUnit++;
    if (unit >= engine::GLStateCache::kMaxTextureUnits)
        return;
    gl_BindTextureUnit(static_cast<std::uint32_t>(unit), texture);
    drawState().unitBound[static_cast<std::size_t>(unit)] = true;
    if (location >= 0)
        glUniform1i(location, unit);
}

// Unlike bindOnNextUnit, an absent texture or sampler uses up no unit, so the units of later slots
// depend on which earlier ones were present.
void bindSlot(const ShaderTextureSlot& slot, std::int32_t location) {
    if (slot.texture != nullptr && location >= 0)
        bindOnNextUnit(slot.texture, location);
}

void bindStageTextures(const ShaderProgram& program, const ShaderStage& stage) {
    bindSlot(stage.normal, program.u_normalTex);
    bindSlot(stage.emission, program.u_emissionTex);
    if (program.u_emissionScale >= 0)
        glUniform1f(program.u_emissionScale, stage.emissionScale);
    bindSlot(stage.maskPbr, program.u_maskPbrTex);
    if (stage.flags & stage_flag::kPlayerColours)
        bindSlot(stage.colorMask, program.u_color_mask);
    if (stage.specularMode == SpecularMode::kTexture)
        bindSlot(stage.specular, program.u_specularTex);
    // Both modes read the pair; any other mode leaves the uniform untouched.
    if ((stage.specularMode == SpecularMode::kTexture || stage.specularMode == SpecularMode::kNone) &&
        program.u_specularShininess >= 0)
        glUniform2f(program.u_specularShininess, stage.specularParams[0], stage.specularParams[1]);
    bindSlot(stage.occlusion, program.u_occlusionTex);
}

// Binds the near map, then the far one, by GL name through the state cache, as they are not
// Texture2D objects.
void bindShadowMaps(const ShaderProgram& program) {
    if (client().shadowsOff)
        return;
    const RenderView& view = layer().currentView;
    for (auto [map, location] :
         {std::pair{view.shadowMap, program.u_shadow_map}, std::pair{view.farShadowMap, program.u_shadow_map_low}}) {
        // A unit is consumed for each map even when the program has no sampler for it, so the two
        // maps stay on neighbouring units.
        const std::int32_t unit = layer().nextTextureUnit++;
        if (unit >= engine::GLStateCache::kMaxTextureUnits)
            continue;
        engine::GLStateCache::bindTexture2DUnit(static_cast<std::uint32_t>(unit), map);
        drawState().unitBound[static_cast<std::size_t>(unit)] = true;
        if (location >= 0)
            glUniform1i(location, unit);
    }
}

// Binds the textures a stage names by uniform, looking each name up in the program. The locations
// are collected so that resetSamplers can undo them: sampler values live in the program object and
// would outlast this stage.
void bindOwnSamplers(const ShaderProgram& program, const ShaderStage& stage, std::vector<std::int32_t>& samplers) {
    for (const ShaderTextureSlot& slot : stage.uniformTextures) {
        const GLint location = glGetUniformLocation(program.program->getProgram(), slot.uniformName.c_str());
        if (location < 0 || slot.texture == nullptr)
            continue;
        bindOnNextUnit(slot.texture, location);
        samplers.push_back(location);
    }
}

void setParameters(const ShaderProgram& program, const SurfaceContext& context, const ShaderStage* stage) {
    if (program.u_params < 0)
        return;
    // The object's own parameters win over the stage's. A surface drawn from a plain texture has
    // no stage and can use the object's alone.
    if (context.flags & surface_flag::kObjectParameters)
        glUniform4fv(program.u_params, 1, context.objectParameters);
    else if (stage != nullptr && stage->uniformCount > 0)
        glUniform4fv(program.u_params, 1, stage->uniformValues.data());
}

// Collects what the choice of a common variant depends on. It reads the texture transform and
// stage colour from the layer state, so both must be settled for the stage before this is called.
CommonFeatureInputs featureInputs(const SurfaceContext& context, const ShaderStage* stage) {
    CommonFeatureInputs in;
    in.detailTexture = context.detailTexture != nullptr;
    in.blendTexture = context.blendTexture != nullptr;
    in.textureTransform = !layer().textureMatrixIsIdentity;
    in.stageColour = !layer().stageColourIsWhite;
    // Fog is drawn when both the surface and the view ask for it; either one can turn it off.
    in.fogOff = !context.fog || !layer().currentView.fogOn;
    in.surfaceNormalsAndTangents = context.HasNormals() && context.HasTangents();
    in.lightOffDebug = client().debugFlag(RenderDebugFlag::LightOff);
    in.entityFeatureFlag = context.featureFlag != 0;
    in.surfaceFlags = context.flags;
    in.stage = stage;
    return in;
}

// Runs just after a variant has been chosen, with that program current. A shader that brings its
// own program does not come through here, so it gets no blend or detail texture.
void bindVariantInputs(ShaderProgram& program, const SurfaceContext& context, bool normalMap) {
    setNormals(context);
    if (normalMap)
        setTangents(context);
    setMatrix4(program.u_texCoordMod, layer().textureMatrix);
    if (context.blendTexture != nullptr && program.u_Blend >= 0)
        bindOnNextUnit(context.blendTexture, program.u_Blend);
    if (context.detailTexture != nullptr && program.u_Detail >= 0) {
        bindOnNextUnit(context.detailTexture, program.u_Detail);
        if (program.u_DetailUV >= 0)
            glUniform1f(program.u_DetailUV, static_cast<float>(context.detailScale));
    }
}

// The chosen program, null when the surface cannot be drawn.
ShaderProgram* bindCommonProgram(SurfaceContext& context, const ShaderStage* stage,
                                 std::vector<std::int32_t>& samplers) {
    // A program already set here is the shader's own and is kept; null means the variant has to be
    // found from the features.
    ShaderProgram* program = drawState().program;
    if (program == nullptr) {
        const std::uint32_t key = CommonFeatureKey(featureInputs(context, stage));
        program = r_GetCommonProgram(key, stage);
        if (program == nullptr)
            return nullptr;
        r_UseProgram(program);
        bindVariantInputs(*program, context, (key & ShaderFeatureSet::kNormalMapping) != 0);
    }
    program->SetFrameUniforms(false);
    // Made current again after the frame uniforms, so that the glUniform calls that follow reach
    // this program.
    engine::GLStateCache::useProgram(program->program->getProgram());
    if (stage != nullptr)
        bindStageTextures(*program, *stage);
    setParameters(*program, context, stage);
    // After the stage's slots, so the shadow maps take the units that those left free.
    bindShadowMaps(*program);
    if (stage != nullptr)
        bindOwnSamplers(*program, *stage, samplers);
    return program;
}

ShaderProgram* bindParticleProgram(const SurfaceContext& context) {
    ShaderProgram* program = drawState().program;
    if (program == nullptr) {
        program =
            GetShaderProgramManager().GetProgram(ParticleProgramName(context.flags, layer().textureMatrixIsIdentity));
        r_UseProgram(program);
        // Read back because r_UseProgram turns a wrapper without a GL program into null: one test
        // then covers both the unknown and the unbuilt case.
        program = drawState().program;
        if (program == nullptr)
            return nullptr;
    }
    program->SetFrameUniforms(false);
    engine::GLStateCache::useProgram(program->program->getProgram());
    setVec4(program->u_color, layer().stageColour);
    setMatrix4(program->u_texCoordMod, layer().textureMatrix);
    // The quads are built in eye space: the projection alone places them.
    setMatrix4(program->EN_MVPMatrix, r_Projection());
    return program;
}

ShaderProgram* bindProgramFor(SurfaceContext& context, const ShaderStage* stage, std::vector<std::int32_t>& samplers) {
    return context.particle ? bindParticleProgram(context) : bindCommonProgram(context, stage, samplers);
}

} // namespace

// Must follow a draw that bound textures, or they stay bound for surfaces that expect those units
// empty. Numbering starts again at 0, where the next stage puts its first texture.
void r_UnbindStageTextures() {
    DrawState& state = drawState();
    for (std::int32_t unit = engine::GLStateCache::kMaxTextureUnits - 1; unit >= 0; --unit) {
        if (state.unitBound[static_cast<std::size_t>(unit)])
            engine::GLStateCache::bindTexture2DUnit(static_cast<std::uint32_t>(unit), 0);
        state.unitBound[static_cast<std::size_t>(unit)] = false;
    }
    layer().nextTextureUnit = 0;
}

// --- the colour pass ---

namespace {

// For an animated stage the passed index is replaced by the frame for the view's time. An index
// past the list, which includes an empty list, gives null.
engine::Texture2D* stageTexture(const ShaderStage& stage, std::size_t index) {
    if (stage.flags & stage_flag::kAnimatedFrames)
        index = StageFrameIndexAt(stage, layer().currentView.timeSeconds);
    return index < stage.frameTextures.size() ? stage.frameTextures[index] : nullptr;
}

// Prepares one stage up to the choice of the program: texture transform, colour, first textures
// and blend state. The unit counter is reset first, so the stage's main texture lands on unit 0.
void setupStage(SurfaceContext& context, const ShaderStage& stage) {
    layer().nextTextureUnit = 0;
    r_ApplyTexMods(stage);
    setTexCoords(context);
    r_StageColour(context.flags, context.colourOverride, &stage);
    bindOnNextUnit(stageTexture(stage, 0), -1);
    // Frames of an animation replace each other, so one is enough. Otherwise the list is a set
    // used together, of which at most four are bound: six textures give units 0 to 3 and the last
    // two are ignored.
    if (!(stage.flags & stage_flag::kAnimatedFrames)) {
        for (std::size_t i = 1; i < std::min<std::size_t>(stage.frameTextures.size(), 4); ++i)
            bindOnNextUnit(stage.frameTextures[i], -1);
    }
    // The shared block is merely edited here; drawStagePasses applies it once a program is bound.
    if (engine::RenderState::StateBlock* block = r_GetStateBlock(SharedStateBlock::CulledBlended)) {
        const bool blend = (stage.flags & stage_flag::kBlend) != 0;
        block->setBlend(blend);
        // GL_ONE with GL_ZERO writes the source unchanged, so a stage without blending does not
        // inherit the previous stage's factors.
        block->setBlendFunc(blend ? stage.blendSrc : GL_ONE, blend ? stage.blendDst : GL_ZERO);
        block->setDepthWrite((stage.flags & stage_flag::kDepthWrite) != 0);
    }
}

// The following stages merged into this pass add their modifiers and first
// texture on the next unit; the index of the last stage of the pass.
std::size_t mergeStages(const ShaderScript& shader, std::size_t first) {
    // With stage 0 merged into 1 and stage 1 not merged further, a call with first = 0 returns 1.
    // The size test ignores the mark on the last stage. Merged stages contribute no blend state or
    // slots of their own; those come from the first.
    std::size_t last = first;
    while (shader.stages[last].mergedWithNext && last + 1 < shader.stages.size()) {
        ++last;
        r_ApplyTexMods(shader.stages[last]);
        bindOnNextUnit(stageTexture(shader.stages[last], 0), -1);
    }
    return last;
}

// Set once for the surface, since culling belongs to the shader and not to a stage. It takes
// effect when drawStagePasses applies the same block.
void applyCulling(const ShaderScript& shader) {
    if (engine::RenderState::StateBlock* block = r_GetStateBlock(SharedStateBlock::CulledBlended)) {
        block->setCullFaceSide(shader.cullFace);
        block->setCullFace((shader.flags & shader_flag::kCullFace) != 0);
    }
}

void applyBlock(SharedStateBlock which) {
    if (engine::RenderState::StateBlock* block = r_GetStateBlock(which))
        block->applyChanges();
}

// Points the samplers back at unit 0. It writes to the current program, so it has to run before
// another one is used.
void resetSamplers(const std::vector<std::int32_t>& samplers) {
    for (std::int32_t location : samplers)
        glUniform1i(location, 0);
}

constexpr float kSkyFadeSeconds = 30.0f;

// Makes the shader's named program current and gives a sky its colour and fade. On failure the
// current program is null, which the caller checks.
void useShaderOwnProgram(const ShaderScript& shader) {
    ShaderProgram* program = GetShaderProgramManager().GetProgram(shader.programName);
    r_UseProgram(program);
    program = r_CurrentProgram();
    if (program == nullptr || !(shader.flags & shader_flag::kSky))
        return;
    const SkyColourState& sky = r_SkyColour();
    if (program->u_fog_color >= 0)
        glUniform3fv(program->u_fog_color, 1, sky.colour);
    // The uniform gets the fade's progress rather than a time: 15 seconds after the switch gives
    // 0.5. It is not clamped, so 60 seconds gives 2.
    if (program->u_start_time_s >= 0)
        glUniform1f(program->u_start_time_s, sky.secondsSinceSwitch / kSkyFadeSeconds);
}

// Draws a shader's stages, merged ones together in one pass. Setting up and merging come before
// the program is bound because the variant's key reads the texture transform and stage colour from
// the layer state.
void drawStagePasses(SurfaceContext& context, const ShaderScript& shader, bool ownProgram) {
    for (std::size_t i = 0; i < shader.stages.size(); ++i) {
        const ShaderStage& stage = shader.stages[i];
        // Each stage chooses its own variant unless the shader brings a
        // program; GL keeps the last one until another is used.
        if (!ownProgram)
            drawState().program = nullptr;
        setupStage(context, stage);
        // Moves the loop to the last merged stage, so the next round starts after it. `stage`
        // still refers to the first stage of the pass.
        i = mergeStages(shader, i);
        std::vector<std::int32_t> samplers;
        // Without a program the pass is not drawn, but its textures are unbound all the same.
        if (bindProgramFor(context, &stage, samplers) != nullptr) {
            applyBlock(SharedStateBlock::CulledBlended);
            r_DrawIndexed(context);
        }
        r_UnbindStageTextures();
        resetSamplers(samplers);
    }
}

} // namespace

void r_DrawShaderSurface(SurfaceContext& context) {
    const ShaderScript* shader = shader_GetShader(context.shader.handle());
    if (shader == nullptr)
        return;
    // Tangents are asked for when normal maps are on and the surface has them, which spares the
    // skinning that work otherwise.
    r_PrepareVertices(context, !normalMapsOff() && context.HasTangents());
    r_ResetTextureTransform();
    applyCulling(*shader);
    // The flag alone is not enough: with an empty name the stages fall back to the common
    // variants.
    const bool ownProgram = (shader->flags & shader_flag::kProgram) && !shader->programName.empty();
    if (ownProgram) {
        useShaderOwnProgram(*shader);
        // Its stages are written for that program: without it (unknown,
        // or failed to build) the surface is not drawn at all.
        if (r_CurrentProgram() == nullptr)
            return;
    }
    // Positions and normals are the same for all stages and are set once; texture coordinates are
    // set in setupStage.
    setPositions(context);
    setNormals(context);
    drawStagePasses(context, *shader, ownProgram);
    disableAttributes();
}

// A surface with a bare texture instead of a shader: one pass with no stage, so there are no stage
// textures or blend settings, and the Culled block is applied in place of CulledBlended.
void r_DrawTextureSurface(SurfaceContext& context) {
    r_PrepareVertices(context, !normalMapsOff() && context.HasTangents());
    r_ResetTextureTransform();
    r_StageColour(context.flags, context.colourOverride, nullptr);
    setPositions(context);
    setTexCoords(context);
    setNormals(context);
    layer().nextTextureUnit = 0;
    bindOnNextUnit(context.shader.texturePointer(), -1);
    std::vector<std::int32_t> samplers;
    if (bindProgramFor(context, nullptr, samplers) != nullptr) {
        applyBlock(SharedStateBlock::Culled);
        r_DrawIndexed(context);
    }
    disableAttributes();
    r_UnbindStageTextures();
}

// --- the normals debug view ---

namespace {

constexpr float kSkinnedNormalLength = 15.0f;
constexpr float kNormalLength = 20.0f;
constexpr float kNormalViewReach = 5000.0f;
constexpr float kNormalPointSize = 5.0f;

engine::Vec3 transformed(const engine::Mat4& m, const float* p) {
    float point[3] = {p[0], p[1], p[2]};
    MatrixTransformPoint(m, point);
    return engine::Vec3(point[0], point[1], point[2]);
}

// Applies the column-major 3x3 and normalises the result, so the drawn lines keep their length
// under a scaled model. A zero vector is returned as it is instead of being divided by 0.
engine::Vec3 turned(const float normal[9], const float* v) {
    engine::Vec3 out(normal[0] * v[0] + normal[3] * v[1] + normal[6] * v[2],
                     normal[1] * v[0] + normal[4] * v[1] + normal[7] * v[2],
                     normal[2] * v[0] + normal[5] * v[1] + normal[8] * v[2]);
    const float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    return length > 0.0f ? engine::Vec3(out.x / length, out.y / length, out.z / length) : out;
}

// Emits the two ends of one segment, so it has to be called between glBegin(GL_LINES) and glEnd.
void line(const engine::Vec3& from, const engine::Vec3& direction, float length) {
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(from.x + direction.x * length, from.y + direction.y * length, from.z + direction.z * length);
}

bool withinReach(const engine::Vec3& point) {
    const engine::Vec3& camera = layer().currentView.cameraPosition;
    const float dx = point.x - camera.x, dy = point.y - camera.y, dz = point.z - camera.z;
    // Squares are compared, which needs no root: an offset of (3000, 4000, 0) gives 25,000,000,
    // exactly the limit, and still counts as within.
    return dx * dx + dy * dy + dz * dz <= kNormalViewReach * kNormalViewReach;
}

// Points first, then lines, as the primitive cannot change between glBegin and glEnd. Vertices are
// moved to world space here on the CPU; the loaded GL matrix takes them on from there.
void drawInstanceNormals(const SurfaceContext& context, const engine::Mat4& model, float length) {
    float normal[9];
    normalMatrix(model, normal);
    glColor3f(0, 0, 1);
    glBegin(GL_POINTS);
    for (std::int32_t v = 0; v < context.vertexCount; ++v) {
        const engine::Vec3 p = transformed(model, context.positions + 3 * v);
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    glBegin(GL_LINES);
    for (std::int32_t v = 0; v < context.vertexCount; ++v) {
        const engine::Vec3 p = transformed(model, context.positions + 3 * v);
        glColor3f(0, 0, 1);
        line(p, turned(normal, context.normals + 3 * v), length);
        if (context.tangents == nullptr)
            continue;
        glColor3f(1, 0, 0);
        // Six floats a vertex: vertex 2 has its tangent at floats 12 to 14 and its bitangent at 15
        // to 17.
        line(p, turned(normal, context.tangents + 6 * v), length);
        glColor3f(0, 1, 0);
        line(p, turned(normal, context.tangents + 6 * v + 3), length);
    }
    glEnd();
}

void drawNormalsView(const SurfaceContext& context) {
    // Immediate mode reads the vertices from CPU arrays, so a surface that has buffers alone shows
    // no normals.
    if (!client().debugFlag(RenderDebugFlag::Normal) || context.normals == nullptr || context.positions == nullptr ||
        context.instances == nullptr || context.vertexCount <= 0)
        return;
    r_UseProgram(nullptr);
    disableAttributes();
    // View and projection go into the modelview matrix as one product, with the projection stack
    // set to the identity.
    const engine::Mat4 projectionView = MatrixProduct(r_Projection(), layer().currentView.viewMatrix);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(projectionView.m);
    glPointSize(kNormalPointSize);
    const float length = context.weights != nullptr ? kSkinnedNormalLength : kNormalLength;
    for (const RenderInstance* instance : *context.instances) {
        // The first vertex decides for the whole instance, so a large surface is shown or left out
        // as one.
        if (withinReach(transformed(instance->transform, context.positions)))
            drawInstanceNormals(context, instance->transform, length);
    }
    glColor3f(1, 1, 1);
    glPointSize(1.0f);
    // The projection comes back from the stack. The modelview was not pushed and is left as the
    // identity.
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Every pass needs positions and indices to draw from: a surface without
// either (a damaged model's) would have GL read through a null array.
bool hasGeometry(const SurfaceContext& context) {
    const bool indices = context.indices != nullptr || context.buffers.indices != 0 ||
                         context.stripIndices != nullptr || context.buffers.stripIndices != 0;
    const bool vertices = context.positions != nullptr || context.buffers.positions != 0;
    return indices && vertices && context.vertexCount > 0;
}

} // namespace

// Colour pass entry. The program is cleared first so that the surface chooses its own, and again
// afterwards so that the next drawing inherits none.
void r_DrawSurface(SurfaceContext& context) {
    r_UseProgram(nullptr);
    if (!hasGeometry(context))
        return;
    if (context.shader.isTexture())
        r_DrawTextureSurface(context);
    else if (context.shader.isShader())
        r_DrawShaderSurface(context);
    // A surface without shader has no stages to draw in the colour pass.
    r_UseProgram(nullptr);
    // Runs after the drawing because the context then points at the blended or skinned vertices,
    // and the lines follow the animated pose.
    drawNormalsView(context);
}

// --- engine programs ---

namespace {

constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr float kRandomMax = 32767.0f;

float frac(float x) {
    // Rounds down rather than towards zero, so the result is in [0, 1) for negative input too:
    // -0.25 gives 0.75.
    return x - std::floor(x);
}

} // namespace

// Uploads just the matrices the program declares a use for. The program must be current, because
// setMatrix4 writes with plain glUniform calls.
void r_SetProgramMatrices(engine::GLProgram& program, const engine::Mat4& modelView) {
    if (program.getUsage() & engine::GLProgram::USAGE_MV_MATRIX)
        setMatrix4(program.getBuiltinUniformLocation(engine::GLProgram::UNIFORM_MV_MATRIX), modelView);
    if (program.getUsage() & engine::GLProgram::USAGE_MVP_MATRIX)
        setMatrix4(program.getBuiltinUniformLocation(engine::GLProgram::UNIFORM_MVP_MATRIX),
                   MatrixProduct(r_Projection(), modelView));
}

namespace {

void setBuiltin4(engine::GLProgram& program, engine::GLProgram::BuiltinUniform uniform, float x, float y, float z,
                 float w) {
    const float values[4] = {x, y, z, w};
    program.setUniformVec4Array(program.getBuiltinUniformLocation(uniform), values, 1);
}

float randomUnit() {
    // The remainder is 0 to 32767, so both 0 and 1 can come out, whatever the size of RAND_MAX.
    return static_cast<float>(std::rand() % 32768) / kRandomMax;
}

} // namespace

// The program is current: the frame uniforms' upload makes it so first.
void r_SetTimeUniforms(engine::GLProgram& program) {
    const float t = static_cast<float>(client().clientTimeMs) / kMillisecondsPerSecond;
    if (program.getUsage() & engine::GLProgram::USAGE_TIME) {
        // At 12500 ms t is 12.5 and the vector is (12.5, 0.5, 0.25, 0.125): the seconds, then
        // fractions that repeat every 1, 10 and 100 seconds.
        setBuiltin4(program, engine::GLProgram::UNIFORM_TIME, t, frac(t), frac(t / 10.0f), frac(t / 100.0f));
        setBuiltin4(program, engine::GLProgram::UNIFORM_SIN_TIME, std::sin(10.0f * t), std::sin(t / 4.0f),
                    std::sin(t / 2.0f), std::sin(t));
        setBuiltin4(program, engine::GLProgram::UNIFORM_COS_TIME, frac(t / 8.0f), frac(t / 4.0f), frac(t / 2.0f),
                    std::cos(t));
    }
    if (program.getUsage() & engine::GLProgram::USAGE_RANDOM01)
        setBuiltin4(program, engine::GLProgram::UNIFORM_RANDOM01, randomUnit(), randomUnit(), randomUnit(),
                    randomUnit());
}

// Connects this drawing to the engine's time uniforms and to the model flush; both take effect
// from this call on.
void r_InstallSurfaceHooks() {
    SetEngineTimeUniformsHook(&r_SetTimeUniforms);
    // The model flush takes the bone matrices and the skinned results along.
    r_SetModelFlushListener([] {
        r_FreePoseList();
        r_FreeSkinCache();
    });
}

SkyColourState& r_SkyColour() {
    static SkyColourState sky;
    return sky;
}

// --- shadow and depth passes ---

namespace {

// Null when the surface has no shader or the shader has no stages. The shadow pass then treats the
// surface as solid.
const ShaderStage* firstStage(const SurfaceContext& context) {
    const ShaderScript* shader = shader_GetShader(context.shader.handle());
    return shader != nullptr && !shader->stages.empty() ? &shader->stages.front() : nullptr;
}

// The level is a choice and a percentage in one: 35 gives 0.35, 1 stands for the default 0.2, and
// 0 leaves it to the stage.
float cutOutThreshold(const SurfaceContext& context, const ShaderStage* stage) {
    if (context.cutOutLevel >= 2)
        return static_cast<float>(context.cutOutLevel) / kPercent;
    if (context.cutOutLevel == 1)
        return kDefaultCutOut;
    return stage != nullptr ? stage->shadowDiscardThreshold : 1.0f;
}

// The face the shadow pass culls: the front, except that a cut-out surface
// whose shader culls its front faces (or both) keeps that choice reversed.
// Applied only under the "shadow-front" debug view; otherwise the shadow
// pass culls nothing.
void applyShadowCulling(const SurfaceContext& context, bool cutOut) {
    if (!client().debugFlag(RenderDebugFlag::ShadowFront))
        return;
    std::uint32_t side = GL_FRONT;
    const ShaderScript* shader = shader_GetShader(context.shader.handle());
    if (cutOut && shader != nullptr && (shader->flags & shader_flag::kCullFace)) {
        if (shader->cullFace == GL_FRONT)
            side = GL_BACK;
        else if (shader->cullFace == GL_FRONT_AND_BACK)
            side = GL_FRONT_AND_BACK;
    }
    if (engine::RenderState::StateBlock* block = r_GetStateBlock(SharedStateBlock::TwoSided)) {
        block->setCullFace(true);
        block->setCullFaceSide(side);
        block->applyChanges();
    }
}

// Draws with the discarding program and then puts the pass's program back, since the shadow
// drawing of other surfaces uses whatever is current.
void drawCutOutShadow(SurfaceContext& context, const ShaderStage& stage) {
    ShaderProgram* discard = GetShaderProgramManager().GetProgram(kShaderShadowMapRenderDiscard);
    ShaderProgram* plain = r_CurrentProgram();
    r_UseProgram(discard);
    // A current program that is not null also proves `discard` is not null, because r_UseProgram
    // was just given it.
    if (r_CurrentProgram() != nullptr && discard->u_shadow_map_discard >= 0)
        glUniform1f(discard->u_shadow_map_discard, cutOutThreshold(context, &stage));
    layer().nextTextureUnit = 0;
    bindOnNextUnit(stageTexture(stage, 0), -1);
    setTexCoords(context);
    setPositions(context);
    r_DrawIndexed(context);
    r_UnbindStageTextures();
    r_UseProgram(plain);
    // A solid surface drawn next sets no texture coordinates, and an array left enabled would
    // still be read from this surface's memory.
    glDisableVertexAttribArray(kAttribTexCoord);
}

} // namespace

// Chooses no program for a solid surface: the caller must have made the shadow pass's program
// current.
void r_DrawShadowSurface(SurfaceContext& context) {
    const ShaderStage* stage = firstStage(context);
    if (!hasGeometry(context) || (stage != nullptr && (stage->flags & stage_flag::kNoShadow)))
        return;
    // No tangents are requested, since the pass feeds positions and, for cut-outs, texture
    // coordinates.
    if (context.flags & surface_flag::kSkeletalPose)
        r_PrepareVertices(context, false);
    // A stage threshold of 1 counts as no cut-out; a lower one, or a level on the entity, sends
    // the surface through the discarding program.
    const bool cutOut = stage != nullptr && (context.cutOutLevel != 0 || stage->shadowDiscardThreshold < 1.0f);
    applyShadowCulling(context, cutOut);
    if (cutOut) {
        drawCutOutShadow(context, *stage);
        return;
    }
    setPositions(context);
    r_DrawIndexed(context);
}

// Positions alone, with the program the caller has made current. There is no cut-out here, so a
// surface with holes in its texture fills depth as if solid.
void r_DrawDepthSurface(SurfaceContext& context) {
    if (!hasGeometry(context))
        return;
    if (context.flags & surface_flag::kSkeletalPose)
        r_PrepareVertices(context, false);
    setPositions(context);
    applyBlock(SharedStateBlock::Culled);
    r_DrawIndexed(context);
}

// --- model surfaces ---

namespace {

// The low 16 bits of a context's flags describe the surface and its pose, so an entity may add its
// upper half only: 0x00050003 contributes 0x00050000.
constexpr std::uint32_t kEntityFlagMask = 0xFFFF0000u;
// The entity's colour slots: emission, physically-based scale, then the four
// object colours.
constexpr std::size_t kEmissionSlot = 0;
constexpr std::size_t kPbrSlot = 1;
constexpr std::size_t kFirstObjectColourSlot = 2;

// A shader set on the entity replaces that of all its surfaces. The refresh may rewrite the
// surface's own reference, which is why the surface is not const.
ShaderRef surfaceShader(ModelSurface& surface, const RenderEntity& entity) {
    if (entity.shaderHandle != 0)
        return ShaderRef::shader(entity.shaderHandle);
    // A texture flush frees the texture the surface was given at upload;
    // take it again by name rather than draw with a freed one.
    r_RefreshShaderRef(surface.shader, surface.shaderName);
    return surface.shader;
}

// Borrows pointers into the surface's vectors, so those must not be resized or freed while the
// context is in use. Empty vectors become null because the drawing tests pointers to see what a
// surface has.
void fillGeometry(SurfaceContext& context, const ModelSurface& surface) {
    context.vertexCount = surface.vertexCount;
    context.indexCount = surface.indexCount;
    context.frameCount = surface.frameCount;
    context.smoothAngle = surface.smoothAngle;
    context.positions = surface.positions.empty() ? nullptr : surface.positions.data();
    context.normals = surface.normals.empty() ? nullptr : surface.normals.data();
    context.texCoords = surface.texCoords.empty() ? nullptr : surface.texCoords.data();
    context.indices = surface.indices.empty() ? nullptr : surface.indices.data();
    context.stripIndices = surface.stripIndices.empty() ? nullptr : surface.stripIndices.data();
    context.stripIndexCount = static_cast<std::int32_t>(surface.stripIndices.size());
    context.tangents = surface.tangents.empty() ? nullptr : surface.tangents.data();
    context.weights = surface.weights.empty() ? nullptr : surface.weights.data();
    context.weightCounts = surface.weightCounts.empty() ? nullptr : surface.weightCounts.data();
    context.weightCount = static_cast<std::int32_t>(surface.weights.size());
    context.adjacency = surface.adjacency.empty() ? nullptr : &surface.adjacency;
    context.buffers = surface.buffers;
}

// Marks which kinds of colour the entity overrides, with 0 meaning none as in colourOr. One object
// colour is enough to set the shared bit.
std::uint32_t colourFlags(const RenderEntity& entity) {
    std::uint32_t flags = 0;
    if (entity.colorSlots[kEmissionSlot] != 0)
        flags |= surface_flag::kEmissionColour;
    if (entity.colorSlots[kPbrSlot] != 0)
        flags |= surface_flag::kPbrColour;
    for (std::size_t slot = kFirstObjectColourSlot; slot < std::size(entity.colorSlots); ++slot) {
        if (entity.colorSlots[slot] != 0)
            flags |= surface_flag::kObjectColours;
    }
    return flags;
}

// Has to run after the pose is built: for a skeletal model frameA then holds the base of its
// matrices in the pose list. Flags are added with |=, which keeps the pose bits already there.
void fillFromEntity(SurfaceContext& context, RenderEntity& entity, std::int32_t level) {
    context.skinned = entity.skinned;
    context.flags |= (entity.flags & kEntityFlagMask) | colourFlags(entity);
    context.cutOutLevel = entity.shadowDiscard;
    context.colourOverride = entity.color;
    if (entity.color != 0)
        context.flags |= surface_flag::kColourOverride;
    if (entity.hasUniforms) {
        context.flags |= surface_flag::kObjectParameters;
        std::copy(std::begin(entity.uniforms), std::end(entity.uniforms), context.objectParameters);
    }
    context.fog = entity.fog;
    context.featureFlag = entity.featureFlag;
    context.blendTexture = entity.blendTexture;
    // At the lowest quality only the nearest level keeps its detail texture.
    const bool lowestQuality = client().graphicsQuality == 0;
    // At quality 0, level 0 keeps its detail texture and level 1 loses it; at higher qualities all
    // levels keep it.
    const bool detail = !(lowestQuality && level != 0);
    context.detailScale = detail ? entity.detailParam : 0;
    context.detailTexture = detail ? entity.detailTexture : nullptr;
    context.frameA = entity.frameA;
    context.frameB = entity.frameB;
    context.blend = entity.frameFraction;
    context.poseKey = entity.poseKey;
    context.instances = &entity.instances;
}

// The normals view needs skinned vertices in CPU arrays, which a cache entry's buffers do not
// offer, so the cache is left out while it is on.
bool skinCacheConsulted(const RenderEntity& entity) {
    return entity.skinned != 0 && !client().debugFlag(RenderDebugFlag::Normal);
}

} // namespace

SurfaceContext r_ModelSurfaceContext(ModelSurface& surface, RenderEntity& entity, std::int32_t poseResult,
                                     const SkinCacheKey& firstKey, SkinCacheEntry* cacheEntry,
                                     std::int32_t surfaceIndex, std::int32_t poseBoneCount) {
    SurfaceContext context;
    // The pose result becomes the first flag bits; r_PrepareVertices decides from them between
    // blending, skinning and leaving the vertices alone.
    context.flags = static_cast<std::uint32_t>(poseResult);
    context.surfaceIndex = surfaceIndex;
    fillGeometry(context, surface);
    fillFromEntity(context, entity, firstKey.level);
    context.skinKey = firstKey;
    context.skinEntry = cacheEntry;
    context.poseBoneCount = poseBoneCount;
    context.shader = surfaceShader(surface, entity);
    return context;
}

// Builds a context of its own for the draw, so what the vertex preparation changes in it does not
// reach the model. A pass other than shadow or depth is drawn as colour.
void r_SubmitModelSurface(ModelSurface& surface, RenderEntity& entity, std::int32_t poseResult,
                          const SkinCacheKey& firstKey, SkinCacheEntry* cacheEntry, std::int32_t surfaceIndex,
                          std::int32_t poseBoneCount) {
    SurfaceContext context =
        r_ModelSurfaceContext(surface, entity, poseResult, firstKey, cacheEntry, surfaceIndex, poseBoneCount);
    if (r_RenderPass == render_pass::kShadowMap)
        r_DrawShadowSurface(context);
    else if (r_RenderPass == render_pass::kDepthOnly)
        r_DrawDepthSurface(context);
    else
        r_DrawSurface(context);
}

// Draws one surface of an entity or all of them at its level of detail. The cache is asked first,
// because building the pose is wasted work when all surfaces have their result there; a model that
// is not ready draws nothing.
void r_DrawModelEntity(RenderEntity& entity, std::int32_t layerCount, const PoseLayer* layers,
                       std::int32_t surfaceIndex) {
    ModelRecord* model = r_GetModel(entity.modelHandle);
    if (model == nullptr || model->State() != model_state::kReady)
        return;
    std::int8_t level = static_cast<std::int8_t>(entity.lodStep);
    const ModelLod* lod = r_ModelLod(*model, level);
    if (lod == nullptr || lod->surfaces.empty())
        return;
    // The surfaces have to be writable, since surfaceShader may refresh the texture reference
    // stored in them.
    auto& surfaces = const_cast<std::vector<ModelSurface>&>(lod->surfaces);
    const std::int32_t count = static_cast<std::int32_t>(surfaces.size());
    const auto keyOf = [&](std::int32_t surface) { return SkinCacheKey{entity.modelHandle, level, surface}; };
    const auto entryOf = [&](std::int32_t surface) {
        return r_FindSkinCacheEntry(keyOf(surface), entity.poseKey,
                                    surfaces[static_cast<std::size_t>(surface)].vertexCount);
    };

    // Every surface found in the cache: the pose need not be built at all.
    SkinCacheEntry* onlyEntry = nullptr;
    bool allCached = false;
    if (skinCacheConsulted(entity)) {
        // With one surface the entry found is passed on and needs no second lookup. With several,
        // the lookups here just decide whether a pose is needed.
        if (count == 1) {
            onlyEntry = entryOf(0);
            allCached = onlyEntry != nullptr;
        } else {
            allCached = true;
            for (std::int32_t i = 0; i < count; ++i)
                allCached = entryOf(i) != nullptr && allCached;
        }
    }
    // Kept when everything is cached: the surfaces must still count as skeletal to reach
    // r_SkinModel, which draws them from their entries. A bone count of 0 means "not known".
    std::int32_t poseResult = pose_result::kSkeletal;
    std::int32_t bones = 0;
    if (!allCached) {
        // One pose serves all surfaces of the entity, and it must exist before the first is
        // submitted because the contexts copy its base from the entity.
        poseResult = r_BuildPose(*model, level, entity, layers, layerCount);
        bones = std::max(0, model->Skeleton().boneCount);
    }

    if (count == 1) {
        r_SubmitModelSurface(surfaces[0], entity, poseResult, keyOf(0), onlyEntry, 0, bones);
        return;
    }
    // A surface the skinning looks up again by its key.
    if (surfaceIndex >= 0 && surfaceIndex < count) {
        r_SubmitModelSurface(surfaces[static_cast<std::size_t>(surfaceIndex)], entity, poseResult, keyOf(surfaceIndex),
                             nullptr, surfaceIndex, bones);
        return;
    }
    // An index outside the range, such as -1, means the whole model.
    for (std::int32_t i = 0; i < count; ++i)
        r_SubmitModelSurface(surfaces[static_cast<std::size_t>(i)], entity, poseResult, keyOf(i), nullptr, i, bones);
}
