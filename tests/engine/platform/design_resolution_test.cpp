/*
 * Checks how a design area is mapped onto a screen frame under each resolution policy. A table
 * pairs frames with the expected scales, adjusted design size and viewport, and one parameterized
 * test runs computeDesignResolution on every row with a 1280 x 720 design. A separate test checks
 * that sizes of zero or less are refused without altering the output object.
 */
#include "engine/platform/design_resolution.h"

#include <gtest/gtest.h>

namespace {

using engine::computeDesignResolution;
using engine::DesignResolution;
using engine::ResolutionPolicy;
using engine::Size;

struct ResolutionCase {
    // Also used as the generated test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    Size frame;
    ResolutionPolicy policy;
    float scaleX, scaleY;
    // The design size after the policy. The fixed policies change one side: for tall_fixed_width,
    // 1200 / 1.5 = 800 replaces the height of 720.
    Size design;
    // The viewport in frame units. Its origin is negative when the scaled design is larger than
    // the frame: 667 * 1.5 = 1000.5 on a width of 1000 gives -0.25.
    float originX, originY, width, height;
};

// A 1280 x 720 design on a 16:9 and on a 16:10 screen under every policy.
const ResolutionCase kCases[] = {
    {"wide_show_all", {1920, 1080}, ResolutionPolicy::SHOW_ALL, 1.5f, 1.5f, {1280, 720}, 0, 0, 1920, 1080},
    {"wide_no_border", {1920, 1080}, ResolutionPolicy::NO_BORDER, 1.5f, 1.5f, {1280, 720}, 0, 0, 1920, 1080},
    {"wide_fixed_height", {1920, 1080}, ResolutionPolicy::FIXED_HEIGHT, 1.5f, 1.5f, {1280, 720}, 0, 0, 1920, 1080},
    {"wide_fixed_width", {1920, 1080}, ResolutionPolicy::FIXED_WIDTH, 1.5f, 1.5f, {1280, 720}, 0, 0, 1920, 1080},
    {"wide_exact_fit", {1920, 1080}, ResolutionPolicy::EXACT_FIT, 1.5f, 1.5f, {1280, 720}, 0, 0, 1920, 1080},
    {"tall_show_all", {1920, 1200}, ResolutionPolicy::SHOW_ALL, 1.5f, 1.5f, {1280, 720}, 0, 60, 1920, 1080},
    // Origin x is (1920 - 2133.33) / 2 as single precision gives it.
    {"tall_no_border",
     {1920, 1200},
     ResolutionPolicy::NO_BORDER,
     1200.0f / 720.0f,
     1200.0f / 720.0f,
     {1280, 720},
     -106.66663f,
     0,
     2133.33325f,
     1200},
    {"tall_fixed_height",
     {1920, 1200},
     ResolutionPolicy::FIXED_HEIGHT,
     1200.0f / 720.0f,
     1200.0f / 720.0f,
     {1152, 720},
     0,
     0,
     1920,
     1200},
    {"tall_fixed_width", {1920, 1200}, ResolutionPolicy::FIXED_WIDTH, 1.5f, 1.5f, {1280, 800}, 0, 0, 1920, 1200},
    {"tall_exact_fit",
     {1920, 1200},
     ResolutionPolicy::EXACT_FIT,
     1.5f,
     1200.0f / 720.0f,
     {1280, 720},
     0,
     0,
     1920,
     1200},
    {"tall_unset_stretches_like_exact_fit",
     {1920, 1200},
     ResolutionPolicy::UNSET,
     1.5f,
     1200.0f / 720.0f,
     {1280, 720},
     0,
     0,
     1920,
     1200},
    {"narrow_fixed_height", {1000, 720}, ResolutionPolicy::FIXED_HEIGHT, 1, 1, {1000, 720}, 0, 0, 1000, 720},
    // 1000 / 1.5 = 666.67: the design width is rounded up, so the viewport
    // slightly overhangs the frame on both sides.
    {"fixed_height_rounds_up",
     {1000, 1080},
     ResolutionPolicy::FIXED_HEIGHT,
     1.5f,
     1.5f,
     {667, 720},
     -0.25f,
     0,
     1000.5f,
     1080},
};

class DesignResolutionTable : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(DesignResolutionTable, MapsTheDesignOntoTheFrame) {
    const ResolutionCase& c = GetParam();
    DesignResolution mapping;
    // A refused mapping ends the test here, as the fields below would mean nothing.
    ASSERT_TRUE(computeDesignResolution(c.frame, Size(1280, 720), c.policy, &mapping));
    EXPECT_FLOAT_EQ(mapping.scaleX, c.scaleX);
    EXPECT_FLOAT_EQ(mapping.scaleY, c.scaleY);
    EXPECT_FLOAT_EQ(mapping.designSize.width, c.design.width);
    EXPECT_FLOAT_EQ(mapping.designSize.height, c.design.height);
    EXPECT_FLOAT_EQ(mapping.viewport.origin.x, c.originX);
    EXPECT_FLOAT_EQ(mapping.viewport.origin.y, c.originY);
    EXPECT_FLOAT_EQ(mapping.viewport.size.width, c.width);
    EXPECT_FLOAT_EQ(mapping.viewport.size.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Policies, DesignResolutionTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesignResolution, RefusesSizesThatAreNotPositive) {
    DesignResolution untouched;
    // A marker value that a refused call must leave in place.
    untouched.scaleX = 7.0f;
    // Each pair is a frame and a design. Zero and negative values appear on both sides, each time
    // with only one bad dimension.
    const Size sizes[][2] = {
        {{0, 720}, {1280, 720}}, {{1280, 720}, {1280, 0}}, {{-1280, 720}, {1280, 720}}, {{1280, 720}, {1280, -1}}};
    for (const auto& pair : sizes) {
        EXPECT_FALSE(computeDesignResolution(pair[0], pair[1], ResolutionPolicy::SHOW_ALL, &untouched));
    }
    EXPECT_EQ(untouched.scaleX, 7.0f);
}

} // namespace
