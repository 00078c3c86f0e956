#pragma once

// The research window on the sample layout, in the item windows' fixture (a
// client in the game, connected to the scripted fake game server): the
// player's robot stands in a location whose building flags the test gives,
// items and modifiers are made under the prototype ids the test names, and
// the server's answers arrive through the client's dispatch.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/dialogsystem/workfunctions/workshop/menu_research.h"
#include "classes/client/game_messages.h"
#include "classes/entities/location.h"
#include "classes/entities/modifier.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace research_testing {

using Message = testing_support::FakeGameServer::Message;
using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

inline constexpr std::uint32_t kMoneyParam = 1024;
inline constexpr std::uint32_t kReglsParam = 0x1000000;
inline constexpr std::int32_t kLocationPrototype = 1690;
inline constexpr std::int32_t kLocationServerId = 9500;
inline constexpr std::int32_t kFirstServerId = 8800;

// On the item windows' fixture, headless (ResearchTest) or drawn in a
// window (ResearchTestOn<InventoryWindowGlTest>).
template <class Base>
class ResearchTestOn : public Base {
public:
    using Base::Base;
    using Base::client;
    using Base::dialogs;
    using Base::Drag;
    using Base::Find;
    using Base::population;
    using Base::Put;
    using Base::robot;
    using Base::server;
    using Base::Slot;
    using Base::ui;
    using Base::world;

    void TearDown() override {
        // The robot leaves the location before the world goes.
        if (location != nullptr) {
            PutRobot(SlotRecord::kNotPlaced);
        }
        Base::TearDown();
    }

    static DlgWrk::MenuDataResearchMain& Research() { return *DlgWrk::MenuDataResearchMain::instance; }

    // An item prototype under `id` in the prototype table.
    ItemPrototype& StoreItemPrototype(std::int32_t id, std::int32_t itemClass, std::int32_t price = 0) {
        auto prototype = std::make_unique<ItemPrototype>();
        prototype->SetId(id);
        prototype->SetName("research_item_" + std::to_string(id));
        prototype->SetFlags(prototype_flag::kGlobal);
        prototype->itemClass = itemClass;
        prototype->price = price;
        ItemPrototype& kept = *prototype;
        EXPECT_TRUE(PrototypesManager::Instance().Store(std::move(prototype)));
        return kept;
    }
    // A modifier prototype under `id` whose one effect raises `stat`.
    void StoreModifier(std::int32_t id, std::int32_t stat) {
        auto prototype = std::make_unique<ModifierPrototype>();
        prototype->SetId(id);
        prototype->SetName("research_modifier_" + std::to_string(id));
        prototype->effects = {{stat, EffectRecord::kAdd, 1.0f}};
        EXPECT_TRUE(PrototypesManager::Instance().Store(std::move(prototype)));
    }
    // Sets the highest level a prototype lets a stat type reach.
    static void SetLimit(ItemPrototype& prototype, std::int32_t type, std::int32_t limit) {
        prototype.upgradeLimits[static_cast<std::size_t>(type)] = static_cast<std::uint8_t>(limit);
    }
    // A new item of the prototype with a server id, at `index` of the
    // robot's cargo.
    Item& MakeCargoItem(ItemPrototype& prototype, std::int32_t index, std::int32_t amount = 1) {
        auto* item = static_cast<Item*>(world->CreateEntity(prototype, 0));
        const std::int32_t serverId = kFirstServerId + static_cast<std::int32_t>(madeItems++);
        item->SetServerId(serverId);
        client->worldManager->SetEntityNetworkId(serverId, item);
        item->SetParam(param_id::kAmount, static_cast<float>(amount), 0);
        Put(*item, robot(), 0, index);
        ui().RefreshInventoryMenus();
        return *item;
    }

    // The robot stands in a location with these building flags.
    Location& EnterLocation(std::int32_t flags) {
        auto prototype = std::make_unique<LocationPrototype>();
        prototype->SetId(kLocationPrototype);
        prototype->SetName("research_location");
        prototype->SetFlags(prototype_flag::kGlobal);
        prototype->locationKind = location_kind::kShop;
        LocationPrototype& kept = *prototype;
        EXPECT_TRUE(PrototypesManager::Instance().Store(std::move(prototype)));
        location = static_cast<Location*>(world->CreateEntity(kept, 0));
        location->SetServerId(kLocationServerId);
        client->worldManager->SetEntityNetworkId(kLocationServerId, location);
        NetBitStream update;
        update.WriteUInt8(0);   // nation
        update.WriteInt32(100); // hit points
        update.WriteInt32(0);
        update.WriteInt32(0);
        update.WriteInt32(flags);
        location->ReadUpdate(update, 0);
        PutRobot(location->GetId());
        return *location;
    }
    void PutRobot(std::uint32_t holder) {
        SlotRecord record;
        record.holder = holder;
        robot().ApplySlotRecord(record);
    }
    void SetHeroMoney(float money, float regls) {
        population.hero->SetParam(kMoneyParam, money, 0);
        population.hero->SetParam(kReglsParam, regls, 0);
    }

