// Drawing 2,000 sprites of one sprite sheet through one batch node, as a
// frame does: visiting the scene, rewriting the quads of the sprites that
// moved, and the renderer's draw. Each iteration is one frame; the CPU time
// per iteration is the frame's CPU time. Reports the draw calls per frame
// (1: the whole batch) and the sprites drawn per frame. "still" moves nothing,
// so no quad is rewritten; "moving" moves every sprite every frame.
//
//     xvfb-run -a build/release/bench/sprite_batch

#include "bench/support/bench_gl_context.h"
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/renderer.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_batch_node.h"
#include "engine/scene/sprite_frame.h"
#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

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

void still(benchmark::State& state) {
    drawFrames(state, false);
}

void moving(benchmark::State& state) {
    drawFrames(state, true);
}

BENCHMARK(still)->Unit(benchmark::kMicrosecond);
BENCHMARK(moving)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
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
