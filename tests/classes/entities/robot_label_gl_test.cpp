/*
 * Draws the labels of robots, cities and deposits into a 256 x 256 view and checks them by reading
 * pixels back. The fixture replaces the services a label asks for (look, screen position, aimed
 * target, fonts) with fixed answers, and gives each image and text kind a colour of its own, so
 * that a colour found at a known place tells which choice the label code made. A test sets
 * parameters on the entity, draws one frame through DrawLabel, UpdateLabel and AddGroupCommands in
 * that order, and then reads the frame. The services are global state, installed in SetUp and
 * cleared in TearDown.
 */
#include "classes/entities/robot.h"

#include "classes/common/engine_helper.h"
#include "classes/common/sprite_shader.h"
#include "classes/entities/deposit.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/game_entry_settings.h"
#include "classes/entities/location.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "engine/image/image.h"
#include "engine/platform/system_font_locator.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/sprite.h"
#include "tests/classes/entities/pixel_colours.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using frame_testing::Pixel;
using testing_support::kGreen;
using testing_support::kRed;
using testing_support::kWhite;

// The view is 256 x 256 and every label's anchor is its centre, (128, 128)
// from the top left. The health bar is 60 x 8 from the anchor down: columns
// 98..157, rows 128..135, that is rows 120..127 counted from the bottom.
// The name row is "Name" high (16) above the bar: rows 104..119 from the
// top, 136..151 from the bottom.
constexpr int kSide = 256;
constexpr float kAnchor = 128.0f;
constexpr float kBarWidth = 60.0f;
constexpr float kBarHeight = 8.0f;
constexpr float kNameHeight = 16.0f;
constexpr int kBarLeft = 98;
constexpr int kBarRow = 124;     // bottom-up, inside the bar
constexpr int kNameBottom = 136; // bottom-up rows of the name row
constexpr int kNameTop = 151;

// These colours must stay further apart than the tolerances used below (3 and 8 per channel),
// since a test tells the label kinds apart by colour alone.
const Pixel kYellow{255, 255, 0, 255};
const Pixel kCyan{0, 255, 255, 255};
const Pixel kMagenta{255, 0, 255, 255};
const Pixel kOrange{255, 128, 0, 255};

// Compares red, green and blue only and ignores alpha. The tolerance is inclusive and per channel:
// with 3, a red of 252 still matches 255 and 251 does not.
bool NearLabelColour(const Pixel& a, const Pixel& b, int tolerance = 3) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

