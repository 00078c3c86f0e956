#pragma once

// The restore window on the sample layouts, with the client of the item
// windows' fixture: a restore price of the test's own (a group prototype),
// a robot prototype that names it and a destroyed robot of it beside the
// player's robot, selected.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_restore.h"
#include "classes/entities/group.h"
#include "classes/entities/prototypes_manager.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <memory>
#include <vector>

namespace restore_testing {

using testing_support::FakeGameServer;

inline constexpr std::int32_t kPricePrototype = 960;
inline constexpr std::int32_t kWreckPrototype = 961;
inline constexpr std::int32_t kWreckServerId = 9001;
inline constexpr std::int32_t kComponentPrototype = 962;
inline constexpr std::int32_t kComponentServerId = 9100;
// The sample table's stand-ins for money, regls and engineering.
inline constexpr std::int32_t kMoneyId = 3941;
inline constexpr std::int32_t kReglsId = 3942;
inline constexpr std::int32_t kEngineeringId = 3943;

template <class Base>
class RestoreFixture : public Base {
public:
    using Base::Base;

    // The price's entries (prototype id, amount), stored before the robot
    // that names it.
    void SetPrice(const std::vector<GroupMember>& entries) {
        auto group = std::make_unique<GroupPrototype>();
        group->SetId(kPricePrototype);
        group->members = entries;
        PrototypesManager::Instance().Store(std::move(group));
    }
    // A robot of a prototype naming `restoreGroup`, destroyed unless
    // `alive`, `distance` units east of the player's robot, selected.
    Robot& MakeWreck(float distance, std::int32_t restoreGroup = kPricePrototype, bool alive = false) {
        auto prototype = std::make_unique<RobotPrototype>();
        prototype->SetId(kWreckPrototype);
        prototype->SetFlags(prototype_flag::kGlobal | prototype_flag::kObject);
        prototype->restoreGroup = restoreGroup;
        RobotPrototype& stored = *prototype;
        wreckPrototype = &stored;
        PrototypesManager::Instance().Store(std::move(prototype));
        auto* wreck = static_cast<Robot*>(this->world->CreateEntity(stored, 0));
        wreck->SetServerId(kWreckServerId);
        this->client->worldManager->SetEntityNetworkId(kWreckServerId, wreck);
        const engine::Vec3 at = this->robot().GetPosition();
        wreck->SetPosition(engine::Vec3(at.x + distance, at.y, at.z), true);
        wreck->SetParam(param_id::kHitPoints, alive ? 100.0f : 0.0f, 0);
        this->ui().SelectObject(wreck->GetId());
        return *wreck;
    }
    // The hero among its robot's children, where the robot finds its pilot.
    void SeatPilot() {
        auto& hero = static_cast<Active&>(*this->population.hero);
        SlotRecord seat;
        seat.holder = this->robot().GetId();
        hero.SetSlot({});
        hero.ApplySlotRecord(seat);
    }
    void SetHeroParam(std::uint32_t param, float value) { this->population.hero->SetParam(param, value, 0); }
    // The component prototype (in the table), made once.
    ItemPrototype& Component() {
        if (component_ == nullptr) {
            auto prototype = std::make_unique<ItemPrototype>();
            prototype->SetId(kComponentPrototype);
            prototype->SetName("Gear");
            prototype->SetFlags(prototype_flag::kGlobal);
            prototype->itemClass = 13;
            component_ = prototype.get();
            PrototypesManager::Instance().Store(std::move(prototype));
        }
        return *component_;
    }
    // A stack of the component carried in the player's robot's cargo.
    Item& CarryComponent(std::int32_t amount) {
        auto* item = static_cast<Item*>(this->world->CreateEntity(Component(), 0));
        item->SetServerId(kComponentServerId + carried_);
        this->client->worldManager->SetEntityNetworkId(kComponentServerId + carried_, item);
        ++carried_;
        item->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
        this->Put(*item, this->robot(), 0, -1);
        return *item;
    }

    DlgWrk::MenuDataRestoreMain& data() { return *DlgWrk::MenuDataRestoreMain::instance; }
    bool Open() {
        const bool opened = this->dialogs().OpenDialog(kRestoreDialog);
        this->dialogs().RemoveDeletedItems();
        return opened;
    }
    static std::string TextOf(const DialogText* text) { return text != nullptr ? text->GetText() : "<none>"; }
    static bool Enabled(const DialogItem* item) { return item != nullptr && item->HasFlag(DialogItemFlag::Enabled); }
    static bool Visible(const DialogItem* item) { return item != nullptr && item->HasFlag(DialogItemFlag::Visible); }

    RobotPrototype* wreckPrototype = nullptr;
    ItemPrototype* component_ = nullptr;
    std::int32_t carried_ = 0;

    static FakeGameServer::Message RestoreRequest(std::int32_t serverId) {
        NetBitStream stream;
        stream.WriteUInt8(212);
        stream.WriteUInt8(6);
        stream.WriteUInt32(1);
        stream.WriteUInt32(static_cast<std::uint32_t>(serverId));
        return message_bytes::Of(stream);
    }
};
using RestoreTest = RestoreFixture<inventory_testing::InventoryTest>;

} // namespace restore_testing
