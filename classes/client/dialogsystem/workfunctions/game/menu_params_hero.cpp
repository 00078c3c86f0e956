// Sections: tables and lookups; texts; Create; the weapon skills; the
// attribute lines; Refresh; points and Apply; rename boxes; the slide, the
// HUD's toggles and the animation callback; tooltips and observer events;
// Destroy; the work function.
#include "classes/client/dialogsystem/workfunctions/game/menu_params_hero.h"

#include "classes/client/client.h"
#include "classes/client/client_requests.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_progress.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_panels.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"
#include "classes/client/dialogsystem/workfunctions/game/params_window.h"
#include "classes/client/dialogsystem/workfunctions/inventory/menu_inventory.h"
#include "classes/client/dialogsystem/workfunctions/menu_routines.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/common/string_helper.h"
#include "classes/entities/hero.h"
#include "classes/entities/hero_levels.h"
#include "classes/entities/nation.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/world/world_manager.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

using HeroMenu = DlgWrk::MenuDataParamsHeroMain;
using params_hero::Attribute;
using namespace params_window;

// Name under which SwitchParamsHeroToRobot asks the dialog system whether this window is open.
constexpr const char* kDialog = "ParamsHero";
// Stored as nextDialog when the player switches windows; the "Close" animation event then hands it
// to CloseAndHandOver.
constexpr const char* kRobotDialog = "ParamsRobot";
// Value of the layout attribute "Group" by which CollectAfter15 picks the items that Refresh shows
// or hides together.
constexpr const char* kAfter15Group = "After15";
// The world whose heroes cannot buy: it hides the "After15" items and
// leaves the premium account alone.
constexpr std::int32_t kWorldWithoutShop = 15;
// Shield and armour points need this hero level.
constexpr std::int32_t kDefenceMinLevel = 50;
// Hero levels shown without their progress: up to this one, and the last.
constexpr std::int32_t kBareLevelUpTo = 50;
constexpr std::int32_t kBareTopLevel = 100;
// Skill levels above this show the part above it apart.
constexpr std::int32_t kSkillLevelCap = 100;
// Experience from this value on is shown in millions.
constexpr std::uint64_t kMillionsFrom = 1000000000;
constexpr std::uint64_t kMillion = 1000000;
constexpr std::int32_t kMinutesPerDay = 1440;
constexpr std::int32_t kMinutesPerHour = 60;
// Serves both ways: Progress and ToolTip multiply a fraction by it, while ShowBars divides a byte
// by it, so a byte of 100 fills a bar.
constexpr float kPercent = 100.0f;
constexpr std::uint8_t kCommandChannel = 2;
constexpr std::int32_t kNoAddressee = -1;
// Observer events that ask for a refresh at the next Update.
constexpr std::int32_t kEventModifierAdded = 8;
constexpr std::int32_t kEventModifierRemoved = 9;
constexpr const char* kNotEnoughRegls = "Не достаточно реглов";
// Colours of the rename price: more than the hero has, or affordable.
constexpr const char* kPriceTooHigh = "\\c<250 80 80>";
constexpr const char* kPriceAffordable = "\\c<80 250 80>";
// The crime statuses' colours.
constexpr TextColor kRangerColour{1.0f, 250.0f / 255, 250.0f / 255, 100.0f / 255};
constexpr TextColor kCleanColour{1.0f, 100.0f / 255, 250.0f / 255, 100.0f / 255};
constexpr TextColor kCrimeColour{1.0f, 1.0f, 0.0f, 1.0f};
constexpr TextColor kPirateColour{1.0f, 1.0f, 0.0f, 0.0f};

// The nine attribute lines: the text, the hero parameter, the changeable
// attribute (none for the four trade and craft skills) and the robot stat
// that keys the items' effects and the total.
struct AttributeLine {
    // Name of the text item, looked up under "Skill" when the window is created.
    const char* text;
    std::uint32_t param;
    // When false, ShowAttributes passes zero pending points for the line, whatever its attribute
    // field holds.
    bool changeable;
    // Index into the pending points. The four unchangeable lines carry Weapon as a filler, and no
    // points are read through it.
    Attribute attribute;
    std::int32_t stat;
};
// ShowAttribute tests for this stat: the weapon line takes its "=" total from the hero's
// parameter, where the other lines ask the robot.
constexpr std::int32_t kWeaponTotalStat = 81;
// Row i belongs to HeroMenu::attributeTexts[i]: BindItems finds the item by the row's name and
// ShowAttributes fills it from the same row.
constexpr AttributeLine kAttributeLines[HeroMenu::kAttributeTexts] = {
    {"SkillPrecision", hero_param::kPrecision, false, Attribute::Weapon, 3},
    {"SkillExtraction", hero_param::kExtraction, false, Attribute::Weapon, 4},
    {"SkillTrade", hero_param::kTrade, false, Attribute::Weapon, 5},
    {"SkillEngineering", hero_param::kEngineering, false, Attribute::Weapon, 6},
    {"SkillWeapon", hero_param::kWeaponSkill, true, Attribute::Weapon, kWeaponTotalStat},
    {"SkillShield", hero_param::kShieldSkill, true, Attribute::Shield, 15},
    {"SkillArmour", hero_param::kArmourSkill, true, Attribute::Armour, 14},
    {"SkillHold", hero_param::kHold, true, Attribute::Hold, 16},
    {"SkillEnergy", hero_param::kEnergySkill, true, Attribute::Energy, 17},
};

// The five changeable attributes: their buttons and hero parameters.
struct PointButtons {
    // The decrease buttons are looked up under "SkillDec" and the increase buttons under
    // "SkillInc".
    const char* dec;
    const char* inc;
    std::uint32_t param;
    const char* notAvailable; // the level rule's message; null: none
};
// The rows must stay in the order of params_hero::Attribute. OnPointButton casts the row index to
// that enum, and PreviewPending uses the same index for the pending points, so a swapped row would
// change one attribute and show another.
constexpr PointButtons kPointButtons[params_hero::kAttributeCount] = {
    {"SkillWeaponDec", "SkillWeaponInc", hero_param::kWeaponSkill, nullptr},
    {"SkillShieldDec", "SkillShieldInc", hero_param::kShieldSkill, "params_hero_used_shield_not_available_notif"},
    {"SkillArmourDec", "SkillArmourInc", hero_param::kArmourSkill, "params_hero_used_armour_not_available_notif"},
    {"SkillHoldDec", "SkillHoldInc", hero_param::kHold, nullptr},
    {"SkillEnergyDec", "SkillEnergyInc", hero_param::kEnergySkill, nullptr},
};

