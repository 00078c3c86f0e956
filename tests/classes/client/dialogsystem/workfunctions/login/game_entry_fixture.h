#pragma once

// The real client in an 800 x 600 window on the sample layouts, against the
// scripted fake game server on loopback, and the whole road from the login
// screen into the game: the account (message 152, answered by 50), the
// first hero (150, answered by 48), the generated sample world loaded as the
// worker would, and the game entered (200, answered by 100) with the Game
// dialog open. The login screen's tests and the game screen's tests share
// it. Frames are driven here; waits are bounded.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"
#include "classes/world/world.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/desktop_view.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/fake_game_server.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace game_entry {

using testing_support::FakeGameServer;

inline constexpr auto kWaitLimit = std::chrono::seconds(20);
inline constexpr auto kPollSlice = std::chrono::milliseconds(5);
inline constexpr float kFrameSeconds = 0.02f;
inline constexpr const char* kChallenge = "challenge-7f3a";
inline constexpr const char* kMachineId = "machine-under-test";
inline constexpr std::uint8_t kLoginRequest = 152;
// A request that marks a place in the stream (weapon change 3/4): once it
// arrives, so has everything the client sent before it.
inline constexpr std::uint8_t kMarkerRequest = 198;
inline constexpr std::uint32_t kHeroServerId = testing_support::GameWorldPopulation::kHeroServerId;

inline FakeGameServer::Message Bytes(const NetBitStream& stream) {
    return message_bytes::Of(stream);
}

inline FakeGameServer::Message LoginReady() {
    return client_testing::LoginReady(kChallenge);
}

// Message 50, account accepted: a hero of kind 0 with its id and one of
// kind 2, which has none on the wire.
inline FakeGameServer::Message AccountWithTwoHeroes() {
    NetBitStream stream;
    stream.WriteUInt8(MsgConnectionInfo);
    stream.WriteUInt8(1);
    stream.WriteUInt8(4);
    stream.WriteUInt16(10);
    stream.WriteBit(true);
    stream.WriteString("account text");
    stream.WriteBit(true);
    stream.WriteUInt8(0);
    stream.WriteUInt32(kHeroServerId);
    stream.WriteString("Pilot One");
    stream.WriteString("the first");
    stream.WriteBit(true);
    stream.WriteUInt8(2);
    stream.WriteString("New slot");
    stream.WriteString("a free place");
    stream.WriteBit(false);
    return Bytes(stream);
}

// Message 48, hero accepted, with the hero's login data: the world
// "Sample", no environments, no prototypes to wait for.
inline FakeGameServer::Message HeroAccepted() {
    return client_testing::HeroAccepted(kHeroServerId, {});
}

// Message 100 for the hero, with plain rules.
inline FakeGameServer::Message GameEntered() {
    return client_testing::GameEntered(kHeroServerId, {}, 1000.0f);
}

