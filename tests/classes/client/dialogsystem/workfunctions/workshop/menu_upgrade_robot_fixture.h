/*
 * Sets up a robot that can be upgraded and gives tests the means to drive and read the upgrade
 * window. The base's setup runs first, then the prototypes are stored, and last the frame item is
 * created from them and put on the robot. A test adds components, opens the window, feeds it
 * server bytes through the client's packet queue and compares rows, items and requests. The
 * prototype manager owns the prototypes; the fixture keeps plain pointers to them so that tests
 * can alter them.
 */
#pragma once

// The robot-upgrade window on the sample layouts, with the client of the
// item windows' fixture: the player's robot stands on an upgrade area and
// carries a frame item (place 13 of its list 1) whose prototype sets the
// limits of the robot's upgrade types and whose built-in modifier gives
// its current levels; update 140 is delivered as the client's dispatch
// reads it.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_action.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_upgrade_robot.h"
#include "classes/client/queued_packet.h"
#include "classes/entities/modifier.h"
#include "classes/entities/prototypes_manager.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"
#include "tools/scripted_world/server_messages.h"

#include <memory>
#include <vector>

namespace upgrade_robot_testing {

using testing_support::FakeGameServer;

// Ids of prototypes and of entities on the server. Carried stacks count up from the last one, so
// no other entity of a test should use the numbers just above it.
inline constexpr std::int32_t kFramePrototype = 970;
inline constexpr std::int32_t kLevelModifier = 971;
inline constexpr std::int32_t kComponentPrototype = 972;
inline constexpr std::int32_t kFrameServerId = 9200;
inline constexpr std::int32_t kComponentServerId = 9300;

// Base supplies the world, the client, the dialogs and the player's robot, so the same setup
// serves logic tests and drawn ones. Its constructors are inherited, which lets a picture test
// pass its title through.
template <class Base>
class UpgradeRobotFixture : public Base {
public:
    using Base::Base;

    void SetUp() override {
        Base::SetUp();
        // A fatal failure or a skip inside the base's setup returns only from that function.
        // Without this check the lines below would run on a world that may not exist.
        if (this->HasFatalFailure() || this->IsSkipped()) {
            return;
        }
        SetUpgradeArea(true);
        auto levels = std::make_unique<ModifierPrototype>();
        levels->SetId(kLevelModifier);
        // Both effects set a value rather than add to one, so the levels are exactly 4 and 1
        // whatever the robot had before.
        levels->effects = {{79, EffectRecord::kSet, 4.0f}, {76, EffectRecord::kSet, 1.0f}};
        PrototypesManager::Instance().Store(std::move(levels));
        auto frame = std::make_unique<ItemPrototype>();
        frame->SetId(kFramePrototype);
        frame->SetFlags(prototype_flag::kGlobal);
        frame->itemClass = 18;
        frame->builtInModifiers = {kLevelModifier};
        // Health 5, armour 5, shield none, capacity 2, speed 1.
        frame->upgradeLimits[16] = 5;
        // Shield gets no assignment, so its limit stays at the prototype's default.
        frame->upgradeLimits[14] = 5;
        frame->upgradeLimits[18] = 2;
        frame->upgradeLimits[17] = 1;
        // The pointer has to be taken before the move on the next line, which leaves the
        // unique_ptr empty.
        framePrototype = frame.get();
        PrototypesManager::Instance().Store(std::move(frame));
        auto component = std::make_unique<ItemPrototype>();
        component->SetId(kComponentPrototype);
        component->SetName("Plate");
        component->SetFlags(prototype_flag::kGlobal);
        component->itemClass = 13;
        componentPrototype = component.get();
        PrototypesManager::Instance().Store(std::move(component));
        // By now the frame's prototype and the modifier it names are both in the table. The server
        // id is set on the item and also registered with the world manager, which finds entities
        // by it.
        frameItem = static_cast<Item*>(this->world->CreateEntity(*framePrototype, 0));
        frameItem->SetServerId(kFrameServerId);
        this->client->worldManager->SetEntityNetworkId(kFrameServerId, frameItem);
        this->Put(*frameItem, this->robot(), 1, 13);
    }

