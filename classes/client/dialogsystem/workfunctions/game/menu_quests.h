#pragma once

// The quest log (dialog "Quests"): the quests the player's hero carries, the
// selected one's text, and its cancel, setting and complete buttons
// (request 221). Selecting a quest tells the server which one the player
// looks at (request 242). Its state is DlgWrk::MenuDataQuestsMain; it
// watches every listed quest.

#include <cstdint>

class DialogItem;
class DialogSystem;

inline constexpr const char* kQuestsDialog = "Quests";

// The actions of request 221.
inline constexpr std::uint32_t kQuestCancel = 0;
inline constexpr std::uint32_t kQuestOpenSetting = 1;
inline constexpr std::uint32_t kQuestComplete = 2;
// The bits of a quest's "quest_has_setting".
inline constexpr std::int32_t kQuestHasSetting = 0x1;
inline constexpr std::int32_t kQuestCompletable = 0x2;

std::int32_t Menu_Quests(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

void RegisterQuestsWorkFunctions(DialogSystem& system);
