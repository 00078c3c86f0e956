#pragma once

// The repair window on the sample layout: the item windows' client (the
// hero in its robot, connected to the scripted fake game server), with the
// robot standing in a repair area, damaged, with energy to spare. Items
// are made of the fixture's own prototypes with a price, a health and an
// amount; the window's items are found by name.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_repair.h"
#include "classes/entities/item.h"
#include "classes/world/passability_grid.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace repair_testing {

inline constexpr std::uint16_t kRepairAreaBit = 0x4;
inline constexpr std::uint32_t kParamHealth = 2;
inline constexpr std::uint32_t kParamEnergy = 8;
inline constexpr std::int32_t kStatFullHealth = 34;
inline constexpr std::int32_t kRobotFullHealth = 2000;
inline constexpr std::uint8_t kRepairRequest = 212;
inline constexpr std::int32_t kWeaponClass = 1;
inline constexpr std::int32_t kCargoClass = 13;
inline constexpr std::int32_t kClass18 = 18;
inline constexpr std::int32_t kDesignClass = 20;

// A repair request as the wire carries it: the id, the sub-command, then
// the count and the ids as 32-bit big-endian numbers.
inline testing_support::FakeGameServer::Message RepairBytes(std::uint8_t kind,
                                                            const std::vector<std::uint32_t>& ids = {}) {
    testing_support::FakeGameServer::Message bytes = {kRepairRequest, kind};
    const auto put = [&bytes](std::uint32_t value) {
        for (const int shift : {24, 16, 8, 0}) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    put(static_cast<std::uint32_t>(ids.size()));
    for (const std::uint32_t id : ids) {
        put(id);
    }
    return bytes;
}

class RepairTest : public inventory_testing::InventoryTest {
public:
    void SetUp() override {
        InventoryTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        SetRepairArea(true);
        // Room for the damage the prices are worked out for.
        robot().GetRobotPrototype()->maxHitPoints = kRobotFullHealth;
        robot().MarkStatsStale();
        robot().SetParam(kParamEnergy, 500.0f, 0);
        Damage(400.0f);
    }

    void SetRepairArea(bool on) {
        const engine::Vec3 at = robot().GetPosition();
        std::uint16_t* cell = world->passability.GetCell(world->passability.PositionToCell(at.x, at.y));
        ASSERT_NE(cell, nullptr) << "the robot stands on the world's grid";
        *cell = on ? (*cell | kRepairAreaBit) : (*cell & ~kRepairAreaBit);
    }
    float FullHealth() { return robot().GetStat(kStatFullHealth, 0.0f, true); }
    // The robot's health `missing` points below full.
    void Damage(float missing) { robot().SetParam(kParamHealth, FullHealth() - missing, 0); }

    // An item of its own prototype: its class and price (stat 0), its
    // health out of 100, its amount, and where it lies.
    Item& MakeWorn(std::int32_t itemClass, std::int32_t price, float health, std::int32_t amount = 1,
                   Active* holder = nullptr, std::int32_t listKind = 0, std::int32_t index = -1) {
        Item& item = MakeItem({itemClass, 0, price, 0, "Worn"}, amount, holder, listKind, index);
        item.GetItemPrototype()->maxHitPoints = 100;
        item.SetParam(kParamHealth, health, 0);
        return item;
    }

    void OpenRepair() {
        ASSERT_TRUE(dialogs().OpenDialog("Repair"));
        ASSERT_NE(Root("Repair"), nullptr);
    }
    DialogItem* Named(const std::string& name) { return Find("Repair", name); }
    std::string TextOf(const std::string& name) {
        DialogItem* item = Named(name);
        DialogText* text = item != nullptr ? item->AsText() : nullptr;
        return text != nullptr ? text->GetText() : std::string("<no text item " + name + ">");
    }
    // The localised price text of an amount.
    std::string PriceText(std::int32_t price) {
        std::string text = client->GetText("repair_price");
        const std::size_t at = text.find("%d");
        return at == std::string::npos ? text : text.replace(at, 2, std::to_string(price));
    }
    std::string KeyText(const char* key) { return client->GetText(key); }
    DialogItem* RepairSlot(std::int32_t index) { return Slot("Repair", index); }
    // Shows an entity in a slot as a drop does.
    void ShowIn(std::int32_t slotIndex, std::int32_t entityId) {
        DialogItem* slot = RepairSlot(slotIndex);
        ASSERT_NE(slot, nullptr);
        dialogs().CallWorker(slot->Id, DialogMessage::Command, inventory_command::kShowItem, entityId);
    }
    void RefreshWindow() { dialogs().CallWorker(Root("Repair")->Id, DialogMessage::Refresh, 0, 0); }
    void Click(const std::string& button) {
        DialogItem* item = Named(button);
        ASSERT_NE(item, nullptr) << button;
        ASSERT_NE(item->AsButton(), nullptr) << button;
        item->AsButton()->Click(false);
    }
    // The repair requests among those sent so far.
    std::vector<testing_support::FakeGameServer::Message> RepairRequests() {
        std::vector<testing_support::FakeGameServer::Message> repairs;
        for (auto& message : Requests()) {
            if (!message.empty() && message[0] == kRepairRequest) {
                repairs.push_back(std::move(message));
            }
        }
        return repairs;
    }
};

} // namespace repair_testing
