/*
 * Runs the engine's frame loop and owns what a frame works with, from scheduler and event
 * dispatcher to renderer, texture cache, scenes and matrix stacks. The first getInstance builds
 * these parts; setGLView then adds the window, sets up the projection and switches events on. A
 * scene handed in is merely queued, and drawScene swaps it in between update and drawing. mainLoop
 * does one frame per call, or the whole teardown once end() has asked for it. Model-view changes
 * go through a lazily copied scope matrix, so code touching that stack must materialize it first.
 */
#include "engine/frame/director.h"

#include "engine/core/autorelease_pool.h"
#include "engine/core/event_custom.h"
#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/value.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/console.h"
#include "engine/frame/stats_glyph_image.h"
#include "engine/image/image.h"
#include "engine/platform/application.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/user_default.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/animation_cache.h"
#include "engine/scene/drawing_primitives.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/label_atlas.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/text/font_atlas_cache.h"
#include "engine/text/font_fnt.h"
#include "engine/text/font_freetype.h"
#include "os/clock.h"

#include <GL/gl.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <new>

namespace engine {

namespace {

// Non-null from just before init until the destructor clears it. The release store pairs with the
// acquire loads, so a thread that reads the pointer sees a constructed object, though init may
// still be under way.
std::atomic<Director*> directorInstance{nullptr};

constexpr int kDefaultFramesPerSecond = 60;
constexpr std::size_t kSceneStackReserve = 15;
// While paused the loop still draws, at four frames a second, but the scheduler gets no updates.
constexpr float kPausedAnimationInterval = 0.25f;
constexpr std::int64_t kNanosecondsPerMicrosecond = 1000;
constexpr float kMicrosecondsPerSecond = 1000000.0f;

// The eye distance at which a 60-degree vertical field of view spans the
// window's height is height / this.
constexpr float kEyeDistanceDivisor = 1.1547005f;
constexpr float kFieldOfViewDegrees = 60.0f;
constexpr float kPerspectiveNear = 10.0f;
constexpr float kOrthographicNear = -1024.0f;
constexpr float kOrthographicFar = 1024.0f;

// Statistics: the glyph texture and the labels drawn from it.
constexpr const char* kStatsTextureKey = "/engine_fps_images";
constexpr int kStatsGlyphWidth = stats_glyphs::kCellWidth;
constexpr int kStatsGlyphHeight = stats_glyphs::kCellHeight;
constexpr char kStatsFirstGlyph = stats_glyphs::kFirstCharacter;
constexpr float kStatsLineHeight = 22.0f;
constexpr float kStatsRefreshSeconds = 0.5f;
// The two weights add up to 1, so a steady frame time is reproduced unchanged by the smoothing.
constexpr float kSecondsPerFrameKeep = 0.9f;
constexpr float kSecondsPerFrameTake = 0.1f;
// Room for the 9-character prefix, up to 20 digits of a 64-bit count and the terminator, 30 bytes
// in all; snprintf would cut off longer text.
constexpr std::size_t kStatsTextBytes = 32;

// A point before the divide by w; the position it stands for is x/w, y/w, z/w.
struct HomogeneousPoint {
    float x;
    float y;
    float z;
    float w;
};

// m x p, p a column vector.
HomogeneousPoint transformPoint(const Mat4& m, const HomogeneousPoint& p) {
    // The matrix is stored column by column, so a row's elements lie 4 apart: row 0 reads m[0],
    // m[4], m[8] and m[12], the last being the x translation.
    auto row = [&m, &p](int r) { return m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r] * p.w; };
    return {row(0), row(1), row(2), row(3)};
}

// Until the scene graph has transition scenes, no scene is one.
bool isTransitionScene(const Scene* /*scene*/) {
    return false;
}

} // namespace

// --- Singleton -------------------------------------------------------------

Director* Director::getInstance() {
    Director* director = directorInstance.load(std::memory_order_acquire);
    if (director == nullptr) {
        director = new Director();
        // Published before init, so that what init builds finds this director.
        directorInstance.store(director, std::memory_order_release);
        director->init();
    }
    return director;
}

// Null before the first getInstance and again after the destructor, so callers that must not
// create a director can ask here.
Director* Director::getInstanceIfExists() {
    return directorInstance.load(std::memory_order_acquire);
}

