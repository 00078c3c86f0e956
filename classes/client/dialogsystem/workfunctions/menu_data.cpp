#include "classes/client/dialogsystem/workfunctions/menu_data.h"

namespace DlgWrk {

// No menu with data objects of its own has landed yet.
void MenuDataGameMain::MenuChild::CreateObjectsMenu() {}

void MenuDataGameMain::MenuChild::DestroyObjectsMenu() {}

} // namespace DlgWrk
