/*
 * Checks how tinted part icons are painted into an RGBA picture and how a robot turns its parts
 * into a texture. The paint tests call the trafaret functions directly on an empty picture and
 * compare single pixels. The compose tests go through ComposeTexture, with stubbed services that
 * hand out a prototype's icon, record the calls and keep the first pixel of the finished picture.
 * The service stubs read the fixture's fields when called, so a test changes a field and then
 * composes again.
 */
#include "classes/entities/trafaret_texture.h"

#include "classes/entities/person.h"
#include "tests/classes/entities/entity_test_support.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// A square icon of one colour whose alpha is `alpha` everywhere, or only in
// its top-left pixel when `corner` is set.
trafaret::Icon SquareIcon(std::int32_t edge, std::uint8_t alpha, bool corner = false) {
    trafaret::Icon icon;
    icon.width = edge;
    icon.height = edge;
    // Starts fully transparent, so only the pixels given an alpha below can paint.
    icon.rgba.assign(static_cast<std::size_t>(edge * edge) * 4, 0);
    for (std::int32_t i = 0; i < edge * edge; ++i) {
        icon.rgba[static_cast<std::size_t>(i) * 4 + 0] = 9; // the icon's own colour is never used
        icon.rgba[static_cast<std::size_t>(i) * 4 + 3] = (!corner || i == 0) ? alpha : 0;
    }
    return icon;
}