// The look's colour takes alpha first and channels from 0 to 1, so an opaque pixel of 255, 128, 0
// becomes 1, 1, 0.502, 0.
RobotLabelLook::Colour Argb(const Pixel& p) {
    return {1.0f, p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

// The dialog system as labels see it: the system's DejaVu Sans, every
// font set 14 points of it.
struct FontDialogs : DialogServices {
    const std::vector<FontRecord>& GetFontRecords() const override { return fonts; }
    // The name asked for is ignored and the search succeeds for each one, so a label cannot end up
    // without text because of an unknown font set.
    bool FindFontSet(const std::string&, FontSet& found) const override {
        found = FontSet{0, 14};
        return true;
    }
    // Filled in SetUp before the services are installed. GetFontRecords hands out a reference to
    // it, so it has to live as long as the services are set.
    std::vector<FontRecord> fonts;
};

// Holds one robot together with the look and services its label is built from. A test changes the
// members after SetUp, and the next DrawRobotLabel picks the change up.
class RobotLabelTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or a fatal failure in the base SetUp only leaves that function. Without this
        // check the code below would go on to create textures with no usable frame set up.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kSide, kSide);
        engine::SystemFontLocator locator;
        engine::SystemFontLocator::FontFile font;
        // The label text needs a real font file. A failed ASSERT ends SetUp here, and the test
        // body is then not run.
        ASSERT_TRUE(locator.locate("DejaVu Sans", font)) << "fonts-dejavu-core is needed";
        dialogs.fonts = {FontRecord{font.path, 1}};
        SetDialogServices(&dialogs);
        // Each shader gets a single frame of one flat colour, so one pixel of the bar is enough to
        // tell the background, full, mid and small images apart.
        for (auto [shader, colour] : {std::pair{&background, kGrey}, std::pair{&full, kGreen}, std::pair{&mid, kYellow},
                                      std::pair{&small, kRed}, std::pair{&emblem, kBlue}}) {
            shader->SetOnlyFrame(Solid(colour));
        }
        look.colours[RobotLabelLook::kClean] = Argb(kCyan);
        look.colours[RobotLabelLook::kRanger] = Argb(kWhite);
        look.colours[RobotLabelLook::kMonster] = Argb(kMagenta);
        look.colours[RobotLabelLook::kMonsterBig] = Argb(kOrange);
        // The three text styles are equal on purpose: the name row then lies in the same 16 rows
        // for each kind of robot, and only the colour differs.
        for (RobotLabelLook::TextStyle* style : {&look.name, &look.nameMonster, &look.nameMonsterBig}) {
            *style = RobotLabelLook::TextStyle{"Name", kNameHeight};
        }
        look.healthWidth = kBarWidth;
        look.healthHeight = kBarHeight;
        look.healthBackground = &background;
        look.healthFull = &full;
        look.healthMid = &mid;
        look.healthSmall = &small;
        prototype.SetFlags(prototype.GetFlags() | prototype_flag::kPilotable);
        prototype.maxHitPoints = 100;
        prototype.restoreWithoutDeath = 1;
        // The fixture owns the created entity. The prototype is a member declared before the robot
        // and so outlives it.
        robot.reset(static_cast<Robot*>(prototype.CreateEntity()));
        prototype.InitEntity(*robot, 0);
        // This id equals the initial value of aimed, so the robot counts as the aimed one and its
        // health bar is drawn unless a test changes aimed.
        robot->SetId(5);
        robot->GetRenderEntity().surfaceState = 5;
        // With a maximum of 100 the hit points read as percent: 25 hit points make a bar of 0.25 x
        // 60 = 15 pixels, columns 98 to 112.
        robot->SetServerVar(vars::robot_max_health, 100, false);
        InstallServices();
    }

    void TearDown() override {
        // The robot goes first, while the services it may still ask are installed. The services
        // are cleared next because their lambdas hold a pointer to this fixture.
        robot.reset();
        SetEntityServices({});
        SetDialogServices(nullptr);
        FrameGlTest::TearDown();
    }

    // The lambdas capture the fixture and read its members when called, not when installed.
    // Changing look or aimed in a test therefore needs no second call of this method.
    void InstallServices() {
        EntityServices services;
        services.getRobotLabelLook = [this]() -> const RobotLabelLook* { return &look; };
        // The world position is ignored, so moving the viewer changes only the distance rules and
        // not the place where the label is drawn.
        services.worldToScreen = [](const engine::Vec3&, float& x, float& y) {
            x = kAnchor;
            y = kAnchor;
            return true;
        };
        services.getInterfaceView = [this] {
            EntityInterfaceView view;
            view.aimTargetId = aimed;
            view.clientTimeMs = 1000;
            return view;
        };
        services.getOptions = [] { return EntityClientOptions{}; };
        services.getPrototypeName = [](const EntityPrototype&) { return std::string("Crawler"); };
        SetEntityServices(std::move(services));
    }

    // Builds a 4 x 4 image of one colour: 16 pixels of 4 channels make 64 bytes, at 8 bits a
    // channel.
    engine::Sprite* Solid(const Pixel& colour) {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 16; ++i) {
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        }
        auto* image = new engine::Image();
        image->initWithRawData(pixels.data(), static_cast<std::int32_t>(pixels.size()), 4, 4, 8);
        // The texture cache is keyed by red, green and blue, so each colour needs a key of its own
        // to avoid getting another colour's texture.
        const std::string key =
            "solid" + std::to_string(colour[0]) + "_" + std::to_string(colour[1]) + "_" + std::to_string(colour[2]);
        engine::Texture2D* texture = director->getTextureCache()->addImage(image, key, false);
        image->release();
        return engine::Sprite::createWithTexture(texture);
    }

    // Builds the label as the draw pass does and submits it as the label
    // update does, in its render groups.
    void DrawRobotLabel() {
        drawFrame([&] {
            robot->DrawLabel(0);
            robot->UpdateLabel();
            EngineHelper::getInstance()->AddGroupCommands();
        });
    }

    // Pixels of a colour in the name row.
    int CountInNameRow(const Pixel& colour) const {
        // Scans 16 rows of 256 pixels. Glyph edges blend with the black background and miss the
        // tolerance of 8, so the count covers the solid parts of the letters and is lower than the
        // inked area.
        int count = 0;
        for (int y = kNameBottom; y <= kNameTop; ++y) {
            for (int x = 0; x < kSide; ++x) {
                count += NearLabelColour(readPixel(x, y), colour, 8) ? 1 : 0;
            }
        }
        return count;
    }

    FontDialogs dialogs;
    SpriteShader background;
    SpriteShader full;
    SpriteShader mid;
    SpriteShader small;
    SpriteShader emblem;
    RobotLabelLook look;
    RobotPrototype prototype;
    std::unique_ptr<Robot> robot;
    // The id reported as aimed by getInterfaceView. Setting it to 0 means that the robot, with id
    // 5, is not aimed at.
    std::uint32_t aimed = 5;
};

