#pragma once

// The premium account window (dialog "PremiumAccount"): the periods of a
// premium account the player can buy, with their prices, and the purchase
// as the chat command "/buypremium <days>". The server carries it out; the
// hero's premium time comes back with the hero's updates. Its state is
// DlgWrk::MenuDataPremiumAccountMain.

#include <array>
#include <cstdint>

class DialogItem;
class DialogSystem;

inline constexpr const char* kPremiumAccountDialog = "PremiumAccount";
// The periods on offer, in days, in the order listed.
inline constexpr std::array<std::int32_t, 6> kPremiumPeriodDays = {1, 3, 7, 30, 180, 360};

std::int32_t Menu_PremiumAccount(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterPremiumAccountWorkFunctions(DialogSystem& system);
