#include "classes/client/dialogsystem/workfunctions/menu_data.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/entity.h"

#include <tinyxml2.h>

#include <new>

namespace DlgWrk {

// Out of line, where the shown entity's class is complete.
MenuDataResearchMain::Slot::Slot() = default;
MenuDataResearchMain::Slot::Slot(Slot&&) noexcept = default;
MenuDataResearchMain::Slot& MenuDataResearchMain::Slot::operator=(Slot&&) noexcept = default;
MenuDataResearchMain::Slot::~Slot() = default;

namespace {

const char* const kGameDialog = "Game";
const char* const kGameAnimationCallback = "Menu_Game_Animation";

// Makes one singleton without throwing; a failed allocation ends the
// program as out of memory, reported at the caller's place.
template <class Menu>
Menu* makeSingleton(Menu*& slot, const char* file, std::int32_t line, const char* function) {
    Menu* made = new (std::nothrow) Menu();
    if (made == nullptr) {
        RuntimeAssert(kFatalOutOfMemory, file, line, function);
    }
    Menu::instance = made;
    slot = made;
    return made;
}

// Deletes one singleton; its process-wide pointer is null right after,
// unless it already names another dialog system's object.
template <class Menu>
void deleteSingleton(Menu*& slot) {
    if (slot == nullptr) {
        return;
    }
    Menu* gone = slot;
    slot = nullptr;
    delete gone;
    if (Menu::instance == gone) {
        Menu::instance = nullptr;
    }
}

// Runs `visit` on each slot of the record in the order of creation.
template <class Visit>
void forEachSlot(MenuDataGameMain::MenuChild& child, Visit&& visit) {
    visit(child.paramsRobot);
    visit(child.paramsHero);
    visit(child.quests);
    visit(child.getQuest);
    visit(child.craft);
    visit(child.research);
    visit(child.color);
    visit(child.location);
    visit(child.historyChat);
    visit(child.invContainer);
    visit(child.invCargo);
    visit(child.invInst);
    visit(child.repair);
    visit(child.restore);
    visit(child.upgradeRobot);
    visit(child.poll);
    visit(child.premiumAccount);
    visit(child.entityOption);
    visit(child.chatOption);
}

} // namespace

// --- DialogData

bool DialogData::Load(DialogSystem& /*system*/) {
    loaded = true;
    return true;
}

// --- the parameter windows

bool ParamsWindowData::Load(DialogSystem& system) {
    if (loaded) {
        return true;
    }
    const tinyxml2::XMLElement* element = system.GetDialogDataElement(dialog);
    animation.Load(element != nullptr ? element->FirstChildElement("Animation") : nullptr);
    return DialogData::Load(system);
}

// --- the singletons

void MenuDataGameMain::MenuChild::CreateObjectsMenu() {
    // The report names this operation, not the lambda inside it.
    const char* const function = __func__;
    const std::int32_t line = __LINE__;
    forEachSlot(*this, [function, line](auto*& slot) { makeSingleton(slot, __FILE__, line, function); });
}

void MenuDataGameMain::MenuChild::DestroyObjectsMenu() {
    forEachSlot(*this, [](auto*& slot) { deleteSingleton(slot); });
}

// --- the game data

bool MenuDataGameMain::Data::Load(DialogSystem& system) {
    if (loaded) {
        return true;
    }
    const tinyxml2::XMLElement* dialogData = system.GetDialogDataElement(kGameDialog);
    const auto child = [dialogData](const char* name) {
        return dialogData != nullptr ? dialogData->FirstChildElement(name) : nullptr;
    };
    commands.SetCallback(kGameAnimationCallback, gameAnimationCallback);
    commands.Load(child("AnimationCommands"));
    action.Load(child("AnimationAction"));
    for (MenuAnimation& zone : zones) {
        zone.Load(child("AnimationZones"));
    }
    for (MenuAnimation& info : infos) {
        info.Load(child("AnimationInfos"));
    }
    chatChannel = kStartChatChannel;
    loaded = true;
    return true;
}

// --- the login data

MenuDataLogin::Data::~Data() {
    if (connectThread.joinable()) {
        connectThread.join();
    }
}

bool MenuDataLogin::Data::Load(DialogSystem& system) {
    if (loaded) {
        return true;
    }
    DialogInfo* info = system.GetDialogInfo("Login");
    const tinyxml2::XMLElement* element = info != nullptr ? info->dialogDataElement : nullptr;
    const auto child = [element](const char* name) {
        return element != nullptr ? element->FirstChildElement(name) : nullptr;
    };
    mainAnimation.Load(child("Animation"));
    registrationAnimation.Load(child("AnimationRegPanel"));
    authorizationAnimation.Load(child("AnimationAuthPanel"));
    return DialogData::Load(system);
}

} // namespace DlgWrk
