#pragma once

// The research window (dialog "LocResearch", a location's laboratory): the
// player drops an item on its design slot, picks one of the item's upgrade
// lines, and the window asks the server what the next level costs (request
// 224); the answer (update 126, upgrade_requirements.h) shows the money,
// regls and components needed and the item that results, and "Research"
// asks for it (request 223). A laboratory with building flag 0x1000
// researches skill modifiers and takes a bonus item that pays for the next
// level. Its state is DlgWrk::MenuDataResearchMain.

#include <cstdint>

class DialogItem;
class DialogSystem;
struct UpgradeRequirements;

inline constexpr const char* kResearchDialog = "LocResearch";

std::int32_t Menu_Research(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Shows an answer against the item in the design slot (whatever item the
// answer names); nothing while the window is closed.
void ResearchShowRequirements(const UpgradeRequirements& record);

void RegisterResearchWorkFunctions(DialogSystem& system);
