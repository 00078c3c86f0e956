#pragma once

// The insurance office (dialog "LocInsurance"), a building window of the
// location screen: it asks the server for the prices of the three insurance
// levels (request 213 with 3) when it opens and whenever the hero's
// insurance or level changes, lists the levels the hero can still buy with
// their prices, shows the hero's current level, and buys the selected level
// (213 with 0, 1 or 2). The prices arrive as update 144, read by
// InsuranceReceiveData.

#include <cstdint>

class DialogItem;
class NetBitStream;

inline constexpr const char* kInsuranceDialog = "LocInsurance";

std::int32_t Menu_Insurance(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Update 144, the stream after its id: the three prices (signed 32 bits
// each), read only while the window is open; a message cut short changes
// nothing. Always true (handled).
bool InsuranceReceiveData(NetBitStream& stream);
