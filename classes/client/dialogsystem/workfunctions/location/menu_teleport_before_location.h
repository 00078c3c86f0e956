#pragma once

// The teleport's destination list (dialog "LocTeleportBeforeLocation"): it
// asks the server for the destinations a teleport offers (request 227),
// lists them as they arrive (update 132, handed over one by one as Command
// code 21), shows the selected one's prices and sends the chosen one with
// request 228. It does not close itself: the server's teleport update (119)
// closes every dialog. Opened with 0 from the location screen's "Teleport"
// button, or with the entity id of a teleport location from the HUD.

#include "classes/client/game_update_records.h"

#include <cstdint>
#include <memory>
#include <vector>

class DialogItem;
class DialogList;
class DialogButton;
class DialogSystem;
class DialogText;

inline constexpr const char* kTeleportBeforeLocationDialog = "LocTeleportBeforeLocation";
// Command code of one arriving destination; param2 is a TeleportDestination.
inline constexpr std::intptr_t kTeleportDestinationCommand = 21;

// The open list's state, made on Create and dropped on Destroy.
struct TeleportBeforeLocationState {
    // 0 when opened inside a location, else the teleport location's entity id.
    std::int32_t origin = 0;
    // In arrival order; a row's data is its index here.
    std::vector<std::unique_ptr<TeleportDestination>> destinations;
    DialogList* List = nullptr;
    DialogButton* Ok = nullptr;
    DialogText* NeedMoney = nullptr;
    DialogText* NeedMoney1 = nullptr;
    DialogText* NeedMoneyText = nullptr;
    DialogText* NeedMoneyText1 = nullptr;
    DialogItem* ToolTips = nullptr;
};

// The state of an open list's root; null when it has none.
TeleportBeforeLocationState* FindTeleportBeforeLocationState(const DialogItem* root);

// Hides both price lines and empties their figures.
void TeleportHidePrices(TeleportBeforeLocationState& state);
// Drops every destination.
void TeleportClearDestinations(TeleportBeforeLocationState& state);

std::int32_t Menu_TeleportBeforeLocation(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                         std::intptr_t param2);

// Update 132's destinations, one at a time, to the open list; nothing when
// it is not open.
void TeleportBeforeLocationReceive(DialogSystem& system, const TeleportDestination& destination);

void RegisterTeleportBeforeLocationWorkFunctions(DialogSystem& system);