// The fourteen weapon skills in pairs; the group keys the pair's effects.
struct SkillPair {
    // Used twice: as the stat number passed to the robot's effect calls, and as the base of the
    // sort key in AddSkillRow.
    std::int32_t group;
    // The mask is also the id under which the hero's extended parameters hold the skill's
    // experience.
    std::int32_t firstMask;
    // Completes the text keys "params_hero_skill_" and "tooltip_params_hero_skill_" in ShowSkills.
    const char* firstSuffix;
    std::int32_t secondMask;
    const char* secondSuffix;
};
constexpr SkillPair kSkillPairs[] = {
    {7, 0x40, "missile", 0x80, "bullet"},
    {8, 0x100, "empp", 0x200, "faser"},
    {9, 0x400, "rk", 0x800, "rk_eng"},
    {10, 0x1000, "howitzer", 0x2000, "launcher"},
    {11, 0x20000, "howitzereng", 0x40000, "launchereng"},
    {12, 0x4000, "bulleteng", 0x10000, "missileeng"},
    {13, 0x100000, "bulletheavy", 0x80000, "mortar"},
};

// Finds the text key suffix for one skill by walking the pairs. FillSkillTable takes its masks
// from the same table, so the rows it inserts have a match here.
const char* SkillSuffix(std::int32_t mask) {
    for (const SkillPair& pair : kSkillPairs) {
        if (pair.firstMask == mask) {
            return pair.firstSuffix;
        }
        if (pair.secondMask == mask) {
            return pair.secondSuffix;
        }
    }
    return "";
}

// The record outlives the window: it keeps the animation data and the next dialog's name while no
// dialog is open. Code that touches the items should go through OpenRecord instead.
HeroMenu* Record() {
    return HeroMenu::instance;
}

// The record while the window is open; null otherwise.
HeroMenu* OpenRecord() {
    HeroMenu* menu = Record();
    return menu != nullptr && menu->root != nullptr ? menu : nullptr;
}

// A null parent gives null, so lookups can be nested and an item absent from the layout ends as a
// null pointer instead of a crash in BindItems.
DialogItem* Under(DialogItem* parent, const char* name) {
    return parent != nullptr ? parent->FindChild(name) : nullptr;
}

DialogText* AsText(DialogItem* item) {
    return item != nullptr ? item->AsText() : nullptr;
}

float Param(const Entity* entity, std::uint32_t id) {
    return entity != nullptr ? entity->GetParam(id) : 0.0f;
}

// Converts a float parameter to an integer without an undefined cast: NaN and infinities become 0,
// and the rest is held to plus or minus 2000000000, which fits 32 bits. The fraction is cut off,
// so 7.9 gives 7.
std::int32_t IntParam(const Entity* entity, std::uint32_t id) {
    const float value = Param(entity, id);
    return std::isfinite(value) ? static_cast<std::int32_t>(std::clamp(value, -2.0e9f, 2.0e9f)) : 0;
}

// Null until there is a client with a world manager. The callers in this window then fall back to
// 0 for the price, bonus or threshold they wanted.
const GameEntrySettings* Rules() {
    Client* client = GetClient();
    return client != nullptr && client->worldManager ? &client->worldManager->rules : nullptr;
}

std::int32_t ReSpecPrice() {
    return Rules() != nullptr ? Rules()->redistributePrice : 0;
}

Client* TheClient() {
    return GetClient();
}

// The progress from the start of `level` to the next one, in percent, over
// a table of thresholds.
template <class Threshold>
double Progress(double experience, std::int32_t level, Threshold threshold) {
    // Thresholds are read at level - 1 and level. With 100 and 300 there, an experience of 150
    // gives (150 - 100) / 200 * 100 = 25.
    const double from = threshold(level - 1);
    const double to = threshold(level);
    // Equal or falling thresholds, as a table might give at its end, would divide by zero or turn
    // the sign, so they count as no progress.
    return to > from ? (experience - from) / (to - from) * kPercent : 0.0;
}

std::uint64_t WholeAmount(float value) {
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // values.
    if (!(value > 0.0f)) {
        return 0;
    }
    // The cap lies just under 2^64 (about 1.845e19); casting a larger value to 64 bits would be
    // undefined.
    return static_cast<std::uint64_t>(std::min(static_cast<double>(value), 1.8e19));
}

// Shortens a value above the limit by whole division, so 2345678901 becomes "2345млн" and the
// remainder is dropped.
std::string Amount(std::uint64_t value) {
    char text[32];
    if (value > kMillionsFrom) {
        std::snprintf(text, sizeof text, "%lluмлн", static_cast<unsigned long long>(value / kMillion));
    } else {
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    }
    return text;
}

// A localised text with its "%d" replaced by a number; the text is never a
// format of its own.
std::string WithNumber(std::string text, std::int32_t number) {
    const std::size_t at = text.find("%d");
    // Only the first "%d" is replaced, and a text without one comes back unchanged.
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(number));
    }
    return text;
}

} // namespace

// ----- texts

namespace params_hero {

// Writes a skill as its level and the progress to the next one, such as "12(37.500^)". Level 1 and
// below give an empty text, so an untrained skill shows a name with no value.
std::string SkillLevelText(float experience) {
    const std::int32_t level = LevelForExperienceExtended(experience);
    if (level <= 1) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d(%.3f^)", level, Progress(experience, level, HeroLevelThresholdExtended));
    return text;
}

// From level 51 on, except at 100, the progress follows in brackets: halfway between its
// thresholds, level 51 reads "51(50.0^)", while level 50 reads "50".
std::string HeroLevelText(std::int32_t level, float experience) {
    char text[64];
    if (level <= kBareLevelUpTo || level == kBareTopLevel) {
        std::snprintf(text, sizeof text, "%d", level);
    } else {
        std::snprintf(text, sizeof text, "%d(%.1f^)", level, Progress(experience, level, HeroLevelThreshold));
    }
    return text;
}

// Picks the largest unit that fits and rounds it up, so time that is left is not shown as less
// than it is. 1441 minutes give (1441 + 1439) / 1440 = 2 days, 1439 minutes give 24 hours, and 59
// stay 59 minutes.
std::string PremiumText(std::int32_t minutes) {
    char text[64];
    if (minutes >= kMinutesPerDay) {
        std::snprintf(text, sizeof text, "дней: %d", (minutes + kMinutesPerDay - 1) / kMinutesPerDay);
    } else if (minutes >= kMinutesPerHour) {
        std::snprintf(text, sizeof text, "часов: %d", (minutes + kMinutesPerHour - 1) / kMinutesPerHour);
    } else {
        std::snprintf(text, sizeof text, "минут: %d", minutes);
    }
    return text;
}

} // namespace params_hero

