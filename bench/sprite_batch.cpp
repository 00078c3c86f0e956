// Drawing 2,000 sprites of one sprite sheet through one batch node, as a
// frame does: visiting the scene, rewriting the quads of the sprites that
// moved, and the renderer's draw, then waiting for GL to finish. Each
// iteration is one frame: "Time" is the frame's wall time including Mesa's
// rasterising, "CPU" the benchmark thread's CPU time of it (the engine's own
// work and the driver's on this thread, without llvmpipe's rasteriser
// threads, which are pinned to a fixed count so that runs compare). Reports
// the draw calls per frame (1: the whole batch) and the sprites drawn per
// frame. "still" moves nothing, so no quad is rewritten; "moving" moves every
// sprite every frame. Beside each, "raw_still" and "raw_moving" draw the same
// 2,000 quads straight on GL: one vertex buffer (updated each frame when
// moving), one index buffer, one glDrawElements with the same program and
// texture.
//
//     xvfb-run -a build/release/bench/sprite_batch

#include "bench/support/bench_gl_context.h"
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/gl_program_cache.h"
#include "engine/renderer/gl_program_state.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_atlas.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/scene/sprite_frame.h"
#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstddef>
#include <cstdlib>
#include <vector>

namespace {

// llvmpipe's rasteriser threads, as the renderer's batching benchmark pins them.
constexpr const char* kMesaThreads = "4";
constexpr int kSprites = 2000;
constexpr int kViewSide = 256;
// The frames the sprites cycle through: plain, rotated and trimmed.
const engine::Rect kFrameRects[] = {{0, 0, 8, 8}, {8, 0, 16, 8}, {16, 0, 4, 4}};
const bool kFrameRotated[] = {false, true, false};

engine::Texture2D* sheetTexture() {
    const sprite_sheet_fixtures::Bytes png = sprite_sheet_fixtures::texturePng();
    auto* image = new engine::Image();
    image->initWithImageData(png.data(), static_cast<std::int32_t>(png.size()));
    engine::Texture2D* texture =
        engine::Director::getInstance()->getTextureCache()->addImage(image, "sprite_batch_sheet", false);
    image->release();
    return texture;
}

struct BatchScene {
    engine::Scene* scene = nullptr;
    engine::SpriteBatchNode* batch = nullptr;
    std::vector<engine::Sprite*> sprites;
};

BatchScene buildScene(engine::Texture2D* texture) {
    BatchScene built;
    built.scene = engine::Scene::create();
    built.scene->retain();
    engine::SpriteBatchNode* batch = engine::SpriteBatchNode::createWithTexture(texture, kSprites);
    for (int i = 0; i < kSprites; ++i) {
        const int kind = i % 3;
        engine::SpriteFrame* frame = engine::SpriteFrame::createWithTexture(
            texture, kFrameRects[kind], kFrameRotated[kind], engine::Vec2(), kFrameRects[kind].size);
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(frame);
        sprite->setPosition(static_cast<float>(i % 50 * 5), static_cast<float>(i / 50 * 6));
        batch->addChild(sprite);
        built.sprites.push_back(sprite);
    }
    built.scene->addChild(batch);
    built.batch = batch;
    built.scene->onEnter();
    return built;
}

void drawFrames(benchmark::State& state, bool moving) {
    engine::Director* director = engine::Director::getInstance();
    engine::Renderer* renderer = director->getRenderer();
    BatchScene built = buildScene(sheetTexture());
    // The first frame writes every quad and uploads the atlas.
    built.scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
    glFinish();
    std::int64_t drawCalls = 0;
    int frame = 0;
    for (auto _ : state) {
        if (moving) {
            const float shift = static_cast<float>(++frame % 2);
            for (engine::Sprite* sprite : built.sprites) {
                sprite->setPositionX(sprite->getPositionX() + (shift - 0.5f));
            }
        }
        renderer->clearDrawStats();
        built.scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
        glFinish();
        drawCalls += renderer->getDrawnBatches();
    }
    state.counters["draw_calls"] =
        benchmark::Counter(static_cast<double>(drawCalls), benchmark::Counter::kAvgIterations);
    state.counters["sprites"] = kSprites;
    built.scene->onExit();
    built.scene->release();
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

// The batch node's quads after one frame, drawn straight on GL.
class RawQuads {
public:
    explicit RawQuads(const BatchScene& built) {
        engine::TextureAtlas* atlas = built.batch->getTextureAtlas();
        quads_.assign(atlas->getQuads(), atlas->getQuads() + atlas->getTotalQuads());
        texture_ = atlas->getTexture()->getName();
        state_ = engine::GLProgramState::getOrCreateForProgramName(engine::kShaderPositionTextureColor);
        std::vector<std::uint16_t> indices(quads_.size() * 6);
        for (std::size_t quad = 0; quad < quads_.size(); ++quad) {
            const auto first = static_cast<std::uint16_t>(quad * 4);
            const std::uint16_t pattern[6] = {first,
                                              static_cast<std::uint16_t>(first + 1),
                                              static_cast<std::uint16_t>(first + 2),
                                              static_cast<std::uint16_t>(first + 3),
                                              static_cast<std::uint16_t>(first + 2),
                                              static_cast<std::uint16_t>(first + 1)};
            std::copy(pattern, pattern + 6, indices.begin() + static_cast<std::ptrdiff_t>(quad * 6));
        }
        glGenVertexArrays(1, &array_);
        glBindVertexArray(array_);
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads_.size() * sizeof(engine::TexturedQuad)),
                     quads_.data(), GL_DYNAMIC_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(engine::TexturedVertex));
        for (GLuint attribute = 0; attribute < 3; ++attribute) {
            glEnableVertexAttribArray(attribute);
        }
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(engine::TexturedVertex, position)));
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(offsetof(engine::TexturedVertex, color)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(engine::TexturedVertex, texCoord)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    ~RawQuads() {
        glDeleteVertexArrays(1, &array_);
        glDeleteBuffers(2, buffers_);
    }

    void draw(bool moving, float shift) {
        glBindVertexArray(array_);
        if (moving) {
            for (engine::TexturedQuad& quad : quads_) {
                for (engine::TexturedVertex& vertex : quad.vertices) {
                    vertex.position.x += shift;
                }
            }
            glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(quads_.size() * sizeof(engine::TexturedQuad)),
                            quads_.data());
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        state_->apply(engine::Mat4());
        glBindTexture(GL_TEXTURE_2D, texture_);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads_.size() * 6), GL_UNSIGNED_SHORT, nullptr);
        glBindVertexArray(0);
    }

