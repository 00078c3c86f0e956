#pragma once

// What the network client's handlers call in the parts of the game that
// are not built yet: the chat window, the invitation panels, the
// message box, the trade, upgrade, teleport and craft windows, and the
// robot's own state, teleport effect and party mark. Each call is named as its owner names it; the base does
// nothing (the chat line goes to the log), and the change that builds an
// owner calls it directly and removes its seam here. Tests record them.

#include "classes/client/chat_message.h"
#include "classes/client/client_requests.h"
#include "classes/client/game_update_records.h"

#include "engine/core/log.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Entity;
class NetBitStream;

// One entry of the server's list of teleport locations.
struct TeleportLocationEntry {
    std::string name;
    std::int32_t values[3] = {};
};

class ClientSeams {
public:
    virtual ~ClientSeams() = default;

    // The windows.
    virtual void TeleportBeforeLocation(const TeleportLocationEntry& /*entry*/) {}
    virtual void CraftReceiveComponents(const std::int32_t (&/*values*/)[3],
                                        const std::vector<std::pair<std::int32_t, std::int32_t>>& /*pairs*/) {}

    // The robot's state machine of message 133.
    virtual void RobotSetState(Entity& /*robot*/, std::int32_t /*a*/, std::int32_t /*b*/) {}
    // The prototype index of the teleport effect a robot's prototype names,
    // 0 for none.
    virtual std::int32_t RobotTeleportEffect(Entity& /*robot*/) { return 0; }
    // A robot's party mark, which the interface's marker colours read.
    virtual void RobotSetPartyMark(Entity& /*robot*/, bool /*on*/) {}

    // The interface's chat: the line goes to the chat history and window
    // (until they land: the log).
    virtual void AddChatMessage(const ChatMessage& message) {
        // A robot message keeps its text where a private line keeps its
        // sender's.
        const bool secondTextShown = message.type == ChatMessage::kPrivate && !message.secondText.empty();
        engine::log("Chat [%d]: %s", message.channel,
                    secondTextShown ? message.secondText.c_str() : message.text.c_str());
    }
    // The interface's message box for a server question or notice; the
    // variables fill its text's placeholders.
    virtual void MessageBoxRequestShow(const MessageBoxRequest& /*request*/, const VarMap& /*variables*/) {}

    // The game HUD: the invitation panel of a kind (0 party, 1 trade, 2
    // clan, 3 clan peace, 4 clan union, 5 nation) and its reset, the
    // invitation button's flashing.
    virtual void ShowInvitationQuery(std::int32_t /*kind*/, const std::string& /*name*/) {}
    virtual void ClearPartyQuery() {}
    virtual void ClearTradeQuery() {}
    virtual void ClearClanQuery() {}
    virtual void ClearNationQuery() {}
    virtual void HudStopInvitationFlash() {}

    // The "Trade" dialog takes the session and owns it (dropped here).
    virtual void OpenTradeDialog(std::unique_ptr<TradeSession> /*session*/) {}
    // The "UpgradeRobot" dialog, when it has its root item, gets the offer.
    virtual void UpgradeRobotReceiveOffer(const RobotUpgradeOffer& /*offer*/) {}
};