// The clock is held as a function pointer and read in nanoseconds; measureDeltaTime relies on that
// unit.
Director::Director() : timeSource_(&os::performanceCounter) {}

EventBus* Director::getEventBus() const {
    return eventDispatcher_;
}

bool Director::init() {
    setDefaultValues();
    sceneStack_.reserve(kSceneStackReserve);
    lastUpdate_ = timeSource_();
    console_ = new (std::nothrow) Console();
    setDebugMessageSink(console_);
    scheduler_ = new Scheduler();
    actionManager_ = new ActionManager();
    ActionManager* actionManager = actionManager_;
    // The scheduled function holds a plain pointer and takes no reference, so it must not run once
    // the action manager is gone; the destructor therefore releases the scheduler first.
    scheduler_->scheduleUpdate([actionManager](float dt) { actionManager->update(dt); }, actionManager_,
                               std::numeric_limits<std::int32_t>::min(), false);
    eventDispatcher_ = new EventDispatcher();
    // Stays disabled until the last step of setGLView, so events dispatched before there is a view
    // reach no listener.
    eventDispatcher_->setEnabled(false);
    createEvents();
    textureCache_ = new TextureCache();
    resetMatrixStacks();
    renderer_ = new Renderer();
    RenderState::initialize();
    return true;
}

// Each event object is built once and dispatched again and again, so one frame's events cost no
// allocation. Listeners find the director in the user data, except for the reset event, which
// carries none.
void Director::createEvents() {
    auto make = [this](const char* name, bool carriesDirector) {
        EventCustom* event = new EventCustom(name);
        if (carriesDirector) {
            event->setUserData(this);
        }
        return event;
    };
    eventBeforeSetNextScene_ = make("director_before_set_next_scene", true);
    eventAfterSetNextScene_ = make("director_after_set_next_scene", true);
    eventAfterDraw_ = make("director_after_draw", true);
    eventBeforeDraw_ = make("director_before_draw", true);
    eventAfterVisit_ = make("director_after_visit", true);
    eventBeforeUpdate_ = make("director_before_update", true);
    eventAfterUpdate_ = make("director_after_update", true);
    eventProjectionChanged_ = make("director_projection_changed", true);
    eventResetDirector_ = make("director_reset", false);
}