Rgba At(const std::vector<std::uint8_t>& picture, std::int32_t x, std::int32_t y) {
    // Rows are kEdge pixels wide with four bytes per pixel. There is no range check, so x and y
    // must lie from 0 to kEdge - 1; an x past the end would read from the next row.
    const std::size_t at = (static_cast<std::size_t>(y) * trafaret::kEdge + static_cast<std::size_t>(x)) * 4;
    return {picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
}

TrafaretPart Part(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::int16_t x, std::int16_t y,
                  std::uint8_t turns = 0) {
    TrafaretPart part;
    // The paint tests pass the icon in directly, so this id plays no role there; the compose tests
    // overwrite it with 70 before they compose.
    part.prototypeId = 1;
    part.tintR = r;
    part.tintG = g;
    part.tintB = b;
    part.x = x;
    part.y = y;
    part.turns = turns;
    return part;
}

TEST(TrafaretPaintTest, AnEmptyPixelTakesTheTintAndTheIconsAlpha) {
    std::vector<std::uint8_t> picture = trafaret::EmptyPicture();
    TrafaretPart part = Part(10, 20, 30, 4, 6);
    trafaret::PaintPart(part, SquareIcon(8, 128), picture);
    // An 8-pixel icon placed at (4, 6) covers x 4 to 11 and y 6 to 13. The first two checks are
    // its opposite corners, the last two lie one pixel beyond its right and left sides.
    EXPECT_EQ(At(picture, 4, 6), (Rgba{10, 20, 30, 128}));
    EXPECT_EQ(At(picture, 11, 13), (Rgba{10, 20, 30, 128}));
    EXPECT_EQ(At(picture, 12, 6), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(At(picture, 3, 6), (Rgba{0, 0, 0, 0}));
}

TEST(TrafaretPaintTest, AnOpaqueSecondPartCoversTheFirstWhereTheyOverlap) {
    std::vector<std::uint8_t> picture = trafaret::EmptyPicture();
    TrafaretPart red = Part(200, 0, 0, 0, 0);
    TrafaretPart blue = Part(0, 0, 200, 4, 0);
    trafaret::PaintPart(red, SquareIcon(8, 255), picture);
    trafaret::PaintPart(blue, SquareIcon(8, 255), picture);
    // Red covers x 0 to 7 and blue x 4 to 11, so x = 2 is red alone, x = 5 is the overlap and x =
    // 10 is blue alone. Paint order decides the overlap.
    EXPECT_EQ(At(picture, 2, 2), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(At(picture, 5, 2), (Rgba{0, 0, 200, 255}));
    EXPECT_EQ(At(picture, 10, 2), (Rgba{0, 0, 200, 255}));
}

TEST(TrafaretPaintTest, AHalfTransparentPartBlendsOverWhatIsThere) {
    std::vector<std::uint8_t> picture = trafaret::EmptyPicture();
    TrafaretPart below = Part(200, 100, 0, 0, 0);
    TrafaretPart above = Part(0, 0, 255, 0, 0);
    trafaret::PaintPart(below, SquareIcon(2, 255), picture);
    trafaret::PaintPart(above, SquareIcon(2, 51), picture); // alpha 0.2
    // colour: target x 0.8 + tint x 0.2; alpha: 1 x 0.8 + 0.2 x 0.2, each truncated.
    EXPECT_EQ(At(picture, 0, 0), (Rgba{160, 80, 51, 214}));
}

TEST(TrafaretPaintTest, PlacesOutsideThePictureAreClampedAndStoredBack) {
    // Both coordinates are held between -64 and 256. The last row has y = -63, which is inside the
    // range and must come back unchanged.
    const struct {
        std::int16_t x;
        std::int16_t y;
        std::int16_t storedX;
        std::int16_t storedY;
    } cases[] = {{300, 10, 256, 10}, {10, 400, 10, 256}, {-100, 0, -64, 0}, {0, -65, 0, -64}, {-64, -63, -64, -63}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> picture = trafaret::EmptyPicture();
        TrafaretPart part = Part(255, 255, 255, c.x, c.y);
        // PaintPart writes the clamped place back into the part, so the part has to be a variable
        // that the checks below can read.
        trafaret::PaintPart(part, SquareIcon(64, 255), picture);
        EXPECT_EQ(part.x, c.storedX) << c.x;
        EXPECT_EQ(part.y, c.storedY) << c.y;
        // At -64 the 64-pixel icon ends at -1, and at 256 it begins past the far edge, so even an
        // opaque white icon must leave every byte untouched.
        EXPECT_EQ(picture, trafaret::EmptyPicture()) << "nothing of it lies in the picture";
    }
}

TEST(TrafaretPaintTest, QuarterTurnsGoClockwise) {
    // The icon's only opaque pixel is its top-left corner; each turn moves it
    // to the next corner clockwise.
    const std::pair<std::uint8_t, std::pair<int, int>> cases[] = {
        {0, {0, 0}}, {1, {3, 0}}, {2, {3, 3}}, {3, {0, 3}}, {4, {0, 0}}};
    for (const auto& [turns, corner] : cases) {
        std::vector<std::uint8_t> picture = trafaret::EmptyPicture();
        TrafaretPart part = Part(1, 2, 3, 10, 20, turns);
        trafaret::PaintPart(part, SquareIcon(4, 255, true), picture);
        EXPECT_EQ(At(picture, 10 + corner.first, 20 + corner.second)[3], 255) << int(turns);
    }
}

TEST(TrafaretPaintTest, TheCorrectionCapsAlphaAndScalesColours) {
    std::vector<std::uint8_t> picture = trafaret::EmptyPicture();
    TrafaretPart part = Part(255, 100, 7, 0, 0);
    trafaret::PaintPart(part, SquareIcon(1, 255), picture);
    trafaret::Correct({102, 150, 150, 255}, picture);
    // Each colour is multiplied by its correction over 255 and truncated: 255 x 150 / 255 = 150,
    // 100 x 150 / 255 = 58.8 gives 58, and 7 x 255 / 255 stays 7. The first correction value
    // belongs to alpha, which drops from 255 to 102.
    EXPECT_EQ(At(picture, 0, 0), (Rgba{150, 58, 7, 102}));
}

TEST(TrafaretPaintTest, IconPaths) {
    // The leading folders up to icons/ give way to game/, while an extension is kept. A count of 1
    // adds nothing and 3 adds x3; an empty path still yields the bare folder.
    EXPECT_EQ(trafaret::IconPath("textures/icons/robot/arm.png", 1), "game/robot/arm.png");
    EXPECT_EQ(trafaret::IconPath("icons/arm", 3), "game/armx3");
    EXPECT_EQ(trafaret::IconPath("", 1), "game/");
}

// The robot composes only in the game, for a built render entity or when
// forced, and with colours off only for the player's robot.
class TrafaretComposeTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        entity_fixtures::PrototypeSpec part;
        part.classCode = class_code::PrototypeCodeOf(class_code::kActive);
        part.id = 70;
        // Must match the index that the getResource stub answers to, or no icon path is found.
        part.icon = 2;
        AddPrototype(part);
        robot.SetId(9);
        robot.SetName("Ace");
        // The part sits at (0, 0) so that it covers the one pixel the texture stub records.
        robot.MutableTrafaretParts() = {Part(255, 0, 0, 0, 0)};
        Install();
    }
    void Install() {
        InstallServices([this](EntityServices& s) {
            s.getInterfaceView = [this] {
                EntityInterfaceView view;
                view.inGame = inGame;
                return view;
            };
            s.getOptions = [this] {
                EntityClientOptions options;
                options.disableColor = disableColor;
                return options;
            };
            s.getPlayerHolder = [this]() -> Entity* { return playerRobot; };
            s.getResource = [this](ResourceKind kind, std::int32_t index) -> const ResourceEntry* {
                return kind == ResourceKind::Models && index == 2 ? &iconEntry : nullptr;
            };
            s.loadTrafaretIcon = [this](const std::string& path, trafaret::Icon& icon) {
                loadedPaths.push_back(path);
                // The icon is filled even when the stub reports failure, so a composer that
                // ignored the result would paint it and fail the missing-icon case.
                icon = SquareIcon(4, 255);
                return iconFound;
            };
            s.createTrafaretTexture = [this](const std::string& name, const std::uint8_t* pixels) {
                names.push_back(name);
                // Copies the first pixel during the call, so nothing here depends on how long the
                // caller keeps the buffer.
                corner = {pixels[0], pixels[1], pixels[2], pixels[3]};
                // The handle is nonzero because the tests read 0 as having no texture.
                return std::intptr_t{77};
            };
            s.releaseTrafaretTexture = [this](std::intptr_t texture) { released.push_back(texture); };
        });
    }

    Person robot;
    ResourceEntry iconEntry{"textures/icons/parts/claw", 1};
    bool inGame = true;
    bool disableColor = false;
    bool iconFound = true;
    Entity* playerRobot = nullptr;
    std::vector<std::string> loadedPaths;
    std::vector<std::string> names;
    std::vector<std::intptr_t> released;
    Rgba corner{};
};

TEST_F(TrafaretComposeTest, ComposesThePartsIntoANamedTextureWithTheDefaultCorrection) {
    robot.MutableTrafaretParts()[0].prototypeId = 70;
    robot.ComposeTexture(true);
    EXPECT_EQ(loadedPaths, (std::vector<std::string>{"game/parts/claw"}));
    EXPECT_EQ(names, (std::vector<std::string>{"person/Ace_9"}));
    // The red part of 255 becomes 150 and its alpha of 255 becomes 102 through the correction
    // ComposeTexture applies by itself.
    EXPECT_EQ(corner, (Rgba{150, 0, 0, 102}));
    EXPECT_EQ(robot.GetTrafaretTexture(), 77);
    EXPECT_EQ(robot.GetRenderEntity().trafaretTexture, 77);
}

// Parts that name no prototype, or whose icons are all missing, still make
// the texture: a transparent one, which replaces what was painted before.
TEST_F(TrafaretComposeTest, WhenNoIconPaintsTheTextureIsMadeTransparent) {
    const struct {
        const char* what;
        std::int32_t prototypeId;
        bool iconFound;
    } cases[] = {{"no prototype", 0, true}, {"a missing icon", 70, false}};
    for (const auto& c : cases) {
        // Each case first composes a visible texture, so the second pass has something to replace.
        robot.MutableTrafaretParts()[0].prototypeId = 70;
        iconFound = true;
        robot.ComposeTexture(true);
        ASSERT_EQ(corner, (Rgba{150, 0, 0, 102})) << c.what;
        // A value neither pass produces, so the zeros expected below can only come from a new
        // texture being made.
        corner = Rgba{1, 1, 1, 1};
        names.clear();
        robot.MutableTrafaretParts()[0].prototypeId = c.prototypeId;
        iconFound = c.iconFound;
        robot.ComposeTexture(true);
        EXPECT_EQ(names, (std::vector<std::string>{"person/Ace_9"})) << c.what;
        EXPECT_EQ(corner, (Rgba{0, 0, 0, 0})) << c.what;
        EXPECT_EQ(robot.GetTrafaretTexture(), 77) << c.what;
    }
}

TEST_F(TrafaretComposeTest, ReleasesItsTextureWhereItMayNotCompose) {
    robot.MutableTrafaretParts()[0].prototypeId = 70;
    const struct {
        bool inGame;
        bool disableColor;
        bool isPlayers;
        bool composes;
    } cases[] = {
        {true, false, false, true}, {false, false, false, false}, {true, true, false, false}, {true, true, true, true}};
    for (const auto& c : cases) {
        inGame = c.inGame;
        disableColor = c.disableColor;
        // With colours off, the robot composes only if the player holder returns this very object.
        playerRobot = c.isPlayers ? &robot : nullptr;
        robot.ComposeTexture(true);
        EXPECT_EQ(robot.GetTrafaretTexture() != 0, c.composes) << c.inGame << c.disableColor << c.isPlayers;
        robot.ComposeTexture(false); // the render entity is not built
        EXPECT_EQ(robot.GetTrafaretTexture(), 0);
    }
    // Only the first and last cases made a texture, and each was released once by the following
    // call with false. Calls made while there was no texture released nothing.
    EXPECT_EQ(released.size(), 2u);
}

} // namespace