// Draws a new frame for each case and reads one pixel on row 124. The columns lie on both sides of
// the bar's computed end: at 50% the bar ends at 98 + 30 = 128, so column 110 shows the mid image
// and 150 the background.
TEST_F(RobotLabelTest, HealthBarIsTheBackgroundWithABarOfTheRatiosLengthAndImage) {
    struct Case {
        const char* what;
        float hitPoints;
        int column; // a column of the bar
        Pixel expected;
    };
    // Bars from column 98: 100% ends at 158, 50% at 128, 25% at 113, and
    // 1% is raised to 3%, 1.8 pixels.
    const Case cases[] = {
        {"full health: the full image over the whole width", 100.0f, 155, kGreen},
        {"half: the mid image on the left half", 50.0f, 110, kYellow},
        {"half: the background on the right half", 50.0f, 150, kGrey},
        {"a quarter: the small image", 25.0f, 105, kRed},
        {"a quarter: the background beyond 15 pixels", 25.0f, 120, kGrey},
        {"1%: at least 3% with the small image", 1.0f, kBarLeft, kRed},
        {"1%: the background after two pixels", 1.0f, kBarLeft + 4, kGrey},
        {"left of the bar nothing", 100.0f, kBarLeft - 3, kBlack},
        {"right of the bar nothing", 100.0f, kBarLeft + 63, kBlack},
    };
    for (const Case& c : cases) {
        robot->SetParam(2, c.hitPoints, 0);
        DrawRobotLabel();
        const Pixel actual = readPixel(c.column, kBarRow);
        EXPECT_TRUE(NearLabelColour(actual, c.expected))
            << c.what << ": (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ")";
    }
    robot->SetParam(2, 100.0f, 0);
    DrawRobotLabel();
    // The bar covers rows 120 to 127 from the bottom; 124 + 5 = 129 and 124 - 5 = 119 both lie
    // just outside it.
    EXPECT_TRUE(NearLabelColour(readPixel(130, kBarRow + 5), kBlack)) << "the bar is 8 rows high";
    EXPECT_TRUE(NearLabelColour(readPixel(130, kBarRow - 5), kBlack)) << "the bar is 8 rows high";
}

// A robot of nation 2 is coloured by the sign of its grade, one of nation 1 by its prototype's
// label size. The absent colours make sure that one kind's colour replaces another's and is not
// drawn beside it.
TEST_F(RobotLabelTest, NameTakesTheColourOfItsKindAndRelation) {
    struct Case {
        const char* what;
        std::uint8_t nation;
        std::int32_t labelSize;
        float grade;
        Pixel expected;
        std::vector<Pixel> absent;
    };
    const Case cases[] = {
        {"a player's robot of clean grade", 2, 0, 0.0f, kCyan, {kWhite, kMagenta, kOrange}},
        {"a player's robot below grade 0: ranger", 2, 0, -1.0f, kWhite, {kCyan, kMagenta, kOrange}},
        {"a neutral robot: monster", 1, 0, 0.0f, kMagenta, {kCyan, kOrange}},
        {"a neutral robot of a big label: big monster", 1, 2, 0.0f, kOrange, {kCyan, kMagenta}},
    };
    robot->SetName("Tarn");
    robot->SetParam(2, 100.0f, 0);
    for (const Case& c : cases) {
        robot->SetParam(0x20000000, c.nation, 0);
        robot->SetParam(param_id::kRobotGrade, c.grade, 0);
        // The label size is changed on the prototype after the robot was made, and the next draw
        // must follow it; the robot is not initialised again.
        prototype.labelSize = c.labelSize;
        DrawRobotLabel();
        // The limit of 10 pixels only asks for some readable text. An exact count would depend on
        // how the font is rasterised.
        EXPECT_GT(CountInNameRow(c.expected), 10) << c.what;
        for (const Pixel& other : c.absent) {
            EXPECT_EQ(CountInNameRow(other), 0) << c.what;
        }
    }
}