class GameEntryTest : public testing::Test {
protected:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "game entry test"));
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {TARNHOLD_DATA_DIR "/game/"}));
        client->dialogSystem->SetWindowSize(800.0f, 600.0f);
        client->SetMachineId(kMachineId);
        NewServer();
    }
    void TearDown() override {
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->Disconnect();
        }
        if (server) {
            server->Stop();
        }
        if (prototypesLoaded) {
            testing_support::UnloadSamplePrototypes();
            SetEntityServices({});
        }
        layout.Finish(client);
        testing_support::CloseDesktopView(view);
    }

    // A fresh server that greets every connection with message 51.
    void NewServer() {
        if (server) {
            server->Stop();
        }
        server = std::make_unique<FakeGameServer>();
        server->OnConnect({LoginReady()});
    }
    void StartServer() {
        ASSERT_TRUE(server->Start());
        client->SetServerAddress("127.0.0.1:" + std::to_string(server->Port()));
    }
    void Frame(float seconds = kFrameSeconds) {
        if (net::Peer* peer = client->GetPeer()) {
            peer->WaitForPackets(1, kPollSlice);
        } else {
            std::this_thread::yield();
        }
        client->Update(seconds);
        client->dialogSystem->Update();
        if (worldTask) {
            // The world's load, as the worker and the main thread would run it.
            auto task = std::move(worldTask);
            auto completion = std::move(worldCompletion);
            worldTask = nullptr;
            task();
            completion();
            if (afterWorldLoad) {
                afterWorldLoad();
            }
        }
    }
    // World loads run from Frame, reading the generated sample world.
    void UseGeneratedWorlds() {
        WorldLoadTasks tasks;
        tasks.enqueue = [this](auto, auto task, auto completion, void* parameter) {
            worldTask = std::move(task);
            worldCompletion = [completion, parameter] { completion(parameter); };
        };
        tasks.loadAsync = [](const std::string& name, World& world) {
            world_fixtures::WorldOptions options;
            options.name = name;
            tinyxml2::XMLDocument document;
            document.Parse(world_fixtures::WorldXml(options).c_str());
            world.ReadDescription(document, name);
        };
        client->worldManager->SetLoadTasks(std::move(tasks));
    }
    std::size_t CountOf(std::uint8_t id) const {
        std::size_t count = 0;
        for (const FakeGameServer::Message& message : server->Received()) {
            count += !message.empty() && message[0] == id ? 1 : 0;
        }
        return count;
    }
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Frame();
        }
        return done();
    }
    DlgWrk::MenuDataLogin::Data& LoginData() { return client->dialogSystem->GetLoginMenuData().data; }
    // Opens the login screen and runs until the account panel stands open.
    bool OpenUntilAccountPanel() {
        return client->dialogSystem->OpenDialog("Login") &&
               RunUntil([&] { return LoginData().authorizationPanelOpen && !client->GetLoginReadyText().empty(); });
    }
    void Type(DialogItem* field, const std::string& text) {
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->AsTextField(), nullptr);
        field->AsTextField()->SetTextFormat("%s", text.c_str());
    }
    void Click(DialogItem* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->AsButton(), nullptr);
        button->AsButton()->Click(false);
    }

    // --- The road into the game ---

    // The sample prototypes, the generated world filled as the server's
    // first updates would (the hero in its robot), and the server's answers
    // to 152, 150 and 200.
    void ScriptGameEntry() {
        SetEntityServices({});
        client->worldManager->Init();
        prototypesLoaded = testing_support::LoadSamplePrototypes(*client->worldManager, temp.path());
        ASSERT_TRUE(prototypesLoaded);
        UseGeneratedWorlds();
        afterWorldLoad = [this] {
            World* world = client->worldManager->GetCurrentWorld();
            ASSERT_NE(world, nullptr);
            population = testing_support::PopulateGameWorld(*client->worldManager, *world);
        };
        server->OnMessage(kLoginRequest, std::vector<FakeGameServer::Message>{AccountWithTwoHeroes()});
        server->OnMessage(MsgRequestLogin, std::vector<FakeGameServer::Message>{HeroAccepted()});
        server->OnMessage(MsgRequestGameEnter, std::vector<FakeGameServer::Message>{GameEntered()});
    }
    // Starts the server, logs in and runs until the hero list has its rows.
    bool LogInUntilHeroList() {
        StartServer();
        if (!OpenUntilAccountPanel()) {
            return false;
        }
        Type(LoginData().Login, "player1");
        Type(LoginData().Password, "secret-pass");
        Click(LoginData().Enter);
        return RunUntil([&] { return HeroList() != nullptr && HeroList()->GetRows().size() == 2; });
    }
    DialogList* HeroList() { return static_cast<DialogList*>(LoginData().UserList); }
    // Chooses the first hero and runs until the client is in the game.
    bool ChooseFirstHeroUntilInGame() {
        Click(HeroList()->GetRows()[0].button);
        return RunUntil([&] { return client->GetConnectionState() == Client::kInGame; });
    }
    // The whole road; true once the game is entered.
    bool EnterGame() {
        ScriptGameEntry();
        return prototypesLoaded && LogInUntilHeroList() && ChooseFirstHeroUntilInGame();
    }

    std::function<void()> worldTask;
    std::function<void()> worldCompletion;
    // Fills the world once loaded, as the server's first updates would.
    std::function<void()> afterWorldLoad;
    engine::GLViewImpl* view = nullptr;
    client_testing::SampleLayoutClient layout;
    std::unique_ptr<FakeGameServer> server;
    Client* client = nullptr;
    testing_support::TempDir temp;
    bool prototypesLoaded = false;
    testing_support::GameWorldPopulation population;
};

} // namespace game_entry
