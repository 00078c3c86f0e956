#pragma once

// The camera path editor's dialog ("EditorGameClip"): its text fields show
// the point being edited and run "/camera edit" lines when Enter is pressed
// in them.

#include <cstdint>

class DialogItem;
class DialogSystem;

std::int32_t Menu_EditorGameClip(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
void RegisterCameraClipWorkFunctions(DialogSystem& system);
