// The robot-upgrade window drawn from the sample layout: a component the
// robot lacks is marked red over its place until an answer asks for one it
// carries.

#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_window_gl_fixture.h"
#include "tests/classes/client/dialogsystem/workfunctions/workshop/menu_upgrade_robot_fixture.h"

namespace {

using window_picture::kHeight;
using window_picture::kWidth;

// The grey each channel is cleared to.
constexpr float kBackgroundGrey = 0.5f;
// How much redder than green the missing marker's place is at least, and
// at most without it (the window's frame is grey-blue).
constexpr int kMarkedRedness = 40;
constexpr int kPlainRedness = 20;

class UpgradeRobotPictureTest
    : public upgrade_robot_testing::UpgradeRobotFixture<inventory_testing::InventoryWindowGlTest> {
public:
    UpgradeRobotPictureTest() : UpgradeRobotFixture("robot upgrade picture test") {}

    // How much the red channel exceeds the green one at (x, y).
    int Redness(int x, int y) {
        window_picture::DrawDialogs(dialogs(), kBackgroundGrey, kBackgroundGrey, kBackgroundGrey);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
        const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
        return int(pixels[at]) - int(pixels[at + 1]);
    }
    void Answer(std::int32_t amount) {
        server_messages::RobotUpgradeAnswer answer;
        answer.type = 16;
        answer.requirements = {{upgrade_robot_testing::kComponentPrototype, amount}};
        Deliver(server_messages::RobotUpgradeRequirements(answer));
    }

    std::vector<std::uint8_t> pixels;
};

TEST_F(UpgradeRobotPictureTest, AMissingComponentIsMarkedOverItsPlace) {
    if (IsSkipped()) {
        return;
    }
    CarryComponent(1);
    ASSERT_TRUE(Open());
    Frame();
    ASSERT_FALSE(data().UpgradeList->GetRows().empty()) << "the sample layout lists the frame's lines";
    const DialogItem* marker = ById(kUpgradeMarkerOffset, 0);
    ASSERT_NE(marker, nullptr);
    const int x = marker->X + marker->W / 2;
    const int y = marker->Y + marker->H / 2;
    Answer(3);
    EXPECT_GT(Redness(x, y), kMarkedRedness);
    Answer(1);
    EXPECT_LT(Redness(x, y), kPlainRedness);
}

} // namespace
