// The hero and robot parameter windows on the sample layouts, drawn in a
// window once they have slid in, and read back: the hero's four trade and
// craft bars filled as far as its progress bytes say, its premium mark, and
// the texts of both windows inside their rectangles. The rectangles come
// from the layout's items; the colours are the sample interface's (ui.xml:
// picture 4 is 80 200 90, picture 6 is 220 50 40) and the panels' own
// (params_hero.xml, params_robot.xml: 28 32 40). And the hero window's
// rename boxes, whose fields are engine text fields: the chat commands they
// send.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/sprite_sheet_manager.h"
#include "classes/entities/hero.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_window_gl_fixture.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

#include <GL/glew.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

using window_picture::kHeight;
using window_picture::kTolerance;
using window_picture::kWidth;
using window_picture::Rgb;

constexpr Rgb kGreen{80, 200, 90};
constexpr Rgb kRed{220, 50, 40};
constexpr Rgb kPanel{28, 32, 40};
constexpr int kSlideSteps = 200;

class MenuParamsGlTest : public inventory_testing::InventoryWindowGlTest {
public:
    MenuParamsGlTest() : InventoryWindowGlTest("parameter windows test") {}

    void SetUp() override {
        InventoryWindowGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        hero = dynamic_cast<Hero*>(population.hero);
        ASSERT_NE(hero, nullptr);
    }

    void OpenAndSlideIn(const char* dialog) {
        ASSERT_TRUE(dialogs().OpenDialog(dialog));
        for (int i = 0; i < kSlideSteps; ++i) {
            Frame();
        }
    }
    DialogItem* Item(const char* dialog, const std::string& name) {
        return dialogs().FindItemByPath(std::string(dialog) + "::MainPanel::" + name);
    }

    // Draws the dialogs as the client's frame does and reads the window
    // back, top row first.
    void DrawAndRead() {
        window_picture::DrawDialogs(dialogs(), 0.5f, 0.5f, 0.5f);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
    }
    bool Is(int x, int y, const Rgb& colour) const {
        const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
        for (std::size_t c = 0; c < colour.size(); ++c) {
            if (std::abs(int(pixels[at + c]) - colour[c]) > kTolerance) {
                return false;
            }
        }
        return true;
    }
    ::testing::AssertionResult Shows(int x, int y, const Rgb& colour) const {
        if (Is(x, y, colour)) {
            return ::testing::AssertionSuccess();
        }
        const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is (" << int(pixels[at]) << ", "
                                             << int(pixels[at + 1]) << ", " << int(pixels[at + 2]) << ")";
    }
    // How many pixels of a rectangle differ from the panel: the glyphs of a
    // text drawn there.
    int InkIn(int x, int y, int w, int h) const {
        int ink = 0;
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) {
                ink += Is(column, row, kPanel) ? 0 : 1;
            }
        }
        return ink;
    }
    int InkIn(const DialogItem& item) const { return InkIn(item.X, item.Y, item.W, item.H); }

    // A hero update with its fields zero but the progress word.
    void SendHeroWord(std::uint32_t word) {
        NetBitStream stream;
        stream.WriteUInt8(0);  // nation
        stream.WriteInt32(50); // hit points
        for (int i = 0; i < 6; ++i) {
            stream.WriteUInt32(0);
        }
        stream.WriteUInt16(0);
        stream.WriteUInt8(0);
        stream.WriteUInt32(word);
        stream.WriteUInt8(0);
        hero->ReadUpdate(stream, 0);
        ASSERT_EQ(hero->GetExWord(), word);
    }
    std::string HeroText(const std::string& path) {
        DialogItem* item = Item("ParamsHero", path);
        return item != nullptr && item->AsText() != nullptr ? item->AsText()->GetText() : "<none: " + path + ">";
    }
    // A text without the line breaks its wrapping put in.
    static std::string Unwrapped(std::string text) {
        for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) {
            text.erase(at, 2);
        }
        return text;
    }
    void PressHero(const std::string& path) {
        DialogItem* item = Item("ParamsHero", path);
        ASSERT_NE(item, nullptr) << path;
        ASSERT_NE(item->AsButton(), nullptr) << path;
        item->AsButton()->Click(false);
    }
    bool Shown(const std::string& path) {
        DialogItem* item = Item("ParamsHero", path);
        return item != nullptr && !item->HasFlag(DialogItemFlag::Suspended);
    }
    static inventory_testing::FakeGameServer::Message Chat(const std::string& text) {
        NetBitStream stream;
        stream.WriteUInt8(203);
        stream.WriteString(text);
        stream.WriteUInt8(2);
        stream.WriteBit(false);
        return message_bytes::Of(stream);
    }

    Hero* hero = nullptr;
    std::vector<std::uint8_t> pixels;
};

