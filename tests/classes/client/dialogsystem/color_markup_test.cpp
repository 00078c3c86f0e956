#include "classes/client/dialogsystem/color_markup.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr float kScale = 255.0f;

// The markup of a colour whose red channel times 255 is exactly `product`.
std::string MarkupOfRed(float product) {
    std::string out;
    AppendColorMarkup({1.0f, product / kScale, 0.0f, 1.0f}, out);
    return out;
}

// Channels are printed rounded half to even, as the chat has always shown
// them; settings files may hold any float sscanf reads, NaN and infinity
// included.
TEST(ColorMarkupTest, ChannelsPrintRoundedWithoutDecimals) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const struct {
        float product;
        const char* red;
    } cases[] = {
        {0.0f, "0"},
        {0.5f, "0"},
        {1.5f, "2"},
        {2.5f, "2"},
        {127.5f, "128"},
        {254.5f, "254"},
        {255.0f, "255"},
        {0.49999997f, "0"},
        {-0.0f, "-0"},
        {-0.25f, "-0"},
        {-1.5f, "-2"},
        {1e10f, "10000000000"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440"},
        {kInfinity, "inf"},
        {-kInfinity, "-inf"},
        {kNaN, "nan"},
        {-kNaN, "-nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.red);
        const float channel = c.product / kScale;
        // The case means the product the markup sees, not the quotient.
        const float product = channel * kScale;
        if (!std::isnan(product)) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(product), std::bit_cast<std::uint32_t>(c.product));
        }
        EXPECT_EQ(MarkupOfRed(c.product), std::string("\\c<") + c.red + " 0 255>");
    }
}

TEST(ColorMarkupTest, AppendsAfterWhatTheLineHoldsAndLeavesOutAlpha) {
    std::string out = "name";
    AppendColorMarkup({0.25f, 1.0f, 0.5f, 0.0f}, out);
    AppendColorMarkup({1.0f, 0.0f, 0.0f, 0.0f}, out);
    EXPECT_EQ(out, "name\\c<255 128 0>\\c<0 0 0>");
}

// Every float a channel can hold gives what "%.0f" gave for it: a sweep over
// the bit patterns (every 99,991st, which reaches every exponent and both
// signs) and every product of i / 255.
TEST(ColorMarkupTest, MatchesPrintfOverTheFloatRange) {
    constexpr std::uint64_t kStride = 99991;
    constexpr int kChannelSteps = 255 * 4;
    const auto printfMarkup = [](float red) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "\\c<%.0f %.0f %.0f>", static_cast<double>(red * kScale), 0.0, 255.0);
        return std::string(buffer);
    };
    int differing = 0;
    const auto check = [&](float red) {
        std::string out;
        AppendColorMarkup({1.0f, red, 0.0f, 1.0f}, out);
        const std::string expected = printfMarkup(red);
        if (out != expected && ++differing <= 5) {
            ADD_FAILURE() << "channel " << red << ": " << out << " against " << expected;
        }
    };
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += kStride) {
        check(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    for (int i = -kChannelSteps; i <= kChannelSteps; ++i) {
        check(static_cast<float>(i) / kScale);
        check((static_cast<float>(i) + 0.5f) / kScale);
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