// Checks two separate reasons to leave the bar out. Zero hit points drop the bar but keep text in
// the name row, while too great a distance drops the name as well.
TEST_F(RobotLabelTest, DestroyedRobotShowsItsWordWithoutABarAndFarRobotsNothing) {
    robot->SetName("Tarn");
    robot->SetParam(2, 0.0f, 0);
    ASSERT_TRUE(robot->IsDead());
    DrawRobotLabel();
    EXPECT_TRUE(NearLabelColour(readPixel(110, kBarRow), kBlack)) << "no bar for a destroyed robot";
    EXPECT_GT(CountInNameRow(kCyan), 10) << "its destroyed word";

    robot->SetParam(2, 100.0f, 0);
    // The limit is inclusive: 8001 units hide the label and 8000 units show it again. The robot
    // has full health here, so the missing bar can only come from the distance.
    robot->UpdateViewDistance(engine::Vec3(8001.0f, 0.0f, 0.0f), true);
    DrawRobotLabel();
    EXPECT_TRUE(NearLabelColour(readPixel(110, kBarRow), kBlack)) << "8001 units away";
    EXPECT_EQ(CountInNameRow(kCyan), 0) << "8001 units away";
    robot->UpdateViewDistance(engine::Vec3(8000.0f, 0.0f, 0.0f), true);
    DrawRobotLabel();
    EXPECT_TRUE(NearLabelColour(readPixel(110, kBarRow), kGreen)) << "8000 units away";
}

TEST_F(RobotLabelTest, RobotNotAimedShowsNoBarUnlessItIsThePlayers) {
    // Nothing here makes the robot the player's own, so without the aim its bar disappears and its
    // name stays.
    aimed = 0;
    robot->SetName("Tarn");
    robot->SetParam(2, 100.0f, 0);
    DrawRobotLabel();
    EXPECT_TRUE(NearLabelColour(readPixel(110, kBarRow), kBlack)) << "another's robot: no bar";
    EXPECT_GT(CountInNameRow(kCyan), 10) << "but its name";
}

// The player's own bar measures against its full maximum health (stat 34,
// here 200 from the prototype) while the game's full parameters are off,
// as its damage markers do; with them on, and for another's robot, against
// the server's maximum (100).
TEST_F(RobotLabelTest, ThePlayersBarMeasuresAgainstItsFullHealthUnlessFullParametersAreOn) {
    struct Case {
        const char* what;
        bool isPlayers;
        bool fullParams;
        int column;
        Pixel expected;
    };
    const Case cases[] = {
        {"the player's, full parameters off: half of 200, the mid image", true, false, 110, kYellow},
        {"the player's, full parameters off: the background on the right half", true, false, 150, kGrey},
        {"the player's, full parameters on: all of 100", true, true, 155, kGreen},
        {"another's, full parameters off: all of 100", false, false, 155, kGreen},
    };
    prototype.maxHitPoints = 200;
    // The prototype's maximum was changed after the robot was set up. Marking the stats stale
    // makes the next read rebuild them, so that a cached 100 is not used in place of 200.
    robot->MarkStatsStale();
    robot->SetServerId(77);
    robot->SetName("Tarn");
    GameEntrySettings settings;
    Entity* player = nullptr;
    // Starts from a copy of the installed services and adds two. Building a new set here would
    // lose the look and screen position that the label needs.
    EntityServices services = GetEntityServices();
    services.getPlayerHolder = [&player] { return player; };
    services.getGameEntrySettings = [&settings] { return &settings; };
    SetEntityServices(std::move(services));
    for (const Case& c : cases) {
        // The robot counts as the player's when the player holder is the robot itself. The service
        // reads this variable by reference, so each case takes effect at its next draw.
        player = c.isPlayers ? robot.get() : nullptr;
        settings.fullParams = c.fullParams;
        // The same 100 hit points give half a bar against 200, ending at column 128, and a full
        // bar against 100, which reaches column 155.
        robot->SetParam(2, 100.0f, 0);
        DrawRobotLabel();
        const Pixel actual = readPixel(c.column, kBarRow);
        EXPECT_TRUE(NearLabelColour(actual, c.expected))
            << c.what << ": (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ")";
    }
}