namespace {

void Refresh(HeroMenu& menu);
void ShowSkills(HeroMenu& menu);
void AnimationEvent(const std::string& first, const void* second);

// ----- Create

void CollectAfter15(HeroMenu& menu) {
    // The record survives from one opening to the next, so pointers from an earlier dialog have to
    // go before new ones are added.
    menu.after15.clear();
    std::vector<DialogItem*> items;
    if (menu.MainPanel != nullptr) {
        menu.dialogSystem->GetDescendants(menu.MainPanel->Id, items);
    }
    for (DialogItem* item : items) {
        // The group is read from the item's layout element; an item without an element or without
        // the attribute is passed over.
        const tinyxml2::XMLElement* element = item->GetLayoutElement();
        const char* group = element != nullptr ? element->Attribute("Group") : nullptr;
        if (group != nullptr && std::string_view(group) == kAfter15Group) {
            menu.after15.push_back(item);
        }
    }
}

// Collects the parts of one rename box and suspends it, so the window opens with both boxes put
// away until OpenBox shows one. A missing box yields a record of null pointers.
HeroMenu::EditBox BindEditBox(DialogItem* box) {
    HeroMenu::EditBox bound;
    bound.box = box;
    bound.EditText = Under(box, "EditText");
    bound.Text = Under(box, "Text");
    bound.Ok = Under(box, "Ok");
    bound.Cancel = Under(box, "Cancel");
    if (box != nullptr) {
        box->Suspend();
    }
    return bound;
}

void BindItems(HeroMenu& menu, DialogItem* root) {
    // Setting root is what makes OpenRecord return the record, so from here on the handlers treat
    // the window as open.
    menu.root = root;
    menu.dialogSystem = root->GetDialogSystem();
    menu.MainPanel = root->FindChild("MainPanel");
    DialogItem* panel = menu.MainPanel;
    menu.ToolTips = Under(panel, "ToolTips");
    // Needs both dialogSystem and MainPanel, so it must come after they are set.
    CollectAfter15(menu);
    menu.Apply = Under(panel, "Apply");
    menu.NationImage = Under(panel, "NationImage");
    menu.ParamsPoint = Under(panel, "ParamsPoint");
    menu.ParamsPointFreeImage = Under(panel, "ParamsPointFreeImage");
    menu.ParamsPointFree = Under(panel, "ParamsPointFree");
    menu.HeroName = Under(panel, "HeroName");
    menu.HeroNameAlias = Under(panel, "HeroNameAlias");
    menu.HeroLevel = Under(panel, "HeroLevel");
    menu.HeroExp = Under(panel, "HeroExp");
    menu.HeroLevelNation = Under(panel, "HeroLevelNation");
    menu.HeroNation = Under(panel, "HeroNation");
    menu.HeroCrimeStatus = Under(panel, "HeroCrimeStatus");
    menu.HeroMoney = Under(panel, "HeroMoney");
    menu.HeroMoneyEx = Under(panel, "HeroMoneyEx");
    menu.PremiumAccount = Under(panel, "PremiumAccount");
    menu.PremiumAccountNo = Under(panel, "PremiumAccountNo");
    menu.PremiumAccountBuy = Under(panel, "PremiumAccountBuy");
    menu.PremiumAccountExtend = Under(panel, "PremiumAccountExtend");
    menu.Precision = Under(panel, "Precision");
    menu.Extraction = Under(panel, "Extraction");
    menu.Trade = Under(panel, "Trade");
    menu.Engineering = Under(panel, "Engineering");
    menu.nameBox = BindEditBox(Under(panel, "ChangeName"));
    menu.aliasBox = BindEditBox(Under(panel, "ChangeAlias"));
    DialogItem* decs = Under(panel, "SkillDec");
    DialogItem* incs = Under(panel, "SkillInc");
    for (std::size_t i = 0; i < params_hero::kAttributeCount; ++i) {
        menu.decButtons[i] = Under(decs, kPointButtons[i].dec);
        menu.incButtons[i] = Under(incs, kPointButtons[i].inc);
        if (menu.incButtons[i] != nullptr) {
            menu.incButtons[i]->UserData = 1; // the increase flag
        }
        if (menu.decButtons[i] != nullptr) {
            menu.decButtons[i]->UserData = 0;
        }
    }
    DialogItem* skill = Under(panel, "Skill");
    // Names and values live in two groups that are both called "ExpGroup", told apart by their
    // parents. ShowSkills pairs their children by position.
    menu.skillNames = Under(Under(panel, "SkillTexts"), "ExpGroup");
    menu.skillValues = Under(skill, "ExpGroup");
    menu.MoreSkillExp = Under(panel, "MoreSkillExp");
    for (std::size_t i = 0; i < HeroMenu::kAttributeTexts; ++i) {
        menu.attributeTexts[i] = Under(skill, kAttributeLines[i].text);
    }
}

// HookButtons binds these handlers, whose bodies need Refresh and the helpers that come further
// down.
void OnPointButton(std::size_t index, bool increase);
void OnApply();
void OnNextSkillPage();
void OnOpenNameBox();
void OnOpenAliasBox();
void OnSendName();
void OnSendAlias();

// Connects the buttons to handlers that look the record up again at each click, so no lambda holds
// a pointer to it.
void HookButtons(HeroMenu& menu) {
    HookClick(menu.Apply, [](DialogItem*) { OnApply(); });
    HookClick(menu.MoreSkillExp, [](DialogItem*) { OnNextSkillPage(); });
    for (std::size_t i = 0; i < params_hero::kAttributeCount; ++i) {
        // The index is captured by value, because the loop variable is gone by the time the button
        // is clicked.
        HookClick(menu.decButtons[i], [i](DialogItem*) { OnPointButton(i, false); });
        HookClick(menu.incButtons[i], [i](DialogItem*) { OnPointButton(i, true); });
    }
    HookClick(menu.HeroName, [](DialogItem*) { OnOpenNameBox(); });
    HookClick(menu.HeroNameAlias, [](DialogItem*) { OnOpenAliasBox(); });
    HookClick(menu.nameBox.Ok, [](DialogItem*) { OnSendName(); });
    HookClick(menu.aliasBox.Ok, [](DialogItem*) { OnSendAlias(); });
    // Hides the button's direct parent, so in the layout each Cancel must sit immediately inside
    // its box.
    const auto close = [](DialogItem* button) { Show(button->GetParent(), false); };
    HookClick(menu.nameBox.Cancel, close);
    HookClick(menu.aliasBox.Cancel, close);
}

// The direct children of an item, in layout order.
std::vector<DialogItem*> Children(const HeroMenu& menu, const DialogItem* parent) {
    std::vector<DialogItem*> items;
    std::vector<DialogItem*> children;
    if (parent != nullptr) {
        // GetDescendants also returns grandchildren and deeper items; the ParentId test below
        // keeps the first level, so parts nested inside a row are not counted as rows.
        menu.dialogSystem->GetDescendants(parent->Id, items);
    }
    for (DialogItem* item : items) {
        if (item->ParentId == parent->Id) {
            children.push_back(item);
        }
    }
    return children;
}

std::int32_t SkillLevel(const Entity& hero, std::int32_t mask) {
    return LevelForExperienceExtended(hero.GetParamEx(static_cast<std::uint32_t>(mask)));
}

// Both skills of a pair get the same key, the group plus the higher of their two levels. In group
// 7 with levels 12 and 30 both rows get 37. Keys of different pairs can coincide as well, for
// example 7 + 30 and 8 + 29.
void AddSkillRow(HeroMenu& menu, const Entity& hero, std::int32_t group, std::int32_t mask, std::int32_t other) {
    const std::int32_t key = group + std::max(SkillLevel(hero, mask), SkillLevel(hero, other));
    menu.skills.Insert(key, {mask, group});
}

// Runs once per opening. The order of the rows therefore stays put while the window is open, even
// if a skill gains levels, while the level texts are read anew at each refresh.
void FillSkillTable(HeroMenu& menu) {
    menu.skills.Clear();
    const Entity* hero = PlayerHero();
    if (hero == nullptr) {
        return;
    }
    for (const SkillPair& pair : kSkillPairs) {
        AddSkillRow(menu, *hero, pair.group, pair.firstMask, pair.secondMask);
        AddSkillRow(menu, *hero, pair.group, pair.secondMask, pair.firstMask);
    }
}

void Create(DialogItem* root) {
    HeroMenu* menu = Record();
    Client* client = TheClient();
    if (menu == nullptr || client == nullptr) {
        return;
    }
    // Comes first because the steps below use the dialog system, the panel and the buttons it
    // stores.
    BindItems(*menu, root);
    // The callback is in place before the opening animation starts, so AnimationEvent can receive
    // the first frame's event.
    menu->data.animation.SetCallback(menu->data.callback, &AnimationEvent);
    menu->data.Load(*menu->dialogSystem);
    StartOpening(menu->data, menu->MainPanel);
    HookButtons(*menu);
    // The observers send the entities' events to this dialog, where they arrive as ObservedEvent
    // messages. Either entity may be absent; for the robot, Refresh makes up for it later.
    if (Entity* hero = PlayerHero()) {
        menu->heroObserver = std::make_unique<ObserverDialog>(hero, root->Id, menu->dialogSystem);
    }
    if (Robot* robot = PlayerRobot()) {
        menu->robotObserver = std::make_unique<ObserverDialog>(robot, root->Id, menu->dialogSystem);
    }
    // The record still holds the values of the previous opening. Pending points, the page and the
    // next dialog's name must not carry over into this one.
    menu->nextDialog.clear();
    menu->points.Clear();
    menu->refreshPending = false;
    menu->page = 0;
    // The page size comes from the layout: as many rows as the value group has direct children. It
    // has to be known before Refresh fills the page.
    menu->rowsPerPage = static_cast<std::int32_t>(Children(*menu, menu->skillValues).size());
    FillSkillTable(*menu);
    menu->dialogSystem->PlaySound(kOpenSound);
    client->GetInterface().AddListenerDialog(root->Id);
    CloseParamsRobot();
    // Last, because it reads the points, the skill table and the page size set above.
    Refresh(*menu);
}

// ----- the weapon skills

void ShowSkillLevel(DialogItem* item, const Entity& hero, Robot* robot, std::int32_t group, std::int32_t mask) {
    DialogText* text = AsText(item);
    if (text == nullptr) {
        return;
    }
    const float experience = hero.GetParamEx(static_cast<std::uint32_t>(mask));
    const std::int32_t level = LevelForExperienceExtended(experience);
    text->ClearText();
    const std::string line = params_hero::SkillLevelText(experience);
    text->AppendText(line.c_str(), line.size());
    // Sends 1 through the effects as a probe: if it comes back unchanged, nothing acts on this
    // group and there is no effect text to show.
    if (robot != nullptr && robot->ApplyEffects(group, 1.0f) != 1.0f) {
        std::string effects;
        robot->AppendEffectTexts(effects, group);
        AppendColoured(item, kEffectColour, effects);
        text->AppendNewLine();
    }
    if (level > kSkillLevelCap) {
        // The full level is already in the line above; at level 105 this adds "+5".
        AppendColoured(item, kEffectColour, "+" + std::to_string(level - kSkillLevelCap));
        text->AppendNewLine();
    }
    text->RebuildText(false);
}

// Empties both halves of an unused row. Without this the last page, when shorter than the others,
// would keep the texts and tooltips of the page before it.
void ClearSkillRow(DialogItem* name, DialogItem* value) {
    for (DialogItem* item : {name, value}) {
        if (DialogText* text = AsText(item)) {
            text->ClearText();
            text->SetToolTips("");
            text->RebuildText(false);
        }
    }
}

// Fills the current page row by row, matching the table's rows with the name and value items by
// position. Missing items are skipped, and without a hero every row is cleared.
void ShowSkills(HeroMenu& menu) {
    const Entity* hero = PlayerHero();
    Robot* robot = PlayerRobot();
    const std::vector<params_hero::SkillRow> rows = menu.skills.Page(menu.page, menu.rowsPerPage);
    const std::vector<DialogItem*> values = Children(menu, menu.skillValues);
    const std::vector<DialogItem*> names = Children(menu, menu.skillNames);
    for (std::int32_t i = 0; i < menu.rowsPerPage; ++i) {
        const auto at = static_cast<std::size_t>(i);
        DialogItem* value = at < values.size() ? values[at] : nullptr;
        DialogItem* name = at < names.size() ? names[at] : nullptr;
        // True for the places after the last skill on a short page.
        if (hero == nullptr || static_cast<std::size_t>(i) >= rows.size()) {
            ClearSkillRow(name, value);
            continue;
        }
        const params_hero::SkillRow& row = rows[static_cast<std::size_t>(i)];
        const std::string suffix = SkillSuffix(row.mask);
        const std::string tooltip = Text("tooltip_params_hero_skill_" + suffix);
        SetPlain(name, Text("params_hero_skill_" + suffix));
        for (DialogItem* item : {name, value}) {
            if (item != nullptr) {
                item->SetToolTips(tooltip.c_str());
            }
        }
        ShowSkillLevel(value, *hero, robot, row.group, row.mask);
    }
}

// ----- the attribute lines

void ShowAttribute(DialogItem* item, const AttributeLine& line, std::int32_t added, std::int32_t removed,
                   const Entity& hero, Robot* robot) {
    DialogText* text = AsText(item);
    if (text == nullptr) {
        return;
    }
    // The same probe with 1 as in ShowSkillLevel, here with the line's own stat.
    const bool effects = robot != nullptr && robot->ApplyEffects(line.stat, 1.0f) != 1.0f;
    const bool pending = added != 0 || removed != 0;
    text->ClearText();
    const auto robotStat = [&] { return robot != nullptr ? robot->GetStat(line.stat, 0.0f, true) : 0.0f; };
    // With both pending points and effects the base is taken from the robot's stat, which already
    // includes them; otherwise it is the hero's parameter.
    const auto shown = static_cast<std::int32_t>(pending && effects ? robotStat() : Param(&hero, line.param));
    // The value read already contains the preview, so the pending points are taken out again. With
    // 10 points and 2 added the parameter reads 12, the line starts with 12 - 2 = 10 and "+2"
    // follows.
    text->AppendTextFormat("%d", shown - added + removed);
    if (added > 0) {
        AppendColoured(item, kAddedColour, "+" + std::to_string(added));
    }
    if (removed > 0) {
        AppendColoured(item, kRemovedColour, "-" + std::to_string(removed));
    }
    if (!pending && effects) {
        std::string texts;
        robot->AppendEffectTexts(texts, line.stat);
        AppendColoured(item, kEffectColour, texts);
    }
    // A line with neither pending points nor effects shows its bare number, as a total would only
    // repeat it.
    if (pending || effects) {
        const auto total =
            static_cast<std::int32_t>(line.stat == kWeaponTotalStat ? Param(&hero, line.param) : robotStat());
        AppendColoured(item, kTotalColour, "=" + std::to_string(total));
    }
    text->RebuildText(false);
}

// Reads the pending points for the changeable lines and passes zeros for the rest. Call it between
// PreviewPending and RestoreAttributes, since ShowAttribute subtracts the preview.
void ShowAttributes(HeroMenu& menu, const Entity& hero, Robot* robot) {
    for (std::size_t i = 0; i < HeroMenu::kAttributeTexts; ++i) {
        const AttributeLine& line = kAttributeLines[i];
        const auto index = static_cast<std::size_t>(line.attribute);
        const std::int32_t added = line.changeable ? menu.points.added.words[index] : 0;
        const std::int32_t removed = line.changeable ? menu.points.removed.words[index] : 0;
        ShowAttribute(menu.attributeTexts[i], line, added, removed, hero, robot);
    }
}

// ----- Refresh

using SavedAttributes = std::array<float, params_hero::kAttributeCount>;

// Shows the pending changes on the hero (and so on the robot's stats)
// while the window fills its lines.
SavedAttributes PreviewPending(const HeroMenu& menu, Entity& hero, Robot* robot) {
    SavedAttributes saved{};
    // Extra defence the robot's variable grants, per unit of the server's bonus. It is 0 without
    // the rules.
    const std::int32_t defence =
        Variable(robot, vars::use_max_upgrade_hero_defence) * (Rules() != nullptr ? Rules()->defenceBonus : 0);
    for (std::size_t i = 0; i < params_hero::kAttributeCount; ++i) {
        const std::uint32_t param = kPointButtons[i].param;
        saved[i] = hero.GetParam(param);
        // A shield of 20 with 3 added and a defence of 5 is previewed as 20 + 3 + 5 = 28; the
        // other attributes get no defence part.
        float preview = saved[i] + menu.points.added.words[i] - menu.points.removed.words[i];
        if (i == static_cast<std::size_t>(Attribute::Shield) || i == static_cast<std::size_t>(Attribute::Armour)) {
            preview += static_cast<float>(defence);
        }
        hero.SetParam(param, preview, 0);
    }
    if (robot != nullptr) {
        // The robot's stats must be worked out again from the changed hero, or GetStat could still
        // answer with the values from before the preview.
        robot->MarkStatsStale();
    }
    return saved;
}

// Undoes PreviewPending by writing back the saved values instead of subtracting, so no rounding is
// left behind. The stats are marked stale again because they were read during the preview.
void RestoreAttributes(const SavedAttributes& saved, Entity& hero, Robot* robot) {
    for (std::size_t i = 0; i < params_hero::kAttributeCount; ++i) {
        hero.SetParam(kPointButtons[i].param, saved[i], 0);
    }
    if (robot != nullptr) {
        robot->MarkStatsStale();
    }
}

void ShowPoints(HeroMenu& menu, const Entity& hero) {
    if (DialogText* text = AsText(menu.ParamsPoint)) {
        // Free points less those already assigned, then the removed ones apart: 10 free, 3 spent
        // and 2 removed show as "7+2".
        text->SetTextFormat("%d", IntParam(&hero, hero_param::kFreePoints) - menu.points.spent);
        if (menu.points.used > 0) {
            text->AppendTextFormat("+%d", menu.points.used);
        }
        text->RebuildText(false);
    }
    const std::int32_t free = Variable(&hero, vars::free_re_sp);
    if (DialogText* text = AsText(menu.ParamsPointFree)) {
        if (free != 0) {
            // Each pending removal uses up one of the free ones, so 5 free and 2 removed leave 3.
            // At zero free removals both the text and its image are hidden.
            text->SetTextFormat("%d", free - menu.points.used);
        } else {
            text->ClearText();
        }
        text->RebuildText(false);
    }
    Show(menu.ParamsPointFree, free != 0);
    Show(menu.ParamsPointFreeImage, free != 0);
}

void ShowNames(HeroMenu& menu, Robot* robot) {
    Client* client = TheClient();
    if (robot == nullptr) {
        return;
    }
    std::string name = robot->GetName();
    // A robot without a name of its own is shown under its prototype's name.
    if (name.empty() && robot->GetPrototype() != nullptr && client != nullptr) {
        name = client->GetPrototypeName(*robot->GetPrototype());
    }
    SetPlain(menu.HeroName, name);
    // An empty title leaves the item's present text alone instead of blanking it.
    if (!robot->GetTitle().empty()) {
        SetPlain(menu.HeroNameAlias, robot->GetTitle());
    }
}

void ShowLevels(HeroMenu& menu, const Entity& hero) {
    SetPlain(menu.HeroLevel,
             params_hero::HeroLevelText(IntParam(&hero, hero_param::kLevel), Param(&hero, hero_param::kExperience)));
    // The nation level is shown with its progress at every level, unlike the hero level, which
    // HeroLevelText shortens.
    const auto nationLevel = static_cast<std::int32_t>(hero.GetParamEx(hero_param::kExLevel2));
    const float nationExperience = hero.GetParamEx(hero_param::kExExperience2);
    char text[64];
    std::snprintf(text, sizeof text, "%d(%.3f^)", nationLevel,
                  Progress(nationExperience, nationLevel, HeroLevelThreshold));
    SetPlain(menu.HeroLevelNation, text);
    SetPlain(menu.HeroExp, Amount(WholeAmount(Param(&hero, hero_param::kExperience))));
    // Appended after the plain amount as "[...]", so the text has to be rebuilt once more below to
    // include it.
    AppendColoured(menu.HeroExp, kAddedColour,
                   "[" + Amount(WholeAmount(Param(&hero, hero_param::kNextLevelExperience))) + "]");
    if (DialogText* exp = AsText(menu.HeroExp)) {
        exp->RebuildText(false);
    }
}

// Each missing link, from robot to nation, leaves the previous name and image in place. The image
// changes only if the nation has a big shader name.
void ShowNation(HeroMenu& menu, Robot* robot) {
    Client* client = TheClient();
    if (robot == nullptr || client == nullptr || !client->worldManager) {
        return;
    }
    Nation* nation = client->worldManager->nations.GetNation(IntParam(robot, param_id::kNation));
    if (nation == nullptr) {
        return;
    }
    SetPlain(menu.HeroNation, nation->name);
    const std::string big = nation->GetBigShaderName();
    DialogImage* image = menu.NationImage != nullptr ? menu.NationImage->AsImage() : nullptr;
    if (!big.empty() && image != nullptr) {
        image->SetSpriteName(big);
    }
}

void ShowCrimeStatus(HeroMenu& menu, const Entity& hero) {
    DialogText* text = AsText(menu.HeroCrimeStatus);
    if (text == nullptr) {
        return;
    }
    // The sign and size choose the status: below 0 ranger, 0 clean, 1 up to the threshold crime,
    // above it pirate. With a threshold of 100, a value of 40 is crime and 101 is pirate. Without
    // the rules the threshold is 0, so each positive value is pirate.
    const std::int32_t crime = IntParam(&hero, hero_param::kGrade);
    const std::int32_t threshold = Rules() != nullptr ? Rules()->gradeThreshold : 0;
    const char* key = "params_hero_status_pirate";
    TextColor colour = kPirateColour;
    if (crime < 0) {
        key = "params_hero_status_ranger";
        colour = kRangerColour;
    } else if (crime == 0) {
        key = "params_hero_status_clean";
        colour = kCleanColour;
    } else if (crime <= threshold) {
        key = "params_hero_status_crime";
        colour = kCrimeColour;
    }
    text->SetColor(colour);
    // Shows the size without its sign; taking the absolute value in 64 bits avoids the overflow
    // that the smallest 32-bit integer would cause.
    SetPlain(menu.HeroCrimeStatus, Text(key) + "/" + std::to_string(std::abs(static_cast<std::int64_t>(crime))));
}

void ShowMoney(HeroMenu& menu, const Entity& hero) {
    SetPlain(menu.HeroMoney, IntToGroupedString(IntParam(&hero, hero_param::kMoney)));
    const std::int32_t regls = IntParam(&hero, hero_param::kPaidAmount);
    // Removals cost regls only when there are some pending and the hero has no free ones; in other
    // cases the plain balance is shown.
    if (menu.points.used == 0 || Variable(&hero, vars::free_re_sp) != 0) {
        SetPlain(menu.HeroMoneyEx, IntToGroupedString(regls));
        return;
    }
    SetPlain(menu.HeroMoneyEx, "");
    // The server's price times the removals, in 64 bits, shown held to the
    // 32-bit range.
    const std::int64_t left = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(regls) - std::int64_t{menu.points.used} * ReSpecPrice(), INT32_MIN, INT32_MAX);
    AppendColoured(menu.HeroMoneyEx, kRemovedColour, IntToGroupedString(static_cast<std::int32_t>(left)));
    if (DialogText* text = AsText(menu.HeroMoneyEx)) {
        text->RebuildText(false);
    }
}

