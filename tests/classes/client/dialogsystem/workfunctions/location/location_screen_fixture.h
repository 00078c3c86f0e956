#pragma once

// The location screen and its building windows on the sample layouts: a
// client in an 800 x 600 interface whose world holds the hero in its robot
// (entered into the game directly) and the sample world's city and shop
// prototypes, connected to the scripted fake game server. The server's
// messages (the city made, the robot put into it, the insurance prices) go
// through the client's own dispatch; the requests the windows send are read
// back at the server byte by byte.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/traffic_statistics.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/location.h"
#include "classes/entities/robot.h"
#include "classes/world/world_manager.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/request_fence.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/scripted_world/fake_game_server.h"
#include "tools/scripted_world/scripted_world_scenario.h"
#include "tools/scripted_world/server_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace location_testing {

using testing_support::FakeGameServer;
using testing_support::GameWorldPopulation;

inline constexpr auto kWaitLimit = std::chrono::seconds(20);
inline constexpr auto kPollSlice = std::chrono::milliseconds(5);
// The robot's place in the city, and the place kind of a location's list.
inline constexpr std::int32_t kRobotPlace = 0;
inline constexpr std::uint8_t kListPlace = 0;

class LocationScreenTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        dialogs().SetWindowSize(800.0f, 600.0f);
        client->worldManager->Init();
        client->GetInterface().InstallEntityServices();
        ASSERT_NO_FATAL_FAILURE(LoadPrototypes());
        World& world = testing_support::AddCurrentWorld(*client->worldManager);
        population = testing_support::PopulateGameWorld(*client->worldManager, world);
        ASSERT_NE(population.robot, nullptr);
        server.OnConnect({client_testing::LoginReady("location")});
        ASSERT_TRUE(server.Start());
        client->SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        ASSERT_TRUE(client->Connect());
        ASSERT_TRUE(client_testing::RunClientUntil(
            *client, [&] { return client->GetConnectionState() != Client::kNotConnected; }, kPollSlice, 0.0f,
            kWaitLimit));
        ui().player.heroServerId = GameWorldPopulation::kHeroServerId;
        ui().OnEnterGame();
    }
    void TearDown() override {
        if (!layout.Started()) {
            return;
        }
        if (client != nullptr) {
            dialogs().CloseAllDialogs();
            dialogs().RemoveDeletedItems();
            client->Disconnect();
        }
        server.Stop();
        layout.Finish(client);
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    // The sample table with the sample world's places (the city and the
    // shop among them).
    void LoadPrototypes() {
        std::vector<entity_fixtures::PrototypeSpec> prototypes = entity_fixtures::SamplePrototypes();
        for (const entity_fixtures::PrototypeSpec& kind : entity_fixtures::SampleWorldKindPrototypes()) {
            prototypes.push_back(kind);
        }
        const std::string table = temp.path() + "/EntityPrototypes.bin";
        ASSERT_TRUE(entity_fixtures::WriteFileBytes(table, entity_fixtures::PrototypeTableFile(prototypes, true)));
        ASSERT_TRUE(client->worldManager->LoadPrototypes(table).Ok());
    }

    Interface& ui() { return client->GetInterface(); }
    DialogSystem& dialogs() { return *client->dialogSystem; }
    bool Open(const char* dialog) { return dialogs().IsDialogOpen(dialog); }
    Entity& Hero() { return *population.hero; }

    // The server sends the message; the client runs until it has dispatched
    // it.
    bool Deliver(const FakeGameServer::Message& message) {
        const auto received = [&] { return client->GetTrafficStatistics().Received(message[0]).messagesTotal; };
        const std::uint32_t before = received();
        if (!server.Send(message)) {
            return false;
        }
        return client_testing::RunClientUntil(
            *client, [&] { return received() > before; }, kPollSlice, 0.0f, kWaitLimit);
    }

    // A city of the sample world's prototype with its building flags, in the
    // world; its server id tells one city from another.
    static server_messages::LocationState City(std::uint32_t buildings,
                                               std::int32_t serverId = scripted_world::kCityServerId) {
        server_messages::LocationState city;
        city.serverId = serverId;
        city.prototype = static_cast<std::uint16_t>(scripted_world::kCityPrototype);
        city.name = scripted_world::kCityName;
        city.city = true;
        city.salutation = scripted_world::kCitySalutation;
        city.buildings = buildings;
        return city;
    }
    Location* MakeLocation(const server_messages::LocationState& state) {
        if (!Deliver(server_messages::LocationCreated(state))) {
            return nullptr;
        }
        return dynamic_cast<Location*>(client->worldManager->GetEntityByNetworkId(state.serverId));
    }
    // The server puts an entity into the location at `place`, or (holder 0)
    // back into the world.
    bool PutInto(std::int32_t serverId, std::int32_t holderServerId, std::int32_t place) {
        return Deliver(holderServerId != 0
                           ? server_messages::EntityReplaced(serverId, holderServerId, kListPlace, place)
                           : server_messages::EntityReleased(serverId));
    }
    // Makes the city and puts the player's robot into it: the game screen
    // opens the location screen.
    Location* EnterCity(std::uint32_t buildings, std::int32_t serverId = scripted_world::kCityServerId) {
        Location* city = MakeLocation(City(buildings, serverId));
        if (city == nullptr || !PutInto(GameWorldPopulation::kRobotServerId, serverId, kRobotPlace)) {
            return nullptr;
        }
        return city;
    }
    bool LeaveCity() { return PutInto(GameWorldPopulation::kRobotServerId, 0, 0); }

    DialogItem* Root(const char* dialog) {
        const DialogInfo* info = dialogs().GetDialogInfo(dialog);
        return info != nullptr ? info->rootItem : nullptr;
    }
    DialogItem* Find(const char* dialog, const std::string& name) {
        DialogItem* root = Root(dialog);
        return root != nullptr ? root->FindChild(name.c_str()) : nullptr;
    }
    DialogButton* Button(const char* dialog, const std::string& name) {
        DialogItem* item = Find(dialog, name);
        return item != nullptr ? item->AsButton() : nullptr;
    }
    std::string TextOf(DialogItem* item) {
        DialogText* text = item != nullptr ? item->AsText() : nullptr;
        return text != nullptr ? DialogText::StripMarkup(text->GetText()) : std::string("(no text)");
    }
    // The rows' texts of a list.
    static std::vector<std::string> RowTexts(const DialogItem* item) {
        std::vector<std::string> texts;
        if (const auto* list = dynamic_cast<const DialogList*>(item)) {
            for (const DialogList::Row& row : list->GetRows()) {
                texts.push_back(row.button != nullptr ? DialogText::StripMarkup(row.button->GetText()) : "");
            }
        }
        return texts;
    }

    // Every request the client sent so far, in order.
    std::vector<FakeGameServer::Message> Requests() { return fence.Requests(*client, server, kWaitLimit); }
    // The requests of one id, in order.
    std::vector<FakeGameServer::Message> RequestsOf(std::uint8_t id) {
        std::vector<FakeGameServer::Message> found;
        for (FakeGameServer::Message& message : Requests()) {
            if (message[0] == id) {
                found.push_back(std::move(message));
            }
        }
        return found;
    }
    client_testing::RequestFence fence;

    client_testing::SampleLayoutClient layout;
    testing_support::TempDir temp;
    FakeGameServer server;
    Client* client = nullptr;
    GameWorldPopulation population;
};

} // namespace location_testing
