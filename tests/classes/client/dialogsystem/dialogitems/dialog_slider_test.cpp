/*
 * Checks how a slider turns a fraction from 0 to 1 into the knob's place on its track, and how a
 * mouse drag turns a place back into a fraction. Each fixture opens a layout written as XML, and
 * the tests then look items up by their path of names. They move a knob through SetPosition or
 * through simulated mouse input, then compare its coordinates, its position and the messages its
 * parent recorded. Later tests cover what Save writes and how alignment and named rectangles set
 * the track.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"

#include "tests/classes/client/dialogsystem/dialogitems/layout_test_dialog.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// At scale 1: "Sliders" (3000) over the screen, recording what its children
// report:
//   Across (3001): a knob 20 x 20 on a 200-unit track from (100, 50), with a
//     marker image (3002) 30 units below it;
//   Down (3003): vertical, a 100-unit track from (400, 100);
//   Bare (3004): no track at all.
constexpr const char* kSliders = R"(<Sliders Id="3000" Name="Sliders" W="800" H="600" Worker="Test_Parent">
    <Slider Id="1" Name="Across" X="100" Y="50" W="20" H="20" ScrollSize="200">
        <Image Id="2" Name="Marker" X="100" Y="80" W="10" H="10"/>
    </Slider>
    <Slider Id="3" Name="Down" X="400" Y="100" W="20" H="20" Vertical="1" ScrollSize="100" SliderPos="0.5"/>
    <Slider Id="4" Name="Bare" X="600" Y="100" W="20" H="20"/>
</Sliders>)";

// An item's full id is the root's Id plus its own: 3000 + 1. Messages are recorded under this sum,
// not under the Id in the layout.
constexpr std::int32_t kAcrossId = 3001;
constexpr std::int32_t kBareId = 3004;

class DialogSliderTest : public LayoutDialogTest {
protected:
    void SetUp() override { Open("Sliders", 3000, kSliders); }

    DialogSlider& Slider(const char* name) {
        DialogItem& item = Item(std::string("Sliders::") + name);
        EXPECT_EQ(item.GetType(), DialogClass::Slider) << name;
        return static_cast<DialogSlider&>(item);
    }

    // Presses, moves and releases the item reported to its parent (its
    // hover is reported as a button's).
    static std::int64_t MouseReports(std::int32_t id) {
        // Counts just these three messages for this one id, so hover and PositionChanged reports
        // don't disturb a check for zero.
        return std::count_if(Notices().begin(), Notices().end(), [id](const Notice& notice) {
            return notice.second == id &&
                   (notice.first == DialogMessage::LeftDown || notice.first == DialogMessage::MouseMove ||
                    notice.first == DialogMessage::LeftUp);
        });
    }

    // A press at one point, a drag to another, and the release there.
    void Drag(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY) {
        // LeftButton takes no coordinates: the press and the release happen wherever the last
        // MouseTo left the cursor, so each move has to come first.
        MouseTo(fromX, fromY);
        LeftButton(true);
        MouseTo(toX, toY);
        LeftButton(false);
    }
};

TEST_F(DialogSliderTest, PositionPlacesTheKnobOnItsTrackAndChildrenFollow) {
    struct Case {
        float fraction;
        float position;
        std::int32_t x;
    };
    // The knob goes to 100 + fraction * 200, so 0.25 gives 150. Fractions outside 0 to 1 are
    // clamped first: -0.5 acts as 0 and 7 as 1. The cases run on one slider, so a place reckoned
    // from the knob's last X instead of the track's start would fail at the second case.
    const Case cases[] = {{0.5f, 0.5f, 200},   {0.0f, 0.0f, 100},  {1.0f, 1.0f, 300},
                          {0.25f, 0.25f, 150}, {-0.5f, 0.0f, 100}, {7.0f, 1.0f, 300}};
    DialogSlider& across = Slider("Across");
    const DialogItem& marker = Item("Sliders::Across::Marker");
    for (const Case& c : cases) {
        across.SetPosition(c.fraction);
        EXPECT_FLOAT_EQ(across.GetPosition(), c.position) << c.fraction;
        EXPECT_EQ(across.X, c.x) << c.fraction;
        EXPECT_EQ(across.Y, 50) << c.fraction;
        EXPECT_EQ(marker.X, c.x) << c.fraction;
        EXPECT_EQ(marker.Y, 80) << c.fraction;
    }

    // Loaded at 0.5 on a vertical track of 100.
    DialogSlider& down = Slider("Down");
    // 100 + 0.5 * 100. On a vertical track only Y moves, and X keeps the layout's 400.
    EXPECT_EQ(down.Y, 150);
    down.SetPosition(0.25f);
    EXPECT_EQ(down.Y, 125);
    EXPECT_EQ(down.X, 400);
}

TEST_F(DialogSliderTest, SetPositionReportsEvenAnUnchangedPosition) {
    DialogSlider& across = Slider("Across");
    std::vector<std::int32_t> hooks;
    across.SetHookEventFunc(DialogHook::SliderChange,
                            [&hooks](DialogItem*, std::int32_t value) { hooks.push_back(value); });
    across.SetPosition(0.5f);
    across.SetPosition(0.5f);
    const std::vector<Notice> expected{{DialogMessage::PositionChanged, kAcrossId},
                                       {DialogMessage::PositionChanged, kAcrossId}};
    // The whole record is compared, so an extra message fails the test just as a missing one does.
    EXPECT_EQ(Notices(), expected);
    // The hook gets 0 although the position is 0.5: a listener has to ask the slider itself for
    // the position.
    EXPECT_EQ(hooks, (std::vector<std::int32_t>{0, 0}));
}

TEST_F(DialogSliderTest, DragPinsAtTheEndsAndTellsTheParentOnlyPositions) {
    DialogSlider& across = Slider("Across");
    struct Case {
        std::int32_t toX;
        float position;
        std::int32_t x;
    };
    // Grabbed 5 units into the knob, which keeps that offset under the cursor.
    const Case cases[] = {{1000, 1.0f, 300}, {-300, 0.0f, 100}, {155, 0.25f, 150}};
    for (const Case& c : cases) {
        // The knob stays where the last drag left it, so the grab point is worked out anew each
        // time. In the last case the release at 155, less the grab offset of 5, gives X 150, and
        // (150 - 100) / 200 is 0.25.
        Drag(across.X + 5, 55, c.toX, 55);
        EXPECT_FLOAT_EQ(across.GetPosition(), c.position) << c.toX;
        EXPECT_EQ(across.X, c.x) << c.toX;
        EXPECT_FALSE(across.IsDragging());
        EXPECT_EQ(dialogs.GetCaptureId(), 0) << "the capture before the drag comes back";
    }
    // One report for each of the three drags: neither the press nor the release adds its own.
    EXPECT_EQ(std::count(Notices().begin(), Notices().end(), Notice(DialogMessage::PositionChanged, kAcrossId)), 3);
    EXPECT_EQ(MouseReports(kAcrossId), 0);
}

TEST_F(DialogSliderTest, WithoutATrackADragMovesNothing) {
    DialogSlider& bare = Slider("Bare");
    ASSERT_EQ(bare.ScrollSize, 0);
    EXPECT_EQ(bare.Vertical, DialogSlider::kHorizontal) << "no Vertical attribute";
    // The press lands inside the knob, which covers 600 to 620 across and 100 to 120 down, so it
    // is the missing track and not a missed click that keeps it still.
    Drag(605, 105, 700, 105);
    EXPECT_EQ(bare.X, 600);
    EXPECT_FLOAT_EQ(bare.GetPosition(), 0.0f);
    EXPECT_EQ(std::count(Notices().begin(), Notices().end(), Notice(DialogMessage::PositionChanged, kBareId)), 0);
    EXPECT_EQ(MouseReports(kBareId), 0);
}

TEST_F(DialogSliderTest, SaveWritesTheTrackLengthAndTheKnobsPlace) {
    DialogSlider& down = Slider("Down");
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("Slider");
    // Set beforehand so that the null check below proves Save removes the attribute.
    element->SetAttribute("LineRect", "Track");
    down.Save(element);
    EXPECT_EQ(element->IntAttribute("ScrollSize"), 100);
    EXPECT_EQ(element->IntAttribute("Vertical"), 1);
    // The knob's current place is written, not the 100 the layout gave.
    EXPECT_EQ(element->IntAttribute("Y"), 150);
    EXPECT_EQ(element->Attribute("LineRect"), nullptr);

    DialogSlider& bare = Slider("Bare");
    tinyxml2::XMLElement* other = document.NewElement("Slider");
    // A stale value that a horizontal slider must remove.
    other->SetAttribute("Vertical", 1);
    bare.Save(other);
    EXPECT_EQ(other->Attribute("Vertical"), nullptr);
    // The default of -1 tells a written 0 from an absent attribute.
    EXPECT_EQ(other->IntAttribute("ScrollSize", -1), 0);
}

// A window 1000 pixels wide centres the canvas 100 pixels in: a slider
// aligned to the right edge moves by those 100 units, its track with it.
// The named rectangle "Track" (50, 400) 300 x 120 gives the track's origin
// and its length: the width across, the height down.
class DialogSliderAlignedTest : public LayoutDialogTest {
protected:
    void SetUp() override {
        // The rectangle has to be known before the layout opens, since DownRect already stands on
        // it once loaded.
        UseRectangles(R"(<Rect Name="Track" X="50" Y="400" W="300" H="120"/>)");
        Open("Aligned", 3100, R"(<Aligned Id="3100" W="800" H="600">
            <Slider Id="1" Name="Knob" X="100" Y="50" W="20" H="20" ScrollSize="200" HAlignAdd="RIGHT"/>
            <Slider Id="2" Name="OnRect" X="0" Y="0" W="20" H="20" LineRect="Track" ScrollSize="7" HAlignAdd="RIGHT"/>
            <Slider Id="3" Name="DownRect" X="0" Y="0" W="20" H="20" LineRect="Track" Vertical="1" SliderPos="1"/>
            <Slider Id="4" Name="NoRect" X="30" Y="40" W="20" H="20" LineRect="Elsewhere" ScrollSize="60"/>
        </Aligned>)",
             1000.0f);
    }
};

TEST_F(DialogSliderAlignedTest, AlignmentShiftIsAddedToTheTrack) {
    auto& knob = static_cast<DialogSlider&>(Item("Aligned::Knob"));
    EXPECT_EQ(knob.X, 200);
    // Going back to 0 after 1 must give 200 again, which shows that the shift of 100 isn't added
    // anew by each SetPosition.
    const std::pair<float, std::int32_t> cases[] = {{0.5f, 300}, {1.0f, 400}, {0.0f, 200}};
    for (const auto& [fraction, x] : cases) {
        knob.SetPosition(fraction);
        EXPECT_EQ(knob.X, x) << fraction;
    }
}

TEST_F(DialogSliderAlignedTest, NamedRectangleGivesTheTrack) {
    struct Case {
        const char* name;
        float fraction;
        std::int32_t x, y, scrollSize;
    };
    // The rectangle sets the start and length along the track only: OnRect keeps its own Y of 0,
    // and its ScrollSize of 7 gives way to the width, 300. DownRect goes to 400 + 0.25 * 120 =
    // 430, and NoRect to 30 + 0.5 * 60 = 60.
    const Case cases[] = {
        // 50 + the alignment's 100 + 150.
        {"OnRect", 0.5f, 300, 0, 300},
        {"DownRect", 0.25f, 0, 430, 120},
        // An unknown name: the knob's own place and the ScrollSize given.
        {"NoRect", 0.5f, 60, 40, 60},
    };
    // 400 + 120, the track's far end. This is checked before the loop moves the knob.
    EXPECT_EQ(static_cast<DialogSlider&>(Item("Aligned::DownRect")).Y, 520) << "loaded at 1";
    for (const Case& c : cases) {
        auto& slider = static_cast<DialogSlider&>(Item(std::string("Aligned::") + c.name));
        slider.SetPosition(c.fraction);
        EXPECT_EQ(slider.ScrollSize, c.scrollSize) << c.name;
        EXPECT_EQ(slider.X, c.x) << c.name;
        EXPECT_EQ(slider.Y, c.y) << c.name;
    }
}

} // namespace
