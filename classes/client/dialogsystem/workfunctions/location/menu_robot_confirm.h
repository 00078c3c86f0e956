#pragma once

// The confirmations of the robot shop and the robot storehouse (dialogs
// "RobotBuyConfirm" and "RobotSellConfirm"): they keep the robot they were
// opened for and send the buy (209) or sell (220) request for it when the
// confirm button is pressed; the layout's command closes them. Plus the
// robot requests the robot windows send themselves.

#include <cstdint>

class DialogItem;
class Entity;

std::int32_t Menu_RobotBuyConfirm(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
std::int32_t Menu_RobotSellConfirm(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// A request of a message id and the robot's 32-bit server id: 209 "buy
// body", 217 "change body", 220 the robot to the storehouse's buyer.
void SendRobotRequest(std::uint8_t messageId, const Entity& robot);
