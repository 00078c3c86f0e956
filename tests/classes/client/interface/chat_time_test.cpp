// The chat's time stamps: the local calendar time of a clock reading, and
// their order as 8 little-endian bytes.

#include "classes/client/interface/chat_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets TZ for the test and puts the old value back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// 2020-01-05 23:30:15.678 UTC.
constexpr timespec kFixedClock{1578267015, 678900000};

TEST(ChatTimeTest, FillsTheLocalCalendarTimeOfTheClock) {
    const struct {
        const char* zone;
        ChatTime expected;
    } cases[] = {
        {"UTC0", {678, 15, 30, 23, 5, 1, 10}},
        // Nine hours east the same instant is the next morning.
        {"JST-9", {678, 15, 30, 8, 6, 1, 10}},
        // Five hours west: still the evening of the 5th.
        {"EST5", {678, 15, 30, 18, 5, 1, 10}},
    };
    for (const auto& c : cases) {
        ZoneScope zone(c.zone);
        ChatTime time;
        time.SetFromClock(kFixedClock);
        EXPECT_EQ(time.milliseconds, c.expected.milliseconds) << c.zone;
        EXPECT_EQ(time.second, c.expected.second) << c.zone;
        EXPECT_EQ(time.minute, c.expected.minute) << c.zone;
        EXPECT_EQ(time.hour, c.expected.hour) << c.zone;
        EXPECT_EQ(time.day, c.expected.day) << c.zone;
        EXPECT_EQ(time.month, c.expected.month) << c.zone;
        EXPECT_EQ(time.year, c.expected.year) << c.zone;
        EXPECT_EQ(time.FullYear(), 2020) << c.zone;
    }
}

TEST(ChatTimeTest, NowReadsTheSystemClock) {
    ZoneScope zone("UTC0");
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    const ChatTime now = ChatTime::Now();
    std::tm local{};
    gmtime_r(&before.tv_sec, &local);
    // The year and month can only differ across a new year's midnight.
    EXPECT_EQ(now.FullYear(), local.tm_year + 1900);
    EXPECT_LE(now.milliseconds, 999);
}

TEST(ChatTimeTest, BytesAreLittleEndianAndTheirKeyOrdersInTime) {
    const ChatTime time{0x0102, 3, 4, 5, 6, 7, 8};
    std::uint8_t bytes[ChatTime::kBytes];
    time.ToBytes(bytes);
    const std::uint8_t expected[ChatTime::kBytes] = {0x02, 0x01, 3, 4, 5, 6, 7, 8};
    for (std::size_t i = 0; i < ChatTime::kBytes; ++i) {
        EXPECT_EQ(bytes[i], expected[i]) << i;
    }
    const ChatTime back = ChatTime::FromBytes(bytes);
    EXPECT_EQ(back.SortKey(), time.SortKey());

    // Each pair: the first is earlier, differing in one field only.
    const struct {
        ChatTime earlier;
        ChatTime later;
    } pairs[] = {
        {{999, 59, 59, 23, 31, 12, 9}, {0, 0, 0, 0, 1, 1, 10}}, // new year's midnight
        {{999, 59, 59, 23, 31, 1, 10}, {0, 0, 0, 0, 1, 2, 10}}, // month over day
        {{999, 59, 59, 23, 5, 1, 10}, {0, 0, 0, 0, 6, 1, 10}},  // day over hour
        {{998, 5, 5, 5, 5, 5, 5}, {999, 5, 5, 5, 5, 5, 5}},     // milliseconds last
        {{999, 58, 5, 5, 5, 5, 5}, {0, 59, 5, 5, 5, 5, 5}},     // second over milliseconds
    };
    for (const auto& pair : pairs) {
        EXPECT_LT(pair.earlier.SortKey(), pair.later.SortKey());
    }
}

} // namespace
