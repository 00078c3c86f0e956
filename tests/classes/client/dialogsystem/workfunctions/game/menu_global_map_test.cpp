// The global map's geometry without a window: where world points land on
// the picture, how the picture is kept over its clip, and which prototypes
// count as robots'.

#include "classes/client/dialogsystem/workfunctions/game/menu_global_map.h"
#include "classes/entities/entity.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Each axis maps -4096..4096 onto the picture's full side, with y turned over so that north is at
// the top. For (1024, -2048) on 512 x 256, x is (1024 + 4096) / 8192 * 512 = 320 and y is (4096 +
// 2048) / 8192 * 256 = 192. The unequal sides would expose a mix-up of width and height.
TEST(GlobalMapGeometryTest, TheWorldSpansThePictureWithNorthUp) {
    struct Case {
        float x, y;
        float mapX, mapY;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 256.0f, 128.0f},
        {4096.0f, 4096.0f, 512.0f, 0.0f},
        {-4096.0f, -4096.0f, 0.0f, 256.0f},
        {1024.0f, -2048.0f, 320.0f, 192.0f},
    };
    for (const Case& c : cases) {
        const global_map::MapPoint p = global_map::WorldToMap(c.x, c.y, 512, 256, 4096);
        EXPECT_FLOAT_EQ(p.x, c.mapX) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(p.y, c.mapY) << c.x << ", " << c.y;
    }
}

// The sample window's clip (150, 70, 500 x 460) over a picture of 512 and
// of 1024 units.
TEST(GlobalMapGeometryTest, ThePictureIsKeptOverItsClip) {
    struct Case {
        const char* name;
        std::int32_t base;
        std::int32_t size;
        std::int32_t scroll;
        std::int32_t kept;
    };
    // The picture's left edge is base + scroll and must not pass 150; its right edge, size further
    // on, must not fall short of 650. With scroll -20 the right edge is 150 - 20 + 512 = 642, so
    // the scroll is raised to -12. At 1024 wide the limits are 256 and -268.
    const Case cases[] = {
        {"a gap at the left edge closes", 150, 512, 5, 0},
        {"a gap at the right edge closes", 150, 512, -20, -12},
        {"a picture over the whole clip stays", 150, 512, -6, -6},
        {"the right edge exactly on the clip's stays", 150, 512, -12, -12},
        {"a larger picture too far right", -106, 1024, 300, 256},
        {"a larger picture too far left", -106, 1024, -500, -268},
    };
    for (const Case& c : cases) {
        std::int32_t scrollX = c.scroll;
        std::int32_t scrollY = 0;
        global_map::ClampScroll({150.0f, 70.0f, 500.0f, 460.0f, c.base, 70, c.size, c.size}, scrollX, scrollY);
        EXPECT_EQ(scrollX, c.kept) << c.name;
    }
}

class TypedPrototype : public EntityPrototype {
public:
    explicit TypedPrototype(std::uint32_t type) : type_(type) {}
    std::uint32_t GetType() const override { return type_; }

private:
    std::uint32_t type_;
};

// The low twelve bits of the type may take any value, as both ends of the range show; a change in
// the digit above them makes it another class.
TEST(GlobalMapGeometryTest, RobotPrototypesAreThoseOfTheRobotClassAndBelow) {
    EXPECT_TRUE(global_map::IsRobotPrototype(TypedPrototype(0x11112000u)));
    EXPECT_TRUE(global_map::IsRobotPrototype(TypedPrototype(0x11112FFFu)));
    EXPECT_FALSE(global_map::IsRobotPrototype(TypedPrototype(0x11113000u)));
    EXPECT_FALSE(global_map::IsRobotPrototype(TypedPrototype(0x11111000u))) << "a hero's";
}

} // namespace
