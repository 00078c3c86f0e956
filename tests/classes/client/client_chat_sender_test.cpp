// The chat colours its senders by what the client knows of them: the
// player's own robot and hero, robots of the player's colour, and the rest.

#include "classes/client/visible_system.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/entity_update_fixture.h"
#include "tools/render_fixtures/render_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using entity_update_testing::EntityUpdateTest;

constexpr std::int32_t kPlayerColour = 0x112233FF;
constexpr std::int32_t kOtherColour = 0x445566FF;

class ChatSenderTest : public EntityUpdateTest {
protected:
    void SetUp() override {
        EntityUpdateTest::SetUp();
        EnterAsPlayer();
        // The robots compare their colours with the player's robot.
        client.gameInterface.InstallEntityServices();
        VisibleSystemEnvironment environment;
        environment.windowWidth = 200;
        environment.windowHeight = 100;
        ASSERT_TRUE(client.visibleSystem->InitFromText(render_fixtures::clientRenderSettings(), nullptr, environment));
        population.robot->SetServerVar(vars::color_rgba, kPlayerColour, true);
    }

    // The markup that opens a player's line of `sender`: the colour of its
    // style (the fixture's styles are red 10 My, 20 Party, 30 Team, 40
    // Common).
    std::string LineOf(Entity& sender) {
        ChatMessage line(ChatMessage::kLine, 2, static_cast<std::int32_t>(sender.GetId()));
        line.text = "hello";
        std::string out;
        client.visibleSystem->FormatChatLine(line, out);
        return out.substr(0, out.find('>') + 1);
    }
};

TEST_F(ChatSenderTest, TheSendersStyleFollowsOwnershipAndTheColourOfItsRobot) {
    const std::string my = "\\c<10 0 0>";
    const std::string team = "\\c<30 0 0>";
    const std::string common = "\\c<40 0 0>";
    EXPECT_EQ(LineOf(*population.hero), my) << "the hero in the player's robot";
    EXPECT_EQ(LineOf(*population.robot), my) << "the player's robot";
    const struct {
        const char* name;
        std::int32_t colour;
        const std::string& style;
    } robots[] = {{"the player's colour", kPlayerColour, team},
                  {"another colour", kOtherColour, common},
                  {"no colour", 0, common}};
    for (const auto& c : robots) {
        population.otherRobot->SetServerVar(vars::color_rgba, c.colour, true);
        EXPECT_EQ(LineOf(*population.otherRobot), c.style) << c.name;
    }
    EXPECT_EQ(LineOf(*population.crate), common) << "not a robot: its colour is unknown";
}

TEST_F(ChatSenderTest, ARobotOfThePartyIsShownAsOneWhateverItsColour) {
    InterfaceServices services = client.gameInterface.GetServices();
    // A party notice marks the player's robot and the other one.
    services.markerRelations.hasPartyMark = [this](const Entity& entity) {
        return &entity == population.otherRobot || &entity == population.robot;
    };
    client.gameInterface.SetServices(services);
    for (std::int32_t colour : {kPlayerColour, kOtherColour}) {
        population.otherRobot->SetServerVar(vars::color_rgba, colour, true);
        EXPECT_EQ(LineOf(*population.otherRobot), "\\c<20 0 0>") << colour;
    }
    EXPECT_EQ(LineOf(*population.robot), "\\c<10 0 0>") << "the player's own come first";
}

} // namespace
