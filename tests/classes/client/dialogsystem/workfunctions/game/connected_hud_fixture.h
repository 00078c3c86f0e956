#pragma once

// The game screen on the sample layouts with the client in the game and
// connected to the scripted fake game server: what the windows send reaches
// the server and is read back there byte by byte. World time is the
// client's own stepped clock, driven frame by frame; only the network is
// waited for, with bounded waits.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/game_messages.h"
#include "classes/client/message_box_request.h"
#include "classes/client/traffic_statistics.h"
#include "classes/common/game_random.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/robot.h"
#include "classes/world/world_manager.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/message_bytes.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace connected_hud {

using message_bytes::Bytes;
using testing_support::FakeGameServer;
using testing_support::GameWorldPopulation;

constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr auto kPollSlice = std::chrono::milliseconds(10);
constexpr float kConnectFrameSeconds = 0.02f;
// One world step a frame: the stepped clock never jumps over a step.
constexpr float kStepFrameSeconds = 0.04f;
constexpr std::uint32_t kStepMs = 40;
// A request that marks a place in the stream (weapon change 3/4).
constexpr std::uint8_t kMarkerRequest = 198;

class ConnectedHudTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        SetEntityServices({});
        client->worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client->worldManager, temp.path()));
        World& world = testing_support::AddCurrentWorld(*client->worldManager);
        population = testing_support::PopulateGameWorld(*client->worldManager, world);
        ASSERT_NE(population.robot, nullptr);
        ASSERT_NO_FATAL_FAILURE(Connect());
        ui().player.heroServerId = GameWorldPopulation::kHeroServerId;
        ui().OnEnterGame();
        ASSERT_EQ(ui().IsInGame(), Interface::kInGame);
        savedSeed = GameRandom::Shared().GetSeed();
    }
    void TearDown() override {
        GameRandom::Shared().Seed(savedSeed);
        if (client != nullptr) {
            client->Disconnect();
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
        }
        server.Stop();
        layout.Finish(client);
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }
    void Connect() {
        ASSERT_TRUE(server.Start());
        client->SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        std::atomic<bool> connected{false};
        std::thread login([&] { connected = client->Connect(); });
        const bool accepted = client_testing::RunClientUntil(
            *client, [&] { return client->GetConnectionState() == Client::kConnectionAccepted; }, kPollSlice,
            kConnectFrameSeconds, kWaitLimit);
        login.join();
        ASSERT_TRUE(connected);
        ASSERT_TRUE(accepted);
        ASSERT_TRUE(server.WaitForClients(1));
        client->connectionState = Client::kInGame;
    }

    Interface& ui() { return client->gameInterface; }
    DialogSystem& dialogs() { return *client->dialogSystem; }
    bool Open(const char* name) { return dialogs().IsDialogOpen(name); }
    DialogItem* Find(const std::string& path) { return dialogs().FindItemByPath(path); }
    std::uint32_t WorldMs() const { return static_cast<std::uint32_t>(client->GetWorldClock().steppedTimeMs); }

    // The server sends the message; frames of no world time run until the
    // client has dispatched it.
    bool Deliver(const NetBitStream& stream) {
        const Bytes message = message_bytes::Of(stream);
        const auto received = [&] { return client->GetTrafficStatistics().Received(message[0]).messagesTotal; };
        const std::uint32_t before = received();
        if (!server.Send(message)) {
            return false;
        }
        return client_testing::RunClientUntil(
            *client, [&] { return received() > before; }, kPollSlice, 0.0f, kWaitLimit);
    }
    // Update 113: a script question of `kind` with its integers in the
    // order the server writes them.
    bool AskScriptQuestion(std::uint8_t kind, std::int32_t a, const std::string& text, const std::string& title,
                           std::int32_t b, std::int32_t c) {
        NetBitStream stream;
        stream.WriteUInt8(MsgScriptQuestion);
        stream.WriteUInt8(kind);
        stream.WriteInt32(a);
        stream.WriteString(text);
        stream.WriteString(title);
        stream.WriteInt32(b);
        stream.WriteInt32(c);
        stream.WriteBit(false); // no variables
        return Deliver(stream);
    }
    // The messages of `id` the server holds once everything the client sent
    // so far has arrived (a marker request sent now arrives after it).
    std::vector<Bytes> Sent(std::uint8_t id) {
        const std::size_t markers = Count(kMarkerRequest);
        client->SendChangeWeapon34();
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (Count(kMarkerRequest) == markers && std::chrono::steady_clock::now() < deadline) {
            server.WaitForMessage(kMarkerRequest, kPollSlice);
        }
        std::vector<Bytes> found;
        for (const Bytes& message : server.Received()) {
            if (!message.empty() && message[0] == id) {
                found.push_back(message);
            }
        }
        return found;
    }
    std::size_t Count(std::uint8_t id) const {
        std::size_t count = 0;
        for (const Bytes& message : server.Received()) {
            count += !message.empty() && message[0] == id ? 1 : 0;
        }
        return count;
    }
    // One frame of one world step, with the dialogs' update pass.
    void Step() {
        client->Update(kStepFrameSeconds);
        dialogs().Update();
    }
    // Steps until `ms` of world time have passed since `start`.
    void StepUntil(std::uint32_t start, std::uint32_t ms) {
        while (WorldMs() - start < ms) {
            Step();
        }
    }
    DialogButton* Button(const std::string& path) {
        DialogItem* item = Find(path);
        return item != nullptr ? item->AsButton() : nullptr;
    }
    client_testing::SampleLayoutClient layout;
    testing_support::TempDir temp;
    FakeGameServer server;
    Client* client = nullptr;
    GameWorldPopulation population;
    std::uint32_t savedSeed = 0;
};

} // namespace connected_hud
