#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_gl_support.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>

namespace {

using frame_testing::Pixel;

using dialog_items_gl_testing::kViewHeight;
using dialog_items_gl_testing::kViewWidth;

// The editor's highlight of a slider at scale 1 in a 256 x 128 view: its
// track is a light green line from the knob's centre along the track.
class DialogSliderGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kViewWidth, kViewHeight);
        dialogs.SetWindowSize(800.0f, 600.0f);
    }

    void TearDown() override {
        slider.reset();
        FrameGlTest::TearDown();
    }

    void DrawSlider(const char* xml) {
        ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        slider = std::make_unique<DialogSlider>(&dialogs);
        slider->Load(document.RootElement());
        drawFrame([this] { slider->Draw(); });
    }

    // Lit by the track on either of two rows or columns: a line on a pixel
    // edge may fall to either side, and its colour may be blended.
    bool TrackAt(int x, int y, bool vertical) const {
        for (int d = -1; d <= 0; ++d) {
            const Pixel p = vertical ? readPixel(x + d, y) : readPixel(x, y + d);
            if (p[1] > 100 && p[1] > p[0] + 40 && p[1] > p[2] + 40) {
                return true;
            }
        }
        return false;
    }

    DialogSystem dialogs;
    tinyxml2::XMLDocument document;
    std::unique_ptr<DialogSlider> slider;
};

// Knob at (10, 50), 20 x 20: the track runs from (20, 60) 200 pixels right,
// GL row 128 - 60 = 68.
TEST_F(DialogSliderGlTest, HorizontalTrackRunsRightFromTheKnobsCentre) {
    DrawSlider(R"(<Slider X="10" Y="50" W="20" H="20" ScrollSize="200"/>)");
    EXPECT_TRUE(TrackAt(120, 68, false));
    EXPECT_TRUE(TrackAt(215, 68, false));
    EXPECT_FALSE(TrackAt(240, 68, false)) << "beyond the track's end";
    EXPECT_FALSE(TrackAt(120, 90, false));
}

// Knob at (10, 10), 20 x 20: the track runs from (20, 20) 100 pixels down,
// GL rows 108 down to 8.
TEST_F(DialogSliderGlTest, VerticalTrackRunsDownAndNoTrackDrawsNone) {
    DrawSlider(R"(<Slider X="10" Y="10" W="20" H="20" Vertical="1" ScrollSize="100"/>)");
    EXPECT_TRUE(TrackAt(20, 60, true));
    EXPECT_TRUE(TrackAt(20, 12, true));
    EXPECT_FALSE(TrackAt(60, 60, true));

    DrawSlider(R"(<Slider X="10" Y="10" W="20" H="20" Vertical="1"/>)");
    EXPECT_FALSE(TrackAt(20, 60, true));
}

} // namespace