TEST_F(MenuParamsGlTest, HeroWindowFillsItsBarsAndShowsThePremiumMark) {
    // Progress bytes: precision 40, trade 100, extraction 0, engineering 75,
    // as the server's hero update brings them.
    SendHeroWord(40u | (100u << 8) | (0u << 16) | (75u << 24));
    hero->AddPremiumTime(1500);
    robot().SetName("Ironclad");
    OpenAndSlideIn("ParamsHero");
    DrawAndRead();

    const struct {
        const char* bar;
        float share;
    } bars[] = {{"Precision", 0.4f}, {"Trade", 1.0f}, {"Extraction", 0.0f}, {"Engineering", 0.75f}};
    for (const auto& c : bars) {
        SCOPED_TRACE(c.bar);
        const DialogItem* bar = Item("ParamsHero", c.bar);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->X, bar->GetLayoutElement()->IntAttribute("X")) << "the window stands where it belongs";
        const int middle = bar->Y + bar->H / 2;
        const int filledEnd = bar->X + static_cast<int>(c.share * static_cast<float>(bar->W));
        if (c.share > 0.0f) {
            EXPECT_TRUE(Shows(bar->X + 2, middle, kGreen));
            EXPECT_TRUE(Shows(filledEnd - 3, middle, kGreen));
        } else {
            EXPECT_FALSE(Is(bar->X + 2, middle, kGreen));
        }
        if (c.share < 1.0f) {
            EXPECT_FALSE(Is(filledEnd + 3, middle, kGreen)) << "beyond the progress";
        }
    }
    // The premium mark (green) stands where the no-premium mark (red) would.
    const DialogItem* mark = Item("ParamsHero", "PremiumAccount");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(Shows(mark->X + mark->W / 2, mark->Y + mark->H / 2, kGreen));
    // The robot's name and the premium time are written in their items.
    EXPECT_GT(InkIn(*Item("ParamsHero", "HeroName")), 0);
    EXPECT_GT(InkIn(*Item("ParamsHero", "PremiumAccountExtend")), 0);
    // The rename boxes stay hidden until asked for: the panel shows there.
    const DialogItem* box = Item("ParamsHero", "ChangeName");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Shows(box->X + 2, box->Y + box->H - 2, kPanel));
}

TEST_F(MenuParamsGlTest, HeroWithoutPremiumShowsTheOtherMark) {
    OpenAndSlideIn("ParamsHero");
    DrawAndRead();
    const DialogItem* mark = Item("ParamsHero", "PremiumAccountNo");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(Shows(mark->X + mark->W / 2, mark->Y + mark->H / 2, kRed));
    EXPECT_EQ(InkIn(*Item("ParamsHero", "PremiumAccountExtend")), 0);
}

TEST_F(MenuParamsGlTest, RobotWindowWritesEachStatInItsRow) {
    OpenAndSlideIn("ParamsRobot");
    DrawAndRead();
    const DialogItem* panel = dialogs().FindItemByPath("ParamsRobot::MainPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->X, 420) << "slid in";
    for (const char* row : {"Health", "Capacity", "Speed", "Power", "Energy", "Armour", "Shield"}) {
        const DialogItem* item = Item("ParamsRobot", row);
        ASSERT_NE(item, nullptr) << row;
        EXPECT_GT(InkIn(*item), 0) << row;
    }
    // The case text's item is as wide as its text and the margin.
    const DialogItem* type = Item("ParamsRobot", "Type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(InkIn(type->X + type->W, type->Y, 20, type->H), 0) << "nothing written past the case text";
}

TEST_F(MenuParamsGlTest, RenameBoxesSendTheirChatCommands) {
    hero->SetParam(hero_param::kPaidAmount, 40, 0);
    client->worldManager->rules.aliasPrice = 50;
    hero->SetServerVar(ComputeVarId("free_ch_alias"), 1, false);
    ASSERT_TRUE(dialogs().OpenDialog("ParamsHero"));
    EXPECT_FALSE(Shown("ChangeName"));
    EXPECT_FALSE(Shown("ChangeAlias"));

    PressHero("HeroName");
    ASSERT_TRUE(Shown("ChangeName"));
    EXPECT_EQ(Unwrapped(HeroText("ChangeName::Text")), client->GetText("params_hero_change_name"));
    auto* nameField = Item("ParamsHero", "ChangeName::EditText")->AsTextField();
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(dialogs().GetFocusId(), nameField->Id);
    // An empty text sends nothing and leaves the box open.
    PressHero("ChangeName::Ok");
    EXPECT_TRUE(Shown("ChangeName"));
    nameField->SetTextFormat("%s", "Pilot_2");
    PressHero("ChangeName::Ok");
    EXPECT_FALSE(Shown("ChangeName"));

    // The alias costs regls: the price is red when the hero has fewer.
    PressHero("HeroNameAlias");
    EXPECT_EQ(Unwrapped(HeroText("ChangeAlias::Text")),
              client->GetText("params_hero_change_alias") + ", \\c<250 80 80>за 50 реглов");
    Item("ParamsHero", "ChangeAlias::EditText")->AsTextField()->SetTextFormat("%s", "Ace");
    PressHero("ChangeAlias::Ok");
    PressHero("HeroNameAlias");
    PressHero("ChangeAlias::Cancel");
    EXPECT_FALSE(Shown("ChangeAlias"));

    EXPECT_EQ(Requests(), (std::vector<inventory_testing::FakeGameServer::Message>{Chat("/chname Pilot_2"),
                                                                                   Chat("/chaliasregls Ace")}));
}

} // namespace
