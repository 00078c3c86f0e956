#pragma once

#include "engine/core/geometry.h"
#include "engine/core/mat4.h"
#include "engine/core/ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class ActionManager;
class Console;
class EventBus;
class EventCustom;
class EventDispatcher;
class GLView;
class LabelAtlas;
class Renderer;
class Scene;
class Scheduler;
class Texture2D;
class TextureCache;

// The engine's singleton that owns the frame: the scheduler, the action
// manager, the event dispatcher, the texture cache, the renderer and the
// debug console; the GL view, the running scene and the scene stack; the
// matrix stacks and the projection. The application's run loop calls
// mainLoop once per due frame. Game code reaches every engine service here.
class Director : public Ref {
public:
    enum class Projection : std::int32_t {
        TWO_D = 0,
        THREE_D = 1,
        CUSTOM = 2,
    };
    enum class MatrixStackType : std::int32_t {
        MODELVIEW = 0,
        PROJECTION = 1,
    };

    // The singleton; the first call builds it (on the main thread).
    static Director* getInstance();
    // The singleton when it exists, else null; never builds one. Safe to
    // call from any thread.
    static Director* getInstanceIfExists();

    // The clock of the frame's delta time: monotonic nanoseconds. Tests
    // replace it to drive the delta time.
    using TimeSource = std::int64_t (*)();
    void setTimeSource(TimeSource source) { timeSource_ = source; }

    // --- accessors
    Scheduler* getScheduler() const { return scheduler_; }
    ActionManager* getActionManager() const { return actionManager_; }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_; }
    // The dispatcher as the layers below the scene graph see it.
    EventBus* getEventBus() const;
    GLView* getOpenGLView() const { return glView_; }
    TextureCache* getTextureCache() const { return textureCache_; }
    Scene* getRunningScene() const { return runningScene_; }
    Renderer* getRenderer() const { return renderer_; }
    Console* getConsole() const { return console_; }
    const Size& getWindowSize() const { return windowSize_; }
    float getContentScaleFactor() const { return contentScaleFactor_; }
    std::uint32_t getTotalFrames() const { return totalFrames_; }
    // Whether a frame has been swapped onto the view's screen yet.
    bool hasPresentedFrame() const { return framePresented_; }
    float getDeltaTime() const { return deltaTime_; }
    float getAnimationInterval() const { return animationInterval_; }
    bool isPaused() const { return paused_; }
    bool isDisplayStats() const { return displayStats_; }
    Projection getProjection() const { return projection_; }

    // --- view and projection_
    void setGLView(GLView* view);
    void setViewport();
    // The GL view's design size, after the view recomputed its resolution.
    void setWindowSize(const Size& size) { windowSize_ = size; }
    void setProjection(Projection kind);
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // A window point (y down, design units) in GL coordinates (y up).
    Vec2 convertWindowToGL(const Vec2& windowPoint) const;

    // --- matrix stacks
    void pushMatrix(MatrixStackType type);
    void popMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& matrix);
    // The top of the model-view stack becomes the identity.
    void loadIdentityMatrix();
    const Mat4& getMatrix(MatrixStackType type) const;
    const Mat4& getProjectionMatrix(std::size_t index) const;
    std::size_t getProjectionStackCount() const { return projectionStacks_.size(); }
    Mat4 getClipTransform() const;
    void resetMatrixStacks();
    // A node's model-view matrix as the model-view top while it draws, for
    // drawing that reads the stack: as a push and a load, except that nothing
    // is copied unless something changes the stack before the matching
    // endModelView (which stands for the pop). The matrix must outlive the
    // scope; scopes nest like pushes.
    struct ModelViewScope {
        const Mat4* source = nullptr;
        const Mat4* outerSource = nullptr;
    };
    ModelViewScope beginModelView(const Mat4& matrix) {
        ModelViewScope scope{&matrix, modelViewSource_};
        modelViewSource_ = &matrix;
        return scope;
    }
    // Every node draws in a scope, so the usual case, a drawing that left
    // the stack alone, costs one comparison: the scope's matrix is still the
    // top, so nothing was copied and nothing is left to drop.
    void endModelView(const ModelViewScope& scope) {
        if (modelViewSource_ != scope.source) {
            dropModelViewScope(scope.source);
        }
        modelViewSource_ = scope.outerSource;
    }
    // A hand-over: a walk over a node's children offers each child in turn
    // to begin its scope and leave the end to the walk, which ends it as soon
    // as the child's visit returns, so that a child with nothing to do after
    // drawing returns straight from its drawing. A node takes a hand-over
    // only when it is the one offered: visited from anywhere else (another
    // node's drawing, the game's own drawing) it begins and ends its scope
    // itself. The walk's scope is settled after every child, taken or not.
    struct ModelViewHandOver {
        const Mat4* outerSource = nullptr;
    };
    ModelViewHandOver beginHandOver() const { return ModelViewHandOver{modelViewSource_}; }
    void offerModelView(const void* node) { modelViewTaker_ = node; }
    // Begins the node's scope when it was offered one.
    bool takeModelView(const void* node, const Mat4& matrix) {
        if (modelViewTaker_ != node) {
            return false;
        }
        modelViewSource_ = &matrix;
        return true;
    }
    // Ends the scope of matrix when the offered child took it; a child that
    // took none left the top as it found it. Without marks nothing changed
    // the stack in the child's visit, so the top is put back without being
    // read: reading it would wait for the child's last write.
    void settleModelView(const ModelViewHandOver& handOver, const Mat4& matrix) {
        if (modelViewMarks_.empty()) {
            modelViewSource_ = handOver.outerSource;
        } else {
            settleMarkedModelView(handOver, &matrix);
        }
    }
    // No child is offered a scope any more.
    void endHandOver() { modelViewTaker_ = nullptr; }

    // --- scenes and the frame loop
    void runFirstScene(Scene* scene);
    // Puts `scene` in place of the running one at the next frame; the one it
    // replaces leaves the stage and is cleaned up. With no scene yet it is
    // the first scene.
    void replaceScene(Scene* scene);
    void startAnimation();
    void stopAnimation();
    void setAnimationInterval(float seconds);
    void pause();
    void resume();
    // The next main loop purges the director.
    void end();
    void setDisplayStats(bool display) { displayStats_ = display; }
    // The GL view asks for new statistics labels after its size changed.
    void markStatsLabelsStale() { statsLabelsStale_ = true; }
    void mainLoop();
    void drawScene();

    // The running scene, retained, without the scene switch of a frame: for
    // tests that need a running scene and no frame.
    void setRunningScene(Scene* scene);

