/*
 * Composes a robot's trafaret from tinted parts into a 256 x 256 texture and checks single pixels
 * read back from GL. Each part leads through its prototype to an icon number, through getResource
 * to a resource path, and through loadTrafaretIcon to a small picture made in memory, so no icon
 * file is needed. A test fills the robot's part list, calls ComposeTexture and then reads the
 * texture. The services and prototypes are global, so TearDown removes them, but only after the
 * robot has given up its texture.
 */
#include "classes/entities/person.h"

#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "engine/renderer/texture_2d.h"
#include "tests/classes/vantor/renderer/gl_pixels.h"
#include "tests/engine/renderer/renderer_gl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Also the row length At uses to find a pixel, which is why TexturePixels checks the real size
// against it.
constexpr int kEdge = 256;
constexpr std::int32_t kPartPrototype = 70;

// An icon's picture: an opaque square, or one whose only opaque pixel is
// its top-left corner. The colour channels are noise the painter ignores.
trafaret::Icon SquareIcon(std::int32_t edge, bool cornerOnly) {
    trafaret::Icon icon;
    icon.width = edge;
    icon.height = edge;
    for (std::int32_t i = 0; i < edge * edge; ++i) {
        const std::uint8_t alpha = !cornerOnly || i == 0 ? 255 : 0;
        icon.rgba.insert(icon.rgba.end(), {17, 99, 201, alpha});
    }
    return icon;
}

// The turns are clockwise quarter turns, and a count of 2 selects the icon's "x2" variant. The
// prototype is the same for each part, so parts differ only in tint, place, turns and count.
TrafaretPart Part(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int16_t x, std::int16_t y,
                  std::uint8_t turns = 0, std::uint8_t count = 1) {
    TrafaretPart part;
    part.prototypeId = kPartPrototype;
    part.tintR = r;
    part.tintG = g;
    part.tintB = b;
    part.x = x;
    part.y = y;
    part.turns = turns;
    part.count = count;
    return part;
}

// A robot composes its trafaret into a real texture of the render layer,
// read back from GL.
class TrafaretGlTest : public renderer_testing::RendererGlTest {
protected:
    void SetUp() override {
        RendererGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GetRenderClientState() = RenderClientState{};
        auto prototype = std::make_unique<ActivePrototype>();
        prototype->SetId(kPartPrototype);
        prototype->icon = 1;
        PrototypesManager::Instance().Store(std::move(prototype));
        EntityServices services;
        // The render layer's services go in first, and the three set below then replace their
        // counterparts. In the other order the test's own could be overwritten.
        r_InstallEntityRenderServices(services);
        services.getInterfaceView = [] {
            EntityInterfaceView view;
            view.inGame = true;
            return view;
        };
        // Index 1 is the icon number given to the prototype above. The hook returns a pointer into
        // the fixture, so the services must be replaced before the fixture is destroyed.
        services.getResource = [this](ResourceKind kind, std::int32_t index) -> const ResourceEntry* {
            return kind == ResourceKind::Models && index == 1 ? &iconEntry : nullptr;
        };
        // "x2" is the corner icon's variant for a count of 2.
        services.loadTrafaretIcon = [](const std::string& path, trafaret::Icon& icon) {
            icon = SquareIcon(path == "game/claw" ? 8 : 4, path == "game/clawx2");
            return path == "game/claw" || path == "game/clawx2";
        };
        SetEntityServices(std::move(services));
        robot.SetId(9);
        robot.SetName("Ace");
    }
    void TearDown() override {
        // SetUp stops early on a skip, so there is nothing to undo. Otherwise composing an empty
        // part list releases the texture, which has to happen while the services are still
        // installed.
        if (!IsSkipped()) {
            robot.MutableTrafaretParts().clear();
            robot.ComposeTexture(true);
            SetEntityServices({});
            PrototypesManager::Instance().Clear();
            r_FreeAllTextures();
        }
        RendererGlTest::TearDown();
    }

