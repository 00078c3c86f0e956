#pragma once

// The dialog editor ("-uieditor"): a floating window of the toolkit itself
// from which the people who build the interface open any dialog, pick its
// items (right click or the item tree), move them with the arrow keys or by
// dragging, change their rectangle, borders, key, name, worker and platform
// mask, and write the attributes back into the dialog's layout file; a
// second save writes a dialog's description and file name into its group
// file. Files are written to a temporary name first and then renamed, only
// over the file the dialog was read from.

#include <cstdint>
#include <string>

class DialogItem;

namespace dialog_editor {

// The item the editor has selected; null for none.
DialogItem* SelectedItem();
// The dialog the editor shows; empty for none.
const std::string& CurrentDialog();

} // namespace dialog_editor

std::int32_t Menu_DialogEditor(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
