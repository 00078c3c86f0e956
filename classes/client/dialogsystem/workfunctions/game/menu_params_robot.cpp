// Sections: lookups; Create; the stat lines; Refresh; painting; the slide,
// the HUD's toggles and the animation callback; observer events; Destroy;
// the work function.
#include "classes/client/dialogsystem/workfunctions/game/menu_params_robot.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"
#include "classes/client/dialogsystem/workfunctions/game/params_window.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/command_buffer.h"
#include "classes/common/string_helper.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/robot.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/world/world_manager.h"

#include <cmath>
#include <cstdio>

namespace {

using RobotMenu = DlgWrk::MenuDataParamsRobotMain;
using namespace params_window;

// Stored in nextDialog by SlideParamsRobotToHero and passed on by AnimationEvent once the closing
// animation reports "Close".
constexpr const char* kHeroDialog = "ParamsHero";
// The HUD's robot button, then the painting menu.
constexpr const char* kPaintingCommands = "ui click Game::RobotParams;create_menu PaintingRobot;";
// A destroyed robot's prototype: the window shows no model name.
constexpr std::uint32_t kDestroyedRobotFlag = 0x400;
// Room a laid-out text gets beside its width.
constexpr std::int32_t kTextMargin = 4;
// The nation whose robots run one step faster.
constexpr std::int32_t kFastNation = 4;
// Pirates run faster from this many crime points on.
constexpr std::int32_t kPirateSpeedCrime = 1000;
constexpr std::int32_t kEventModifierAdded = 8;
constexpr std::int32_t kEventModifierRemoved = 9;

// Robot stats the window shows.
constexpr std::int32_t kStatSpeed = 2;
constexpr std::int32_t kStatArmour = 27;
constexpr std::int32_t kStatShield = 28;
constexpr std::int32_t kStatCapacity = 29;
constexpr std::int32_t kStatCapacityLimit = 30;
constexpr std::int32_t kStatPower = 32;
constexpr std::int32_t kStatEnergy = 33;
constexpr std::int32_t kStatHealth = 34;

// The case texts by the prototype's robot kind.
constexpr const char* kCaseKeys[] = {"robot_case_fighter", "robot_case_scout", "robot_case_trader", "robot_case_miner"};

// The record can exist while the window is closed, so a non-null result only says there is
// somewhere to keep state. Code that touches the dialog's items goes through OpenRecord instead.
RobotMenu* Record() {
    return RobotMenu::instance;
}

// The window counts as open while root is set: BindItems sets it and Destroy clears it. Null here
// means either no record or a closed window.
RobotMenu* OpenRecord() {
    RobotMenu* menu = Record();
    return menu != nullptr && menu->root != nullptr ? menu : nullptr;
}

// Passes a null parent through as a null result, so BindItems can look up the whole panel even
// when MainPanel was not found.
DialogItem* Under(DialogItem* parent, const char* name) {
    return parent != nullptr ? parent->FindChild(name) : nullptr;
}

DialogText* AsText(DialogItem* item) {
    return item != nullptr ? item->AsText() : nullptr;
}

// With withEffects false this yields the base value, with true the value after the effects;
// ShowStatLine and ShowSpeed ask for both to show how one leads to the other.
float Stat(Robot& robot, std::int32_t stat, bool withEffects) {
    return robot.GetStat(stat, 0.0f, withEffects);
}

// Cuts toward zero, so 3.9 gives 3 and -3.9 gives -3. Infinity and NaN give 0, and the clamp to
// two billion either way keeps the cast inside the 32-bit range, where it would otherwise be
// undefined.
std::int32_t Whole(float value) {
    return std::isfinite(value) ? static_cast<std::int32_t>(std::clamp(value, -2.0e9f, 2.0e9f)) : 0;
}

std::string Grouped(float value) {
    return IntToGroupedString(Whole(value));
}

std::string Plain(float value) {
    return std::to_string(Whole(value));
}

// Rounds to one decimal, so 5.26 becomes "5.3". Speed uses this instead of Plain because Whole
// would drop the fraction.
std::string Tenths(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

// Declared ahead because Create, placed first, both refreshes the window and registers the
// animation callback.
void Refresh(RobotMenu& menu);
void AnimationEvent(const std::string& first, const void* second);

// ----- Create

void BindItems(RobotMenu& menu, DialogItem* root) {
    // Root is stored first, and from here on OpenRecord reports the window as open. Without a
    // MainPanel the items below it all become null, which AsText passes on so that the stat lines
    // skip them.
    menu.root = root;
    menu.dialogSystem = root->GetDialogSystem();
    menu.MainPanel = root->FindChild("MainPanel");
    DialogItem* panel = menu.MainPanel;
    menu.ToolTips = Under(panel, "ToolTips");
    menu.Name = Under(panel, "Name");
    menu.Type = Under(panel, "Type");
    menu.Health = Under(panel, "Health");
    menu.Capacity = Under(panel, "Capacity");
    menu.Speed = Under(panel, "Speed");
    menu.Power = Under(panel, "Power");
    menu.Energy = Under(panel, "Energy");
    menu.Armour = Under(panel, "Armour");
    menu.Shield = Under(panel, "Shield");
    menu.OpenPainting = Under(panel, "OpenPainting");
}

// Binding comes first because the later steps read dialogSystem and MainPanel from the record.
// Without a record or client nothing is bound, so OpenRecord does not start reporting an open
// window.
void Create(DialogItem* root) {
    RobotMenu* menu = Record();
    Client* client = GetClient();
    if (menu == nullptr || client == nullptr) {
        return;
    }
    BindItems(*menu, root);
    menu->data.animation.SetCallback(menu->data.callback, &AnimationEvent);
    menu->data.Load(*menu->dialogSystem);
    StartOpening(menu->data, menu->MainPanel);
    HookClick(menu->OpenPainting, [](DialogItem*) { OpenPaintingRobot(); });
    // The player may have no robot at this moment; Refresh then creates the observer as soon as it
    // finds one.
    if (Robot* robot = PlayerRobot()) {
        menu->robotObserver = std::make_unique<ObserverDialog>(robot, root->Id, menu->dialogSystem);
    }
    // Drops a hand-over target left from an earlier slide, which would otherwise open the hero
    // window again at the next close.
    menu->nextDialog.clear();
    menu->refreshPending = false;
    menu->dialogSystem->PlaySound(kOpenSound);
    // Paired with RemoveListenerDialog in Destroy, which uses the same root Id.
    client->GetInterface().AddListenerDialog(root->Id);
    CloseParamsHero();
    Refresh(*menu);
}

// ----- the stat lines

// The effects of the robot's items on a stat after its base value, and a
// line break; nothing without effects. Answers whether there were any.
bool AppendEffects(DialogItem* item, Robot& robot, std::int32_t stat, const std::string& base) {
    // The base value is written only when there are effects to follow it. Otherwise the item is
    // left untouched and the false result tells the caller to print the total alone.
    DialogText* text = AsText(item);
    std::string effects;
    robot.AppendEffectTexts(effects, stat);
    if (text == nullptr || effects.empty()) {
        return false;
    }
    text->AppendText(base.c_str(), base.size());
    AppendColoured(item, kEffectColour, effects);
    text->AppendNewLine();
    return true;
}

// The total after the effects: "=" and the total in the effects' total
// colour, or the total alone when there were none.
void AppendTotal(DialogItem* item, bool effects, const std::string& total) {
    if (effects) {
        AppendColoured(item, kAddedColour, "=" + total);
    } else if (DialogText* text = AsText(item)) {
        text->AppendText(total.c_str(), total.size());
    }
}

// A stat with its effects: "base effects", a line, "=total"; or the total
// alone.
void ShowStatLine(DialogItem* item, Robot& robot, std::int32_t stat, std::string (*format)(float)) {
    // For armour with base 20 and a total of 25 the item reads "20" and the effect texts, then
    // "=25" on the next line. Without effects it is just "20".
    DialogText* text = AsText(item);
    if (text == nullptr) {
        return;
    }
    text->ClearText();
    const bool effects = AppendEffects(item, robot, stat, format(Stat(robot, stat, false)));
    AppendTotal(item, effects, format(Stat(robot, stat, true)));
    text->RebuildText(false);
}

// The speed bonuses of the robot's nation and the hero's crime record,
// one "+1" each.
std::int32_t SpeedBonuses(Robot& robot) {
    // Without a hero the crime value is 0, which earns neither crime bonus. The negative and the
    // pirate bonus exclude each other, so the result is at most 2 together with the nation's.
    const Entity* hero = PlayerHero();
    const float crime = hero != nullptr ? hero->GetParam(hero_param::kGrade) : 0.0f;
    const GameEntrySettings* rules =
        GetClient() != nullptr && GetClient()->worldManager ? &GetClient()->worldManager->rules : nullptr;
    const float threshold = rules != nullptr ? static_cast<float>(rules->gradeThreshold) : 0.0f;
    std::int32_t bonuses = 0;
    bonuses += Whole(robot.GetParam(param_id::kNation)) == kFastNation ? 1 : 0;
    bonuses += crime < 0.0f ? 1 : 0;
    // Both limits must be met: with a threshold of 1500, a crime of 1200 passes the fixed 1000 but
    // still earns nothing. Without world rules the threshold is 0 and only the fixed limit counts.
    bonuses += crime > threshold && crime >= static_cast<float>(kPirateSpeedCrime) ? 1 : 0;
    return bonuses;
}

// Differs from ShowStatLine in that the bonuses are not part of the robot's stat: they get their
// own line and are added to the total here. A base of 5.0 with an effect worth 1.0 and one bonus
// shows "5.0" with the effect, then "+1", then "=7.0".
void ShowSpeed(RobotMenu& menu, Robot& robot) {
    DialogText* text = AsText(menu.Speed);
    if (text == nullptr) {
        return;
    }
    text->ClearText();
    const bool effects = AppendEffects(menu.Speed, robot, kStatSpeed, Tenths(Stat(robot, kStatSpeed, false)));
    const std::int32_t bonuses = SpeedBonuses(robot);
    if (bonuses > 0) {
        std::string plus;
        for (std::int32_t i = 0; i < bonuses; ++i) {
            plus += "+1";
        }
        AppendColoured(menu.Speed, kEffectColour, plus);
        text->AppendNewLine();
    }
    const std::string total = Tenths(Stat(robot, kStatSpeed, true) + static_cast<float>(bonuses));
    if (effects || bonuses > 0) {
        // With bonuses but no effects the base was never written, so the total follows the "+1"
        // line without an equals sign: a speed of 5.0 and one bonus give "+1" and then "6.0".
        AppendColoured(menu.Speed, kAddedColour, (effects ? "=" : "") + total);
    } else {
        text->AppendText(total.c_str(), total.size());
    }
    text->RebuildText(false);
}

// ----- Refresh

void FitWidth(DialogItem* item) {
    // Takes the width from the item's render cache, so it has to run after the new text was set;
    // ShowNameAndCase calls it right after each SetPlain.
    if (DialogText* text = AsText(item)) {
        text->W = static_cast<std::int32_t>(text->GetRenderCache().width) + kTextMargin;
    }
}

void ShowNameAndCase(RobotMenu& menu, Robot& robot) {
    Client* client = GetClient();
    EntityPrototype* prototype = robot.GetPrototype();
    std::string name;
    if (prototype != nullptr && (prototype->GetFlags() & kDestroyedRobotFlag) == 0 && client != nullptr) {
        name = client->GetPrototypeName(*prototype);
    }
    SetPlain(menu.Name, name);
    FitWidth(menu.Name);
    const RobotPrototype* robotPrototype = robot.GetRobotPrototype();
    // A robot without a robot prototype gets -1, which like any number past the table falls back
    // to the "empty" text. A robotCase of 2 picks "robot_case_trader".
    const std::int32_t kind = robotPrototype != nullptr ? robotPrototype->robotCase : -1;
    // The sign is tested before the cast, since a negative number turned into size_t would become
    // a huge one.
    const bool known = kind >= 0 && static_cast<std::size_t>(kind) < std::size(kCaseKeys);
    SetPlain(menu.Type, Text(known ? kCaseKeys[kind] : "empty"));
    FitWidth(menu.Type);
}

// Rewrites all the texts from the player's current robot. Without a robot it returns early and the
// texts already on screen stay as they were.
void Refresh(RobotMenu& menu) {
    Robot* robot = PlayerRobot();
    // Catches a robot that appeared after Create, or one that replaced a destroyed robot whose
    // observer was dropped in OnObservedEvent.
    if (robot != nullptr && menu.robotObserver == nullptr) {
        menu.robotObserver = std::make_unique<ObserverDialog>(robot, menu.root->Id, menu.dialogSystem);
    }
    if (robot == nullptr) {
        return;
    }
    ShowNameAndCase(menu, *robot);
    ShowStatLine(menu.Health, *robot, kStatHealth, &Grouped);
    ShowStatLine(menu.Capacity, *robot, kStatCapacity, &Grouped);
    // The limit goes behind the total that ShowStatLine has just written, as in "350/500", so the
    // text is rebuilt a second time. A limit that cuts to 0 is not shown.
    if (const float limit = Stat(*robot, kStatCapacityLimit, true); Whole(limit) != 0) {
        if (DialogText* text = AsText(menu.Capacity)) {
            text->AppendText(("/" + Grouped(limit)).c_str());
            text->RebuildText(false);
        }
    }
    ShowSpeed(menu, *robot);
    SetPlain(menu.Power, Plain(Stat(*robot, kStatPower, true)));
    SetPlain(menu.Energy, Plain(Stat(*robot, kStatEnergy, true)));
    ShowStatLine(menu.Armour, *robot, kStatArmour, &Plain);
    ShowStatLine(menu.Shield, *robot, kStatShield, &Plain);
}

// ----- the animation callback

void AnimationEvent(const std::string& first, const void* second) {
    // Both events need the window open and a non-null second argument. For "Close" that argument
    // points to a std::string, which goes to CloseAndHandOver together with nextDialog.
    RobotMenu* menu = OpenRecord();
    if (menu == nullptr || second == nullptr) {
        return;
    }
    if (first == "Close") {
        CloseAndHandOver(*menu->dialogSystem, *static_cast<const std::string*>(second), menu->nextDialog);
    } else if (first == kBeginFrame) {
        CloseParamsHero();
    }
}

// ----- observer events

bool OnObservedEvent(RobotMenu& menu, std::intptr_t event, std::intptr_t record) {
    // Returns true for the events it knows, which makes the work function answer kWorkHandled and
    // skip the default worker.
    switch (event) {
    case kEventDestroyed: {
        const Observer* sender = record != 0 ? reinterpret_cast<const ObserverEventArgs*>(record)->observer : nullptr;
        // Acts only when the event came from the observer held now; a notice from another sender
        // is still reported as handled but changes nothing.
        if (sender != nullptr && sender == menu.robotObserver.get()) {
            // Must come before Refresh, which creates a new observer only while this pointer is
            // null.
            menu.robotObserver.reset();
            Client* client = GetClient();
            if (client != nullptr && client->GetInterface().IsInGame() != 0) {
                Refresh(menu);
            }
        }
        return true;
    }
    case kEventParamsChanged:
    case kEventChildDetached:
    case kEventChildAttached:
    case kEventModifierAdded:
    case kEventModifierRemoved:
        // Only marks the window. Several changes between two updates thus cost a single Refresh,
        // done in Update.
        menu.refreshPending = true;
        return true;
    default:
        return false;
    }
}

// ----- Destroy

void Destroy() {
    // Goes through OpenRecord, so a second Destroy, or one after a Create that bound nothing, does
    // nothing.
    RobotMenu* menu = OpenRecord();
    Client* client = GetClient();
    if (menu == nullptr) {
        return;
    }
    if (client != nullptr) {
        client->GetInterface().RemoveListenerDialog(menu->root->Id);
    }
    menu->robotObserver.reset();
    menu->data.animation.Stop();
    DlgWrk::HudState& hud = HudOf(*menu->dialogSystem);
    UncheckHudButton(hud.items.RobotParams);
    // Clearing root is what marks the window closed for OpenRecord. It comes last because the
    // listener removal above still needs the root's Id.
    menu->root = nullptr;
    menu->MainPanel = nullptr;
    menu->ToolTips = nullptr;
}

void Update(RobotMenu& menu) {
    menu.data.animation.Update();
    // The animation's callback can close the window, so the record is checked again before its
    // items are written to.
    if (OpenRecord() == &menu && menu.refreshPending) {
        // Cleared before Refresh, so a change reported while refreshing stays marked for the next
        // update.
        menu.refreshPending = false;
        Refresh(menu);
    }
}

// Whether the robot's picture takes a painted colour: the shader it is
// drawn with has a loaded colour mask in its first stage.
bool CanBePainted(const Robot& robot) {
    // A missing shader entry yields handle 0, which the range check below turns into "not
    // paintable", just like a shader without stages.
    const ResourceEntry* entry = entity_services::GetResource(ResourceKind::Shaders, robot.GetShaderIndex());
    const std::int32_t handle = entry != nullptr ? entry->handle : 0;
    if (handle < 1 || handle > kMaxShaderHandle) {
        return false;
    }
    const ShaderScript* shader = shader_GetShader(handle);
    if (shader == nullptr || shader->stages.empty()) {
        return false;
    }
    return shader->stages.front().colorMask.texture != nullptr;
}

} // namespace

// ----- painting

void OpenPaintingRobot() {
    Client* client = GetClient();
    Robot* robot = PlayerRobot();
    if (client == nullptr) {
        return;
    }
    // A missing robot and an unpaintable one end alike, with the chat line below.
    if (robot != nullptr && CanBePainted(*robot)) {
        // The buffer drops the text whole when it would not fit.
        cmd_QueueText(kPaintingCommands);
        return;
    }
    // The translated text is passed as an argument to "%s", so a percent sign in it is not read as
    // a format.
    client->GetInterface().AddRobotMessage("%s", Text("client_chat_painting_robot_not_support").c_str());
}

// ----- the HUD's toggles

void ToggleParamsRobot() {
    // Uses Record instead of OpenRecord because the toggle must also work while the window is
    // closed, when root is null.
    Client* client = GetClient();
    RobotMenu* menu = Record();
    if (client != nullptr && client->dialogSystem && menu != nullptr) {
        Toggle(*client->dialogSystem, menu->data, menu->nextDialog);
    }
}

// Starts the closing animation and notes the hero window as its successor; the hand-over itself
// happens later in AnimationEvent. Does nothing when the window is closed.
void SlideParamsRobotToHero() {
    RobotMenu* menu = OpenRecord();
    if (menu == nullptr) {
        return;
    }
    DlgWrk::PlayMenuAnimation(menu->data.animation, kEndFrame);
    menu->data.currentFrame = kEndFrame;
    menu->nextDialog = kHeroDialog;
}

// ----- the work function

std::int32_t Menu_ParamsRobot(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    // Most messages are also passed to the default worker after their own handling. The exceptions
    // are the tooltip request, answered with 0, and observer events that OnObservedEvent accepted.
    // A null item or a missing record goes straight to the default worker.
    RobotMenu* menu = Record();
    if (item != nullptr && menu != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            Create(item);
            break;
        case DialogMessage::Refresh:
            // Messages other than Create can arrive while the record has no root, so the cases
            // that use the items check OpenRecord first.
            if (OpenRecord() != nullptr) {
                Refresh(*menu);
            }
            break;
        case DialogMessage::Destroy:
            Destroy();
            break;
        case DialogMessage::Update:
            if (OpenRecord() != nullptr) {
                Update(*menu);
            }
            break;
        case DialogMessage::ChildNotify:
            if (OpenRecord() != nullptr) {
                DlgWrk::ForwardHover(menu->ToolTips, param1, param2);
            }
            break;
        case DialogMessage::ToolTipsRequest:
            return 0;
        case DialogMessage::ObservedEvent:
            if (OpenRecord() != nullptr && OnObservedEvent(*menu, param1, param2)) {
                return kWorkHandled;
            }
            break;
        default:
            break;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterParamsRobotWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_ParamsRobot", &Menu_ParamsRobot);
}