void Director::setDefaultValues() {
    Configuration* configuration = Configuration::getInstance();
    int fps = configuration->getValue("engine.fps", Value(kDefaultFramesPerSecond)).asInt();
    // 1.0 keeps the division in floating point: 60 frames per second give about 0.01667 s, where
    // an integer division would give 0.
    animationInterval_ = static_cast<float>(1.0 / fps);
    keptAnimationInterval_ = animationInterval_;
    displayStats_ = configuration->getValue("engine.display_fps", Value(false)).asBool();
    std::string kind = configuration->getValue("engine.gl.projection", Value("3d")).asString();
    // An unknown word matches no branch and leaves projection_ at the value it had.
    if (kind == "3d") {
        projection_ = Projection::THREE_D;
    } else if (kind == "2d") {
        projection_ = Projection::TWO_D;
    } else if (kind == "custom") {
        projection_ = Projection::CUSTOM;
    }
    Image::setPvrV2HasPremultipliedAlpha(
        configuration->getValue("engine.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

Director::~Director() {
    for (LabelAtlas** label : {&fpsLabel_, &drawCallsLabel_, &drawVerticesLabel_}) {
        if (*label != nullptr) {
            (*label)->release();
            *label = nullptr;
        }
    }
    // After reset() this pointer, the labels and the scene stack are already empty, so on
    // mainLoop's teardown path these releases find nothing to do.
    if (runningScene_ != nullptr) {
        runningScene_->release();
    }
    scheduler_->release();
    actionManager_->release();
    for (EventCustom* event :
         {eventBeforeSetNextScene_, eventAfterSetNextScene_, eventAfterDraw_, eventBeforeDraw_, eventAfterVisit_,
          eventBeforeUpdate_, eventAfterUpdate_, eventProjectionChanged_, eventResetDirector_}) {
        event->release();
    }
    delete renderer_;
    // Other threads may be logging into the console: it goes only once the
    // log has let go of it.
    setDebugMessageSink(nullptr);
    delete console_;
    eventDispatcher_->release();
    Configuration::destroyInstance();
    directorInstance.store(nullptr, std::memory_order_release);
    for (Scene* scene : sceneStack_) {
        scene->release();
    }
}

void Director::setRunningScene(Scene* scene) {
    // Retained before the old scene is released, so passing the scene that is already running
    // cannot destroy it in between.
    if (scene != nullptr) {
        scene->retain();
    }
    if (runningScene_ != nullptr) {
        runningScene_->release();
    }
    runningScene_ = scene;
}

// --- View and projection ---------------------------------------------------

void Director::setGLView(GLView* view) {
    if (view == glView_) {
        return;
    }
    if (view == nullptr) {
        log("Director: a null GL view was refused");
        return;
    }
    Configuration::getInstance()->collectGpuInfo();
    // The director holds its own reference to the view. On a later change of view it is released
    // here; at teardown the view's end() gives it up.
    view->retain();
    if (glView_ != nullptr) {
        glView_->release();
    }
    glView_ = view;
    glView_->setPictureReader(&readWindowPicture);
    // Must come before setProjection, which computes from windowSize_ and returns early while a
    // side is 0.
    windowSize_ = glView_->getDesignResolutionSize();
    // The labels are rebuilt at the next showStats, with a texture made for the new view.
    statsLabelsStale_ = true;
    // Blending for premultiplied alpha: the source colour is added as it is, and the target is
    // dimmed by the source's alpha.
    GLStateCache::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    renderer_->setDepthTest(false);
    // Applies the kind already chosen, by configuration or an earlier call, to the new window
    // size.
    setProjection(projection_);
    renderer_->initGLView();
    // Last, so that not even this first projection event reaches a listener.
    eventDispatcher_->setEnabled(true);
}

void Director::setViewport() {
    if (glView_ != nullptr) {
        glView_->setViewPortInPoints(0.0f, 0.0f, windowSize_.width, windowSize_.height);
    }
}

void Director::setProjection(Projection kind) {
    float width = windowSize_.width;
    float height = windowSize_.height;
    // Without a size there is no aspect ratio to compute. Nothing changes then: projection_ keeps
    // its old kind and no event goes out.
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    if (glView_ != nullptr) {
        setViewport();
    }
    // CUSTOM matches neither branch, so both matrices stay as they are; the event at the end is
    // where a listener can load its own.
    if (kind == Projection::TWO_D) {
        Mat4 orthographic;
        Mat4::createOrthographicBounds(0.0f, width, 0.0f, height, kOrthographicNear, kOrthographicFar, &orthographic);
        loadMatrix(MatrixStackType::PROJECTION, orthographic);
        loadIdentityMatrix();
    } else if (kind == Projection::THREE_D) {
        // For a height of 640 the eye stands at about 554.26; half the field of view, 30 degrees,
        // then spans 554.26 x 0.57735 = 320, half the height. Content at z = 0 thus fills the
        // window exactly, one unit per design unit.
        float eyeZ = height / kEyeDistanceDivisor;
        Mat4 perspective;
        // The far plane lies half a window height behind z = 0. With a height of 640 it is about
        // 874.26 from the eye, so content deeper than z = -320 is clipped.
        Mat4::createPerspective(kFieldOfViewDegrees, width / height, kPerspectiveNear, eyeZ + height / 2.0f,
                                &perspective);
        Mat4 lookAt;
        // The camera looks straight at the window's centre with y up, which puts the origin of z =
        // 0 in the lower left corner, as in the 2D projection.
        Mat4::createLookAt(Vec3(width / 2.0f, height / 2.0f, eyeZ), Vec3(width / 2.0f, height / 2.0f, 0.0f),
                           Vec3(0.0f, 1.0f, 0.0f), &lookAt);
        Mat4 combined;
        // The view transform goes into the projection matrix, so the model-view stack can start
        // from identity and carry scene transforms alone.
        Mat4::multiply(perspective, lookAt, &combined);
        loadMatrix(MatrixStackType::PROJECTION, combined);
        loadIdentityMatrix();
    }
    projection_ = kind;
    dispatch(eventProjectionChanged_);
}

Size Director::getVisibleSize() const {
    return glView_ != nullptr ? glView_->getVisibleSize() : Size();
}

Vec2 Director::getVisibleOrigin() const {
    return glView_ != nullptr ? glView_->getVisibleOrigin() : Vec2();
}

Vec2 Director::convertWindowToGL(const Vec2& windowPoint) const {
    if (glView_ == nullptr) {
        return Vec2();
    }
    Mat4 clip = getClipTransform();
    // Elements 14 and 15 are z and w of the transformed origin, so this is the origin's depth
    // after the divide. The window point is taken back into the scene at that depth.
    float zClip = clip.m[14] / clip.m[15];
    Size design = glView_->getDesignResolutionSize();
    Mat4 inverse = clip;
    inverse.invert();
    // Maps the window to the range -1 to 1 and flips y, which grows downwards in window points. In
    // a 960 x 640 design, (480, 160) becomes (0, 0.5).
    HomogeneousPoint glPoint = transformPoint(inverse, {2.0f * windowPoint.x / design.width - 1.0f,
                                                        1.0f - 2.0f * windowPoint.y / design.height, zClip, 1.0f});
    // The inverse of a perspective matrix generally yields a w other than 1, so the result must be
    // divided by it.
    return Vec2(glPoint.x / glPoint.w, glPoint.y / glPoint.w);
}

// --- Matrix stacks ---------------------------------------------------------

// An open scope is marked at the depth it began at, so that its end trims
// what is pushed on the fresh stack as it would have on the old one.
void Director::resetMatrixStacks() {
    if (modelViewSource_ != nullptr) {
        modelViewMarks_.push_back({modelViewSource_, modelViewStack_.size()});
        modelViewSource_ = nullptr;
    }
    modelViewStack_.clear();
    projectionStacks_.clear();
    // Each stack starts with one matrix, because push, load and the getters read its top without
    // checking for an empty stack.
    modelViewStack_.push_back(Mat4::IDENTITY);
    projectionStacks_.push_back({Mat4::IDENTITY});
}

// Nothing changes the stack while a scope's matrix is the top without
// coming here first, so the stack's size is still the one the scope began at.
void Director::materializeModelView() {
    // While this pointer is set, the model-view top is the matrix it points to, not a stack entry.
    // Copying it happens here, on the first change: at size 3 the mark gets depth 3 and the copy
    // becomes the fourth entry.
    if (modelViewSource_ != nullptr) {
        modelViewMarks_.push_back({modelViewSource_, modelViewStack_.size()});
        modelViewStack_.push_back(*modelViewSource_);
        modelViewSource_ = nullptr;
    }
}

// A scope whose matrix stopped being the top without a mark of its own
// (another scope was begun in its drawing and never ended) has nothing of
// its own on the stack.
void Director::dropModelViewScope(const Mat4* source) {
    // The source pointer serves as the scope's identity; a last mark with another source belongs
    // to another scope and must stay.
    if (modelViewMarks_.empty() || modelViewMarks_.back().source != source) {
        return;
    }
    const std::size_t depth = modelViewMarks_.back().depth;
    modelViewMarks_.pop_back();
    // Trims the scope's copy and whatever was pushed on top of it: with depth 2 and five entries,
    // three go. A stack already at or below the depth is left alone.
    if (modelViewStack_.size() > depth) {
        modelViewStack_.resize(depth);
    }
}

// The last mark is another scope's when the child took none or took one
// and left the stack alone; the top is then as the child's visit left it.
void Director::settleMarkedModelView(const ModelViewHandOver& handOver, const Mat4* source) {
    // Still the same pointer means the child changed nothing on the stack, so handing back the
    // outer scope's pointer is enough. Otherwise the marks are read without a check for emptiness,
    // so at least one must exist by then.
    if (modelViewSource_ == source) {
        modelViewSource_ = handOver.outerSource;
    } else if (modelViewMarks_.back().source == source) {
        // Removes the child's copy and its mark before the outer matrix becomes the top again; the
        // other way round, the stack would keep the child's entries beneath it.
        dropModelViewScope(source);
        modelViewSource_ = handOver.outerSource;
    }
}

std::vector<Mat4>* Director::stackOf(MatrixStackType type) {
    if (type == MatrixStackType::MODELVIEW) {
        // Callers are about to change the stack, so a scope's matrix is copied onto it first.
        // Changes then hit the copy and not the matrix the scope points to.
        materializeModelView();
        return &modelViewStack_;
    }
    if (type == MatrixStackType::PROJECTION) {
        return &projectionStacks_[0];
    }
    // Any other type yields null, which turns push, pop and load into no-ops.
    return nullptr;
}

void Director::pushMatrix(MatrixStackType type) {
    if (std::vector<Mat4>* stack = stackOf(type)) {
        // The argument refers into the same vector; push_back has to handle that even when it
        // reallocates.
        stack->push_back(stack->back());
    }
}

void Director::popMatrix(MatrixStackType type) {
    if (std::vector<Mat4>* stack = stackOf(type)) {
        // Each pop must match an earlier push, as popping the last entry would leave the stack
        // without a top.
        stack->pop_back();
    }
}

void Director::loadMatrix(MatrixStackType type, const Mat4& matrix) {
    if (std::vector<Mat4>* stack = stackOf(type)) {
        stack->back() = matrix;
    }
}

void Director::loadIdentityMatrix() {
    materializeModelView();
    modelViewStack_.back() = Mat4::IDENTITY;
}

const Mat4& Director::getMatrix(MatrixStackType type) const {
    // Reads the top without materializing it, so looking costs no copy. The reference may point
    // into a stack and can dangle after the next push; copy the matrix to keep it. Types other
    // than PROJECTION get the model-view top.
    return type == MatrixStackType::PROJECTION ? projectionStacks_[0].back() : modelViewTop();
}

const Mat4& Director::getProjectionMatrix(std::size_t index) const {
    // The index is not checked. resetMatrixStacks leaves a single projection stack, at index 0.
    return projectionStacks_[index].back();
}

Mat4 Director::getClipTransform() const {
    Mat4 clip;
    Mat4::multiply(projectionStacks_[0].back(), modelViewTop(), &clip);
    return clip;
}

// --- Scenes and the frame loop ---------------------------------------------

void Director::runFirstScene(Scene* scene) {
    if (scene == nullptr) {
        log("Director: a null first scene was refused");
        return;
    }
    scene->retain();
    // The stack owns the reference just taken. nextScene_ holds none of its own and relies on the
    // stack's until the switch.
    sceneStack_.push_back(scene);
    nextScene_ = scene;
    startAnimation();
}

void Director::replaceScene(Scene* scene) {
    if (scene == nullptr) {
        log("Director: a null scene was refused");
        return;
    }
    if (sceneStack_.empty()) {
        runFirstScene(scene);
        return;
    }
    if (scene == sceneStack_.back()) {
        return;
    }
    // The scene that has not started yet, or the running one, gives its
    // place up; the running scene goes at the switch, with its schedules.
    scene->retain();
    // The running scene survives this release through the reference switchToNextScene took for
    // runningScene_. A scene queued but not yet started has no such reference, which is why
    // nextScene_ is overwritten right below.
    sceneStack_.back()->release();
    sceneStack_.back() = scene;
    nextScene_ = scene;
    cleanupReplacedScene_ = true;
}

void Director::startAnimation() {
    lastUpdate_ = timeSource_();
    invalid_ = false;
    if (Application* application = Application::getInstance()) {
        application->setAnimationInterval(animationInterval_);
    }
    // Makes the next frame report zero elapsed time, so time spent stopped does not reach the
    // scheduler as one huge step.
    nextDeltaTimeZero_ = true;
}

void Director::stopAnimation() {
    invalid_ = true;
}

void Director::setAnimationInterval(float seconds) {
    animationInterval_ = seconds;
    // While stopped the value is merely stored, and startAnimation passes it on later. While
    // running, the restart hands it to the application and makes the next frame's delta zero.
    if (!invalid_) {
        stopAnimation();
        startAnimation();
    }
}

void Director::pause() {
    if (paused_) {
        return;
    }
    // Must be saved before the next call overwrites animationInterval_, as resume() restores it
    // from here.
    keptAnimationInterval_ = animationInterval_;
    setAnimationInterval(kPausedAnimationInterval);
    paused_ = true;
}

void Director::resume() {
    if (!paused_) {
        return;
    }
    setAnimationInterval(keptAnimationInterval_);
    paused_ = false;
    deltaTime_ = 0.0f;
    nextDeltaTimeZero_ = true;
}

void Director::end() {
    // Just a request: the teardown waits for the next mainLoop call, so the frame in progress can
    // finish with its objects intact.
    purgeRequested_ = true;
}

void Director::mainLoop() {
    // Checked before invalid_, so that end() still takes effect after stopAnimation().
    if (purgeRequested_) {
        purgeRequested_ = false;
        reset();
        if (glView_ != nullptr) {
            // The view gives up the director's reference itself.
            glView_->end();
            glView_ = nullptr;
        }
        // May destroy the director, so nothing after it may touch a member.
        release();
        return;
    }
    if (invalid_) {
        return;
    }
    drawScene();
    // Emptied after the frame, so objects autoreleased during it stay usable until it ends.
    AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void Director::drawScene() {
    measureDeltaTime();
    if (glView_ != nullptr) {
        glView_->pollEvents();
    }
    if (!paused_) {
        dispatch(eventBeforeUpdate_);
        scheduler_->update(deltaTime_);
        dispatch(eventAfterUpdate_);
    }
    dispatch(eventBeforeDraw_);
    // Scenes change here, after the scheduler's update and before drawing, so a scheduled callback
    // that asks for a new scene does not lose the running one beneath it.
    if (nextScene_ != nullptr) {
        switchToNextScene();
    }
    // Paired with the pop after rendering, so what the frame loads into this entry does not reach
    // the base matrix.
    pushMatrix(MatrixStackType::MODELVIEW);
    if (runningScene_ != nullptr) {
        renderer_->clearDrawStats();
        if (glView_ != nullptr) {
            runningScene_->render(renderer_, Mat4::IDENTITY, nullptr);
        }
        dispatch(eventAfterVisit_);
    }
    if (displayStats_) {
        showStats();
    }
    renderer_->render();
    dispatch(eventAfterDraw_);
    popMatrix(MatrixStackType::MODELVIEW);
    ++totalFrames_;
    if (glView_ != nullptr) {
        glView_->swapBuffers();
        if (!framePresented_) {
            framePresented_ = true;
            afterFirstFramePresented();
        }
    }
    if (displayStats_) {
        // An example: with 0.0167 s so far, a single slow frame of 0.1 s moves the value to about
        // 0.025 s, so one hitch shows without taking over.
        smoothedSecondsPerFrame_ = smoothedSecondsPerFrame_ * kSecondsPerFrameKeep + deltaTime_ * kSecondsPerFrameTake;
        secondsPerFrame_ = smoothedSecondsPerFrame_;
    }
}

void Director::measureDeltaTime() {
    std::int64_t now = timeSource_();
    if (nextDeltaTimeZero_) {
        deltaTime_ = 0.0f;
        nextDeltaTimeZero_ = false;
        lastUpdate_ = now;
        return;
    }
    std::int64_t nanoseconds = now - lastUpdate_;
    // The integer division drops what is below a microsecond: 16,666,667 ns become 16,666
    // microseconds, or 0.016666 s.
    deltaTime_ = static_cast<float>(nanoseconds / kNanosecondsPerMicrosecond) / kMicrosecondsPerSecond;
    lastUpdate_ = now;
    // A clock that steps backwards counts as no time, so the scheduler gets no negative delta.
    if (deltaTime_ < 0.0f) {
        deltaTime_ = 0.0f;
    }
}

void Director::switchToNextScene() {
    dispatch(eventBeforeSetNextScene_);
    bool runningIsTransition = isTransitionScene(runningScene_);
    bool nextIsTransition = isTransitionScene(nextScene_);
    // The old scene leaves completely before the new one enters, so the two are not both active
    // during the switch.
    if (!nextIsTransition && runningScene_ != nullptr) {
        runningScene_->onExitTransitionStarting();
        runningScene_->onExit();
    }
    // Set by replaceScene alone. The cleanup needs the old scene alive, so it comes before the
    // release below, which may destroy it.
    if (cleanupReplacedScene_ && runningScene_ != nullptr) {
        runningScene_->cleanup();
    }
    cleanupReplacedScene_ = false;
    if (runningScene_ != nullptr) {
        runningScene_->release();
    }
    runningScene_ = nextScene_;
    // A reference besides the stack's: replaceScene may drop the stack's while this scene is still
    // running.
    runningScene_->retain();
    // Cleared before onEnter, as is the cleanup flag. If the entering scene calls replaceScene,
    // its request then survives and is served in the next frame.
    nextScene_ = nullptr;
    if (!runningIsTransition) {
        runningScene_->onEnter();
        runningScene_->onEnterTransitionFinished();
    }
    dispatch(eventAfterSetNextScene_);
}

void Director::dispatch(EventCustom* event) {
    eventDispatcher_->dispatchEvent(event);
}

// The built-in programs the first frame did not ask for: built now, when they
// no longer delay what the player first sees, rather than when some later
// frame first needs one.
void Director::afterFirstFramePresented() {
    // Uses the existing cache alone; with none there is nothing to complete, and none is created
    // for it.
    if (GLProgramCache* programs = GLProgramCache::getInstanceIfExists()) {
        programs->loadRemainingPrograms();
    }
}

// --- Reset -----------------------------------------------------------------

void Director::reset() {
    if (runningScene_ != nullptr) {
        runningScene_->onExit();
        runningScene_->cleanup();
        runningScene_->release();
    }
    runningScene_ = nullptr;
    nextScene_ = nullptr;
    cleanupReplacedScene_ = false;
    // Sent before the listeners are removed below, as this is their last chance to let go of what
    // the reset destroys.
    dispatch(eventResetDirector_);
    scheduler_->unscheduleAll();
    eventDispatcher_->removeAllEventListeners();
    while (!sceneStack_.empty()) {
        Scene* scene = sceneStack_.back();
        // Popped before the release, so code run by the scene's destruction no longer finds it on
        // the stack.
        sceneStack_.pop_back();
        scene->release();
    }
    // From here mainLoop draws nothing until startAnimation clears the flag.
    invalid_ = true;
    // The labels draw from a texture of the texture cache, so they go while that cache still
    // exists.
    releaseStatsLabels();
    // The loader thread reads files through the file utilities, which the
    // purge destroys: it must have ended first.
    textureCache_->stopLoaderThread();
    purgeEngineSingletons();
    resetMatrixStacks();
    GLStateCache::invalidateStateCache();
    RenderState::finalize();
    textureCache_->stopLoaderThread();
    textureCache_->release();
    textureCache_ = nullptr;
}

// The engine's caches and singletons go with the director's reset; their
// next getInstance builds fresh ones, so nobody may keep them across it.
void Director::purgeEngineSingletons() {
    FNTConfigRemoveCache();
    FontAtlasCache::purgeCachedData();
    FontFreeType::shutdownFreeType();
    FontFreeType::clearFontDataCache();
    DrawPrimitives::reset();
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    GLProgramState::clearCache();
    GLProgramCache::destroyInstance();
    // The pool first: a file job still running finishes on the file
    // utilities, which must outlive it.
    WorkerTaskPool::destroyInstance();
    FileUtils::destroyInstance();
    UserDefault::destroyInstance();
}

void Director::releaseStatsLabels() {
    // Walks over the addresses of the members, so that each can be set to null; showStats takes
    // null as "no label" and draws nothing.
    for (LabelAtlas** label : {&fpsLabel_, &drawCallsLabel_, &drawVerticesLabel_}) {
        if (*label != nullptr) {
            (*label)->release();
            *label = nullptr;
        }
    }
}

// --- Statistics ------------------------------------------------------------

void Director::showStats() {
    // The flag is cleared even when no labels could be made, so a failed decode is not repeated
    // each frame but tried again after the next change of view.
    if (statsLabelsStale_) {
        createStatsLabel();
        statsLabelsStale_ = false;
    }
    ++statsFrames_;
    statsTime_ += deltaTime_;
    if (!displayStats_ || fpsLabel_ == nullptr || drawCallsLabel_ == nullptr || drawVerticesLabel_ == nullptr) {
        return;
    }
    char text[kStatsTextBytes];
    // The rate is an average over at least half a second: 31 frames in 0.51 s show as 60.8. The
    // test also keeps the divisor above zero.
    if (statsTime_ > kStatsRefreshSeconds) {
        std::snprintf(text, sizeof text, "%.1f / %.3f", statsFrames_ / statsTime_, secondsPerFrame_);
        fpsLabel_->setString(text);
        statsTime_ = 0.0f;
        statsFrames_ = 0;
    }
    int drawCalls = renderer_->getDrawnBatches();
    // The text is rebuilt just when the number differs from the one shown, which spares the
    // formatting and the label update in steady scenes.
    if (drawCalls != shownDrawCalls_) {
        std::snprintf(text, sizeof text, "GL calls:%6lu", static_cast<unsigned long>(drawCalls));
        drawCallsLabel_->setString(text);
        shownDrawCalls_ = drawCalls;
    }
    int drawVertices = renderer_->getDrawnVertices();
    if (drawVertices != shownDrawVertices_) {
        std::snprintf(text, sizeof text, "GL verts:%6lu", static_cast<unsigned long>(drawVertices));
        drawVerticesLabel_->setString(text);
        shownDrawVertices_ = drawVertices;
    }
    drawVerticesLabel_->visit(renderer_, Mat4::IDENTITY, 0);
    drawCallsLabel_->visit(renderer_, Mat4::IDENTITY, 0);
    fpsLabel_->visit(renderer_, Mat4::IDENTITY, 0);
}

void Director::createStatsLabel() {
    std::string fpsText = "00.0";
    std::string drawCallsText = "000";
    std::string drawVerticesText = "00000";
    // A rebuild carries over the texts on display. The counters refresh on change alone, so
    // placeholders would otherwise stay until the numbers next differ.
    if (fpsLabel_ != nullptr && drawCallsLabel_ != nullptr && drawVerticesLabel_ != nullptr) {
        fpsText = fpsLabel_->getString();
        drawCallsText = drawCallsLabel_->getString();
        drawVerticesText = drawVerticesLabel_->getString();
    }
    releaseStatsLabels();
    // Frees the key after the labels let go of the old texture, so that createStatsTexture can
    // store a new one under it.
    textureCache_->removeTextureForKey(kStatsTextureKey);
    FileUtils::getInstance()->clearFullPathCache();
    Texture2D* texture = createStatsTexture();
    if (texture == nullptr) {
        return;
    }
    fpsLabel_ = createStatsLabelWith(fpsText, texture);
    drawCallsLabel_ = createStatsLabelWith(drawCallsText, texture);
    drawVerticesLabel_ = createStatsLabelWith(drawVerticesText, texture);
    // Cut to whole units: a scale factor of 1.5 gives 22 / 1.5 = 14.67, so 14. The lines then sit
    // 0, 14 and 28 above the visible origin, with the frame rate at the bottom.
    float lineHeight = static_cast<float>(static_cast<int>(kStatsLineHeight / contentScaleFactor_));
    Vec2 origin = getVisibleOrigin();
    drawVerticesLabel_->setPosition(Vec2(origin.x, origin.y + 2.0f * lineHeight));
    drawCallsLabel_->setPosition(Vec2(origin.x, origin.y + lineHeight));
    fpsLabel_->setPosition(origin);
}

LabelAtlas* Director::createStatsLabelWith(const std::string& text, Texture2D* texture) {
    LabelAtlas* label = LabelAtlas::create();
    // This reference belongs to the director's label member and is given back by
    // releaseStatsLabels or the destructor.
    label->retain();
    label->setIgnoreContentScaleFactor(true);
    label->initWithString(text, texture, kStatsGlyphWidth, kStatsGlyphHeight, kStatsFirstGlyph);
    // Undoes the content scale, so the glyphs keep their pixel size: at a factor of 2 the label is
    // drawn at half scale.
    label->setScale(1.0f / contentScaleFactor_);
    return label;
}

// The built-in glyph image, decoded into a texture of the texture cache under
// kStatsTextureKey in 16-bit RGBA; null (and no labels) when it does not
// decode.
Texture2D* Director::createStatsTexture() {
    // The default format is shared by the whole engine, so it is changed just for this one texture
    // and put back whether or not the image decodes.
    const Texture2D::PixelFormat savedFormat = Texture2D::defaultPixelFormat;
    Texture2D::defaultPixelFormat = Texture2D::PixelFormat::RGBA4444;
    Texture2D* texture = nullptr;
    auto* image = new Image();
    if (image->initWithImageData(stats_glyphs::kPng, static_cast<std::int32_t>(stats_glyphs::kPngBytes))) {
        texture = textureCache_->addImage(image, kStatsTextureKey);
    } else {
        log("Director: the statistics glyph image does not decode; no statistics labels");
    }
    // Drops the reference that came with new; the texture does not depend on the director keeping
    // the image.
    image->release();
    Texture2D::defaultPixelFormat = savedFormat;
    return texture;
}

} // namespace engine