// The labels of cities and deposits hang from their anchor at (128, 128)
// from the top left: white text in the rows just below it.
class PlaceLabelTest : public RobotLabelTest {
protected:
    // The white pixels' share of the box around them: glyphs leave most of
    // their box empty, a block fills it.
    double WhiteShareOfInkBox() const {
        // The bounds start inside out, so the first white pixel sets all four. With no white pixel
        // right stays below left and the result is 0 instead of a division by a meaningless box.
        int left = kSide, right = -1, bottom = kSide, top = -1, count = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                if (NearLabelColour(readPixel(x, y), kWhite, 8)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::min(bottom, y);
                    top = std::max(top, y);
                    ++count;
                }
            }
        }
        // Both bounds are inclusive, hence the + 1. White pixels within columns 10 to 19 and rows
        // 5 to 9 have a box of 50; 20 of them give 0.4.
        return right < left ? 0.0 : double(count) / double((right - left + 1) * (top - bottom + 1));
    }
    // Covers rows 108 to 127 from the bottom, which are rows 128 to 147 from the top: the 20 rows
    // starting at the anchor.
    int CountWhiteBelowAnchor() const {
        int count = 0;
        for (int y = kSide - 148; y < kSide - static_cast<int>(kAnchor); ++y) {
            for (int x = 0; x < kSide; ++x) {
                count += NearLabelColour(readPixel(x, y), kWhite, 8) ? 1 : 0;
            }
        }
        return count;
    }
};

// The distance limit is inclusive for a city. The shop stands at only 100 units, so its missing
// label comes from its kind and not from the distance.
TEST_F(PlaceLabelTest, CityShowsItsNameUpTo5000AndNotInsideTheLocationScreen) {
    LocationPrototype cityPrototype;
    cityPrototype.locationKind = location_kind::kCity;
    LocationPrototype shopPrototype;
    shopPrototype.locationKind = location_kind::kShop;
    struct Case {
        const char* what;
        LocationPrototype* prototype;
        float distance;
        bool shown;
    };
    const Case cases[] = {
        {"a city at 5000", &cityPrototype, 5000.0f, true},
        {"a city at 5001", &cityPrototype, 5001.0f, false},
        {"a shop", &shopPrototype, 100.0f, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new location, so no label state of the case before can decide the
        // result.
        std::unique_ptr<Location> location(static_cast<Location*>(c.prototype->CreateEntity()));
        c.prototype->InitEntity(*location, 0);
        location->SetName("Vardo");
        location->UpdateViewDistance(engine::Vec3(c.distance, 0.0f, 0.0f), true);
        drawFrame([&] {
            location->DrawLabel(1);
            location->UpdateLabel();
            EngineHelper::getInstance()->AddGroupCommands();
        });
        // The flag and the pixels are checked separately: a label could be marked as shown and
        // still put nothing on the screen.
        EXPECT_EQ(location->IsLabelShown(), c.shown) << c.what;
        EXPECT_EQ(CountWhiteBelowAnchor() > 10, c.shown) << c.what;
        if (c.shown) {
            // Text whose glyph textures are lost may still draw as filled white rectangles, which
            // would pass the pixel count. Those fill nearly the whole box, while letters stay
            // below 0.6.
            EXPECT_LT(WhiteShareOfInkBox(), 0.6) << c.what << ": letters, not blocks";
        }
    }
}

// Unlike a city's limit, this one is exclusive: 5999 units show the label and 6000 do not.
TEST_F(PlaceLabelTest, DepositShowsNameAmountAndMaximumNearerThan6000) {
    DepositPrototype depositPrototype;
    // One deposit serves both distances, so the second frame also shows that a label drawn before
    // goes away again.
    std::unique_ptr<Deposit> deposit(static_cast<Deposit*>(depositPrototype.CreateEntity()));
    depositPrototype.InitEntity(*deposit, 0);
    deposit->SetName("Ore");
    for (auto [distance, shown] : {std::pair{5999.0f, true}, std::pair{6000.0f, false}}) {
        deposit->UpdateViewDistance(engine::Vec3(distance, 0.0f, 0.0f), true);
        drawFrame([&] {
            deposit->DrawLabel(1);
            deposit->UpdateLabel();
            EngineHelper::getInstance()->AddGroupCommands();
        });
        EXPECT_EQ(CountWhiteBelowAnchor() > 10, shown) << distance;
    }
    // No amount or maximum was set, so both read 0. The text is available although the last
    // distance keeps the label hidden.
    EXPECT_EQ(deposit->LabelText(), "Ore 0/0");
}

} // namespace