private:
    Director();
    ~Director() override;
    bool init();
    void setDefaultValues();
    void createEvents();
    void setAlphaBlending();
    void setDepthTestOff();
    void measureDeltaTime();
    void switchToNextScene();
    void renderRunningScene();
    void reset();
    void purgeEngineSingletons();
    void releaseStatsLabels();
    LabelAtlas* createStatsLabelWith(const std::string& text, Texture2D* texture);
    std::vector<Mat4>* stackOf(MatrixStackType type);
    const Mat4& modelViewTop() const {
        return modelViewSource_ != nullptr ? *modelViewSource_ : modelViewStack_.back();
    }
    // Turns a model-view scope's matrix into a real entry before the stack
    // changes, marking where the scope began.
    void materializeModelView();
    // Drops what a scope's drawing left on the stack since its matrix became
    // an entry.
    void dropModelViewScope(const Mat4* source);
    // settleModelView while some scope has a mark.
    void settleMarkedModelView(const ModelViewHandOver& handOver, const Mat4* source);
    void showStats();
    void createStatsLabel();
    Texture2D* createStatsTexture();
    void dispatch(EventCustom* event);
    // What the first frame did not wait for, right after it is on the screen.
    void afterFirstFramePresented();

    bool purgeRequested_ = false;
    std::vector<Mat4> modelViewStack_;
    // The model-view top of the innermost scope that no change has
    // materialised yet, or null: then the top is the stack's back.
    const Mat4* modelViewSource_ = nullptr;
    // Where each materialised scope began, innermost last: the depth its end
    // trims the stack back to.
    struct ModelViewMark {
        const Mat4* source = nullptr;
        std::size_t depth = 0;
    };
    std::vector<ModelViewMark> modelViewMarks_;
    // The node offered a model-view scope by the walk over its parent's
    // children, or null.
    const void* modelViewTaker_ = nullptr;
    std::vector<std::vector<Mat4>> projectionStacks_;
    Scheduler* scheduler_ = nullptr;
    ActionManager* actionManager_ = nullptr;
    EventDispatcher* eventDispatcher_ = nullptr;
    EventCustom* eventBeforeSetNextScene_ = nullptr;
    EventCustom* eventAfterSetNextScene_ = nullptr;
    EventCustom* eventAfterDraw_ = nullptr;
    EventCustom* eventBeforeDraw_ = nullptr;
    EventCustom* eventAfterVisit_ = nullptr;
    EventCustom* eventBeforeUpdate_ = nullptr;
    EventCustom* eventAfterUpdate_ = nullptr;
    EventCustom* eventProjectionChanged_ = nullptr;
    EventCustom* eventResetDirector_ = nullptr;
    float deltaTime_ = 0.0f;
    GLView* glView_ = nullptr;
    TextureCache* textureCache_ = nullptr;
    float animationInterval_ = 0.0f;
    float keptAnimationInterval_ = 0.0f;
    bool displayStats_ = false;
    float statsTime_ = 0.0f;
    LabelAtlas* fpsLabel_ = nullptr;
    LabelAtlas* drawCallsLabel_ = nullptr;
    LabelAtlas* drawVerticesLabel_ = nullptr;
    bool paused_ = false;
    std::uint32_t totalFrames_ = 0;
    bool framePresented_ = false;
    std::uint32_t statsFrames_ = 0;
    float secondsPerFrame_ = 1.0f;
    float smoothedSecondsPerFrame_ = 0.0f;
    int shownDrawCalls_ = 0;
    int shownDrawVertices_ = 0;
    Scene* runningScene_ = nullptr;
    Scene* nextScene_ = nullptr;
    bool cleanupReplacedScene_ = false;
    std::vector<Scene*> sceneStack_;
    std::int64_t lastUpdate_ = 0;
    bool nextDeltaTimeZero_ = false;
    Projection projection_ = Projection::THREE_D;
    Size windowSize_;
    float contentScaleFactor_ = 1.0f;
    Renderer* renderer_ = nullptr;
    Console* console_ = nullptr;
    bool statsLabelsStale_ = true;
    bool invalid_ = false;
    TimeSource timeSource_;
};

} // namespace engine
