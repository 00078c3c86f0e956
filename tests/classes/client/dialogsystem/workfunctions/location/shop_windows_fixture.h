#pragma once

// The shops and storehouses on the sample layouts: the item windows' client
// (inventory_fixture.h), its robot standing in a location that holds an
// item-shop building and a robot-shop building, each with a server id. The
// test plays the server: it answers the container's attach itself and puts
// goods and stored robots where the server's updates would.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/location.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace shop_testing {

using inventory_testing::FakeGameServer;
using inventory_testing::ItemKind;

// The prototype flag of a building the robot can reach and use.
inline constexpr std::uint32_t kUsableFlag = 0x100;
// The requests that give a container to the robot and take it back.
inline constexpr std::uint8_t kAttach = 205;
inline constexpr std::uint8_t kDetach = 206;
// Items of the robot shop and the robot storehouse, which show one robot of
// a list the same way, by their id relative to the window's root.
inline constexpr std::int32_t kNextRobot = 11;
inline constexpr std::int32_t kName = 20;
// The confirm button of the robot buy and sell boxes, relative to the box.
inline constexpr std::int32_t kConfirm = 4;

class ShopWindowsTest : public inventory_testing::InventoryTest {
public:
    static constexpr std::int32_t kLocationServerId = 7101;
    static constexpr std::int32_t kShopServerId = 7102;
    static constexpr std::int32_t kRobotShopServerId = 7103;
    static constexpr std::int32_t kFirstRobotServerId = 7200;

    void SetUp() override {
        InventoryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Giving a container back is a request of the game.
        client->connectionState = Client::kInGame;
        location = &MakeLocation(location_kind::kNone, 0, kLocationServerId, nullptr);
        Hold(robot(), *location);
        shop = &MakeLocation(location_kind::kShop, kUsableFlag, kShopServerId, location);
        robotShop = &MakeLocation(location_kind::kShopBody, kUsableFlag, kRobotShopServerId, location);
    }
    void TearDown() override {
        ui().container.Reset();
        InventoryTest::TearDown();
    }

    Location& MakeLocation(std::int32_t kind, std::uint32_t flags, std::int32_t serverId, Active* holder) {
        auto prototype = std::make_unique<LocationPrototype>();
        prototype->SetId(static_cast<std::int32_t>(950 + locationPrototypes.size()));
        prototype->SetName("Building");
        prototype->SetFlags(flags | prototype_flag::kGlobal);
        prototype->locationKind = kind;
        auto* made = static_cast<Location*>(world->CreateEntity(*prototype, 0));
        locationPrototypes.push_back(std::move(prototype));
        made->SetServerId(serverId);
        client->worldManager->SetEntityNetworkId(serverId, made);
        if (holder != nullptr) {
            Hold(*made, *holder);
        }
        return *made;
    }
    // The building flags, as the location's update carries them last.
    static void SetBuildingFlags(Location& where, std::int32_t flags) {
        NetBitStream stream;
        stream.WriteUInt8(0); // nation
        stream.WriteInt32(1); // hit points
        stream.WriteInt32(0); // parameter 512
        stream.WriteInt32(0); // parameter 0x80000000
        stream.WriteInt32(flags);
        const FakeGameServer::Message bytes = message_bytes::Of(stream);
        NetBitStream reader(bytes.data(), bytes.size(), true);
        where.ReadUpdate(reader, 0);
    }
    // A robot of the sample robot prototype in the holder's list `listKind`
    // (under `key`).
    Robot& MakeRobot(Active& holder, std::int32_t listKind = 0, std::int32_t key = 0) {
        EntityPrototype* prototype =
            client->worldManager->GetPrototypeByIndex(testing_support::GameWorldPopulation::kRobotPrototype);
        auto* made = static_cast<Robot*>(world->CreateEntity(*prototype, 0));
        const std::int32_t serverId = kFirstRobotServerId + static_cast<std::int32_t>(robots++);
        made->SetServerId(serverId);
        client->worldManager->SetEntityNetworkId(serverId, made);
        Hold(*made, holder, listKind, key);
        return *made;
    }
    static void Hold(Active& child, Active& holder, std::int32_t listKind = 0, std::int32_t key = 0) {
        SlotRecord record;
        record.kind = listKind;
        record.extra = key;
        record.holder = holder.GetId();
        child.ApplySlotRecord(record);
    }
    // The server's answer to the container's attach.
    void AnswerAttach(Entity& attached) { ui().container.NotifyAttached(attached); }
    // The frame after the first refresh is due.
    void FrameAfterFirstRefresh() {
        nowMs += 1001;
        Frame();
    }
    Active& hero() { return static_cast<Active&>(*population.hero); }

    DialogItem* At(const char* dialog, std::int32_t offset) {
        DialogItem* root = Root(dialog);
        return root != nullptr ? dialogs().FindItem(root->Id + offset) : nullptr;
    }
    std::string TextAt(const char* dialog, std::int32_t offset) {
        DialogItem* item = At(dialog, offset);
        DialogText* text = item != nullptr ? item->AsText() : nullptr;
        return text != nullptr ? text->GetText() : std::string("<no text item>");
    }
    // What slot `index` of the window shows (0 for nothing).
    std::int32_t ShownAt(const char* dialog, std::int32_t index) { return Shown(Slot(dialog, index)); }
    // A click on the window's child as the dialogs report it.
    std::int32_t Click(const char* dialog, std::int32_t offset) {
        DialogItem* root = Root(dialog);
        return dialogs().CallWorker(root->Id, DialogMessage::ChildNotify, DialogMessage::LeftUp, root->Id + offset);
    }
    // The requests sent since the last call (the first: since the start).
    std::vector<FakeGameServer::Message> NewRequests() {
        std::vector<FakeGameServer::Message> all = Requests();
        std::vector<FakeGameServer::Message> fresh(
            all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }
    static FakeGameServer::Message Request(std::uint8_t id, std::int32_t serverId, bool flag = false) {
        NetBitStream stream;
        stream.WriteUInt8(id);
        stream.WriteUInt32(static_cast<std::uint32_t>(serverId));
        if (flag) {
            stream.WriteBit(true);
        }
        return message_bytes::Of(stream);
    }

    Location* location = nullptr;
    Location* shop = nullptr;
    Location* robotShop = nullptr;
    std::vector<std::unique_ptr<LocationPrototype>> locationPrototypes;
    std::size_t robots = 0;
    std::size_t seen = 0;
};

} // namespace shop_testing
