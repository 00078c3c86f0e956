/*
 * Draws item icons through a real GL pipeline and reads single pixels back to see which picture
 * and which tint reached the screen. The fixture loads a small sheet with a blue and a grey frame;
 * a test loads one into a SpriteShader, applies an outline from an item or an overlay from a
 * design prototype, and then draws. Styles, colours and resource names come from global settings
 * and services that SetUp installs and TearDown withdraws. The last test draws nothing and follows
 * the frame name of a clan's icon while sheets enter and leave the shared frame cache.
 */
#include "classes/common/sprite_shader.h"

#include "classes/common/game_clock.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/sprite_sheet_manager.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/item.h"
#include "classes/entities/item_render_settings.h"
#include "classes/entities/var_id.h"
#include "tests/classes/entities/item_test_support.h"
#include "tests/classes/entities/pixel_colours.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tools/sprite_sheets/sprite_sheet_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Frames cut from the fixture texture's flat blocks (texture pixels, y
// down): "blue" 8 x 8, "grey" the 4 x 4 centre of the panel.
constexpr const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict>
<key>blue</key><dict><key>frame</key><string>{{8,0},{8,8}}</string><key>offset</key><string>{0,0}</string>
  <key>rotated</key><false/><key>sourceSize</key><string>{8,8}</string></dict>
<key>grey</key><dict><key>frame</key><string>{{4,20},{4,4}}</string><key>offset</key><string>{0,0}</string>
  <key>rotated</key><false/><key>sourceSize</key><string>{4,4}</string></dict>
</dict><key>metadata</key><dict><key>format</key><integer>2</integer>
<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>
)";

using frame_testing::Pixel;

// Within 2 of each channel: the tint multiplies in the GL pipeline.
::testing::AssertionResult Near(const Pixel& actual, const Pixel& expected) {
    // Three channels are compared; alpha is left out.
    for (int i = 0; i < 3; ++i) {
        if (std::abs(actual[i] - expected[i]) > 2) {
            return ::testing::AssertionFailure()
                   << "pixel (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The grey frame's 128 multiplied by a full tint channel stays 128, and multiplied by 0 it
// vanishes. A tinted grey therefore shows both the picture and the colour that were used.
const Pixel kRedTintedGrey{128, 0, 0, 255};
const Pixel kGreenTintedGrey{0, 128, 0, 255};

// A 64 x 64 view; the icon is the 16 x 16 square at (16, 16) from the top
// left, so its centre is pixel (24, 40) counted from the bottom left, and
// (10, 40) lies left of it.
class ItemIconTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it is tested
        // here before anything uses GL. GoogleTest still runs TearDown afterwards, which must
        // therefore cope with nothing below having been installed.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(64, 64);
        const std::string texture = writeBytes("sheet.png", sprite_sheet_fixtures::texturePng());
        const std::string plist = temp.write("sheet.plist", kSheet);
        engine::ValueMap sheet = files->getValueMapFromFile(plist);
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheet, texture, plist);
        // The clock is replaced before the start-up stamp is taken, so that the stamp does not
        // come from the real time.
        SetGameClockSource([] { return 5000; });
        TakeStartUpTimeStamp();
        PrototypesManager::Instance().Clear();
        SetEntityServices(world.MakeServices());
        SetItemRenderSettings(&settings);
    }
    void TearDown() override {
        // The settings pointer and the services lead into this fixture, which is destroyed next,
        // so the global references have to go first.
        SetItemRenderSettings(nullptr);
        SetEntityServices({});
        PrototypesManager::Instance().Clear();
        SetGameClockSource(nullptr);
        SpriteSheetManager::destroyInstance();
        FrameGlTest::TearDown();
    }
    // The manager takes the prototype over. The plain pointer is fetched before the move, which
    // empties the local owner, and it may be used until the manager is cleared.
    EntityPrototype* Store(const entity_fixtures::PrototypeSpec& spec) {
        auto prototype = LoadPrototype(spec);
        EntityPrototype* raw = prototype.get();
        PrototypesManager::Instance().Store(std::move(prototype));
        return raw;
    }
    // The resource list names the viewed item's icon "grey".
    void InstallResource() {
        // Builds a new set of services and replaces the installed one as a whole. Only index 7 of
        // the Shaders kind resolves, which is the icon number of the viewed weapon.
        EntityServices services = world.MakeServices();
        services.getResource = [this](ResourceKind kind, std::int32_t index) -> const ResourceEntry* {
            return kind == ResourceKind::Shaders && index == 7 ? &greyEntry : nullptr;
        };
        SetEntityServices(std::move(services));
    }
    // The icon covers x from 16 to 32 and, counted from the bottom, y from 32 to 48.
    void DrawIcon(SpriteShader& shader) {
        shader.SetRect(16, 16, 16, 16, true);
        drawFrame([&] { shader.Draw(); });
    }

    RecordingEntityWorld world;
    // Installed by address, so a test changes it in place without installing it again.
    ItemRenderSettings settings;
    ResourceEntry greyEntry{"grey", 1};
};

