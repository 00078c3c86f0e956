/*
 * Starts and ends the render layer and keeps its one shared record. Start-up stores the view's
 * size, feeds the shader and particle bundles to their parsers, times a test upload to set the
 * upload account's rate, and marks the layer ready last. The particle hooks and the measuring
 * clock sit in a static of their own, so they must be installed before start-up and they outlive a
 * reset of the record. Release frees the layer's parts in a fixed order and ends by resetting the
 * record.
 */
#include "classes/vantor/renderer/render_layer_state.h"

#include "classes/common/file_helper.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/particles.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

constexpr const char* kShaderBundle = "shaders/shaders.all";
constexpr const char* kParticleBundle = "shaders/particle.all";

// The upload measurement: a 1 MiB scratch block uploaded 8 times into an
// 8 MiB buffer.
constexpr std::size_t kScratchBytes = 1048576;
constexpr std::size_t kMeasureBufferBytes = 8388608;
constexpr int kMeasureUploads = 8;
constexpr double kMicrosecondsPerSecond = 1000000.0;

struct StartUpSeams {
    ParticleScriptHooks particles;
    std::function<std::int64_t()> clockMicroseconds;
};

// Built on first use, so a hook can be installed however early in the program's start the call
// comes.
StartUpSeams& seams() {
    static StartUpSeams installed;
    return installed;
}

std::int64_t nowMicroseconds() {
    if (seams().clockMicroseconds)
        return seams().clockMicroseconds();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Without a view there is no GL context to measure on.
engine::GLView* currentView() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    return director != nullptr ? director->getOpenGLView() : nullptr;
}

// Without a view the stored size stays as it was, which is 0 x 0 on a fresh record. Fractions are
// cut: 1279.8 becomes 1279.
void storeVisibleSize(RenderLayerState& state, engine::GLView* view) {
    if (view == nullptr)
        return;
    const engine::Size visible = view->getVisibleSize();
    state.viewportWidth = static_cast<std::int32_t>(visible.width);
    state.viewportHeight = static_cast<std::int32_t>(visible.height);
}

void readBundles() {
    const std::string shaders = ReadTextFile(kShaderBundle);
    if (!shaders.empty())
        shader_Read(shaders);
    const std::string particles = ReadTextFile(kParticleBundle);
    if (!particles.empty() && seams().particles.readScript)
        seams().particles.readScript(particles);
    // Runs even when the particle bundle was empty, and after readScript when it was not.
    if (seams().particles.init)
        seams().particles.init();
}

// GL errors of the measurement are not checked: a driver that refuses the
// buffer still gives a (fast) figure, and the pacing only needs an estimate.
void measureUploadRate() {
    // Built before the clock starts, so that allocating and zeroing the block does not count as
    // upload time.
    const std::vector<std::uint8_t> scratch(kScratchBytes);
    const std::int64_t start = nowMicroseconds();
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, kMeasureBufferBytes, nullptr, GL_STATIC_DRAW);
    // Every pass rewrites the first 1 MiB, so the loop moves 8 x 1048576 = 8388608 bytes, the
    // amount UploadRateForElapsed assumes. A change to the count or the block size must keep that
    // product equal to kMeasureBufferBytes.
    for (int i = 0; i < kMeasureUploads; ++i)
        glBufferSubData(GL_ARRAY_BUFFER, 0, kScratchBytes, scratch.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    const std::int64_t end = nowMicroseconds();
    GetUploadAccount().SetUploadRate(UploadRateForElapsed(end - start));
}

} // namespace

RenderLayerState& GetRenderLayerState() {
    static RenderLayerState state;
    return state;
}

void ResetRenderLayerState() {
    RenderLayerState& state = GetRenderLayerState();
    for (engine::RenderState::StateBlock* block : state.stateBlocks) {
        if (block != nullptr) {
            block->release();
        }
    }
    // Must follow the loop, or the references would be lost. It also nulls the block pointers, so
    // a second reset releases nothing twice.
    state = RenderLayerState();
}

void r_SetParticleScriptHooks(ParticleScriptHooks hooks) {
    seams().particles = std::move(hooks);
}

void r_SetUploadMeasureClock(std::function<std::int64_t()> clockMicroseconds) {
    seams().clockMicroseconds = std::move(clockMicroseconds);
}

// For 8000 us this gives 8388608 / 0.008 = 1048576000 bytes per second. The floor of 1 us also
// covers a clock that did not advance or ran backwards.
double UploadRateForElapsed(std::int64_t elapsedMicroseconds) {
    const double elapsed = static_cast<double>(std::max<std::int64_t>(elapsedMicroseconds, 1));
    return static_cast<double>(kMeasureBufferBytes) / (elapsed / kMicrosecondsPerSecond);
}

bool r_Init() {
    RenderLayerState& state = GetRenderLayerState();
    engine::GLView* view = currentView();
    storeVisibleSize(state, view);
    readBundles();
    // GLEW's glGenBuffers is a function pointer, null until GLEW has loaded it, so it is tested
    // before use. When the measurement is skipped, r_Init leaves the upload account's rate alone.
    if (view != nullptr && glGenBuffers != nullptr)
        measureUploadRate();
    r_InstallSurfaceHooks();
    state.ready = true;
    return true;
}

void r_ReleaseAll() {
    r_FreeAllModels();
    ps_FreeAllParticleSystems();
    shader_UnregisterAll();
    r_FreeAllTextures();
    // Again, so that no system outlives the scripts freed next.
    ps_FreeAllParticleSystems();
    ps_FreeScripts();
    ps_FreeSharedData();
    shader_FreeAll();
    ResetRenderLayerState();
}

std::int32_t r_GetViewWidth() {
    return GetRenderLayerState().viewportWidth;
}

std::int32_t r_GetViewHeight() {
    return GetRenderLayerState().viewportHeight;
}
