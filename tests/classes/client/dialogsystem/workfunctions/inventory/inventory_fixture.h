#pragma once

// The item windows on the sample layouts: a client in an 800 x 600
// interface whose world holds the hero in its robot (entered into the game
// directly), connected to the scripted fake game server, which records the
// requests the windows send. Items are made of the fixture's own item
// prototypes and put into lists with their server ids; the mouse is driven
// through the dialog system's input entry points.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/inventory/item_slots.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/message_bytes.h"
#include "tests/classes/client/request_fence.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/scripted_world/fake_game_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace inventory_testing {

using testing_support::FakeGameServer;
using testing_support::GameWorldPopulation;
using Message = FakeGameServer::Message;

inline constexpr auto kWaitLimit = std::chrono::seconds(20);
inline constexpr auto kPollSlice = std::chrono::milliseconds(5);
inline constexpr std::int32_t kFirstItemServerId = 8000;
inline constexpr std::int32_t kLeftButton = 0;
inline constexpr std::int32_t kRightButton = 1;
inline constexpr std::int32_t kRobotServerId = GameWorldPopulation::kRobotServerId;
inline constexpr std::int32_t kWeapon1ServerId = GameWorldPopulation::kWeapon1ServerId;
// Robot slot 0 takes category 4 and is the only slot that does.
inline constexpr std::int32_t kShieldCategory = 4;
inline constexpr std::int32_t kShieldSlot = 0;

// An item prototype of the fixture's own.
struct ItemKind {
    std::int32_t itemClass = 13;
    std::int32_t category = 0;
    std::int32_t price = 0;
    std::uint32_t flags = 0;
    const char* name = "Ore";
};

class InventoryTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(layout.Start(client, {temp.path() + "/", TARNHOLD_DATA_DIR "/game/"}));
        client->dialogSystem->SetWindowSize(800.0f, 600.0f);
        client->worldManager->Init();
        client->GetInterface().InstallEntityServices();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client->worldManager, temp.path()));
        world = &testing_support::AddCurrentWorld(*client->worldManager);
        population = testing_support::PopulateGameWorld(*client->worldManager, *world);
        ASSERT_NE(population.robot, nullptr);
        client->SetClientClock([this] { return nowMs; });
        server.OnConnect({client_testing::LoginReady("inventory")});
        ASSERT_TRUE(server.Start());
        client->SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        ASSERT_TRUE(client->Connect());
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (client->GetConnectionState() == Client::kNotConnected && std::chrono::steady_clock::now() < deadline) {
            if (net::Peer* peer = client->GetPeer()) {
                peer->WaitForPackets(1, kPollSlice);
            }
            client->Update(0.0f);
        }
        ASSERT_NE(client->GetConnectionState(), Client::kNotConnected);
        ui().player.heroServerId = GameWorldPopulation::kHeroServerId;
        ui().OnEnterGame();
        // The game screen opens the cargo window as the game starts; each
        // test opens the windows it needs after making its items.
        CloseItemWindows();
    }
    void CloseItemWindows() {
        for (const char* name : {"ItemsAmount", "InvContainer", "InvInst", "InvCargo"}) {
            dialogs().CloseDialog(name);
        }
        dialogs().RemoveDeletedItems();
    }
    // One update step of the dialogs, as a frame runs it.
    void Frame() { dialogs().Update(); }
    void TearDown() override {
        if (!layout.Started()) {
            return; // skipped before the set-up
        }
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
            client->Disconnect();
        }
        server.Stop();
        layout.Finish(client);
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    Interface& ui() { return client->GetInterface(); }
    DialogSystem& dialogs() { return *client->dialogSystem; }
    Robot& robot() { return *population.robot; }

    // A new item of `kind` (one prototype per kind), with a server id, an
    // amount and, when `holder` is given, at `index` of its list `listKind`.
    Item& MakeItem(const ItemKind& kind, std::int32_t amount, Active* holder = nullptr, std::int32_t listKind = 0,
                   std::int32_t index = -1) {
        auto prototype = std::make_unique<ItemPrototype>();
        prototype->SetId(static_cast<std::int32_t>(900 + prototypes.size()));
        prototype->SetName(kind.name);
        prototype->SetFlags(kind.flags | prototype_flag::kGlobal);
        prototype->itemClass = kind.itemClass;
        prototype->category = kind.category;
        prototype->price = kind.price;
        Entity* made = world->CreateEntity(*prototype, 0);
        prototypes.push_back(std::move(prototype));
        auto* item = static_cast<Item*>(made);
        const std::int32_t serverId = kFirstItemServerId + static_cast<std::int32_t>(prototypes.size());
        item->SetServerId(serverId);
        client->worldManager->SetEntityNetworkId(serverId, item);
        item->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
        if (holder != nullptr) {
            Put(*item, *holder, listKind, index);
        }
        return *item;
    }
    // An item of the same prototype as `like` (so that it stacks with it).
    Item& MakeLike(const Item& like, std::int32_t amount, Active& holder, std::int32_t index) {
        Entity* made = world->CreateEntity(*like.GetPrototype(), 0);
        auto* item = static_cast<Item*>(made);
        const std::int32_t serverId = kFirstItemServerId + 500 + static_cast<std::int32_t>(extraItems++);
        item->SetServerId(serverId);
        client->worldManager->SetEntityNetworkId(serverId, item);
        item->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
        Put(*item, holder, 0, index);
        return *item;
    }
    // Puts the item where the server's answer would.
    static void Put(Item& item, Active& holder, std::int32_t listKind, std::int32_t index) {
        SlotRecord record;
        record.kind = listKind;
        record.index = index;
        record.holder = holder.GetId();
        item.ApplySlotRecord(record);
    }

    DialogItem* Root(const char* dialog) {
        const DialogInfo* info = dialogs().GetDialogInfo(dialog);
        return info != nullptr ? info->rootItem : nullptr;
    }
    DialogItem* Find(const char* dialog, const std::string& name) {
        std::vector<DialogItem*> items;
        DialogItem* root = Root(dialog);
        if (root == nullptr) {
            return nullptr;
        }
        dialogs().GetDescendants(root->Id, items);
        for (DialogItem* item : items) {
            if (item->GetName() == name) {
                return item;
            }
        }
        return nullptr;
    }
    DialogItem* Slot(const char* dialog, std::int32_t index) { return Find(dialog, "Slot" + std::to_string(index)); }
    std::int32_t Shown(DialogItem* slot) {
        const DlgWrk::SlotItemState* state = FindSlotItemState(slot);
        return state != nullptr ? state->item : -1;
    }

    void MouseAt(float x, float y) {
        dialogs().OnMouseMove(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
    void MouseOn(const DialogItem* item) {
        MouseAt(static_cast<float>(item->X) + static_cast<float>(item->W) / 2,
                static_cast<float>(item->Y) + static_cast<float>(item->H) / 2);
    }
    void DragTo(const DialogItem* from, float x, float y) {
        MouseOn(from);
        dialogs().OnMouseButton(kLeftButton, true);
        MouseAt(x, y);
        dialogs().OnMouseButton(kLeftButton, false);
    }
    void Drag(const DialogItem* from, const DialogItem* to) {
        DragTo(from, static_cast<float>(to->X) + static_cast<float>(to->W) / 2,
               static_cast<float>(to->Y) + static_cast<float>(to->H) / 2);
    }

    // Every request the client sent so far, in order.
    std::vector<FakeGameServer::Message> Requests() { return fence.Requests(*client, server, kWaitLimit); }
    client_testing::RequestFence fence;

    // A message the client sends, built as the wire carries it.
    static FakeGameServer::Message ReplaceItem(std::int32_t owner, std::uint8_t kind, std::uint16_t indexPlusOne,
                                               std::int32_t item, std::uint32_t amount) {
        NetBitStream stream;
        stream.WriteUInt8(218);
        stream.WriteUInt32(static_cast<std::uint32_t>(owner));
        stream.WriteUInt8(kind);
        stream.WriteUInt16(indexPlusOne);
        stream.WriteUInt32(static_cast<std::uint32_t>(item));
        stream.WriteUInt32(amount);
        return message_bytes::Of(stream);
    }
    static FakeGameServer::Message DropItem(std::int32_t item, std::uint32_t amount) {
        NetBitStream stream;
        stream.WriteUInt8(207);
        stream.WriteUInt32(static_cast<std::uint32_t>(item));
        stream.WriteUInt32(amount);
        return message_bytes::Of(stream);
    }
    static FakeGameServer::Message UseItem(std::int32_t item) {
        NetBitStream stream;
        stream.WriteUInt8(210);
        stream.WriteUInt32(static_cast<std::uint32_t>(item));
        return message_bytes::Of(stream);
    }

    client_testing::SampleLayoutClient layout;
    testing_support::TempDir temp;
    Client* client = nullptr;
    World* world = nullptr;
    GameWorldPopulation population;
    FakeGameServer server;
    std::int32_t nowMs = 1000;
    std::vector<std::unique_ptr<ItemPrototype>> prototypes;
    std::size_t extraItems = 0;
};

} // namespace inventory_testing
