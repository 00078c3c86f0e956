#pragma once

namespace engine {

// Collects the render commands of a frame and draws them. The director owns
// one: it gives it its GL buffers when a GL view arrives, zeroes its counters
// once a frame while a scene runs, and has it draw what is queued.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Creates the GL objects of the batcher; nothing is drawn before it.
    void initGLView();
    // Sorts, draws and empties every queue.
    void render();
    // Depth test for the 2-D groups; false also turns GL's depth test off.
    void setDepthTest(bool enable);

    // Draw calls and vertices of the current frame.
    void clearDrawStats();
    int getDrawnBatches() const { return drawnBatches_; }
    int getDrawnVertices() const { return drawnVertices_; }
    void addDrawnBatches(int count) { drawnBatches_ += count; }
    void addDrawnVertices(int count) { drawnVertices_ += count; }

private:
    bool glViewAssigned_ = false;
    int drawnBatches_ = 0;
    int drawnVertices_ = 0;
    bool depthTestFor2D_ = false;
};

} // namespace engine
