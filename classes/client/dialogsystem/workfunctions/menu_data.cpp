#include "classes/client/dialogsystem/workfunctions/menu_data.h"

#include "classes/client/dialogsystem/dialog_system.h"

#include <tinyxml2.h>

namespace DlgWrk {

namespace {

constexpr const char* kLoginDialog = "Login";

const tinyxml2::XMLElement* ChildOf(const tinyxml2::XMLElement* element, const char* name) {
    return element != nullptr ? element->FirstChildElement(name) : nullptr;
}

} // namespace

// No menu with data objects of its own has landed yet.
void MenuDataGameMain::MenuChild::CreateObjectsMenu() {}

void MenuDataGameMain::MenuChild::DestroyObjectsMenu() {}

// The callbacks are registered by the login menu before this runs: points
// find their "Worker" while loading.
bool MenuDataLogin::Data::Load() {
    if (loaded) {
        return true;
    }
    DialogInfo* info = dialogSystem != nullptr ? dialogSystem->GetDialogInfo(kLoginDialog) : nullptr;
    const tinyxml2::XMLElement* element = info != nullptr ? info->dialogDataElement : nullptr;
    mainAnimation.Load(ChildOf(element, "Animation"));
    registrationAnimation.Load(ChildOf(element, "AnimationRegPanel"));
    authorizationAnimation.Load(ChildOf(element, "AnimationAuthPanel"));
    return DialogData::Load();
}

} // namespace DlgWrk
