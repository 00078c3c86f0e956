#pragma once

// The craft window on its sample layout: the item windows' client (the hero
// in its robot, connected to the fake game server) with the sample table's
// craft prototypes, the robot standing in a location whose building flags
// the test sets, and the scripted world answering on the server's side (a
// design's components, update 141). Items go into the robot's cargo; drops
// come from the cargo window, as the player makes them.

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_craft.h"
#include "classes/entities/hero.h"
#include "classes/entities/location.h"
#include "classes/entities/prototypes_manager.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/scripted_world/scripted_world.h"
#include "tools/scripted_world/scripted_world_scenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace craft_testing {

using inventory_testing::FakeGameServer;
using Bytes = FakeGameServer::Message;

inline constexpr std::int32_t kFirstCraftServerId = 8600;
inline constexpr std::int32_t kLocationPrototypeId = 960;
inline constexpr std::int32_t kWeaponPrototype = scripted_world::kItemPrototype;
inline constexpr std::int32_t kPlate = scripted_world::kCraftPlatePrototype;
inline constexpr std::int32_t kWire = scripted_world::kCraftWirePrototype;
inline constexpr std::int32_t kDesign = scripted_world::kCraftDesignPrototype;
inline constexpr std::int32_t kScrap = scripted_world::kUncraftItemPrototype;

// The craft window's state.
inline DlgWrk::MenuDataCraftMain& Craft() {
    return *DlgWrk::MenuDataCraftMain::instance;
}

// The look an image took from a template ("SlotEmpty", "SlotGreen",
// "SlotRed"): its picture's name.
inline std::string LookOf(const DialogImage* image) {
    return image != nullptr ? image->GetShaderRecordCopy().name : std::string("(none)");
}

inline std::string TextOf(const DialogText* text) {
    return text != nullptr ? text->GetText() : std::string("(none)");
}

// The prototype of the entity a slot image shows; 0 for none.
inline std::int32_t ShownPrototype(const DialogImage* image) {
    const Entity* shown = image != nullptr ? image->ShownEntity : nullptr;
    return shown != nullptr && shown->GetPrototype() != nullptr ? shown->GetPrototype()->GetId() : 0;
}

template <class Base>
class CraftFixture : public Base {
public:
    using Base::Base;

    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure() || this->IsSkipped()) {
            return;
        }
        const std::string table = this->temp.path() + "/CraftPrototypes.bin";
        ASSERT_TRUE(entity_fixtures::WriteFileBytes(
            table, entity_fixtures::PrototypeTableFile(entity_fixtures::SampleCraftPrototypes(), true)));
        ASSERT_TRUE(this->client->worldManager->LoadPrototypes(table).Ok());
        scripted = std::make_unique<scripted_world::ScriptedWorld>(this->server, std::string());
        locationPrototype.SetId(kLocationPrototypeId);
        locationPrototype.SetFlags(prototype_flag::kGlobal);
        location = static_cast<Location*>(this->world->CreateEntity(locationPrototype, 0));
        ASSERT_NE(location, nullptr);
        SetBuildingFlags(craft_building::kCraft);
        SlotRecord inside;
        inside.holder = location->GetId();
        this->robot().SetSlot(inside);
        Hero().SetParam(hero_param::kMoney, 1000.0f, 0);
        Hero().SetParam(hero_param::kEngineering, static_cast<float>(scripted_world::kCraftEngineering), 0);
    }

    Entity& Hero() { return *this->population.hero; }

    // The location's building flags as its updates carry them: the last
    // field of an update without mask bits.
    void SetBuildingFlags(std::uint32_t flags) {
        NetBitStream update;
        update.WriteUInt8(0);   // nation
        update.WriteInt32(100); // hit points
        update.WriteInt32(0);   // parameter 512
        update.WriteInt32(0);   // parameter 0x80000000
        update.WriteInt32(static_cast<std::int32_t>(flags));
        location->ReadUpdate(update, 0);
        ASSERT_EQ(static_cast<std::uint32_t>(location->GetLocationFlags()), flags);
    }

    // An item of a table prototype with a server id and an amount, in the
    // robot's cargo at `index` (none: held by nobody).
    Item& MakeTableItem(std::int32_t prototypeId, std::int32_t amount, std::int32_t index = -1) {
        EntityPrototype* prototype = this->client->worldManager->GetPrototypeByIndex(prototypeId);
        EXPECT_NE(prototype, nullptr) << prototypeId;
        auto* item = static_cast<Item*>(this->world->CreateEntity(*prototype, 0));
        const std::int32_t serverId = kFirstCraftServerId + made++;
        item->SetServerId(serverId);
        this->client->worldManager->SetEntityNetworkId(serverId, item);
        item->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
        if (index >= 0) {
            inventory_testing::InventoryTest::Put(*item, this->robot(), 0, index);
        }
        return *item;
    }
    // An item of a prototype of the test's own that upgrades into the
    // sample weapon.
    Item& MakeUpgradable(std::int32_t index) {
        Item& item = this->MakeItem({}, 1, &this->robot(), 0, index);
        item.GetItemPrototype()->craftPrototype = kWeaponPrototype;
        return item;
    }

    void OpenCraft() {
        ASSERT_TRUE(this->dialogs().OpenDialog(kCraftDialog));
        ASSERT_NE(Craft().root, nullptr);
    }
    void OpenCargo() { ASSERT_TRUE(this->dialogs().OpenDialog("InvCargo")); }
    // Drags the cargo's item at `index` onto the design slot.
    void DropOnDesign(std::int32_t index) {
        this->Drag(this->Slot("InvCargo", index), Craft().design.image);
        this->Frame();
    }
    // Runs the client until the condition holds (the server's answers).
    bool RunUntil(const std::function<bool()>& done) {
        return client_testing::RunClientUntil(
            *this->client, done, inventory_testing::kPollSlice, 0.0f,
            std::chrono::duration_cast<std::chrono::seconds>(inventory_testing::kWaitLimit));
    }

    static Bytes Request(std::uint8_t id, std::initializer_list<std::uint32_t> fields) {
        NetBitStream stream;
        stream.WriteUInt8(id);
        for (std::uint32_t field : fields) {
            stream.WriteUInt32(field);
        }
        return message_bytes::Of(stream);
    }

    std::unique_ptr<scripted_world::ScriptedWorld> scripted;
    LocationPrototype locationPrototype;
    Location* location = nullptr;
    std::int32_t made = 0;
};

using CraftTest = CraftFixture<inventory_testing::InventoryTest>;

} // namespace craft_testing
