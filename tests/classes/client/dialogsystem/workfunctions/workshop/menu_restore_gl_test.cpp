// The restore window drawn from the sample layout: the frame of a component
// is green while the player's robot carries it and red once it does not.

#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_window_gl_fixture.h"
#include "tests/classes/client/dialogsystem/workfunctions/workshop/menu_restore_fixture.h"

#include <array>
#include <cstdlib>

namespace {

using window_picture::kBackground;
using window_picture::kHeight;
using window_picture::kWidth;
using window_picture::Rgb;

// The sample slot looks (tools/sample_data), drawn opaque.
constexpr Rgb kGreen{40, 200, 60};
constexpr Rgb kRed{210, 40, 40};
// Mesa's software rasteriser rounds the colour of a shaded quad.
constexpr int kShadedQuadTolerance = 3;

class RestorePictureTest : public restore_testing::RestoreFixture<inventory_testing::InventoryWindowGlTest> {
public:
    RestorePictureTest() : RestoreFixture("restore picture test") {}

    ::testing::AssertionResult Shows(int x, int y, const Rgb& colour) {
        window_picture::DrawDialogs(dialogs(), kBackground[0] / 255.0f, kBackground[1] / 255.0f,
                                    kBackground[2] / 255.0f);
        window_picture::ReadWindow(kWidth, kHeight, pixels);
        return window_picture::PixelNear(pixels, kWidth, x, y, colour, kShadedQuadTolerance);
    }

    std::vector<std::uint8_t> pixels;
};

TEST_F(RestorePictureTest, AComponentsFrameShowsWhetherTheRobotCarriesIt) {
    if (IsSkipped()) {
        return;
    }
    SetPrice({{restore_testing::kComponentPrototype, 2}});
    Item& stack = CarryComponent(2);
    MakeWreck(50.0f);
    ASSERT_TRUE(Open());
    Frame();
    const DialogItem* frame = data().slots.at(0).State;
    ASSERT_NE(frame, nullptr);
    // A corner of the frame, outside the component's icon.
    const int x = frame->X + 1;
    const int y = frame->Y + 1;
    EXPECT_TRUE(Shows(x, y, kGreen));
    stack.SetParam(param_id::kAmount, 1.0f, 0);
    dialogs().CallWorker(data().root->Id, DialogMessage::Refresh, 0, 0);
    EXPECT_TRUE(Shows(x, y, kRed));
}

} // namespace