// The four items form two opposite pairs, so exactly one state is visible at a time. Refresh skips
// this method in the world without a shop, which leaves the items hidden there if they belong to
// the "After15" group.
void ShowPremium(HeroMenu& menu, const Entity& hero) {
    const auto* asHero = dynamic_cast<const ::Hero*>(&hero);
    // An entity that is not a Hero counts as having no premium time, which shows the "Buy" and
    // "No" items.
    const std::int32_t minutes = asHero != nullptr ? asHero->GetPremiumMinutes() : 0;
    const bool premium = minutes > 0;
    Show(menu.PremiumAccountExtend, premium);
    Show(menu.PremiumAccount, premium);
    Show(menu.PremiumAccountBuy, !premium);
    Show(menu.PremiumAccountNo, !premium);
    if (premium) {
        SetPlain(menu.PremiumAccountExtend, params_hero::PremiumText(minutes));
    }
}

void ShowBars(HeroMenu& menu, const Entity& hero) {
    // The hero's word itself: as a float parameter its low bytes would be
    // rounded away.
    const auto* asHero = dynamic_cast<const ::Hero*>(&hero);
    // Fallback for an entity that is not a Hero. It is capped at the largest 32-bit value before
    // the cast, and zero, negative or NaN input gives 0.
    const float packed = hero.GetParamEx(hero_param::kExWord);
    const std::uint32_t bytes = asHero != nullptr ? asHero->GetExWord()
                                : packed > 0.0f
                                    ? static_cast<std::uint32_t>(std::min(static_cast<double>(packed), 4294967295.0))
                                    : 0;
    // One byte per trade or craft skill, from the lowest up. A word of 0x0A141E28 gives precision
    // 40, trade 30, extraction 20 and engineering 10.
    const std::pair<DialogItem*, std::uint32_t> bars[] = {
        {menu.Precision, 0}, {menu.Trade, 8}, {menu.Extraction, 16}, {menu.Engineering, 24}};
    for (const auto& [item, shift] : bars) {
        auto* bar = dynamic_cast<DialogProgress*>(item);
        // The byte counts percent: 40 becomes 0.4, and values above 100 are held at a full bar.
        const float value = std::clamp(static_cast<float>((bytes >> shift) & 0xFFu) / kPercent, 0.0f, 1.0f);
        // Leaves a bar alone when its value is unchanged; the cast also yields null for a missing
        // item or one of another type.
        if (bar != nullptr && bar->GetValue() != value) {
            bar->SetValue(value);
        }
    }
}

