#pragma once

#include "classes/platforms/platform.h"

namespace Tarnhold {

enum class ChooserKind {
    Open,
    Save,
};

// Starts an open or save chooser on the worker of task kind 4. Each kind
// (open, save, folder) is busy, process-wide, from its start until the
// request's completion has run on the main thread with the answer; a start
// meanwhile returns false and shows nothing.
bool StartFileChooser(ChooserKind kind, const FileDialogRequest& request);

// The same for a folder chooser; when the system does not offer one
// (`supported` false) the completion gets an empty path.
bool StartFolderChooser(const FolderDialogRequest& request, bool supported);

// The worker's part of each chooser, apart for tests.
Platform::GetFileOpenDataOut RunFileChooser(ChooserKind kind, const FileDialogRequest& request);
Platform::GetFolderOpenDataOut RunFolderChooser(const FolderDialogRequest& request, bool supported);

} // namespace Tarnhold
