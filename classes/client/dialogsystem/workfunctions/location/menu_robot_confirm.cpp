/*
 * Asks the player to confirm buying or selling a robot and sends the request to the server. Both
 * dialogs share one worker and differ only in the message id: it stores the robot's id at creation
 * and looks the robot up again when the confirm button is released.
 */
#include "classes/client/dialogsystem/workfunctions/location/menu_robot_confirm.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/workfunctions/location/robot_list_state.h"
#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity.h"

namespace {

// The confirm button, by its id relative to the root.
constexpr std::int32_t kConfirm = 4;

std::int32_t Confirmation(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2,
                          std::uint8_t request) {
    if (item == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Create) {
        // The opener passes the robot's id as the first parameter; it must be kept, since later
        // messages do not carry it.
        item->UserData = static_cast<std::int32_t>(param1);
    } else if (message == DialogMessage::ChildNotify && param1 == DialogMessage::LeftUp &&
               param2 == item->Id + kConfirm) {
        // Looked up at the click, so a robot that can no longer be requested sends nothing.
        if (const Entity* robot = robot_list::RequestableRobot(item->UserData)) {
            SendRobotRequest(request, *robot);
        }
    }
    // Reached after a request too, so the default handling of the click still runs.
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

} // namespace

void SendRobotRequest(std::uint8_t messageId, const Entity& robot) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    NetBitStream stream;
    // The body is five bytes: one for the id, four for the robot.
    stream.WriteUInt8(messageId);
    stream.WriteUInt32(static_cast<std::uint32_t>(robot.GetServerId()));
    client->Send(stream);
}

std::int32_t Menu_RobotBuyConfirm(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    return Confirmation(item, message, param1, param2, MsgRequestBuyBody);
}

std::int32_t Menu_RobotSellConfirm(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                   std::intptr_t param2) {
    return Confirmation(item, message, param1, param2, MsgStorehouseRobot);
}