    // The texture's pixels as GL holds them, top row first.
    std::vector<std::uint8_t> TexturePixels() const {
        auto* texture = reinterpret_cast<engine::Texture2D*>(robot.GetTrafaretTexture());
        std::vector<std::uint8_t> pixels;
        if (texture == nullptr)
            return pixels;
        gl_BindTextureUnit(0, texture);
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, kEdge);
        EXPECT_EQ(height, kEdge);
        pixels.resize(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Pixel (10, 20) starts at byte (20 x 256 + 10) x 4 = 20520. A place beyond the end throws
    // instead of reading past the buffer.
    static Rgba At(const std::vector<std::uint8_t>& pixels, int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * kEdge + static_cast<std::size_t>(x)) * 4;
        return {pixels.at(at), pixels.at(at + 1), pixels.at(at + 2), pixels.at(at + 3)};
    }

    ResourceEntry iconEntry{"textures/icons/claw", 1};
    Person robot;
};

TEST_F(TrafaretGlTest, PartsArePaintedTintedThroughTheirAlphaAndCorrected) {
    // An 8 x 8 red part at (10, 20), a blue one over its right half from
    // column 14, the corner icon turned once at (100, 100), and a part
    // beyond the right edge. With the default correction every painted
    // alpha is capped at 102 and every colour scaled by 150 / 255:
    // 200 -> 117.
    robot.MutableTrafaretParts() = {Part(200, 0, 0, 10, 20), Part(0, 0, 200, 14, 20), Part(0, 200, 0, 100, 100, 1, 2),
                                    Part(200, 200, 200, 300, 40)};
    robot.ComposeTexture(true);
    ASSERT_NE(robot.GetTrafaretTexture(), 0);
    const std::vector<std::uint8_t> pixels = TexturePixels();
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kEdge * kEdge * 4));
    // The points sit on both sides of the edges: red fills columns 10 to 17 and rows 20 to 27,
    // blue columns 14 to 21. The turned 4 x 4 icon carries its corner from (100, 100) to (103,
    // 100).
    const struct {
        const char* what;
        int x;
        int y;
        Rgba expected;
    } cases[] = {
        {"red alone", 10, 20, {117, 0, 0, 102}},
        {"red alone, last row", 13, 27, {117, 0, 0, 102}},
        {"blue over red: blue", 14, 20, {0, 0, 117, 102}},
        {"blue over red, last column of red", 17, 27, {0, 0, 117, 102}},
        {"blue alone", 21, 20, {0, 0, 117, 102}},
        {"right of blue", 22, 20, {0, 0, 0, 0}},
        {"below both", 12, 28, {0, 0, 0, 0}},
        {"left of red", 9, 20, {0, 0, 0, 0}},
        {"a quarter turn clockwise: the corner goes to the top right", 103, 100, {0, 117, 0, 102}},
        {"the unturned corner stays empty", 100, 100, {0, 0, 0, 0}},
        {"the part beyond the edge paints nothing at the edge", 255, 40, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(At(pixels, c.x, c.y), c.expected) << c.what;
    }
    // Composing writes the clamped place back into the part: 300 becomes 256, one past the last
    // column, so nothing of it is visible.
    EXPECT_EQ(robot.GetTrafaretParts()[3].x, 256) << "the clamped place is kept";
}

TEST_F(TrafaretGlTest, AComposedTextureIsRefilledInPlaceAndReleasedWithoutParts) {
    robot.MutableTrafaretParts() = {Part(200, 0, 0, 0, 0)};
    robot.ComposeTexture(true);
    const std::intptr_t first = robot.GetTrafaretTexture();
    ASSERT_NE(first, 0);
    robot.MutableTrafaretParts() = {Part(0, 200, 0, 0, 0)};
    robot.ComposeTexture(true);
    EXPECT_EQ(robot.GetTrafaretTexture(), first) << "the same named texture";
    // Green alone, with no trace of the red part painted before, shows that the texture is filled
    // anew and not painted over.
    EXPECT_EQ(At(TexturePixels(), 0, 0), (Rgba{0, 117, 0, 102}));
    robot.MutableTrafaretParts().clear();
    robot.ComposeTexture(true);
    EXPECT_EQ(robot.GetTrafaretTexture(), 0);
    // The render entity keeps its own copy of the handle, which must be cleared too or it would
    // still point to the released texture.
    EXPECT_EQ(robot.GetRenderEntity().trafaretTexture, 0);
}

} // namespace