// Redraws the whole window. The pending points are written onto the hero for the time of the
// drawing and taken off at the end, so the display methods can read ordinary parameters and robot
// stats.
void Refresh(HeroMenu& menu) {
    Entity* hero = PlayerHero();
    Robot* robot = PlayerRobot();
    // The robot may appear after the window has opened, or be replaced after its observer was
    // dropped, so the observer is made here when it is missing.
    if (robot != nullptr && menu.robotObserver == nullptr) {
        menu.robotObserver = std::make_unique<ObserverDialog>(robot, menu.root->Id, menu.dialogSystem);
    }
    if (hero == nullptr) {
        return;
    }
    // From here to RestoreAttributes the hero holds previewed values. A return in between would
    // leave them on the hero, and the next refresh would add the pending points a second time.
    const SavedAttributes saved = PreviewPending(menu, *hero, robot);
    ShowPoints(menu, *hero);
    ShowNames(menu, robot);
    const bool withoutShop = WorldId() == kWorldWithoutShop;
    for (DialogItem* item : menu.after15) {
        Show(item, !withoutShop);
    }
    ShowLevels(menu, *hero);
    ShowNation(menu, robot);
    ShowCrimeStatus(menu, *hero);
    ShowMoney(menu, *hero);
    if (!withoutShop) {
        ShowPremium(menu, *hero);
    }
    ShowAttributes(menu, *hero, robot);
    ShowSkills(menu);
    ShowBars(menu, *hero);
    RestoreAttributes(saved, *hero, robot);
}

