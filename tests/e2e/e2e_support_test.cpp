// The end-to-end test's own readers, without a display: a wrong reading of a
// grab or of a layout would make every check of the real program look at
// the wrong pixels.

#include "tests/e2e/e2e_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace {

using e2e::Image;
using e2e::Rect;
using e2e::Rgb;

void putBigEndian32(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// An X Window Dump of a 2 x 2 picture, 32 bits a pixel in the byte order
// given, with a name and one colour map entry before the pixels.
std::string xwdOf(bool lsbFirst, const std::uint32_t (&pixels)[4]) {
    const std::string name = "tarnhold";
    const std::uint32_t headerSize = 100 + static_cast<std::uint32_t>(name.size() + 1);
    const std::uint32_t fields[25] = {
        headerSize, 7, 2, 24, 2, 2, 0, lsbFirst ? 0u : 1u, 32, 0, 32, 32, 8, 4, 0xFF0000, 0xFF00, 0xFF, 8,
        256,        1, 2, 2,  0, 0, 0};
    std::string bytes;
    for (std::uint32_t field : fields) {
        putBigEndian32(bytes, field);
    }
    bytes += name;
    bytes.push_back('\0');
    bytes += std::string(12, '\0'); // the colour map entry
    for (std::uint32_t pixel : pixels) {
        for (int i = 0; i < 4; ++i) {
            const int shift = lsbFirst ? 8 * i : 8 * (3 - i);
            bytes.push_back(static_cast<char>((pixel >> shift) & 0xFF));
        }
    }
    return bytes;
}

bool same(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(E2eSupportTest, XwdPixelsAreReadInEitherByteOrderAndTruncationIsRefused) {
    const std::uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};
    for (const bool lsbFirst : {true, false}) {
        SCOPED_TRACE(lsbFirst ? "LSB first" : "MSB first");
        Image image;
        std::string error;
        ASSERT_TRUE(e2e::ParseXwd(xwdOf(lsbFirst, pixels), image, error)) << error;
        ASSERT_EQ(image.width(), 2);
        ASSERT_EQ(image.height(), 2);
        EXPECT_TRUE(same(image.at(0, 0), {255, 0, 0}));
        EXPECT_TRUE(same(image.at(1, 0), {0, 255, 0}));
        EXPECT_TRUE(same(image.at(0, 1), {0, 0, 255}));
        EXPECT_TRUE(same(image.at(1, 1), {0x10, 0x20, 0x30}));
    }
    const std::string whole = xwdOf(true, pixels);
    for (const std::size_t length : {std::size_t{0}, std::size_t{99}, whole.size() - 1}) {
        Image image;
        std::string error;
        EXPECT_FALSE(e2e::ParseXwd(whole.substr(0, length), image, error)) << length << " bytes";
        EXPECT_FALSE(error.empty());
    }
}

class E2eLayoutTest : public testing_support::TempDirTest {};

TEST_F(E2eLayoutTest, ItemsLandWhereTheDialogSystemPutsThemOnAWideWindow) {
    temp.write("rectangles.xml", R"(<Rectangles><Rect Name="Box" X="100" Y="50" W="200" H="100"/></Rectangles>)");
    temp.write("menu.xml", R"(<Menu X="0" Y="0" W="800" H="600">
        <Item Name="Panel" X="300" Y="250" W="200" H="180">
            <Button Name="Go" X="300" Y="250" W="200" H="40"/>
            <Button Name="Hidden" X="300" Y="320" W="200" H="40" FlagVisible="OFF"/>
        </Item>
        <Item Name="Other"><Button Name="Go" X="0" Y="0" W="10" H="10"/></Item>
        <Text Name="Corner" X="10" Y="580" W="200" H="16" VAlignAdd="BOTTOM" HAlignAdd="LEFT"/>
        <Image Name="Named" Rect="Box"/>
        <Item Name="Dock" X="10" Y="500" W="100" H="90" HAlignAdd="LEFT">
            <Button Name="Docked" X="20" Y="560" W="30" H="20"/>
        </Item>
    </Menu>)");
    std::string error;
    const std::optional<e2e::DialogLayout> layout = e2e::DialogLayout::Load(temp.path(), "menu.xml", error);
    ASSERT_TRUE(layout) << error;

    // 1280 x 720: scale 1.2, the design centred with 160 pixels on each side.
    const auto rectOf = [&](const std::string& name) { return layout->itemRect(name, 1280, 720); };
    const std::optional<Rect> go = rectOf("Panel/Go");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->x, 520);
    EXPECT_EQ(go->y, 300);
    EXPECT_EQ(go->w, 240);
    EXPECT_EQ(go->h, 48);
    // Aligned to the left edge: the margin is taken off.
    const std::optional<Rect> corner = rectOf("Corner");
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->x, 12);
    EXPECT_EQ(corner->y, 696);
    // A child moves with its aligned parent.
    const std::optional<Rect> docked = rectOf("Dock/Docked");
    ASSERT_TRUE(docked);
    EXPECT_EQ(docked->x, 24);
    EXPECT_EQ(docked->y, 672);
    const std::optional<Rect> named = rectOf("Named");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->x, 280);
    EXPECT_EQ(named->w, 240);
    // Two items answer "Go"; none answers "Nowhere".
    EXPECT_FALSE(rectOf("Go"));
    EXPECT_FALSE(rectOf("Nowhere"));
    EXPECT_TRUE(layout->isVisible("Panel/Go"));
    EXPECT_FALSE(layout->isVisible("Hidden"));
    EXPECT_EQ(layout->childrenOf("Panel"), (std::vector<std::string>{"Panel/Go", "Panel/Hidden"}));

    // The root's alignment holds for its items.
    temp.write("docked.xml", R"(<Docked X="0" Y="56" W="136" H="384" HAlignAdd="LEFT">
        <Button Name="Shop" X="4" Y="192" W="128" H="20"/>
    </Docked>)");
    const std::optional<e2e::DialogLayout> rooted = e2e::DialogLayout::Load(temp.path(), "docked.xml", error);
    ASSERT_TRUE(rooted) << error;
    const std::optional<Rect> shop = rooted->itemRect("Shop", 1280, 720);
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->x, 5); // at the left edge, not 160 pixels in
    EXPECT_EQ(shop->y, 230);
}

