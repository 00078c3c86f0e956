#pragma once

// The trade window (dialog "Trade"): both parties' offers of items, money,
// regls and a robot, each kept by the server in a trade container that both
// clients see. The window lays the offers onto its slots, follows the
// containers, their status items and money through observers, starts item
// drags from the player's own offer, and sends the player's decisions: "/te"
// (end), "/tok" (OK), "/tb" or "/tub" (lock, unlock) on the command channel,
// and the robot offer (232). Main thread only.

#include "classes/client/dialogsystem/workfunctions/trade/trade_state.h"

#include <cstdint>
#include <memory>

class DialogItem;
class DialogSystem;
class ObserverDestroy;

// The flags of a trade status item's parameter 2.
namespace trade_status {
inline constexpr std::int32_t kConfirmed = 0x2;
inline constexpr std::int32_t kLocked = 0x4;
} // namespace trade_status

std::int32_t Menu_Trade(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Opens "Trade" with the state (DialogSystem::OpenDialogWith), which the
// window takes at its Create; the state is dropped when the window does not
// take it. True when it opened with it.
bool OpenTradeWindow(DialogSystem& system, std::unique_ptr<TradeState> state);
// The state of the open trade window's root; null for any other item.
TradeState* FindTradeState(const DialogItem* root);

// A container's money (class 15) or regls (class 19) total: the sum of its
// items' amounts times their unit values. A total beyond the 32-bit range
// is held at its largest value.
std::int32_t TradeMoneyTotal(std::int32_t containerId);
std::int32_t TradeReglsTotal(std::int32_t containerId);
// The flags of the container's status item (its first child of class 14);
// 0 without one.
std::int32_t TradeStatusFlags(std::int32_t containerId);

// The OK and lock buttons' normal images from the container's status flags.
void TradeShowStatus(std::int32_t containerId, DialogItem* okItem, DialogItem* lockItem);
// The container's money or regls total, digits grouped, in a text item.
void TradeShowMoney(std::int32_t containerId, DialogItem* textItem);
void TradeShowRegls(std::int32_t containerId, DialogItem* textItem);
// An observer for the item `itemId` on the container's status item; null
// when the container has none.
std::unique_ptr<ObserverDestroy> TradeObserveStatusItem(std::int32_t containerId, std::int32_t itemId,
                                                        DialogSystem& system);
// Shows the robot choice panel with the hero's stored robots in its slots,
// or hides it when it is shown.
void TradeFillRobotChoice(DialogItem* panel);

// Puts the trade window's and the money windows' work functions into the
// registry.
void RegisterTradeWorkFunctions(DialogSystem& system);
