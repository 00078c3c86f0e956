// The research window on the sample layout, drawn in a window and read
// back, with the scripted world's price of an upgrade: the dropped sample
// weapon shows its icon on a green frame, the price shows the component's
// icon, and the result's frame is red while the robot lacks the component
// and green once it carries it.

#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_window_gl_fixture.h"
#include "tests/classes/client/dialogsystem/workfunctions/workshop/research_fixture.h"
#include "tools/scripted_world/scripted_world.h"

#include <tinyxml2.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

using research_testing::Message;
using window_picture::kBackground;
using window_picture::kHeight;
using window_picture::kTolerance;
using window_picture::kWidth;
using window_picture::Rgb;

constexpr Rgb kWhite{255, 255, 255};
constexpr std::int32_t kPlainWorkshop = 0x10;
// The icons are the sample sheet's plain white picture, as an entry of the
// client's icon list.
constexpr const char* kIconList = R"(<Shaders><Resource Name="interface/white"/></Shaders>)";

class MenuResearchGlTest : public research_testing::ResearchTestOn<inventory_testing::InventoryWindowGlTest> {
public:
    MenuResearchGlTest() : ResearchTestOn("research window test") {}

    void SetUp() override {
        ResearchTestOn::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        ASSERT_EQ(iconList.Parse(kIconList), tinyxml2::XML_SUCCESS);
        client->GetResourceLists().shaders.LoadXml(iconList.RootElement());
        // The sample weapon, which the scripted world prices, shows the icon.
        ItemPrototype* weapon = dynamic_cast<ItemPrototype*>(
            PrototypesManager::Instance().GetPrototypeByIndex(scripted_world::kItemPrototype));
        ASSERT_NE(weapon, nullptr);
        weapon->icon = client->GetResourceLists().shaders.Count();
        server.OnMessage(MsgRequestUpgradeRequirements, [](const Message& request) {
            NetBitStream stream;
            stream.WriteBytes(request.data(), request.size());
            std::uint8_t id = 0;
            std::int32_t item = 0;
            std::int32_t kind = 0;
            stream.ReadUInt8(id);
            stream.ReadInt32(item);
            stream.ReadInt32(kind);
            return std::vector<Message>{scripted_world::ScriptedWorld::UpgradePrice(item, kind)};
        });
    }

    void DrawAndRead() {
        window_picture::DrawDialogs(dialogs(), kBackground[0] / 255.0f, kBackground[1] / 255.0f,
                                    kBackground[2] / 255.0f);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
    }
    Rgb At(int x, int y) const {
        const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
    static bool Near(const Rgb& a, const Rgb& b) {
        for (std::size_t c = 0; c < a.size(); ++c) {
            if (std::abs(a[c] - b[c]) > kTolerance) {
                return false;
            }
        }
        return true;
    }
    Rgb Centre(const DialogItem* item) const { return At(item->X + item->W / 2, item->Y + item->H / 2); }
    // A frame's colour just inside its edge, outside the image it holds.
    Rgb Edge(const DialogItem* frame) const { return At(frame->X + 2, frame->Y + frame->H / 2); }
    // Chooses the first line again and waits for the scripted price.
    void Price() {
        const auto answers = [&] {
            return client->GetTrafficStatistics().Received(MsgUpgradeRequirements).messagesTotal;
        };
        const auto before = answers();
        List().SetSelected(-1);
        ChooseRow(0);
        ASSERT_TRUE(client_testing::RunClientUntil(
            *client, [&] { return answers() > before; }, inventory_testing::kPollSlice, 0.0f,
            inventory_testing::kWaitLimit));
        Frame();
        DrawAndRead();
    }

    tinyxml2::XMLDocument iconList;
    std::vector<std::uint8_t> pixels;
};

TEST_F(MenuResearchGlTest, TheWeaponsLineIsPricedWithItsComponentAndTheResultFrameSaysWhetherItIsMet) {
    auto* weapon =
        static_cast<ItemPrototype*>(PrototypesManager::Instance().GetPrototypeByIndex(scripted_world::kItemPrototype));
    MakeCargoItem(*weapon, 0);
    EnterLocation(kPlainWorkshop);
    OpenWindows();
    Frame();
    DrawAndRead();
    const DialogItem* designFrame = SlotPart("SlotDesign", "State");
    const DialogItem* resultFrame = SlotPart("SlotItem", "State");
    // An empty design slot is marked as refused.
    const Rgb red = Edge(designFrame);
    EXPECT_FALSE(Near(red, kBackground));

    DropCargoItem(0, DesignImage());
    ASSERT_FALSE(RowTypes().empty()) << "the sample weapon has upgrade lines";
    // The robot's installed weapons are the component; the money is short.
    SetHeroMoney(0.0f, 100.0f);
    Price();
    EXPECT_TRUE(Near(Centre(DesignImage()), kWhite)) << "the weapon's icon";
    const Rgb green = Edge(designFrame);
    EXPECT_FALSE(Near(green, red));
    const auto& component = Research().components.front();
    EXPECT_TRUE(Near(Centre(component.image), kWhite)) << "the component's icon";
    EXPECT_TRUE(Near(Edge(component.frame), green)) << "the robot carries it";
    EXPECT_TRUE(Near(Edge(resultFrame), red)) << "the money is short";
    EXPECT_TRUE(Near(Centre(SlotPart("SlotItem", "Slot")), kWhite)) << "the result shows the weapon";

    SetHeroMoney(1.0e5f, 100.0f);
    Price();
    EXPECT_TRUE(Near(Edge(resultFrame), green));
}

} // namespace
