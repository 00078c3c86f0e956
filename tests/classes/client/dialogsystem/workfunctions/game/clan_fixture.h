#pragma once

// The clan windows on the sample layouts: the item windows' client (the
// hero in its robot, in the game, connected to the scripted fake game
// server, which records the requests), with clans given to it as the
// server's clan messages would, dispatched by the client itself.

#include "classes/client/client_requests.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/game_messages.h"
#include "classes/client/queued_packet.h"
#include "classes/entities/hero.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"
#include "tests/classes/client/shown_chat.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace clan_testing {

using testing_support::FakeGameServer;

inline constexpr const char* kPilot = "Pilot One";
inline constexpr std::int32_t kClanId = 7;

struct Member {
    std::string name;
    std::int32_t value = 0;
    bool leader = false;
    bool online = true;
};

class ClanTest : public inventory_testing::InventoryTest {
public:
    void SetUp() override {
        InventoryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        robot().SetName(kPilot);
    }

    // One message as the server sends it, through the client's dispatch.
    void Dispatch(const NetBitStream& message) {
        net::Packet packet;
        const std::vector<std::uint8_t> bytes = message_bytes::Of(message);
        packet.data.assign(bytes.begin(), bytes.end());
        packet.bitSize = static_cast<std::uint32_t>(message.GetNumberOfBitsUsed());
        client->packetQueue.push_back(QueuedPacket::Make(packet));
        client->DispatchPackets();
    }
    // Messages 134 and 135: the clan, its members, its flags and its war
    // and union lists.
    void GiveClan(std::int32_t id, const std::string& name, const std::vector<Member>& members, std::int32_t flags = 1,
                  const std::vector<std::int32_t>& war = {}, const std::vector<std::int32_t>& unions = {}) {
        NetBitStream outer;
        outer.WriteUInt8(MsgClan);
        outer.WriteInt32(id);
        outer.WriteString(name);
        outer.WriteInt32(flags);
        Dispatch(outer);
        NetBitStream inner;
        inner.WriteUInt8(MsgClanInner);
        inner.WriteInt32(id);
        inner.WriteInt32(static_cast<std::int32_t>(members.size()));
        for (const Member& member : members) {
            inner.WriteString(member.name);
            inner.WriteInt32(member.value);
            inner.WriteBit(member.leader);
            inner.WriteBit(member.online);
        }
        inner.WriteInt32(flags);
        for (const std::vector<std::int32_t>* ids : {&war, &unions}) {
            inner.WriteInt32(static_cast<std::int32_t>(ids->size()));
            for (std::int32_t clanId : *ids) {
                inner.WriteInt32(clanId);
            }
        }
        Dispatch(inner);
    }
    // The player's robot joins the clan as the robot's update would tell.
    void JoinRobot(std::int32_t clanId) {
        robot().SetParam(param_id::kRobotClan, static_cast<float>(clanId), 1);
        robot().FlushChanges();
    }
    void SetHero(std::int32_t level, std::int32_t money) {
        Entity* hero = ui().GetPlayerEntity();
        ASSERT_NE(hero, nullptr);
        hero->SetParam(hero_param::kLevel, static_cast<float>(level), 1);
        hero->SetParam(hero_param::kMoney, static_cast<float>(money), 1);
        hero->FlushChanges();
    }

    DialogItem* Item(const char* dialog, const std::string& name) { return Find(dialog, name); }
    DialogButton* Button(const char* dialog, const std::string& name) {
        DialogItem* item = Find(dialog, name);
        return item != nullptr ? item->AsButton() : nullptr;
    }
    void Click(const char* dialog, const std::string& name) {
        DialogButton* button = Button(dialog, name);
        ASSERT_NE(button, nullptr) << name;
        button->Click(false);
    }
    DialogList* List(const char* dialog) { return static_cast<DialogList*>(Find(dialog, "ClanList")); }
    // The rows as the player reads them.
    std::vector<std::string> Rows(const char* dialog) {
        std::vector<std::string> rows;
        if (DialogList* list = List(dialog)) {
            for (const DialogList::Row& row : list->GetRows()) {
                rows.push_back(DialogText::StripMarkup(row.button->GetText()));
            }
        }
        return rows;
    }
    void SelectRow(const char* dialog, std::int32_t index) {
        DialogList* list = List(dialog);
        ASSERT_NE(list, nullptr);
        list->SetSelected(index);
    }
    std::string ShownText(const char* dialog, const std::string& name) {
        DialogItem* item = Find(dialog, name);
        return item != nullptr && item->AsText() != nullptr ? DialogText::StripMarkup(item->AsText()->GetText())
                                                            : std::string("<none>");
    }
    // Shown: visible; usable: visible and enabled.
    bool IsShown(const char* dialog, const std::string& name) {
        DialogItem* item = Find(dialog, name);
        return item != nullptr && item->HasFlag(DialogItemFlag::Visible);
    }
    bool IsUsable(const char* dialog, const std::string& name) {
        DialogItem* item = Find(dialog, name);
        return item != nullptr && item->HasFlag(DialogItemFlag::Visible) && item->HasFlag(DialogItemFlag::Enabled);
    }
    std::string Text(const char* key) { return client->GetText(key); }

    // Chat message 203 without addressee, as the client writes it.
    static FakeGameServer::Message Chat(const std::string& text, std::uint8_t channel) {
        return message_bytes::Of(BuildChatMessage(text, channel, std::nullopt));
    }
    std::vector<std::string> ChatTexts() { return ShownChatTexts(ui()); }
    // The requests sent since the last call.
    std::vector<FakeGameServer::Message> NewRequests() {
        std::vector<FakeGameServer::Message> all = Requests();
        std::vector<FakeGameServer::Message> fresh(
            all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }
    std::size_t seen = 0;
};

} // namespace clan_testing