// ----- points and Apply

void OnPointButton(std::size_t index, bool increase) {
    HeroMenu* menu = OpenRecord();
    Entity* hero = PlayerHero();
    Client* client = TheClient();
    if (menu == nullptr || hero == nullptr || client == nullptr) {
        return;
    }
    const PointButtons& buttons = kPointButtons[index];
    const auto level = static_cast<std::uint8_t>(IntParam(hero, hero_param::kLevel));
    // The level rule applies to both directions: below level 50 neither the increase nor the
    // decrease button of shield and armour works.
    if (buttons.notAvailable != nullptr && level < kDefenceMinLevel) {
        const std::string notice = WithNumber(Text(buttons.notAvailable), kDefenceMinLevel);
        client->GetInterface().AddSystemMessage("%s", notice.c_str());
        return;
    }
    const auto attribute = static_cast<Attribute>(index);
    // This is the hero's real value, since Refresh takes its preview off before it returns.
    const std::int32_t value = IntParam(hero, buttons.param);
    if (increase) {
        menu->points.AddPoint(attribute, value, IntParam(hero, hero_param::kFreePoints));
    } else {
        // The budget carries the free removals, the price of a paid one and the hero's regls, so
        // RemovePoint can refuse a removal the hero cannot pay for.
        const params_hero::RemovalBudget budget{Variable(hero, vars::free_re_sp), ReSpecPrice(),
                                                IntParam(hero, hero_param::kPaidAmount)};
        if (menu->points.RemovePoint(attribute, value, budget) == params_hero::RemoveResult::NotEnoughRegls) {
            client->GetInterface().AddSystemMessage("%s", kNotEnoughRegls);
        }
    }
    Refresh(*menu);
}

