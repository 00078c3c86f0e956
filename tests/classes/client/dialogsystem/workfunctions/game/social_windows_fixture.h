#pragma once

// The poll window, the quest log, the quest giver and the premium account
// window on the sample layouts: the item windows' client (in the game, its
// hero in its robot, connected to the scripted fake game server, which
// records the requests byte for byte), with the server's updates handed to
// the client's dispatch as they would arrive, and the texts expanded.

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/queued_packet.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/quest.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"
#include "tools/scripted_world/server_messages.h"

#include <memory>
#include <string>
#include <vector>

namespace social_testing {

using testing_support::FakeGameServer;

inline constexpr std::int32_t kQuestPrototype = 1673;
inline constexpr std::int32_t kFirstQuestServerId = 9100;

class SocialWindowsTest : public inventory_testing::InventoryTest {
public:
    void SetUp() override {
        InventoryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        client->startState.store(Client::kStarted); // texts expand their templates
        auto quest = std::make_unique<QuestPrototype>();
        quest->SetId(kQuestPrototype);
        quest->SetFlags(prototype_flag::kGlobal);
        ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(quest)));
    }

    // A server message, dispatched as the client's frame does.
    void Deliver(const std::vector<std::uint8_t>& bytes) {
        net::Packet packet;
        packet.data = bytes;
        packet.bitSize = static_cast<std::uint32_t>(bytes.size() * 8);
        client->packetQueue.push_back(QueuedPacket::Make(packet));
        client->DispatchPackets();
    }
    // A quest the hero carries, made by the server's creation message.
    Quest* GiveQuest(std::int32_t index, const std::string& title, const std::string& text,
                     std::vector<std::pair<std::int32_t, std::int32_t>> variables = {}) {
        server_messages::QuestState state;
        state.serverId = kFirstQuestServerId + index;
        state.prototype = static_cast<std::uint16_t>(kQuestPrototype);
        state.hero = testing_support::GameWorldPopulation::kHeroServerId;
        state.index = index;
        state.title = title;
        state.text = text;
        state.variables = std::move(variables);
        Deliver(server_messages::QuestCreated(state));
        return dynamic_cast<Quest*>(client->worldManager->GetEntityByNetworkId(state.serverId));
    }

    DialogList* List(const char* dialog, const std::string& name) {
        return dynamic_cast<DialogList*>(Find(dialog, name));
    }
    DialogButton* Button(const char* dialog, const std::string& name) {
        DialogItem* item = Find(dialog, name);
        return item != nullptr ? item->AsButton() : nullptr;
    }
    static std::vector<std::string> Rows(const DialogList* list) {
        std::vector<std::string> texts;
        if (list != nullptr) {
            for (const DialogList::Row& row : list->GetRows()) {
                texts.push_back(row.button->GetText());
            }
        }
        return texts;
    }
    static bool Shown(const DialogItem* item) {
        return item != nullptr && item->HasFlag(DialogItemFlag::Visible) && item->HasFlag(DialogItemFlag::Enabled);
    }
    static void Click(DialogButton* button) {
        ASSERT_NE(button, nullptr);
        button->Click(false);
    }
    // The row whose text is `text`, selected as a click selects it.
    static void Select(DialogList* list, const std::string& text) {
        ASSERT_NE(list, nullptr);
        const std::vector<std::string> texts = Rows(list);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] == text) {
                list->SetSelected(static_cast<std::int32_t>(i));
                return;
            }
        }
        ADD_FAILURE() << "no row " << text;
    }

    void TearDown() override {
        if (client != nullptr) {
            dialogs().SetKeyDown(DialogKey::LeftAlt, false);
        }
        InventoryTest::TearDown();
    }
};

// Requests as the wire carries them.
inline FakeGameServer::Message PollListRequest(std::uint32_t version) {
    NetBitStream stream;
    stream.WriteUInt8(243);
    stream.WriteUInt8(0);
    stream.WriteUInt32(version);
    return message_bytes::Of(stream);
}
inline FakeGameServer::Message PollDetailsRequest(std::uint32_t poll, std::uint32_t version) {
    NetBitStream stream;
    stream.WriteUInt8(243);
    stream.WriteUInt8(1);
    stream.WriteUInt32(poll);
    stream.WriteUInt32(version);
    return message_bytes::Of(stream);
}

} // namespace social_testing
