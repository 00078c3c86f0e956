#pragma once

// The quest giver (dialog "LocGetQuests", a location's quest building): it
// asks the server for the quests on offer (request 241), lists their
// titles, shows the selected one's description and takes it with request
// 215, which closes the window. The server's list arrives as update 148,
// read by GetQuestReceiveList. Its state is DlgWrk::MenuDataGetQuestMain.

#include <cstdint>

class DialogItem;
class DialogSystem;
class NetBitStream;

inline constexpr const char* kGetQuestDialog = "LocGetQuests";

std::int32_t Menu_GetQuest(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// Update 148, the stream after its id: the offers (quest id, title,
// description) up to a quest id of 0 replace the kept ones; a message cut
// short changes nothing. The open window lists them. Always true.
bool GetQuestReceiveList(NetBitStream& stream);

void RegisterGetQuestWorkFunctions(DialogSystem& system);