// Copies the five counts into the request's type by position, so both must use the order of
// params_hero::Attribute.
ParamIncrements Increments(const params_hero::PointValues& stats) {
    ParamIncrements increments;
    for (std::size_t i = 0; i < increments.values.size(); ++i) {
        increments.values[i] = stats.words[i];
    }
    return increments;
}

void OnApply() {
    HeroMenu* menu = OpenRecord();
    Client* client = TheClient();
    if (menu == nullptr || client == nullptr || !menu->points.HasChanges()) {
        return;
    }
    // Both lists have to be copied into the request before the points are cleared below.
    client->SendApplyParams(Increments(menu->points.added), Increments(menu->points.removed));
    // After this the window shows the hero's present values; the new ones appear when a parameter
    // event arrives and Update refreshes.
    menu->points.Clear();
    Refresh(*menu);
}

void OnNextSkillPage() {
    if (HeroMenu* menu = OpenRecord()) {
        // NextPage chooses the page from the current one and the page size. Drawing the skills
        // alone is enough, as these rows show no pending points.
        menu->page = menu->skills.NextPage(menu->page, menu->rowsPerPage);
        ShowSkills(*menu);
    }
}

// ----- rename boxes

// Opens a rename box: its text, with the price in regls when the change is
// paid (red when the hero has fewer regls), and an empty field in focus.
void OpenBox(const HeroMenu::EditBox& box, const char* textKey, bool paid, std::int32_t price) {
    std::string text = Text(textKey);
    if (paid) {
        const Entity* hero = PlayerHero();
        // The price is compared with the hero's regls only to choose the colour; the box opens in
        // either case.
        const bool tooHigh = price > IntParam(hero, hero_param::kPaidAmount);
        text +=
            ", " + std::string(tooHigh ? kPriceTooHigh : kPriceAffordable) + "за " + std::to_string(price) + " реглов";
    }
    if (DialogText* label = AsText(box.Text)) {
        label->ClearText();
        label->AppendText(text.c_str(), text.size());
        label->RebuildText(false);
    }
    if (box.EditText != nullptr) {
        box.EditText->TakeFocus();
        if (DialogTextField* field = box.EditText->AsTextField()) {
            // Clears what was typed at an earlier opening of the box.
            field->SetTextFormat("%s", "");
        }
    }
    Show(box.box, true);
}

// Asked both when the box opens and when the text is sent, so the price shown and the command
// chosen follow the same flag.
bool PaidNameChange() {
    const auto* hero = dynamic_cast<const ::Hero*>(PlayerHero());
    return hero != nullptr && hero->GetUpdateFlag();
}

bool PaidAliasChange() {
    return Variable(PlayerHero(), ComputeVarId("free_ch_alias")) != 0;
}

void OnOpenNameBox() {
    if (HeroMenu* menu = OpenRecord()) {
        OpenBox(menu->nameBox, "params_hero_change_name", PaidNameChange(),
                Rules() != nullptr ? Rules()->renamePrice : 0);
    }
}

void OnOpenAliasBox() {
    if (HeroMenu* menu = OpenRecord()) {
        OpenBox(menu->aliasBox, "params_hero_change_alias", PaidAliasChange(),
                Rules() != nullptr ? Rules()->aliasPrice : 0);
    }
}

