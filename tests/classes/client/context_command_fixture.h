#pragma once

// A client in the game for the context commands: the player's hero in its
// robot in a small in-memory world, the commands registered, the client
// installed as the process's client (the commands find it there), the
// chat's find patterns in its texts and a chat field that records what it
// is told.

#include "classes/client/client.h"
#include "classes/client/commands_manager.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/client_services.h"
#include "tests/classes/client/interface/interface_world.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace context_command_testing {

// What the chat field heard: (message, text).
using FieldMessage = std::pair<std::uint32_t, std::string>;

inline std::vector<FieldMessage>& FieldHeard() {
    static std::vector<FieldMessage> heard;
    return heard;
}

inline std::int32_t RecordingField(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                   std::intptr_t param2) {
    if (message == DialogMessage::InsertText || message == DialogMessage::SetText) {
        FieldHeard().emplace_back(message, reinterpret_cast<const char*>(param1));
        return 1;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

class ContextCommandTest : public testing::Test {
public:
    static constexpr std::int32_t kFieldId = 424242;
    static constexpr const char* kOwnName = "Me";

    void SetUp() override {
        SetClientFactory([this] { return &client; });
        ASSERT_EQ(CreateClient(), &client);
        CommandsManager::RegisterCommands();
        SetClientTextServices([this](const char* key) { return client.GetText(key); }, nullptr);
        LocalizationTable& texts = client.GetLocalization();
        texts.Set("chat_my_send_message_pattern_for_find", "(private) to ");
        texts.Set("chat_my_receive_message_pattern_for_find", " (private)");
        texts.Set("chat_my_receive_gmhelp_message_pattern_for_find", "(help) <");
        own = &world.AddPlayer(InterfaceWorld::CellCentre(5, 5), 5001, 5101);
        own->SetName(kOwnName);

        FieldHeard().clear();
        DialogItem* field = client.dialogSystem->GetNewItem(DialogClass::Item);
        field->Id = kFieldId;
        field->Worker = &RecordingField;
        client.dialogSystem->RegisterItem(field, 0, 0, false);
        client.dialogSystem->GetGameMenuData().data.chatInputId = kFieldId;
    }
    void TearDown() override {
        client.dialogSystem->GetGameMenuData().data.chatInputId = 0;
        client.dialogSystem->CloseAllDialogs();
        FieldHeard().clear();
        SetClientTextServices(nullptr, nullptr);
        // The process's client goes back to none; the fixture owns this one.
        SetClientFactory([] { return nullptr; });
        CreateClient();
        SetClientFactory(nullptr);
    }

    static CommandsManager& Commands() { return *CommandsManager::Get(); }

    Client client;
    Interface& ui = client.GetInterface();
    InterfaceWorld world{client};
    Robot* own = nullptr;
};

} // namespace context_command_testing