    // The window's named item (the first of that name), or a slot's image or
    // frame ("Slot" or "State" of `slot`).
    DialogItem* Named(const char* name) { return Find(kResearchDialog, name); }
    DialogItem* SlotPart(const char* slot, const char* part) {
        DialogItem* parent = Named(slot);
        return parent != nullptr ? parent->FindChild(part) : nullptr;
    }
    DialogItem* DesignImage() { return SlotPart("SlotDesign", "Slot"); }
    DialogItem* BonusImage() { return SlotPart("SlotBonusItem", "Slot"); }
    DialogList& List() { return *Research().List; }
    std::string Text(const char* name) {
        DialogItem* item = Named(name);
        return item != nullptr && item->AsText() != nullptr ? item->AsText()->GetText() : std::string("?");
    }
    std::vector<std::int32_t> RowTypes() {
        std::vector<std::int32_t> types;
        for (const DialogList::Row& row : List().GetRows()) {
            types.push_back(row.Data);
        }
        return types;
    }
    std::vector<std::string> RowTexts() {
        std::vector<std::string> texts;
        for (const DialogList::Row& row : List().GetRows()) {
            texts.push_back(row.button != nullptr ? row.button->GetText() : std::string());
        }
        return texts;
    }

    // Opens the cargo and the window, and drags the cargo item at `index`
    // onto the target.
    void OpenWindows() {
        ASSERT_TRUE(dialogs().OpenDialog("InvCargo"));
        ASSERT_TRUE(dialogs().OpenDialog(kResearchDialog));
    }
    void DropCargoItem(std::int32_t index, DialogItem* target) {
        ASSERT_NE(target, nullptr);
        Drag(Slot("InvCargo", index), target);
    }
    // Selects a row of the upgrade list as a click does (the list reports
    // the selection).
    void ChooseRow(std::size_t row) {
        ASSERT_LT(row, List().GetRows().size());
        List().SetSelected(static_cast<std::int32_t>(row));
    }
    void Click(const char* button) {
        DialogItem* item = Named(button);
        ASSERT_NE(item, nullptr);
        item->CallHookEvent(DialogHook::ButtonClick, 0);
    }

    // The server sends the message; frames run until the client has
    // dispatched it.
    bool Deliver(const NetBitStream& stream) {
        const Message message = message_bytes::Of(stream);
        const auto received = [&] { return client->GetTrafficStatistics().Received(message[0]).messagesTotal; };
        const std::uint32_t before = received();
        return server.Send(message) && client_testing::RunClientUntil(
                                           *client, [&] { return received() > before; }, inventory_testing::kPollSlice,
                                           0.0f, inventory_testing::kWaitLimit);
    }
    static NetBitStream Requirements(std::int32_t targetServerId, std::int32_t kind, std::uint16_t moneyShare,
                                     std::uint16_t regls, const Pairs& requirements, const Pairs& modifiers) {
        NetBitStream stream;
        stream.WriteUInt8(MsgUpgradeRequirements);
        stream.WriteInt32(targetServerId);
        stream.WriteInt32(kind);
        stream.WriteUInt8(7); // the flag byte
        stream.WriteUInt16(moneyShare);
        stream.WriteUInt16(regls);
        for (const Pairs* list : {&requirements, &modifiers}) {
            stream.WriteInt32(static_cast<std::int32_t>(list->size()));
            for (const auto& [first, second] : *list) {
                stream.WriteInt32(first);
                stream.WriteInt32(second);
            }
        }
        return stream;
    }

    // The requests as the wire carries them.
    static Message RequireUpgrade(std::int32_t itemServerId, std::uint32_t kind) {
        NetBitStream stream;
        stream.WriteUInt8(224);
        stream.WriteUInt32(static_cast<std::uint32_t>(itemServerId));
        stream.WriteUInt32(kind);
        return message_bytes::Of(stream);
    }
    static Message UpgradeItem(std::int32_t itemServerId, std::uint32_t kind, std::int32_t bonusServerId) {
        NetBitStream stream;
        stream.WriteUInt8(223);
        stream.WriteUInt32(static_cast<std::uint32_t>(itemServerId));
        stream.WriteUInt32(kind);
        stream.WriteUInt32(static_cast<std::uint32_t>(bonusServerId));
        return message_bytes::Of(stream);
    }

    Location* location = nullptr;
    std::size_t madeItems = 0;
};

using ResearchTest = ResearchTestOn<inventory_testing::InventoryTest>;

} // namespace research_testing
