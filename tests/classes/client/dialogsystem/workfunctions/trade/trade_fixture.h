#pragma once

// The trade window on its sample layout: the item windows' client in the
// game (inventory_fixture.h) with two trade containers, the player's held
// by the player's robot and the partner's by the other robot, each with a
// server id; update 127 opens the window as the server's would.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/workfunctions/trade/menu_trade.h"
#include "classes/client/game_messages.h"
#include "classes/client/queued_packet.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"

#include <optional>
#include <string>

namespace trade_testing {

using inventory_testing::ItemKind;
using Message = testing_support::FakeGameServer::Message;

inline constexpr std::int32_t kOwnContainerServerId = 9101;
inline constexpr std::int32_t kPartnerContainerServerId = 9102;
inline constexpr std::int32_t kTradeRoot = 18500;
// The trade container's prototype flag.
inline constexpr std::uint32_t kTradeContainerFlag = 0x100;

// Item kinds inside a trade container.
inline constexpr ItemKind kStatusKind{14, 0, 0, 0, "TradeStatus"};
inline constexpr ItemKind kMoneyOne{15, 0, 1, 0, "Money1"};
inline constexpr ItemKind kMoneyTenThousand{15, 0, 10000, 0, "Money10000"};
inline constexpr ItemKind kMoneyMillion{15, 0, 1000000, 0, "Money1000000"};
inline constexpr ItemKind kReglsOne{19, 0, 1, 0, "Regls1"};
inline constexpr ItemKind kReglsThousand{19, 0, 1000, 0, "Regls1000"};
inline constexpr ItemKind kOre{13, 0, 5, 0, "Ore"};

class TradeTest : public inventory_testing::InventoryTest {
public:
    void SetUp() override {
        InventoryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(population.otherRobot, nullptr);
        own = &MakeContainer(kOwnContainerServerId, robot());
        partner = &MakeContainer(kPartnerContainerServerId, *population.otherRobot);
    }

    // An empty trade container held by `holder` (outside its lists).
    Active& MakeContainer(std::int32_t serverId, Entity& holder) {
        auto prototype = std::make_unique<ActivePrototype>();
        prototype->SetId(static_cast<std::int32_t>(950 + containerPrototypes.size()));
        prototype->SetName("TradeContainer");
        prototype->SetFlags(kTradeContainerFlag | prototype_flag::kGlobal);
        auto* container = static_cast<Active*>(world->CreateEntity(*prototype, 0));
        containerPrototypes.push_back(std::move(prototype));
        container->SetServerId(serverId);
        client->worldManager->SetEntityNetworkId(serverId, container);
        SlotRecord slot;
        slot.holder = holder.GetId();
        container->SetSlot(slot);
        return *container;
    }
    // The container's status item with its flags.
    Item& MakeStatus(Active& container, std::int32_t flags) {
        Item& status = MakeItem(kStatusKind, 1, &container, 0, -1);
        status.SetParam(param_id::kHitPoints, static_cast<float>(flags), 0);
        return status;
    }
    // As the server's change of the status flags arrives.
    static void ChangeStatus(Item& status, std::int32_t flags) {
        status.SetParam(param_id::kHitPoints, static_cast<float>(flags), 1);
        status.FlushChanges();
    }

    // Update 127 as the server sends it: the player's container, the
    // partner's and, when given, the partner's prototype.
    void ReceiveTrade(std::int32_t ownServerId, std::int32_t partnerServerId, std::optional<std::int32_t> prototype) {
        NetBitStream stream;
        stream.WriteUInt8(MsgTradeAttached);
        stream.WriteInt32(ownServerId);
        stream.WriteInt32(partnerServerId);
        if (prototype) {
            stream.WriteInt32(*prototype);
        }
        Receive(stream);
    }
    void ReceiveTradeEnd() {
        NetBitStream stream;
        stream.WriteUInt8(MsgTradeDetached);
        Receive(stream);
    }
    void Receive(const NetBitStream& stream) {
        net::Packet packet;
        packet.data = message_bytes::Of(stream);
        packet.bitSize = static_cast<std::uint32_t>(stream.GetNumberOfBitsUsed());
        client->packetQueue.push_back(QueuedPacket::Make(packet));
        client->DispatchPackets();
    }
    void OpenTrade() {
        ReceiveTrade(kOwnContainerServerId, kPartnerContainerServerId,
                     testing_support::GameWorldPopulation::kRobotPrototype);
        ASSERT_TRUE(dialogs().IsDialogOpen("Trade"));
    }

    DialogItem* TradeItem(std::int32_t offset) { return dialogs().FindItem(kTradeRoot + offset); }
    std::string TextOf(std::int32_t offset) {
        DialogItem* item = TradeItem(offset);
        return item != nullptr && item->AsText() != nullptr ? item->AsText()->GetText() : "<none>";
    }
    std::int32_t NormalShader(std::int32_t offset) {
        DialogItem* item = TradeItem(offset);
        return item != nullptr && item->AsButton() != nullptr ? item->AsButton()->Normal : -1;
    }
    TradeState* State() { return FindTradeState(Root("Trade")); }
    // A click's end on a child of the window, as the button passes it on.
    void LeftUpOn(std::int32_t offset) {
        dialogs().CallWorker(kTradeRoot, DialogMessage::ChildNotify, DialogMessage::LeftUp, kTradeRoot + offset);
    }

    // The chat command as the client sends it (203): the text, the channel
    // and no addressee.
    static Message ChatCommand(const char* text) {
        NetBitStream stream;
        stream.WriteUInt8(203);
        stream.WriteString(text);
        stream.WriteUInt8(2);
        stream.WriteBit(false);
        return message_bytes::Of(stream);
    }
    static Message RobotOffer(std::uint32_t serverId) {
        NetBitStream stream;
        stream.WriteUInt8(232);
        stream.WriteUInt32(serverId);
        return message_bytes::Of(stream);
    }
    static Message MoneyOffer(std::uint32_t amount, bool regls) {
        NetBitStream stream;
        stream.WriteUInt8(225);
        stream.WriteUInt32(amount);
        stream.WriteBit(regls);
        return message_bytes::Of(stream);
    }

    Active* own = nullptr;
    Active* partner = nullptr;
    std::vector<std::unique_ptr<ActivePrototype>> containerPrototypes;
};

} // namespace trade_testing