// Sends the box's text after the command; an empty text sends nothing and
// leaves the box open.
void SendFromBox(const HeroMenu::EditBox& box, const char* command) {
    Client* client = TheClient();
    DialogTextField* field = box.EditText != nullptr ? box.EditText->AsTextField() : nullptr;
    if (client == nullptr || field == nullptr || field->GetText().empty()) {
        return;
    }
    client->SendChatMessage(std::string(command) + " " + field->GetText(), kCommandChannel, kNoAddressee, false);
    // Hidden only after sending; the early return above keeps the box up for an empty text.
    Show(box.box, false);
}

void OnSendName() {
    if (HeroMenu* menu = OpenRecord()) {
        SendFromBox(menu->nameBox, PaidNameChange() ? "/chnameregls" : "/chname");
    }
}

void OnSendAlias() {
    if (HeroMenu* menu = OpenRecord()) {
        SendFromBox(menu->aliasBox, PaidAliasChange() ? "/chaliasregls" : "/chalias");
    }
}

// ----- the animation callback

void AnimationEvent(const std::string& first, const void* second) {
    HeroMenu* menu = OpenRecord();
    if (menu == nullptr || second == nullptr) {
        return;
    }
    if (first == "Close") {
        // For "Close" the second argument points to a string, here passed on with nextDialog, so a
        // switch requested earlier opens its window once the closing animation is over.
        CloseAndHandOver(*menu->dialogSystem, *static_cast<const std::string*>(second), menu->nextDialog);
    } else if (first == kBeginFrame) {
        CloseParamsRobot();
    }
}

// ----- tooltips and observer events

std::int32_t ToolTip(HeroMenu& menu, std::intptr_t param1) {
    // The message carries the tooltip's text item as an integer; the item asking is found through
    // the hovered id.
    auto* text = reinterpret_cast<DialogText*>(param1);
    DialogItem* asking = menu.dialogSystem->FindItem(menu.dialogSystem->GetHoveredId());
    if (text == nullptr || asking == nullptr) {
        return 0;
    }
    for (DialogItem* bar : {menu.Engineering, menu.Extraction, menu.Precision, menu.Trade}) {
        if (asking == bar) {
            const auto* progress = dynamic_cast<const DialogProgress*>(bar);
            const float value = progress != nullptr ? progress->GetValue() : 0.0f;
            text->SetTextFormat("%d^", static_cast<std::int32_t>(value * kPercent));
            return kWorkHandled;
        }
    }
    return 0;
}

bool OnObservedEvent(HeroMenu& menu, std::intptr_t event, std::intptr_t record) {
    switch (event) {
    case kEventDestroyed: {
        // The sender is only compared by address with the two observers held here, to find out
        // which entity has gone.
        const Observer* sender = record != 0 ? reinterpret_cast<const ObserverEventArgs*>(record)->observer : nullptr;
        if (sender != nullptr && sender == menu.heroObserver.get()) {
            menu.heroObserver.reset();
        } else if (sender != nullptr && sender == menu.robotObserver.get()) {
            // Dropped before the refresh: Refresh creates a new observer only when this pointer is
            // null, and it can then follow the player's next robot.
            menu.robotObserver.reset();
            Client* client = TheClient();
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
    case kEventServerVarChanged:
        // Only notes the request. Several events arriving between two updates thus cost one
        // redraw, done in Update.
        menu.refreshPending = true;
        return true;
    default:
        return false;
    }
}

// ----- Destroy

void Destroy() {
    HeroMenu* menu = OpenRecord();
    Client* client = TheClient();
    if (menu == nullptr) {
        return;
    }
    if (client != nullptr) {
        // Needs the root's id, so it must run before root is set to null below.
        client->GetInterface().RemoveListenerDialog(menu->root->Id);
    }
    menu->heroObserver.reset();
    menu->robotObserver.reset();
    // Stopped while the dialog still exists, as the record's animation would otherwise outlast the
    // items it moves.
    menu->data.animation.Stop();
    DlgWrk::HudState& hud = HudOf(*menu->dialogSystem);
    UncheckHudButton(hud.items.HeroParams);
    // The items go with the dialog; the pending points wait for the next
    // Create, which clears them.
    menu->root = nullptr;
    menu->MainPanel = nullptr;
    menu->ToolTips = nullptr;
    menu->after15.clear();
}

void Update(HeroMenu& menu) {
    // May run AnimationEvent, and through it close the window and run Destroy; hence the record is
    // checked again before anything else is touched.
    menu.data.animation.Update();
    // The step may have closed the window.
    if (OpenRecord() == &menu && menu.refreshPending) {
        // Cleared before the redraw, so that an event raised while refreshing sets it again and is
        // handled at the next update.
        menu.refreshPending = false;
        Refresh(menu);
    }
}

} // namespace

// ----- the HUD's toggles

void ToggleParamsHero() {
    Client* client = TheClient();
    HeroMenu* menu = Record();
    if (client != nullptr && client->dialogSystem && menu != nullptr) {
        Toggle(*client->dialogSystem, menu->data, menu->nextDialog);
    }
}

void SwitchParamsHeroToRobot() {
    Client* client = TheClient();
    HeroMenu* menu = Record();
    if (client == nullptr || !client->dialogSystem || menu == nullptr || !client->dialogSystem->IsDialogOpen(kDialog)) {
        return;
    }
    // A closing animation that is already running is left to finish; starting it again would delay
    // the switch.
    if (menu->data.currentFrame != kEndFrame) {
        StartFrame(menu->data, kEndFrame);
    }
    // Read when the animation reports "Close", which is the moment the robot window takes over.
    menu->nextDialog = kRobotDialog;
}

// ----- the work function

std::int32_t Menu_ParamsHero(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    HeroMenu* menu = Record();
    // Create is the one message handled without an open window. The others check OpenRecord, so a
    // message arriving before Create or after Destroy does not reach items that are gone.
    if (item != nullptr && menu != nullptr) {
        switch (message) {
        case DialogMessage::Create:
            Create(item);
            break;
        case DialogMessage::Refresh:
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
            // Returns early only when the tooltip was filled; otherwise the default worker still
            // gets the request.
            if (OpenRecord() != nullptr && ToolTip(*menu, param1) == kWorkHandled) {
                return kWorkHandled;
            }
            break;
        case DialogMessage::ObservedEvent:
            if (OpenRecord() != nullptr && OnObservedEvent(*menu, param1, param2)) {
                return kWorkHandled;
            }
            break;
        default:
            break;
        }
    }
    // Reached after most messages, including the handled Create, Update and Destroy, so the item's
    // ordinary behaviour runs after the window's own. It also takes the calls with a null item or
    // no record.
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterParamsHeroWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_ParamsHero", &Menu_ParamsHero);
}