private:
    std::vector<engine::TexturedQuad> quads_;
    GLuint texture_ = 0;
    engine::GLProgramState* state_ = nullptr;
    GLuint array_ = 0;
    GLuint buffers_[2] = {0, 0};
};

void drawRawFrames(benchmark::State& state, bool moving) {
    BatchScene built = buildScene(sheetTexture());
    built.scene->render(engine::Director::getInstance()->getRenderer(), engine::Mat4::IDENTITY, nullptr);
    glFinish();
    {
        RawQuads raw(built);
        int frame = 0;
        for (auto _ : state) {
            const float shift = static_cast<float>(++frame % 2);
            raw.draw(moving, shift - 0.5f);
            glFinish();
        }
    }
    // The raw draws bound GL state behind the engine's cache.
    engine::GLStateCache::invalidateStateCache();
    state.counters["draw_calls"] = 1;
    state.counters["sprites"] = kSprites;
    built.scene->onExit();
    built.scene->release();
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

void raw_still(benchmark::State& state) {
    drawRawFrames(state, false);
}

void raw_moving(benchmark::State& state) {
    drawRawFrames(state, true);
}

void still(benchmark::State& state) {
    drawFrames(state, false);
}

void moving(benchmark::State& state) {
    drawFrames(state, true);
}

BENCHMARK(still)->Unit(benchmark::kMicrosecond);
BENCHMARK(raw_still)->Unit(benchmark::kMicrosecond);
BENCHMARK(moving)->Unit(benchmark::kMicrosecond);
BENCHMARK(raw_moving)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", kMesaThreads, 1);
    bench_support::GlContext context;
    if (!context.open("sprite_batch", kViewSide, kViewSide)) {
        return 1;
    }
    context.attachDirector();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
