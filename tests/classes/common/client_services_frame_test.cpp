/*
 * Checks small free functions that turn settings, files and texts into values: the target frame
 * rate, the saved resolution, the skip-update marker, colours and the installed dialog services.
 * The frame rate and colour checks are table driven, one row for each rule or edge case. The
 * dialog services are process-wide state, so that test puts the defaults back at its end.
 */
#include "classes/common/client_services.h"
#include "classes/common/dialog_services.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FpsCase {
    const char* name;
    bool useMaxFps;
    float chosenFps;
    bool useMinFps;
    float expected;
};

class TargetFpsTest : public ::testing::TestWithParam<FpsCase> {};

// The settings are tried in order: the maximum switch gives 1000, then a chosen rate above 24 is
// taken as it is, and only then does the minimum switch decide between 30 and 60. A chosen 25
// therefore beats the minimum switch, while 24 falls through to 60.
TEST_P(TargetFpsTest, FollowsTheSettings) {
    const FpsCase& c = GetParam();
    EXPECT_EQ(TargetFpsFromSettings(c.useMaxFps, c.chosenFps, c.useMinFps), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, TargetFpsTest,
                         ::testing::Values(FpsCase{"MaxWins", true, 144.0f, true, 1000.0f},
                                           FpsCase{"ChosenRate", false, 144.0f, false, 144.0f},
                                           FpsCase{"ChosenRateBeatsMin", false, 25.0f, true, 25.0f},
                                           // 24 itself is not above the floor.
                                           FpsCase{"AtTheFloor", false, 24.0f, false, 60.0f},
                                           FpsCase{"NoneChosen", false, 0.0f, false, 60.0f},
                                           FpsCase{"NoneChosenMin", false, 0.0f, true, 30.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SavedResolutionTest, StoreValuesWinOverTheCallersDefaults) {
    // Backs the settings store while it is in scope; it starts without a resolution, so the first
    // call leaves both arguments alone.
    testing_support::MemorySettings settings;
    std::int32_t width = 1280;
    std::int32_t height = 720;
    GetSavedResolution(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);

    // Only the width is stored, which shows that the two values are looked up independently.
    settings.setInteger("ResolutionWidth", 1600);
    GetSavedResolution(width, height);
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 720);
}

TEST(SkipUpdateMarkerTest, NeedsTheFileInThatVeryFolder) {
    testing_support::TempDir dir;
    EXPECT_FALSE(HasSkipUpdateMarker(dir.path()));
    // A marker in a subfolder must not count for its parent; the folder itself is found with or
    // without a closing slash.
    dir.write("sub/.skip-update", "");
    EXPECT_FALSE(HasSkipUpdateMarker(dir.path()));
    EXPECT_TRUE(HasSkipUpdateMarker(dir.path() + "/sub"));
    EXPECT_TRUE(HasSkipUpdateMarker(dir.path() + "/sub/"));
}

struct ColorCase {
    const char* name;
    const char* text;
    ColorRGBA expected;
};

class ParseColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ParseColorTest, ReadsAlphaFirstAndReturnsRedFirst) {
    // The text is in the order alpha, red, green, blue, so "128 255 64 0" gives red 255, green 64,
    // blue 0 and alpha 128. Fractions are cut off, numbers outside 0 to 255 are clamped, and
    // missing or unreadable ones become 0.
    const ColorRGBA color = ParseColorARGB(GetParam().text);
    const ColorRGBA& e = GetParam().expected;
    EXPECT_EQ(color.r, e.r);
    EXPECT_EQ(color.g, e.g);
    EXPECT_EQ(color.b, e.b);
    EXPECT_EQ(color.a, e.a);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseColorTest,
                         ::testing::Values(ColorCase{"Full", "128 255 64 0", {255, 64, 0, 128}},
                                           ColorCase{"Fractions", "255.9 10.5 20 30", {10, 20, 30, 255}},
                                           ColorCase{"Missing", "200 100", {100, 0, 0, 200}},
                                           ColorCase{"Clamped", "300 -5 256 1", {0, 255, 1, 255}},
                                           ColorCase{"Garbage", "red", {0, 0, 0, 0}},
                                           ColorCase{"Null", nullptr, {0, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogServicesTest, DefaultsUntilInstalledAndAgainAfter) {
    // Overrides a single method; the base class answers the rest.
    struct Scaled : DialogServices {
        float GetInterfaceScale() const override { return 1.5f; }
    } scaled;
    EXPECT_EQ(GetDialogServices().GetInterfaceScale(), 1.0f);
    EXPECT_EQ(GetDialogServices().GetLabelPool(), nullptr);
    EXPECT_TRUE(GetDialogServices().GetFontRecords().empty());
    SetDialogServices(&scaled);
    EXPECT_EQ(GetDialogServices().GetInterfaceScale(), 1.5f);
    // Null brings the defaults back. It is also needed because `scaled` is a local object and must
    // not stay installed after the test.
    SetDialogServices(nullptr);
    EXPECT_EQ(GetDialogServices().GetInterfaceScale(), 1.0f);
}

} // namespace