TEST_F(ItemIconTest, OutlineStyleOfTheUniqueCountOrElseOfOne) {
    for (std::int32_t id : {501, 502, 503}) {
        Store(ModifierSpec(id, {}));
    }
    // A highest level of 5 lies above the three modifiers in use, so their count reaches 3 without
    // being capped.
    settings.uniqueModifierIds = {501, 502, 503};
    settings.highestUniqueLevel = 5;
    const ItemOutlineStyle red{ColorRGBA{255, 0, 0, 255}, 8.0f, 0.0f, 0.0f};
    const ItemOutlineStyle green{ColorRGBA{0, 255, 0, 255}, 8.0f, 0.0f, 0.0f};
    struct Case {
        const char* what;
        std::map<std::int32_t, ItemOutlineStyle> styles;
        std::vector<ItemModifier> modifiers;
        Pixel halo;
    };
    // The count of unique modifiers selects a style by its exact key, then key 1 is tried, and
    // failing both no outline is drawn. In the first case key 3 is missing and the red of 1 is
    // used, although key 2 is nearer. In the third only key 2 exists, so the pixel beside the icon
    // stays black.
    const Case cases[] = {
        {"three unique modifiers, no style for 3: the style of 1",
         {{1, red}, {2, green}},
         {{501, 1}, {502, 1}, {503, 1}},
         kRedTintedGrey},
        {"a style for the count", {{1, red}, {3, green}}, {{501, 1}, {502, 1}, {503, 1}}, kGreenTintedGrey},
        {"no style for the count nor for 1", {{2, green}}, {{501, 1}, {502, 1}, {503, 1}}, kBlack},
        {"no unique modifier", {{1, red}}, {}, kBlack},
    };
    EntityPrototype* prototype = Store(ItemSpec(80, item_class::kArmour, IntBlock({1}, {0})));
    for (const Case& c : cases) {
        settings.outlineStyles = c.styles;
        auto item = MakeItem(world, prototype, 1);
        item->SetModifiers(c.modifiers);
        SpriteShader shader;
        shader.Load("grey");
        shader.SetRect(16, 16, 16, 16, true);
        shader.ApplyItemOutline(item.get());
        DrawIcon(shader);
        // Column 10 is 6 pixels left of the icon's edge at 16, so colour there can only come from
        // the outline.
        EXPECT_TRUE(Near(readPixel(10, 40), c.halo)) << c.what;
        EXPECT_TRUE(Near(readPixel(24, 40), kGrey)) << c.what << ": the icon stays in front";
        // Each round makes an item with id 1 and destroys it at the end of the round, so the world
        // must not keep its pointer.
        world.entitiesById.clear();
    }
    SpriteShader empty;
    // No item is a valid argument and leaves the shader without an outline.
    empty.ApplyItemOutline(nullptr);
    EXPECT_TRUE(empty.GetOutline().empty());
}

TEST_F(ItemIconTest, DesignsShowTheirItemTintedInFront) {
    auto viewedSpec = ItemSpec(40, item_class::kWeapon, WeaponBlock({}));
    viewedSpec.icon = 7;
    Store(viewedSpec);
    InstallResource();
    // Design index 3 is the only entry, so the indices 0 and 4 used below find no colour in the
    // table.
    settings.designColors = {{3, ItemDesignColor{ColorRGBA{0, 255, 0, 255}, 1.0f}}};
    struct Case {
        const char* what;
        std::int32_t itemClass;
        std::int32_t designed;
        std::int32_t designIndex;
        entity_fixtures::VarPairs vars;
        Pixel centre;
    };
    // The overlay needs a design, a designed prototype that is an item, and a colour from the
    // variable or the table; if one is missing, the blue icon stays as it is. In the first case
    // index 0 has no table entry, so the red can only come from the variable. 0xFF0000FF does not
    // fit a signed 32-bit value as written, hence the cast.
    const Case cases[] = {
        {"colour variable 0xFF0000FF: red",
         item_class::kDesign,
         40,
         0,
         {{vars::item_prot_design_view_item_color, static_cast<std::int32_t>(0xFF0000FFu)}},
         kRedTintedGrey},
        {"the design table's colour", item_class::kDesign, 40, 3, {}, kGreenTintedGrey},
        {"no colour anywhere", item_class::kDesign, 40, 4, {}, kBlue},
        {"not a design", item_class::kArmour, 40, 3, {}, kBlue},
        {"a designed prototype that is no item", item_class::kDesign, 501, 3, {}, kBlue},
    };
    Store(ModifierSpec(501, {}));
    for (const Case& c : cases) {
        // A design block holds the designed prototype, the design index and the engineering level,
        // in this order. The armour case gets a block of its own class, so its designed and
        // designIndex values go unused.
        auto spec = ItemSpec(90, c.itemClass,
                             c.itemClass == item_class::kDesign ? IntBlock({c.designed, c.designIndex, 1})
                                                                : IntBlock({1}, {0}));
        spec.vars = c.vars;
        // The design is handed over by pointer and need not be stored, unlike the viewed
        // prototype, which is known to it only by id.
        auto design = LoadPrototype(spec);
        SpriteShader shader;
        shader.Load("blue");
        shader.SetRect(16, 16, 16, 16, true);
        shader.ApplyDesignOverlay(design.get());
        DrawIcon(shader);
        EXPECT_TRUE(Near(readPixel(24, 40), c.centre)) << c.what;
        // 12 pixels left of the icon, where the overlay must not reach.
        EXPECT_TRUE(Near(readPixel(4, 40), kBlack)) << c.what;
    }
}

