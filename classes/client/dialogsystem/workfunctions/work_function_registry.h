#pragma once

class DialogSystem;

// The work functions that layouts name in "Worker" and "WorkerShow":
// every window of the game is reached through this table. In the dialog
// editor's mode only the editor's own function is known, so the game's
// dialogs run with their classes' defaults. Runs once, first in the
// configuration's load; the registry is only read afterwards.
void RegisterWorkFunctions(DialogSystem& system, bool editorMode);
