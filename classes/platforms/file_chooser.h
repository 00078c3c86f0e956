#pragma once

#include "classes/platforms/platform.h"

namespace Tarnhold {

enum class ChooserKind {
    Open,
    Save,
};

// Starts an open or save chooser on the worker of task kind 4. Each kind
// (open, save, folder) is busy, process-wide, from its start until the
// request's callback has returned on the main thread (so a callback cannot
// open another of its kind), or until the pool dropped the chooser's task
// unrun; a start meanwhile returns false, shows nothing and never calls its
// callback.
bool StartFileChooser(ChooserKind kind, const Platform::GetFileOpenDataIn& request);

// The same for a folder chooser; when the system does not offer one
// (`supported` false) the completion gets an empty path.
bool StartFolderChooser(const FolderDialogRequest& request, bool supported);

// The worker's part of each chooser, apart for tests.
Platform::GetFileOpenDataOut RunFileChooser(ChooserKind kind, const Platform::GetFileOpenDataIn& request);
Platform::GetFolderOpenDataOut RunFolderChooser(const FolderDialogRequest& request, bool supported);

} // namespace Tarnhold