    // The cell under the player's robot (of the grid that covers the map
    // before a world's own is read) an upgrade area or not.
    void SetUpgradeArea(bool on) {
        // Writes the whole cell, not just one bit: any other flags in it are lost, and switching
        // off leaves 0. It follows the robot's present position, so call it again after moving the
        // robot.
        const engine::Vec3 at = this->robot().GetPosition();
        std::uint16_t* cell = this->world->passability.GetCell(this->world->passability.PositionToCell(at.x, at.y));
        ASSERT_NE(cell, nullptr);
        *cell = on ? hud::kUpgradeCellBit : 0;
    }
    // Each call makes a separate stack with its own server id, 9300, then 9301, even for the same
    // component. The returned reference lets a test change the amount later.
    Item& CarryComponent(std::int32_t amount) {
        auto* item = static_cast<Item*>(this->world->CreateEntity(*componentPrototype, 0));
        item->SetServerId(kComponentServerId + carried);
        this->client->worldManager->SetEntityNetworkId(kComponentServerId + carried, item);
        ++carried;
        item->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
        this->Put(*item, this->robot(), 0, -1);
        return *item;
    }

    void Deliver(const std::vector<std::uint8_t>& bytes) {
        net::Packet packet;
        packet.data = bytes;
        // The size is counted in bits and covers whole bytes: 3 bytes give 24.
        packet.bitSize = static_cast<std::uint32_t>(bytes.size() * 8);
        this->client->packetQueue.push_back(QueuedPacket::Make(packet));
        // Dispatched at once, so a test can check the window right after the call without running
        // a frame.
        this->client->DispatchPackets();
    }

    DlgWrk::MenuDataUpgradeRobotMain& data() { return *DlgWrk::MenuDataUpgradeRobotMain::instance; }
    bool Open() {
        const bool opened = this->dialogs().OpenDialog(kUpgradeRobotDialog);
        this->dialogs().RemoveDeletedItems();
        return opened;
    }
    // Items made for the rows have ids counted from the window's root: root id, plus the offset of
    // their kind, plus the index. The window must be open, and the result may be null, which the
    // helpers below accept.
    DialogItem* ById(std::int32_t offset, std::int32_t index) {
        return this->dialogs().FindItem(data().root->Id + offset + index);
    }
    // A missing item counts as not visible, so expecting false does not prove that the item
    // exists.
    static bool Visible(const DialogItem* item) { return item != nullptr && item->HasFlag(DialogItemFlag::Visible); }
    static bool Enabled(const DialogItem* item) { return item != nullptr && item->HasFlag(DialogItemFlag::Enabled); }
    static std::string TextOf(const DialogItem* item) {
        const auto* text = dynamic_cast<const DialogText*>(item);
        return text != nullptr ? DialogText::StripMarkup(text->GetText()) : "<none>";
    }
    // The rows of the list: text and data value.
    std::vector<std::pair<std::string, std::int32_t>> Rows() {
        std::vector<std::pair<std::string, std::int32_t>> rows;
        for (const DialogList::Row& row : data().UpgradeList->GetRows()) {
            // A row without a button gives an empty text but keeps its place, so indices match the
            // list's. Markup is not stripped here, unlike in TextOf.
            rows.emplace_back(row.button != nullptr ? row.button->GetText() : "", row.Data);
        }
        return rows;
    }
    // The client's own text for the key with the values joined on directly; any space between them
    // has to come from one of the two.
    std::string Line(const char* key, const char* values) { return this->client->GetText(key) + values; }

    // The expected bytes of a request: one byte of message id, then the upgrade type as a signed
    // 32-bit number.
    static FakeGameServer::Message TypeRequest(std::uint8_t id, std::int32_t type) {
        NetBitStream stream;
        stream.WriteUInt8(id);
        stream.WriteInt32(type);
        return message_bytes::Of(stream);
    }

    // Not owned here, and null until SetUp has got past the base's checks.
    ItemPrototype* framePrototype = nullptr;
    ItemPrototype* componentPrototype = nullptr;
    Item* frameItem = nullptr;
    std::int32_t carried = 0;
};
using UpgradeRobotTest = UpgradeRobotFixture<inventory_testing::InventoryTest>;

} // namespace upgrade_robot_testing