TEST(E2eSupportTest, MaskKeepsSolidAreasAndDropsThinLines) {
    Image image(40, 20);
    const Rgb magenta{235, 30, 215};
    for (int y = 2; y < 14; ++y) {
        for (int x = 2; x < 14; ++x) {
            image.set(x, y, magenta); // a 12 x 12 block
        }
    }
    for (int x = 20; x < 40; ++x) {
        image.set(x, 5, magenta); // a line one pixel high
        image.set(x, 6, magenta);
    }
    const auto isMagenta = [&](Rgb pixel) { return e2e::Near(pixel, magenta, 10); };
    const e2e::Mask solid(image, isMagenta, 2);
    EXPECT_EQ(solid.count(), 8 * 8);
    EXPECT_TRUE(solid.at(4, 4));
    EXPECT_FALSE(solid.at(3, 4));
    EXPECT_FALSE(solid.at(30, 5));
    const std::optional<e2e::Point> centre = solid.centroid(1);
    ASSERT_TRUE(centre);
    EXPECT_DOUBLE_EQ(centre->x, 7.5);
    EXPECT_DOUBLE_EQ(centre->y, 7.5);

    Image moved(40, 20);
    for (int y = 2; y < 14; ++y) {
        for (int x = 6; x < 18; ++x) {
            moved.set(x, y, magenta);
        }
    }
    // Four of the eight columns left, four came: 64 of 96 pixels differ.
    EXPECT_DOUBLE_EQ(e2e::Mask(moved, isMagenta, 2).change(solid), 64.0 / 96.0);
}

} // namespace

// A program that stops answering is shown by its threads' stacks; a process
// that is gone gives a reason, not an empty text.
TEST(E2eSupportTest, ThreadStacksShowAWaitingProcessAndExplainAMissingOne) {
    std::string error;
    e2e::Process::Options options;
    options.arguments = {"/bin/sleep", "60"};
    std::unique_ptr<e2e::Process> sleeper = e2e::Process::Start(options, error);
    ASSERT_TRUE(sleeper) << error;
    const std::string stacks = e2e::ThreadStacks(sleeper->pid());
    EXPECT_NE(stacks.find("#0"), std::string::npos) << stacks;
    EXPECT_NE(stacks.find("sleep"), std::string::npos) << stacks;
    sleeper->signal(SIGKILL);
    ASSERT_TRUE(sleeper->waitForExit(e2e::milliseconds(5000)));

    const std::string none = e2e::ThreadStacks(sleeper->pid());
    EXPECT_NE(none.find("no thread stacks"), std::string::npos) << none;
}