// ----- clan icons

// A sheet of one frame, "clan/<id>", cut like "blue".
std::string ClanSheet(std::int32_t id) {
    // The id is joined in between two raw strings: ClanSheet(5) names its frame clan/5, the name
    // the icon is expected to report.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict>
<key>clan/)" +
           std::to_string(id) +
           R"(</key><dict><key>frame</key><string>{{8,0},{8,8}}</string><key>offset</key><string>{0,0}</string>
  <key>rotated</key><false/><key>sourceSize</key><string>{8,8}</string></dict>
</dict><key>metadata</key><dict><key>format</key><integer>2</integer>
<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>
)";
}

// The stream carries no field names, so the order of the three writes is what gives each value its
// meaning.
NetBitStream ClanHeader(std::int32_t id, const std::string& name) {
    NetBitStream stream;
    stream.WriteInt32(id);
    stream.WriteString(name);
    stream.WriteInt32(1);
    return stream;
}

// The icon's name answers whether the icon holds its frame, as the header
// (or a reload) found the frames, not as they are when asked.
TEST_F(ItemIconTest, AClansIconNameFollowsWhatItsIconHoldsNotTheFramesNow) {
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    // SetUp has already written the image under this name, and both clan sheets cut their frame
    // from it.
    const std::string texture = temp.path() + "/sheet.png";
    const std::string plist5 = temp.write("clan5.plist", ClanSheet(5));
    engine::ValueMap sheet5 = files->getValueMapFromFile(plist5);
    // The frame must be in the cache before the header is read, because that is when the icon
    // looks for it. The frame of clan 6 is missing at that moment on purpose.
    frames->addSpriteFramesWithDictionary(sheet5, texture, plist5);

    ClanDispatcher clans;
    NetBitStream wolves = ClanHeader(5, "Wolves");
    clans.ReadClanOuter(wolves);
    NetBitStream bears = ClanHeader(6, "Bears");
    clans.ReadClanOuter(bears);
    ASSERT_NE(clans.GetClan(5), nullptr);
    ASSERT_NE(clans.GetClan(6), nullptr);
    EXPECT_EQ(clans.GetClan(5)->GetIconName(), "clan/5");
    EXPECT_EQ(clans.GetClan(6)->GetIconName(), "") << "no frame when its header came";

    // From here the cache and the icons disagree both ways: clan/5 leaves the cache while its icon
    // holds it, and clan/6 enters the cache while its icon does not.
    frames->removeSpriteFramesFromDictionary(sheet5);
    const std::string plist6 = temp.write("clan6.plist", ClanSheet(6));
    engine::ValueMap sheet6 = files->getValueMapFromFile(plist6);
    frames->addSpriteFramesWithDictionary(sheet6, texture, plist6);
    EXPECT_EQ(clans.GetClan(5)->GetIconName(), "clan/5") << "its icon still holds the frame";
    EXPECT_EQ(clans.GetClan(6)->GetIconName(), "") << "a frame that came later shows after a reload";
    clans.GetClan(6)->LoadIcon();
    EXPECT_EQ(clans.GetClan(6)->GetIconName(), "clan/6");
    // The frame cache is a shared instance, so the remaining clan sheet is taken out again.
    frames->removeSpriteFramesFromDictionary(sheet6);
}

} // namespace
