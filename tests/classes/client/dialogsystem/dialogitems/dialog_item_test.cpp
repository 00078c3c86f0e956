/*
 * Exercises the base dialog item: the mapping from interface units to window pixels, loading and
 * saving layout elements, tree operations, messages, dragging and the editor caption. The main
 * fixture owns a dialog system, sets its window size and installs it as the source of geometry.
 * Items that need lookup by id, parent links or CallWorker are registered with that system by Add
 * or Loaded; the others live on the stack. Worker functions of the tests note what reaches them in
 * a shared journal, which has to be cleared before each measurement. Nothing is drawn: results are
 * read from fields, flags, rectangles and XML attributes.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/client_services.h"
#include "classes/common/dialog_services.h"
#include "classes/common/keyboard_tables.h"
#include "tests/classes/client/dialogsystem/dialogitems/layout_test_dialog.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Attributes = std::map<std::string, std::string>;

// A message that reached a recording worker.
struct Received {
    // The item whose worker was called, which need not be the one where the message began.
    std::int32_t itemId;
    std::uint32_t message;
    // For ChildNotify, param1 carries the original message and param2 the id of the item it came
    // from.
    std::intptr_t param1;
    std::intptr_t param2;
    // Lets a test compare a whole message, sender and parameters included, in one expectation.
    bool operator==(const Received&) const = default;
};

// Workers are plain function pointers and cannot capture a test's variables, so they report
// through this static. It outlives the single test, which is why SetUp empties it.
std::vector<Received>& journal() {
    static std::vector<Received> received;
    return received;
}

// Notes every message, then behaves like any item.
std::int32_t recordingWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    // Noted before it is passed on, so the journal lists the items in the order in which a message
    // climbs.
    journal().push_back({item->Id, message, param1, param2});
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// Notes the message and handles it.
std::int32_t handlingWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    journal().push_back({item->Id, message, param1, param2});
    // Ends the climb: a handled message goes no further up.
    return kWorkHandled;
}

// This function and someShow are registered under a name and then compared by address; the tests
// do not run them.
std::int32_t someTick(DialogItem*) {
    return 0;
}

std::int32_t someShow(DialogItem*) {
    return 0;
}

// The map sorts by name, so two elements compare equal whatever the order of their attributes.
Attributes attributesOf(const tinyxml2::XMLElement& element) {
    Attributes result;
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        result[a->Name()] = a->Value();
    }
    return result;
}

// A dialog system in a window of the given size, installed as the items'
// geometry source, and helpers that build item trees in it.
class DialogItemTest : public testing::Test {
protected:
    void SetUp() override {
        journal().clear();
        // At 800 x 600 the scale is 1 and there is no centring offset, so units and pixels agree
        // unless a test picks another size.
        SetWindow(800.0f, 600.0f);
    }

    // The installed pointer refers to a member of the fixture, so it is withdrawn before that
    // member is destroyed.
    void TearDown() override { SetDialogServices(nullptr); }

    void SetWindow(float width, float height) {
        system.SetWindowSize(width, height);
        SetDialogServices(&system);
    }

    // Creates an item without a layout and links it by id: the child stores its parent's id and
    // the parent gets the HasChildren flag. The parent must therefore have its id already.
    DialogItem* Add(std::int32_t id, DialogItem* parent = nullptr) {
        auto* item = new DialogItem(&system);
        item->Id = id;
        if (parent != nullptr) {
            item->ParentId = parent->Id;
            parent->Flags |= DialogItemFlag::HasChildren;
        }
        // From here on the dialog system looks after the item; the tests do not delete it.
        system.RegisterItem(item, 0, 0, false);
        return item;
    }

    // An item loaded from one element's XML text; the document stays alive
    // with the fixture, as a dialog's layout does.
    DialogItem* Loaded(const char* xml, std::int32_t id = 1) {
        tinyxml2::XMLElement* element = Parse(xml);
        auto* item = new DialogItem(&system);
        item->Load(element);
        // Comes after Load, which writes -1 when the element has no Id, and before registration,
        // so that the system can find the item under this number.
        item->Id = id;
        system.RegisterItem(item, 0, 0, false);
        return item;
    }

    tinyxml2::XMLElement* Parse(const char* xml) {
        // Each text gets a document of its own on the heap. The vector may grow and move its
        // pointers, yet elements returned earlier stay valid.
        auto& document = documents.emplace_back(std::make_unique<tinyxml2::XMLDocument>());
        EXPECT_EQ(document->Parse(xml), tinyxml2::XML_SUCCESS) << xml;
        return document->FirstChildElement();
    }

    DialogSystem system;
    std::vector<std::unique_ptr<tinyxml2::XMLDocument>> documents;
};

// ---- geometry ----

struct Window {
    float width;
    float height;
};

struct ScreenRectCase {
    Window window;
    // In window pixels, while the item itself is given in interface units.
    DialogRectF expected;
};

// Item (100, 50, 200, 1): the canvas is scaled by min(W/800, H/600) and
// centred on the wider axis only; a one-unit height stays one pixel.
TEST_F(DialogItemTest, ScreenRectangleFollowsScaleAndCentringOffset) {
    // At 1024 x 768 both ratios are 1.28: 100 becomes 128, 50 becomes 64, 200 becomes 256, and the
    // height of 1.28 is floored to 1. At 1920 x 1080 the smaller ratio, 1.8, counts, and x is 240
    // + 100 x 1.8 = 420.
    const ScreenRectCase cases[] = {
        {{800, 600}, {100, 50, 200, 1}},
        {{1024, 768}, {128, 64, 256, 1}},
        // s = 1.8, the canvas is 1440 wide and centred: 240 pixels each side.
        {{1920, 1080}, {420, 90, 360, 1}},
        // s = 0.8: 0.8 pixels high still shows as one.
        {{640, 480}, {80, 40, 160, 1}},
    };
    for (const auto& [window, expected] : cases) {
        SCOPED_TRACE(testing::Message() << window.width << "x" << window.height);
        SetWindow(window.width, window.height);
        DialogItem item(&system);
        std::tie(item.X, item.Y, item.W, item.H) = std::tuple(100, 50, 200, 1);
        // Writing X, Y, W and H does not touch the screen rectangle; it is derived from them here.
        item.UpdateScreenRect();
        EXPECT_FLOAT_EQ(item.GetScreenRect().x, expected.x);
        EXPECT_FLOAT_EQ(item.GetScreenRect().y, expected.y);
        EXPECT_FLOAT_EQ(item.GetScreenRect().w, expected.w);
        EXPECT_FLOAT_EQ(item.GetScreenRect().h, expected.h);
    }
}

// An item measures with its own dialog system, whichever is installed.
TEST_F(DialogItemTest, ItemsMeasureWithTheirOwnDialogSystem) {
    DialogSystem other;
    other.SetWindowSize(1920, 1080);
    // The two systems give different answers for X = 100: 100 in the fixture's window, and 240 +
    // 180 = 420 in this one.
    SetDialogServices(&other);
    DialogItem item(&system);
    std::tie(item.X, item.W, item.H) = std::tuple(100, 10, 10);
    item.UpdateScreenRect();
    EXPECT_FLOAT_EQ(item.GetScreenRect().x, 100.0f);
    DialogItem loose;
    std::tie(loose.X, loose.W, loose.H) = std::tuple(100, 10, 10);
    loose.UpdateScreenRect();
    EXPECT_FLOAT_EQ(loose.GetScreenRect().x, 420.0f) << "without a system: the installed one";
    // The other system is a local, so it must not stay installed once the test body ends.
    SetDialogServices(&system);
}

TEST_F(DialogItemTest, ScreenSizesAreFlooredAndNegativeOrZeroSizesStay) {
    SetWindow(1024, 768); // s = 1.28
    DialogItem item(&system);
    std::tie(item.W, item.H) = std::tuple(3, -3); // 3.84 and -3.84
    item.UpdateScreenRect();
    EXPECT_FLOAT_EQ(item.GetScreenRect().w, 3.0f);
    // Flooring goes down, not towards zero: -3.84 gives -4, where truncation would give -3.
    EXPECT_FLOAT_EQ(item.GetScreenRect().h, -4.0f);
    // The minimum of one pixel is for positive sizes; a size of zero must stay zero.
    std::tie(item.W, item.H) = std::tuple(0, 0);
    item.UpdateScreenRect();
    EXPECT_FLOAT_EQ(item.GetScreenRect().w, 0.0f);
    EXPECT_FLOAT_EQ(item.GetScreenRect().h, 0.0f);
}

struct AlignmentCase {
    Window window;
    // 0 leaves the axis alone, 1 means left or top, 2 means right or bottom.
    std::int32_t hAlign;
    std::int32_t vAlign;
    // Expected shifts in interface units, negative towards the left and the top.
    std::int32_t shiftX;
    std::int32_t shiftY;
};

// Item (10, 20, 50, 40) with a viewport (5, 6, 70, 80). Only an axis with a
// centring offset shifts, by int(offset / s) towards the named edge.
TEST_F(DialogItemTest, AlignmentShiftsTowardsTheNamedEdgeOnlyWhenCentred) {
    // At 1024 x 768 the scaled canvas fills the window, so there is no offset to make up for. At
    // 1920 x 1080 just the width has one, and 240 / 1.8 is cut to 133. At 800 x 1200 the canvas is
    // 600 high, which leaves (1200 - 600) / 2 = 300 above and below.
    const AlignmentCase cases[] = {
        {{800, 600}, 1, 1, 0, 0},
        {{1024, 768}, 2, 2, 0, 0},
        // ox = 240, s = 1.8: 133.33 units.
        {{1920, 1080}, 1, 0, -133, 0},
        {{1920, 1080}, 2, 1, 133, 0},
        {{1920, 1080}, 0, 2, 0, 0},
        // oy = 300, s = 1.
        {{800, 1200}, 0, 1, 0, -300},
        {{800, 1200}, 1, 2, 0, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width << "x" << c.window.height << " h" << c.hAlign << " v"
                                        << c.vAlign);
        // The offset comes from the window, so the size is set before the item is measured and
        // aligned.
        SetWindow(c.window.width, c.window.height);
        DialogItem item(&system);
        std::tie(item.X, item.Y, item.W, item.H) = std::tuple(10, 20, 50, 40);
        item.SetViewport(5, 6, 70, 80);
        item.UpdateScreenRect();
        item.ApplyAlignment(c.hAlign, c.vAlign);
        EXPECT_EQ(item.X, 10 + c.shiftX);
        EXPECT_EQ(item.Y, 20 + c.shiftY);
        // The item remembers its shift. SaveWritesBackWhatLoadRead checks that saved positions
        // come out without it.
        EXPECT_EQ(item.AlignShiftX, c.shiftX);
        EXPECT_EQ(item.AlignShiftY, c.shiftY);
        ASSERT_NE(item.GetViewport(), nullptr);
        // The viewport moves by the same amount, or the item would slide out of its own clipping
        // area.
        EXPECT_FLOAT_EQ(item.GetViewport()->logical.x, 5.0f + static_cast<float>(c.shiftX));
        EXPECT_FLOAT_EQ(item.GetViewport()->logical.y, 6.0f + static_cast<float>(c.shiftY));
        // An item placed at the shifted position from the start supplies the expected rectangle,
        // so the scaling formula is not repeated here.
        DialogItem reference(&system);
        std::tie(reference.X, reference.Y, reference.W, reference.H) = std::tuple(item.X, item.Y, 50, 40);
        reference.UpdateScreenRect();
        EXPECT_FLOAT_EQ(item.GetScreenRect().x, reference.GetScreenRect().x) << "the screen rectangle follows";
        EXPECT_FLOAT_EQ(item.GetScreenRect().y, reference.GetScreenRect().y);
    }
}

// A left-aligned item keeps its pixel distance from the left screen edge
// (within one unit of rounding), a right-aligned one from the right edge.
TEST_F(DialogItemTest, AlignedItemsKeepTheirDistanceFromTheScreenEdge) {
    SetWindow(1920, 1080);
    DialogItem left(&system);
    std::tie(left.X, left.W, left.H) = std::tuple(10, 50, 40);
    left.ApplyAlignment(1, 0);
    // X becomes 10 - 133 = -123, and 240 - 123 x 1.8 = 18.6 pixels, against the ideal 18.
    EXPECT_NEAR(left.GetScreenRect().x, 10 * 1.8f, 1.8f);
    DialogItem right(&system);
    std::tie(right.X, right.W, right.H) = std::tuple(740, 50, 40);
    right.ApplyAlignment(2, 0);
    // X becomes 740 + 133 = 873. The right edge lies at 240 + 873 x 1.8 + 90 = 1901.4, which again
    // leaves 18.6 pixels.
    EXPECT_NEAR(1920.0f - (right.GetScreenRect().x + right.GetScreenRect().w), 10 * 1.8f, 1.8f);
}

struct ViewportCase {
    Window window;
    DialogRectF logical;
    DialogRectF pixels;
};

// The pixel rectangle comes from the logical one truncated to whole units.
TEST_F(DialogItemTest, ViewportPixelsComeFromTruncatedUnits) {
    // At 1024 x 768, x 10.7 is cut to 10 and gives 12.8, and the height 30.2 is cut to 30 and
    // gives 38.4, floored to 38. Positions keep their fraction and sizes do not. At 1920 x 1080, x
    // also gets the centring offset: 240 + 18 = 258.
    const ViewportCase cases[] = {
        {{800, 600}, {10.7f, 20.9f, 100.5f, 30.2f}, {10, 20, 100, 30}},
        {{1024, 768}, {10.7f, 20.9f, 100.5f, 30.2f}, {12.8f, 25.6f, 128, 38}},
        {{1920, 1080}, {10.7f, 20.9f, 100.5f, 30.2f}, {258, 36, 180, 54}},
    };
    for (const auto& [window, logical, pixels] : cases) {
        SCOPED_TRACE(testing::Message() << window.width << "x" << window.height);
        SetWindow(window.width, window.height);
        DialogItem item(&system);
        item.SetViewport(logical.x, logical.y, logical.w, logical.h);
        ASSERT_NE(item.GetViewport(), nullptr);
        EXPECT_FLOAT_EQ(item.GetViewport()->logical.x, logical.x) << "the logical rectangle is kept as given";
        EXPECT_FLOAT_EQ(item.GetViewport()->pixels.x, pixels.x);
        EXPECT_FLOAT_EQ(item.GetViewport()->pixels.y, pixels.y);
        EXPECT_FLOAT_EQ(item.GetViewport()->pixels.w, pixels.w);
        EXPECT_FLOAT_EQ(item.GetViewport()->pixels.h, pixels.h);
    }
}

TEST_F(DialogItemTest, ZeroViewportRemovesItAndThinLoadedViewportsAreIgnored) {
    DialogItem item(&system);
    item.SetViewport(1, 2, 3, 4);
    ASSERT_NE(item.GetViewport(), nullptr);
    // Four zeros are the way to take a viewport off an item.
    item.SetViewport(0, 0, 0, 0);
    EXPECT_EQ(item.GetViewport(), nullptr);

    // A loaded viewport that is one unit wide or one unit high is dropped, however large its other
    // side is.
    EXPECT_EQ(Loaded(R"(<Item VpX="5" VpY="5" VpW="1" VpH="50"/>)")->GetViewport(), nullptr);
    EXPECT_EQ(Loaded(R"(<Item VpX="5" VpY="5" VpW="50" VpH="1"/>)")->GetViewport(), nullptr);
    // The border is taken off both sides: x 10 + 2, y 24 = 20 + 4, width 100 - 2 x 2 = 96, height
    // 50 - 2 x 4 = 42.
    const DialogItem* bordered = Loaded(R"(<Item VpX="10" VpY="20" VpW="100" VpH="50" InnerBorderW="2"
                                              InnerBorderH="4"/>)");
    ASSERT_NE(bordered->GetViewport(), nullptr);
    const DialogRectF& v = bordered->GetViewport()->logical;
    EXPECT_EQ(std::tuple(v.x, v.y, v.w, v.h), std::tuple(12.0f, 24.0f, 96.0f, 42.0f));
}

// "Rect" and "Viewport" name rectangles of the interface configuration: the
// named one replaces the single numbers, which count only for a name the
// configuration lacks. A named viewport too thin to clip clips nothing.
class NamedRectangleTest : public LayoutDialogTest {};

TEST_F(NamedRectangleTest, RectAndViewportTakeTheirNamedRectangle) {
    // The configuration has to hold these rectangles before Open loads the items that name them.
    UseRectangles(R"(<Rect Name="Panel" X="40" Y="30" W="200" H="120"/><Rect Name="Thin" X="5" Y="5" W="1" H="90"/>)");
    Open("Named", 4100, R"(<Named Id="4100" W="800" H="600">
        <Item Name="ByName" Rect="Panel" X="1" Y="2" W="3" H="4"/>
        <Item Name="UnknownName" Rect="Nowhere" X="1" Y="2" W="3" H="4"/>
        <Item Name="Clipped" W="10" H="10" Viewport="Panel" InnerBorderW="2" InnerBorderH="3" VpX="1" VpY="1"
              VpW="50" VpH="50"/>
        <Item Name="ClippedUnknown" W="10" H="10" Viewport="Nowhere" VpX="7" VpY="8" VpW="50" VpH="60"/>
        <Item Name="ClippedThin" W="10" H="10" Viewport="Thin" VpX="7" VpY="8" VpW="50" VpH="60"/>
    </Named>)");
    const struct {
        const char* name;
        std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> rect;
        // Empty means that the item must end up without a viewport.
        std::optional<std::tuple<float, float, float, float>> viewport;
    } cases[] = {
        {"ByName", {40, 30, 200, 120}, std::nullopt},
        {"UnknownName", {1, 2, 3, 4}, std::nullopt},
        // Inside the inner border: 2 across and 3 down on each side.
        {"Clipped", {0, 0, 10, 10}, std::tuple(42.0f, 33.0f, 196.0f, 114.0f)},
        {"ClippedUnknown", {0, 0, 10, 10}, std::tuple(7.0f, 8.0f, 50.0f, 60.0f)},
        {"ClippedThin", {0, 0, 10, 10}, std::nullopt},
    };
    for (const auto& c : cases) {
        const DialogItem& item = Item(std::string("Named::") + c.name);
        EXPECT_EQ(std::tuple(item.X, item.Y, item.W, item.H), c.rect) << c.name;
        // Stops at a mismatch, since the lines below read through the viewport pointer.
        ASSERT_EQ(item.GetViewport() != nullptr, c.viewport.has_value()) << c.name;
        if (c.viewport) {
            const DialogRectF& v = item.GetViewport()->logical;
            EXPECT_EQ(std::tuple(v.x, v.y, v.w, v.h), *c.viewport) << c.name;
        }
    }
    // The screen rectangle follows the named one at once.
    EXPECT_FLOAT_EQ(Item("Named::ByName").GetScreenRect().w, 200.0f);
}

TEST_F(DialogItemTest, HitTestCountsTheEdgesAsInside) {
    DialogItem item(&system);
    std::tie(item.X, item.Y, item.W, item.H) = std::tuple(10, 20, 30, 40);
    // No UpdateScreenRect is needed first.
    EXPECT_TRUE(item.HitTest(10, 20));
    // The far corner is 10 + 30 = 40 and 20 + 40 = 60, and still belongs to the item.
    EXPECT_TRUE(item.HitTest(40, 60));
    EXPECT_TRUE(item.HitTest(25.5f, 33.3f));
    EXPECT_FALSE(item.HitTest(9.9f, 30));
    EXPECT_FALSE(item.HitTest(40.1f, 30));
    EXPECT_FALSE(item.HitTest(20, 60.1f));
}

// ---- Load ----

struct FlagCase {
    const char* attributes;
    bool visible;
    bool enabled;
};

TEST_F(DialogItemTest, VisAndEnbWinOverTheSwitchWords) {
    // The result does not depend on which attribute comes first. A nonzero ENB such as 7 means on.
    // The words are matched exactly, so "off" is not recognised and the item stays visible, as it
    // is by default.
    const FlagCase cases[] = {
        {"", true, true},
        {R"(FlagVisible="OFF" FlagEnabled="OFF")", false, false},
        {R"(FlagVisible="OFF" VIS="1")", true, true},
        {R"(VIS="0" FlagVisible="ON")", false, true},
        {R"(FlagEnabled="ON" ENB="0")", true, false},
        {R"(FlagEnabled="OFF" ENB="7")", true, true},
        {R"(FlagVisible="off")", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string xml = std::string("<Item ") + c.attributes + "/>";
        const DialogItem* item = Loaded(xml.c_str());
        EXPECT_EQ(item->HasFlag(DialogItemFlag::Visible), c.visible);
        EXPECT_EQ(item->HasFlag(DialogItemFlag::Enabled), c.enabled);
    }
}

TEST_F(DialogItemTest, NamedWorkerBringsNoTickOrDrawingUnlessNamedToo) {
    // Load turns the names into function pointers, so they have to be registered before an item is
    // loaded.
    system.AddWorkFunction("Menu_Test", &recordingWorker);
    system.AddWorkLoopFunction("Tick", &someTick);
    system.AddWorkShowFunction("Show", &someShow);

    const DialogItem* named = Loaded(R"(<Item Worker="Menu_Test"/>)");
    EXPECT_EQ(named->Worker, &recordingWorker);
    EXPECT_EQ(named->WorkerLoop, nullptr) << "it gets Update messages instead";
    EXPECT_EQ(named->WorkerShow, nullptr);

    const DialogItem* both = Loaded(R"(<Item Worker="Menu_Test" WorkerLoop="Tick" WorkerShow="Show"/>)");
    EXPECT_EQ(both->WorkerLoop, &someTick);
    EXPECT_EQ(both->WorkerShow, &someShow);

    // An unknown worker name acts as if none had been given, so the default worker and tick stay
    // in place.
    const DialogItem* unknown = Loaded(R"(<Item Worker="Menu_Nobody"/>)");
    EXPECT_EQ(unknown->Worker, &DialogItem::DefaultWorker);
    EXPECT_EQ(unknown->WorkerLoop, &DialogItem::DefaultLoop) << "an unknown worker keeps the class's tick";

    // An unknown tick or drawing name is treated differently: it leaves a null pointer and not the
    // class's own function.
    const DialogItem* unknownTick = Loaded(R"(<Item WorkerLoop="Nothing" WorkerShow="Nothing"/>)");
    EXPECT_EQ(unknownTick->WorkerLoop, nullptr);
    EXPECT_EQ(unknownTick->WorkerShow, nullptr);
}

TEST_F(DialogItemTest, LifeTimeCountsWholeStepsAndAtLeastOne) {
    // A step is 40 ms and the division drops the remainder: 79 / 40 gives 1 and 1000 / 40 gives
    // 25. 39 would give 0 and is raised to 1, so that a short life still lasts one step.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"1", 1}, {"39", 1}, {"40", 1}, {"79", 1}, {"80", 2}, {"1000", 25},
    };
    for (const auto& [text, steps] : cases) {
        SCOPED_TRACE(text);
        const std::string xml = std::string(R"(<Item TimeLife_ms=")") + text + R"("/>)";
        const DialogItem* item = Loaded(xml.c_str());
        ASSERT_TRUE(item->HasExData());
        EXPECT_EQ(item->FindExData()->lifeCounter, steps);
    }
    // Zero sets no life time, and the extra data is not created just to hold a zero.
    EXPECT_FALSE(Loaded(R"(<Item TimeLife_ms="0"/>)")->HasExData());
}

TEST_F(DialogItemTest, LifeCounterDeletesTheItemAtItsLastStep) {
    DialogItem* item = Loaded(R"(<Item TimeLife_ms="80"/>)", 7);
    // 80 ms make two steps: the first tick leaves one, the second uses it up.
    DialogItem::DefaultLoop(item);
    EXPECT_FALSE(item->HasFlag(DialogItemFlag::Deleted));
    DialogItem::DefaultLoop(item);
    EXPECT_TRUE(item->HasFlag(DialogItemFlag::Deleted)) << "marked, and freed later by the dialog system";
    // Lookup stops finding the item as soon as it is marked, although the object can still be
    // read.
    EXPECT_EQ(system.FindItem(7), nullptr);
}

TEST_F(DialogItemTest, LoadReadsTheCommonAttributes) {
    const DialogItem* item = Loaded(R"(<Item Id="12" Name="Ok" GlobalName="OkButton" X="1" Y="2" W="3" H="4"
        HAlignAdd="RIGHT" VAlignAdd="TOP" MouseShader="9" Key="f1" KeyCtrl="ctrl" RadioGroup="" Move="true"
        HoverAlways="1" Platform="5"/>)",
                                    12);
    EXPECT_EQ(item->GetName(), "Ok");
    EXPECT_EQ(item->GetGlobalName(), "OkButton");
    EXPECT_EQ(std::tuple(item->X, item->Y, item->W, item->H), std::tuple(1, 2, 3, 4));
    // The words are stored as the numbers that ApplyAlignment takes: RIGHT is 2 and TOP is 1.
    EXPECT_EQ(std::tuple(item->HAlignAdd, item->VAlignAdd), std::tuple(2, 1));
    EXPECT_EQ(item->FindExData()->MouseShader, 9);
    EXPECT_EQ(item->Key, KeyCodeFromName("f1"));
    // The name stands for code 14; HotKeysAreFoundAmongAllDescendants shows that a held 15
    // satisfies it too.
    EXPECT_EQ(item->KeyCtrl, 14);
    EXPECT_TRUE(item->HasFlag(DialogItemFlag::RadioGroup));
    EXPECT_TRUE(item->HasFlag(DialogItemFlag::Movable));
    EXPECT_TRUE(item->HasFlag(DialogItemFlag::HoverAlways));
    EXPECT_EQ(item->Platform, 5);

    // The text services are global, so they are installed for this one load and then removed. The
    // tooltip is still there afterwards because Load has already looked up the text.
    SetClientTextServices([](const char* key) { return std::string("text of ") + key; }, {});
    const DialogItem* tipped = Loaded(R"(<Item Info="tip_key"/>)");
    SetClientTextServices({}, {});
    ASSERT_NE(tipped->GetToolTips(), nullptr);
    EXPECT_EQ(*tipped->GetToolTips(), "text of tip_key") << "the tooltip is the key's localised text";

    // Not made with Loaded, which would overwrite the id afterwards. The 77 shows that Load itself
    // writes the -1.
    DialogItem unregistered(&system);
    unregistered.Id = 77;
    unregistered.Load(Parse(R"(<Item Key="NoSuchKey" HAlignAdd="left" Move="no"/>)"));
    const DialogItem* plain = &unregistered;
    EXPECT_EQ(plain->Id, -1) << "no Id";
    EXPECT_EQ(plain->Key, 0) << "an unknown key name";
    EXPECT_EQ(plain->KeyCtrl, kNoKey);
    EXPECT_EQ(plain->HAlignAdd, 0) << "names are case-sensitive";
    EXPECT_FALSE(plain->HasFlag(DialogItemFlag::Movable));
    EXPECT_FALSE(plain->HasExData()) << "most items carry no extra data";
}

// Numbers at and beyond the ends of the int range, and floats that are
// infinite or not numbers, must neither overflow nor trap anywhere on the
// way from the layout through alignment, moving, hit tests and back.
TEST_F(DialogItemTest, ExtremeLayoutNumbersSaturate) {
    // This window has a horizontal offset, so aligning to the right really adds 133 units to an X
    // that is already at the maximum.
    SetWindow(1920, 1080);
    tinyxml2::XMLElement* element = Parse(R"(<Item X="2147483647" Y="-2147483648" W="99999999999" H="-99999999999"
        HAlignAdd="RIGHT" VpX="1e39" VpY="nan" VpW="1e39" VpH="1e39" InnerBorderW="2147483647"/>)");
    DialogItem item(&system);
    item.Load(element);
    EXPECT_EQ(std::tuple(item.X, item.Y, item.W, item.H), std::tuple(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN));
    item.ApplyAlignment(item.HAlignAdd, item.VAlignAdd);
    EXPECT_EQ(item.X, INT32_MAX);
    item.Move(5, -5, true);
    // Adding 5 at the upper end and subtracting 5 at the lower end leaves both values where they
    // were, without wrapping round.
    EXPECT_EQ(std::tuple(item.X, item.Y), std::tuple(INT32_MAX, INT32_MIN));
    EXPECT_FALSE(item.HitTest(0, 0));
    item.Save(element);
    // Asks for no particular value, just that Save gets through and leaves an X behind.
    EXPECT_NE(element->Attribute("X"), nullptr);
}

// ---- Save ----

struct SaveCase {
    const char* name;
    const char* loaded;
    const char* saved;
};

// Load, align at 1920 x 1080 (left: 133 units), Save into the same element:
// what was read comes back, without the alignment and with the derived
// attributes settled.
TEST_F(DialogItemTest, SaveWritesBackWhatLoadRead) {
    // In "full", Load shrinks the viewport by the border and aligning moves it, and Save undoes
    // both to reach 10, 20, 100, 50 again. The unknown Worker name and the Custom attribute are
    // left alone. Without area, position, size and both rectangle names go. "hidden" keeps its
    // switch words and gains VIS and ENB, which win on the next load. In "plain", Move="0" says no
    // more than its absence and is dropped.
    const SaveCase cases[] = {
        {"full",
         R"(<Item Id="5" Name="Ok" GlobalName="G" X="10" Y="20" W="100" H="50" MouseShader="3" InnerBorderW="2"
                  InnerBorderH="4" VpX="10" VpY="20" VpW="100" VpH="50" VIS="1" ENB="0" RadioGroup="1" Move="1"
                  Platform="5" HAlignAdd="LEFT" Worker="Nope" Custom="kept"/>)",
         R"(<Item Id="5" Name="G2" GlobalName="G" X="10" Y="20" W="100" H="50" MouseShader="3" InnerBorderW="2"
                  InnerBorderH="4" VpX="10" VpY="20" VpW="100" VpH="50" VIS="1" ENB="0" RadioGroup="1" Move="1"
                  Platform="5" HAlignAdd="LEFT" Worker="Nope" Custom="kept"/>)"},
        {"no area", R"(<Item Rect="Named" X="10" Y="20" W="0" H="50" Viewport="Other" Name=""/>)",
         R"(<Item Name="G2"/>)"},
        {"hidden", R"(<Item X="1" Y="2" W="3" H="4" FlagVisible="OFF" FlagEnabled="OFF"/>)",
         R"(<Item X="1" Y="2" W="3" H="4" FlagVisible="OFF" FlagEnabled="OFF" VIS="0" ENB="0" Name="G2"/>)"},
        {"plain", R"(<Item X="1" Y="2" W="3" H="4" Move="0" RadioGroup="0"/>)",
         R"(<Item X="1" Y="2" W="3" H="4" RadioGroup="0" Name="G2"/>)"},
    };
    SetWindow(1920, 1080);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tinyxml2::XMLElement* element = Parse(c.loaded);
        DialogItem item(&system);
        item.Load(element);
        // Matters for "full", the one case with an alignment: its X goes from 10 to -123 and has
        // to be saved as 10.
        item.ApplyAlignment(item.HAlignAdd, item.VAlignAdd);
        item.SetName("G2");
        item.Save(element);
        EXPECT_EQ(attributesOf(*element), attributesOf(*Parse(c.saved)));
    }
}

TEST_F(DialogItemTest, SaveDropsOrAddsFlagsThatChangedSinceLoad) {
    tinyxml2::XMLElement* element = Parse(R"(<Item X="1" Y="2" W="3" H="4" RadioGroup="" Move="1" Name="A"/>)");
    DialogItem item(&system);
    item.Load(element);
    // The element still has both attributes from loading, so Save must remove them and not merely
    // refrain from writing them.
    item.Flags &= ~(DialogItemFlag::RadioGroup | DialogItemFlag::Movable);
    // A null name removes the Name attribute as well.
    item.SetName(nullptr);
    item.Platform = 4;
    item.Save(element);
    EXPECT_EQ(attributesOf(*element), (Attributes{{"X", "1"}, {"Y", "2"}, {"W", "3"}, {"H", "4"}, {"Platform", "4"}}));

    item.Flags |= DialogItemFlag::RadioGroup;
    item.Save(element);
    // The same element gets the attribute back, so saving repeatedly follows the current flags.
    EXPECT_EQ(attributesOf(*element).count("RadioGroup"), 1U);
}

// ---- tree operations ----

TEST_F(DialogItemTest, MoveCarriesDescendantsAndViewportsButNotEmptyItems) {
    DialogItem* root = Add(100);
    DialogItem* box = Add(101, root); // no area: a pure container
    DialogItem* leaf = Add(102, box);
    std::tie(root->X, root->Y, root->W, root->H) = std::tuple(10, 10, 200, 100);
    std::tie(box->X, box->Y) = std::tuple(20, 20);
    std::tie(leaf->X, leaf->Y, leaf->W, leaf->H) = std::tuple(30, 30, 10, 10);
    leaf->SetViewport(30, 30, 10, 10);
    std::int32_t moves = 0;
    // Moves are counted on the leaf, two levels down, to show that the hook runs once for one call
    // on the root.
    leaf->SetHookEventFunc(DialogHook::ItemMove, [&moves](DialogItem*, std::int32_t) { ++moves; });

    // The box keeps its position because it has no area, but the move still passes through it: the
    // leaf goes from 30, 30 to 35, 27.
    root->Move(5, -3, true);
    EXPECT_EQ(std::tuple(root->X, root->Y), std::tuple(15, 7));
    EXPECT_EQ(std::tuple(box->X, box->Y), std::tuple(20, 20));
    EXPECT_EQ(std::tuple(leaf->X, leaf->Y), std::tuple(35, 27));
    EXPECT_FLOAT_EQ(leaf->GetViewport()->logical.x, 35.0f);
    EXPECT_FLOAT_EQ(leaf->GetScreenRect().x, 35.0f) << "the screen rectangle follows";
    EXPECT_EQ(moves, 1);

    // The last argument decides whether viewports travel along; the items themselves move either
    // way.
    root->Move(1, 1, false);
    EXPECT_FLOAT_EQ(leaf->GetViewport()->logical.x, 35.0f) << "viewport left in place";
    EXPECT_EQ(leaf->X, 36);
}

TEST_F(DialogItemTest, SuspendAndRestoreKeepEachItemsOwnState) {
    DialogItem* panel = Add(200);
    // The children differ in their own state: one is visible and enabled, one is just enabled, and
    // one is neither. Restoring must tell them apart.
    DialogItem* shown = Add(201, panel);
    DialogItem* hidden = Add(202, panel);
    DialogItem* later = Add(203, panel);
    hidden->Flags &= ~DialogItemFlag::Visible;
    later->Flags &= ~(DialogItemFlag::Visible | DialogItemFlag::Enabled);

    panel->Suspend();
    for (DialogItem* item : {panel, shown, hidden, later}) {
        EXPECT_TRUE(item->HasFlag(DialogItemFlag::Suspended)) << item->Id;
        EXPECT_FALSE(item->HasFlag(DialogItemFlag::Visible)) << item->Id;
        EXPECT_FALSE(item->HasFlag(DialogItemFlag::Enabled)) << item->Id;
    }
    // While an item is suspended, a new flag goes to its saved flags. Setting it directly would
    // show the item too early, and Restore would then lose it.
    later->AddFlags(DialogItemFlag::Visible);
    EXPECT_FALSE(later->HasFlag(DialogItemFlag::Visible)) << "kept for Restore";
    panel->Suspend(); // a second suspension must not overwrite the saved flags

    panel->Restore();
    EXPECT_TRUE(panel->HasFlag(DialogItemFlag::Visible));
    EXPECT_TRUE(shown->HasFlag(DialogItemFlag::Visible) && shown->HasFlag(DialogItemFlag::Enabled));
    EXPECT_FALSE(hidden->HasFlag(DialogItemFlag::Visible)) << "hidden before, hidden after";
    EXPECT_TRUE(hidden->HasFlag(DialogItemFlag::Enabled));
    EXPECT_TRUE(later->HasFlag(DialogItemFlag::Visible)) << "added during the suspension";
    EXPECT_FALSE(later->HasFlag(DialogItemFlag::Enabled));
    for (DialogItem* item : {panel, shown, hidden, later}) {
        EXPECT_FALSE(item->HasFlag(DialogItemFlag::Suspended)) << item->Id;
    }
    // With no suspension in force there is nothing to bring back, so a further call must leave the
    // flags alone.
    panel->Restore();
    EXPECT_FALSE(hidden->HasFlag(DialogItemFlag::Visible));
}

TEST_F(DialogItemTest, FindChildLooksAtDirectChildrenByExactName) {
    DialogItem* root = Add(300);
    EXPECT_EQ(root->FindChild("A"), nullptr) << "never had children";
    // Each item is added under the previous one, so Deep is a grandchild of the root and its own
    // parent alone finds it.
    DialogItem* a = Add(301, root);
    a->SetName("A");
    DialogItem* deep = Add(302, a);
    deep->SetName("Deep");
    EXPECT_EQ(root->FindChild("A"), a);
    EXPECT_EQ(root->FindChild("a"), nullptr);
    EXPECT_EQ(root->FindChild("Deep"), nullptr);
    EXPECT_TRUE(a->HasChild("Deep"));
    EXPECT_EQ(deep->GetParent(), a);
    EXPECT_EQ(root->GetParent(), nullptr);
}

TEST_F(DialogItemTest, HooksAreReplacedAndMissingOnesDoNothing) {
    DialogItem* item = Add(1);
    // Calling a hook has to work on an item for which none was ever set.
    item->CallHookEvent(DialogHook::ItemCreate, 0); // no map yet
    std::vector<std::int32_t> calls;
    item->SetHookEventFunc(DialogHook::ButtonHover, [&calls](DialogItem*, std::int32_t v) { calls.push_back(v); });
    // The second function takes the place of the first. If both ran, the list would hold 1 and 11
    // and not just 11.
    item->SetHookEventFunc(DialogHook::ButtonHover, [&calls](DialogItem*, std::int32_t v) { calls.push_back(v + 10); });
    item->CallHookEvent(DialogHook::ButtonHover, 1);
    item->CallHookEvent(DialogHook::ButtonClick, 0);
    EXPECT_EQ(calls, (std::vector<std::int32_t>{11}));
}

TEST_F(DialogItemTest, FocusReturnsToThePreviousOwner) {
    DialogItem* field = Add(10);
    DialogItem* other = Add(11);
    // Gives the focus an owner first, so that there is someone for it to return to.
    system.SetFocus(other->Id);
    EXPECT_TRUE(field->TakeFocus());
    EXPECT_EQ(system.GetFocusId(), 10);
    // The refused call must leave the focus with the field, or the release below would have
    // nothing to give back.
    EXPECT_FALSE(other->ReleaseFocus()) << "it has no focus to give";
    EXPECT_TRUE(field->ReleaseFocus());
    EXPECT_EQ(system.GetFocusId(), 11);
}

// ---- default worker ----

// R{A{A1}}: what A1 reports climbs unchanged to the root, which handles it.
TEST_F(DialogItemTest, GrandchildNotificationsReachTheRootWithTheirId) {
    DialogItem* root = Add(1000);
    root->Worker = &handlingWorker;
    DialogItem* a = Add(1001, root);
    a->Worker = &recordingWorker;
    // Keeps the default worker, so it leaves no journal entry of its own.
    DialogItem* a1 = Add(1002, a);

    // The first parent receives an ordinary message wrapped in ChildNotify, and the wrapper is
    // passed up without being wrapped again, so the root still sees id 1002. The wheel message
    // climbs under its own number with its own parameter.
    const std::pair<std::uint32_t, Received> cases[] = {
        {DialogMessage::MouseEnter, {1000, DialogMessage::ChildNotify, DialogMessage::MouseEnter, 1002}},
        // Sent by code, without an input record.
        {DialogMessage::LeftUp, {1000, DialogMessage::ChildNotify, DialogMessage::LeftUp, 1002}},
        {DialogMessage::Destroy, {1000, DialogMessage::ChildNotify, DialogMessage::Destroy, 1002}},
        {DialogMessage::WheelUp, {1000, DialogMessage::WheelUp, 1, 0}},
    };
    for (const auto& [message, atRoot] : cases) {
        SCOPED_TRACE(message);
        journal().clear();
        const std::intptr_t param1 = message == DialogMessage::WheelUp ? 1 : 0;
        // The root's answer comes back through the whole chain to the caller.
        EXPECT_EQ(system.CallWorker(a1->Id, message, param1, 0), kWorkHandled);
        ASSERT_EQ(journal().size(), 2U);
        EXPECT_EQ(journal()[0].itemId, 1001) << "the parent sees it on the way";
        EXPECT_EQ(journal()[1], atRoot);
    }
}

TEST_F(DialogItemTest, MessagesEndWithoutALiveParent) {
    DialogItem* orphan = Add(50);
    // No item 49 exists, so the parent's id leads nowhere and the message must end quietly.
    orphan->ParentId = 49;
    EXPECT_EQ(system.CallWorker(50, DialogMessage::LeftDown, 0, 0), kWorkNotHandled);
    EXPECT_EQ(system.CallWorker(50, DialogMessage::ChildNotify, 5, 51), kWorkNotHandled);
    EXPECT_EQ(system.CallWorker(50, DialogMessage::Refresh, 0, 0), kWorkNotHandled);
    DialogItem loose; // no dialog system at all
    loose.ParentId = 1;
    // Called directly, as there is no system whose CallWorker could deliver the message.
    EXPECT_EQ(DialogItem::DefaultWorker(&loose, DialogMessage::MouseEnter, 0, 0), kWorkNotHandled);
}

TEST_F(DialogItemTest, CreateRecomputesTheScreenRectAndCallsTheCreateHook) {
    DialogItem* item = Add(1);
    std::tie(item->X, item->W, item->H) = std::tuple(10, 5, 5);
    std::int32_t created = 0;
    item->SetHookEventFunc(DialogHook::ItemCreate, [&created](DialogItem*, std::int32_t) { ++created; });
    // Create does its work and still answers "not handled".
    EXPECT_EQ(system.CallWorker(1, DialogMessage::Create, 0, 0), kWorkNotHandled);
    // The test has not called UpdateScreenRect, so this value comes from the Create message.
    EXPECT_FLOAT_EQ(item->GetScreenRect().x, 10.0f);
    EXPECT_EQ(created, 1);
}

struct HotKeyCase {
    const char* keyCtrl; // key name, or null for none
    // Codes of the keys held down when the hot key arrives.
    std::vector<std::int32_t> keysDown;
    bool fires;
};

// R{A{A1}, B}: B1 under B has the hot key; KeyDown at the root finds it.
TEST_F(DialogItemTest, HotKeysAreFoundAmongAllDescendants) {
    const std::int32_t key = KeyCodeFromName("f2");
    // Shift accepts either 12 or 13, ctrl also 15 and alt also 17, whereas an ordinary key such as
    // "a" accepts its own code and not the next one. With no second key named, the hot key fires
    // by itself.
    const HotKeyCase cases[] = {
        {nullptr, {}, true},
        {"shift", {}, false},
        {"shift", {12}, true},
        {"shift", {13}, true},
        {"ctrl", {12}, false},
        {"ctrl", {15}, true},
        {"alt", {17}, true},
        {"a", {KeyCodeFromName("a")}, true},
        {"a", {KeyCodeFromName("a") + 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyCtrl != nullptr ? c.keyCtrl : "none");
        // Each case gets a fresh system, so keys held in one do not count in the next and the ids
        // can be used again.
        DialogSystem local;
        DialogItem* root = new DialogItem(&local);
        root->Id = 1;
        local.RegisterItem(root, 0, 0, false);
        // Links a child in the way Add does, but in the local system.
        const auto child = [&local](std::int32_t id, DialogItem* parent) {
            auto* item = new DialogItem(&local);
            item->Id = id;
            item->ParentId = parent->Id;
            parent->Flags |= DialogItemFlag::HasChildren;
            local.RegisterItem(item, 0, 0, false);
            return item;
        };
        DialogItem* a = child(2, root);
        child(3, a);
        DialogItem* b = child(4, root);
        DialogItem* b1 = child(5, b);
        b1->Key = key;
        b1->KeyCtrl = c.keyCtrl != nullptr ? KeyCodeFromName(c.keyCtrl) : kNoKey;
        b1->Worker = &handlingWorker;
        for (const std::int32_t down : c.keysDown) {
            local.SetKeyDown(down, true);
        }
        journal().clear();
        // The message goes to the root, which has no hot key, so the search must pass the A branch
        // and reach the item under B.
        const std::int32_t result = local.CallWorker(1, DialogMessage::KeyDown, key, 0);
        EXPECT_EQ(result, c.fires ? kWorkHandled : kWorkNotHandled);
        // Only the item with the hot key has a recording worker, so a single entry means that it
        // was reached exactly once.
        EXPECT_EQ(journal().size(), c.fires ? 1U : 0U);
        if (c.fires && !journal().empty()) {
            EXPECT_EQ(journal()[0], (Received{5, DialogMessage::KeyDown, key, 0}));
        }
    }
}

TEST_F(DialogItemTest, ItemsWithoutChildrenIgnoreHotKeys) {
    DialogItem* leaf = Add(1);
    // The key matches the item's own, yet the message is not handled: the search goes down to
    // descendants and does not try the receiver.
    leaf->Key = 60;
    EXPECT_EQ(system.CallWorker(1, DialogMessage::KeyDown, 60, 0), kWorkNotHandled);
}

// A movable item follows the cursor (in whole units) while the left button
// is held, and stops once it is released.
TEST_F(DialogItemTest, MovableItemIsDraggedByTheTick) {
    DialogItem* window = Add(1);
    std::tie(window->X, window->Y, window->W, window->H) = std::tuple(100, 100, 50, 50);
    window->Flags |= DialogItemFlag::Movable;
    system.logicalX = 110.7f;
    system.logicalY = 120.2f;
    // A nonzero press time stands for a held left button; zero further down means that it was
    // released.
    system.leftPressTimeMs = 1234;
    system.CallWorker(1, DialogMessage::LeftDown, 0, 0);
    ASSERT_TRUE(window->HasFlag(DialogItemFlag::Dragging));

    system.logicalX = 115.9f;
    system.logicalY = 118.0f;
    // Both cursor positions are cut to whole units before they are subtracted: 115 - 110 = 5 and
    // 118 - 120 = -2, so the window goes from 100, 100 to 105, 98.
    DialogItem::DefaultLoop(window);
    EXPECT_EQ(std::tuple(window->X, window->Y), std::tuple(105, 98));

    system.leftPressTimeMs = 0;
    system.logicalX = 300.0f;
    // The cursor is far away by now, but the tick sees the released button first and ends the drag
    // without another move.
    DialogItem::DefaultLoop(window);
    EXPECT_FALSE(window->HasFlag(DialogItemFlag::Dragging));
    EXPECT_EQ(window->X, 105);
}

TEST_F(DialogItemTest, EditorSelectionDragsAnyItemButSliders) {
    DialogItem* item = Add(1);
    // The item is not Movable, so the editor's selection alone is enough to start a drag.
    item->Flags |= DialogItemFlag::EditorSelected;
    system.CallWorker(1, DialogMessage::LeftDown, 0, 0);
    EXPECT_TRUE(item->HasFlag(DialogItemFlag::Dragging));
    // Neither selected nor Movable: the same press must not start a drag.
    DialogItem* still = Add(2);
    system.CallWorker(2, DialogMessage::LeftDown, 0, 0);
    EXPECT_FALSE(still->HasFlag(DialogItemFlag::Dragging));
}

// ---- editor caption ----

TEST_F(DialogItemTest, EditorCaptionShowsTheClassAndTheBestName) {
    // The item's own name comes first, with 250 in its colour code. The global name stands in when
    // there is no own name, and 200 marks it. Debug text follows the name before the closing
    // bracket.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<Item Name="Ok" GlobalName="G"/>)", R"(<Item \c<250 250 250>Ok\b >)"},
        {R"(<Item GlobalName="G"/>)", R"(<Item \c<200 200 200>G\b >)"},
        {R"(<Item/>)", R"(<Item \c<250 250 250>\b >)"},
        {R"(<Item Name="Ok" DebugInfo="from tests"/>)", R"(<Item \c<250 250 250>Ok\b from tests >)"},
        {R"(<Item DebugInfo=""/>)", R"(<Item \c<250 250 250>\b >)"},
    };
    for (const auto& [xml, caption] : cases) {
        // The caption is appended, so text already in the string has to survive.
        std::string out = "prefix";
        Loaded(xml)->GetEditorCaption(out);
        EXPECT_EQ(out, std::string("prefix") + caption) << xml;
    }
}

} // namespace
