// The interface's world input without a server: the key heading, the key
// walk's timing and the long press, over the client's own interface.

#include "classes/client/client.h"
#include "classes/client/interface/interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

constexpr float kDegree = static_cast<float>(M_PI) / 180.0f;

engine::Vec3 AtAngle(float degrees) {
    return engine::Vec3(std::cos(degrees * kDegree), std::sin(degrees * kDegree), 0.0f);
}

struct Keys {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
};

void Hold(MoveKeyState& state, const Keys& keys) {
    state.up = keys.up;
    state.down = keys.down;
    state.left = keys.left;
    state.right = keys.right;
}

class KeyDirectionTest : public testing::Test {
protected:
    Client client;
    Interface& ui = client.GetInterface();
};

// The heading is the camera's right vector in whole degrees turned to a
// multiple of 45; forward is the heading a quarter turn to the left.
TEST_F(KeyDirectionTest, KeysWalkAlongTheCamerasHeadingTurnedToEighths) {
    const struct {
        const char* name;
        float rightDegrees;
        Keys keys;
        std::int32_t mode;
        std::optional<float> expectedDegrees;
    } cases[] = {
        {"level camera, forward", 0.0f, {.up = true}, 0, 90.0f},
        {"-30 turns to -45, forward", -30.0f, {.up = true}, 0, 45.0f},
        {"-30, right walks along the heading", -30.0f, {.right = true}, 0, -45.0f},
        {"-30, forward and right give the diagonal", -30.0f, {.up = true, .right = true}, 0, 0.0f},
        {"mode 1 keeps only forward", -30.0f, {.up = true, .right = true}, 1, 45.0f},
        {"mode 2 keeps only the side", -30.0f, {.up = true, .right = true}, 2, -45.0f},
        {"-22.5 is -22 whole degrees, toward zero", -22.5f, {.down = true}, 0, -90.0f},
        {"-23.4 is -23, further down to -45", -23.4f, {.left = true}, 0, 135.0f},
        {"22.9 rounds down to 0", 22.9f, {.up = true}, 0, 90.0f},
        {"23.2 rounds up to 45", 23.2f, {.up = true}, 0, 135.0f},
        {"-100 rounds toward zero to -90", -100.0f, {.up = true}, 0, 0.0f},
        {"-120 rounds down to -135, back and left", -120.0f, {.down = true, .left = true}, 0, 90.0f},
        {"mode 1 with only a side key", 0.0f, {.left = true}, 1, std::nullopt},
        {"mode 2 with only forward", 0.0f, {.up = true}, 2, std::nullopt},
        {"no key", 0.0f, {}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        ui.moveKeys.Clear();
        Hold(ui.moveKeys, c.keys);
        ui.camera.right = AtAngle(c.rightDegrees);
        engine::Vec3 direction(9.0f, 9.0f, 9.0f);
        const bool found = ui.GetKeyMoveDirection(direction, c.mode);
        ASSERT_EQ(found, c.expectedDegrees.has_value()) << c.name;
        if (!found) {
            continue;
        }
        const engine::Vec3 expected = AtAngle(*c.expectedDegrees);
        EXPECT_NEAR(direction.x, expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(direction.y, expected.y, 1e-5f) << c.name;
        EXPECT_EQ(direction.z, 0.0f) << c.name;
    }
}

TEST_F(KeyDirectionTest, WithCtrlHeldTheLastHeadingStaysWhileTheCameraTurns) {
    ui.moveKeys.up = true;
    ui.camera.right = AtAngle(0.0f);
    engine::Vec3 direction;
    ASSERT_TRUE(ui.GetKeyMoveDirection(direction, 0));

    ui.moveKeys.ctrl = true;
    ui.camera.right = AtAngle(90.0f);
    ASSERT_TRUE(ui.GetKeyMoveDirection(direction, 0));

    EXPECT_NEAR(direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.y, 1.0f, 1e-5f);
}

} // namespace
