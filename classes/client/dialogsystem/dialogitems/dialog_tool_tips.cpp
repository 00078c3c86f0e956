/*
 * Shows one of two popups for a hovered dialog item: a box sized to its text, or a card filled
 * from a robot's stats. Both workers show their popup on MouseEnter, with the hovered item's id in
 * param2, and suspend it on MouseLeave. For the box, ShowBox has FillBoxText choose a text and
 * PlaceBox measure the laid-out result and keep it in the visible area. For the card,
 * ShowRobotCard asks the hovered item for an entity id, fills the named children and moves the
 * card to the cursor. shownItem_ links one hover to the next: the box may keep its content by it,
 * the card skips an item already shown.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_tool_tips.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/dialogitems/robot_card_source.h"
#include "classes/common/client_services.h"
#include "classes/world/resource_list.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

// Sections: helpers; the default tooltip; the robot card; filling the card.

namespace {

// Half-open ranges of type codes: an image code runs from 0x71000000 up to, but not including,
// 0x72000000, where the text codes start.
constexpr std::uint32_t kImageFamilyFirst = 0x71000000;
constexpr std::uint32_t kTextFamilyFirst = 0x72000000;
constexpr std::uint32_t kTextFamilyEnd = 0x73000000;
// A prototype flag: the card shows no name.
constexpr std::uint32_t kPrototypeNameHidden = 0x400;
// Room beside a name or kind text.
constexpr std::int32_t kLabelMargin = 4;

// Parameter keys the card shows.
constexpr std::int32_t kStatSpeed = 2;
constexpr std::int32_t kStatArmour = 27;
constexpr std::int32_t kStatShield = 28;
constexpr std::int32_t kStatCapacity = 29;
// Has no line of its own on the card; it follows the capacity after a slash when it is not 0.
constexpr std::int32_t kStatCapacityLimit = 30;
constexpr std::int32_t kStatPower = 32;
constexpr std::int32_t kStatEnergy = 33;
constexpr std::int32_t kStatHealth = 34;

// Bonus texts in light blue, totals in light green.
constexpr TextColor kBonusColor{1.0f, 50.0f / 255.0f, 200.0f / 255.0f, 1.0f};
constexpr TextColor kTotalColor{1.0f, 100.0f / 255.0f, 250.0f / 255.0f, 100.0f / 255.0f};

// int() of a float from outside (layout sizes, robot stats), saturated; a
// value that is not a number counts as 0.
std::int32_t truncated(double value) {
    // Tested first because std::clamp hands a NaN back unchanged, and casting that to an integer
    // is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Clamped as a double, which holds both 32-bit limits exactly. 3e9 becomes 2147483647 and -2.7
    // becomes -2.
    return static_cast<std::int32_t>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Takes 64-bit operands so that two 32-bit values cannot overflow before the clamp. Callers
// subtract by widening a value first and then negating it, which also holds for INT32_MIN.
std::int32_t saturatedSum(std::int64_t a, std::int64_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, INT32_MIN, INT32_MAX));
}

bool inFamily(const DialogItem& item, std::uint32_t first, std::uint32_t end) {
    const std::uint32_t code = item.GetType();
    return code >= first && code < end;
}

// Null both for a missing child and for a child that is not a text, so callers need one test only.
DialogText* textChild(DialogItem& parent, const char* name) {
    DialogItem* child = parent.FindChild(name);
    return child != nullptr ? child->AsText() : nullptr;
}

void placeAt(DialogItem& item, std::int32_t x, std::int32_t y, std::int32_t side) {
    item.X = x;
    item.Y = y;
    item.W = side;
    item.H = side;
}

} // namespace

DialogToolTips::DialogToolTips(DialogSystem* system) : DialogItem(system) {
    // A tooltip starts as the text box; for the robot card, Worker has to be RobotWorker instead.
    Worker = &DialogToolTips::DefaultWorker;
}

DialogToolTips::~DialogToolTips() = default;

// ---- the default tooltip ----

std::int32_t DialogToolTips::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                           std::intptr_t param2) {
    DialogToolTips* tooltip = item != nullptr ? item->AsToolTips() : nullptr;
    if (tooltip != nullptr && message == DialogMessage::ChildNotify) {
        if (param1 == DialogMessage::MouseEnter) {
            tooltip->ShowBox(static_cast<std::int32_t>(param2));
            return kWorkHandled;
        }
        if (param1 == DialogMessage::MouseLeave) {
            // The shown item is kept: entering it again asks for a refresh.
            tooltip->Suspend();
            return kWorkHandled;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void DialogToolTips::ShowBox(std::int32_t hoveredId) {
    DialogSystem* system = GetDialogSystem();
    DialogItem* hovered = system != nullptr ? system->FindItem(hoveredId) : nullptr;
    if (hovered == nullptr || !HasFlag(DialogItemFlag::HasChildren)) {
        return;
    }
    std::vector<DialogItem*> children;
    system->GetChildren(Id, children);
    // The order counts: the first child becomes the background and the second the text. AsText is
    // tested here because its result is dereferenced below. Any other set of children leaves the
    // tooltip as it was.
    if (children.size() != 2 || !inFamily(*children[0], kImageFamilyFirst, kTextFamilyFirst) ||
        !inFamily(*children[1], kTextFamilyFirst, kTextFamilyEnd) || children[1]->AsText() == nullptr) {
        return;
    }
    DialogItem& background = *children[0];
    DialogText& text = *children[1]->AsText();
    // The box never takes the mouse, also after a Restore.
    for (DialogItem* part : children) {
        part->Flags &= ~DialogItemFlag::Enabled;
        part->SavedFlags &= ~DialogItemFlag::Enabled;
        // PlaceBox later starts from the X stored here, so the box's left edge begins at the
        // cursor. The size 0 is replaced once the text has been measured.
        placeAt(*part, truncated(system->logicalX), truncated(system->logicalY), 0);
    }
    // The refresh is asked for only when the same item is entered again, as && stops at the first
    // false operand. The answer 1 means the text must be filled anew; any other answer keeps it.
    const bool keepContent =
        shownItem_ == hovered->Id && system->CallWorker(hovered->Id, DialogMessage::ToolTipsRefresh, 0, 0) != 1;
    if (keepContent) {
        Restore();
    } else {
        // The large sides go in before the text is built, so that its lines are bound by
        // kLayoutSide and not by the 0 set above.
        placeAt(background, background.X, background.Y, kLayoutSide);
        placeAt(text, text.X, text.Y, kLayoutSide);
        if (!FillBoxText(*hovered, text)) {
            // FillBoxText has emptied the text by now. With the id reset, the next hover fills the
            // box again instead of keeping an empty one.
            shownItem_ = 0;
            Suspend();
            return;
        }
        // Must run before PlaceBox, which reads the size from the render cache.
        text.RebuildText(true);
    }
    PlaceBox(background, text);
}

// The hovered item's own text, else what it writes on request, else the
// text of the item under the cursor.
bool DialogToolTips::FillBoxText(DialogItem& hovered, DialogText& text) {
    DialogSystem* system = GetDialogSystem();
    const std::string* own = hovered.GetToolTips();
    if (own != nullptr && !own->empty()) {
        Restore();
        shownItem_ = hovered.Id;
        text.SetText(own->c_str());
        return true;
    }
    // Emptied before the request, so that a text left from another item cannot pass the test below
    // as a new answer.
    text.ClearText();
    // The text's address travels as an integer in param1, for the hovered item's worker to write
    // into; param2 names this tooltip.
    const std::int32_t answer =
        system->CallWorker(hovered.Id, DialogMessage::ToolTipsRequest, reinterpret_cast<std::intptr_t>(&text), Id);
    if (answer == 1 && !text.GetText().empty()) {
        Restore();
        shownItem_ = hovered.Id;
        return true;
    }
    DialogItem* under = system->FindItemAtCursor();
    const std::string* underText = under != nullptr ? under->GetToolTips() : nullptr;
    // The hovered item itself is left out, as its own text was already found missing or empty
    // above.
    if (under != nullptr && under != &hovered && underText != nullptr && !underText->empty()) {
        Restore();
        // Records the item that gave the text, not the hovered one. Entering the hovered item
        // again then does not match shownItem_, and the text is looked up afresh.
        shownItem_ = under->Id;
        text.SetText(underText->c_str());
        return true;
    }
    return false;
}

// Sized to the laid-out text, above the cursor, inside the visible area.
void DialogToolTips::PlaceBox(DialogItem& background, DialogText& text) {
    DialogSystem* system = GetDialogSystem();
    // Uses width and height, which are in interface units like the item's rectangle, and not
    // pixelWidth and pixelHeight.
    const DialogTextRenderCache& laidOut = text.GetRenderCache();
    text.W = truncated(laidOut.width);
    text.H = truncated(laidOut.height);
    // A text of 120 by 30 gets a background of 128 by 38, which leaves kTextInset, 4, on each
    // side.
    background.W = saturatedSum(text.W, kBoxPadding);
    background.H = saturatedSum(text.H, kBoxPadding);
    // The background is raised first and the text after it, so that the text ends up in front.
    system->BringToFront(background.Id);
    system->BringToFront(text.Id);

    // With the cursor at 300 and a height of 38 the box starts at 252 and ends at 290, kCursorGap
    // above the cursor.
    background.Y = truncated(static_cast<double>(system->logicalY) - background.H - kCursorGap);
    const DialogVisibleArea& area = system->visibleArea;
    // Left and top are corrected before right and bottom, so the later pair wins when the box is
    // larger than the area. In an area from 0 to 100, a box 128 wide ends up at X -28, with its
    // right edge at 100.
    if (background.X < area.left) {
        background.X = area.left;
    }
    if (background.Y < area.top) {
        background.Y = area.top;
    }
    if (static_cast<std::int64_t>(background.X) + background.W >= area.right) {
        background.X = saturatedSum(area.right, -static_cast<std::int64_t>(background.W));
    }
    if (static_cast<std::int64_t>(background.Y) + background.H >= area.bottom) {
        background.Y = saturatedSum(area.bottom, -static_cast<std::int64_t>(background.H));
    }
    text.X = saturatedSum(background.X, kTextInset);
    text.Y = saturatedSum(background.Y, kTextInset);
    // The text's W and H have changed since its last layout, so it is laid out again before the
    // geometry of both parts is updated.
    text.RebuildText(true);
    text.UpdateGeometry();
    background.UpdateGeometry();
}

// ---- the robot card ----

std::int32_t DialogToolTips::RobotWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                         std::intptr_t param2) {
    DialogToolTips* tooltip = item != nullptr ? item->AsToolTips() : nullptr;
    if (tooltip == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Update) {
        // The turn does not end the message: Update still goes on to the base worker below, while
        // enter and leave are finished here.
        tooltip->TurnModel();
    } else if (message == DialogMessage::ChildNotify && param1 == DialogMessage::MouseEnter) {
        tooltip->ShowRobotCard(static_cast<std::int32_t>(param2));
        return kWorkHandled;
    } else if (message == DialogMessage::ChildNotify && param1 == DialogMessage::MouseLeave) {
        // Unlike the text box, the card forgets its item on leave. ShowRobotCard returns early for
        // the item in shownItem_, so a kept id would leave the card hidden when the same item is
        // entered again.
        tooltip->shownItem_ = 0;
        tooltip->Suspend();
        return kWorkHandled;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void DialogToolTips::ShowRobotCard(std::int32_t hoveredId) {
    DialogSystem* system = GetDialogSystem();
    DialogItem* hovered = system != nullptr ? system->FindItem(hoveredId) : nullptr;
    if (hovered == nullptr || hovered->Id == shownItem_) {
        return;
    }
    RobotToolTipRequest request;
    // The request lives on this stack frame, so the hovered item's worker must fill it during the
    // call and not keep the pointer. Any answer but 1 leaves the card as it is.
    if (system->CallWorker(hovered->Id, DialogMessage::RobotToolTipsRequest, reinterpret_cast<std::intptr_t>(&request),
                           Id) != 1) {
        return;
    }
    // The answer 1 with entity id 0 says that there is no robot to show, which hides the card.
    if (request.entityId == 0) {
        Suspend();
        return;
    }
    std::unique_ptr<RobotCardSource> robot = FindRobotCardSource(static_cast<std::uint32_t>(request.entityId));
    if (robot == nullptr) {
        return;
    }
    // Filled before Restore, so that the card does not come back with the previous robot's values.
    FillRobotToolTip(*this, *robot);
    Restore();
    shownItem_ = hovered->Id;
    const std::int32_t targetX = truncated(static_cast<double>(system->logicalX) + kCardOffset);
    // With the cursor at (400, 300) and a card 200 high, the target is (410, 190), which puts the
    // card's middle at 290. H / 2 is an integer division, so a height of 201 also counts as 100.
    const std::int32_t targetY = truncated(static_cast<double>(system->logicalY) - H / 2 - kCardOffset);
    // Move takes a distance, not a position, hence the target less the current place.
    Move(saturatedSum(targetX, -static_cast<std::int64_t>(X)), saturatedSum(targetY, -static_cast<std::int64_t>(Y)),
         true);
    if (HasFlag(DialogItemFlag::HasChildren)) {
        std::vector<DialogItem*> children;
        system->GetChildren(Id, children);
        // Raised in the order of the list, so a later child lies in front of an earlier one.
        for (DialogItem* child : children) {
            system->BringToFront(child->Id);
        }
    }
}

// A small turn about the model's own z axis each update step.
void DialogToolTips::TurnModel() {
    // FindChild goes by name alone; the type test is what makes the cast below valid.
    DialogItem* child = FindChild("Model");
    if (child == nullptr || child->GetType() != DialogClass::Model) {
        return;
    }
    // A rotation quaternion is built from half the angle. The full turn is about 0.00914 radians
    // per step, so the model comes round in about 688 steps.
    static_cast<DialogModel&>(*child).TurnAboutVertical(kModelHalfTurn);
}

// ---- filling the card ----

namespace {

// The kind is the index into the keys: 2 gives the trader's key. A kind outside 0 to 3 gives
// "empty", which is looked up as a text key like the others.
const char* robotKindKey(std::int32_t kind) {
    static constexpr std::array<const char*, 4> kKeys = {"robot_case_fighter", "robot_case_scout", "robot_case_trader",
                                                         "robot_case_miner"};
    if (kind < 0 || kind >= static_cast<std::int32_t>(kKeys.size())) {
        return "empty";
    }
    return kKeys[static_cast<std::size_t>(kind)];
}

void setLabel(DialogItem& card, const char* name, const std::string& value) {
    DialogText* text = textChild(card, name);
    if (text == nullptr) {
        return;
    }
    text->SetText(value.c_str());
    text->RebuildText(true);
    // Read after the rebuild, as the width comes from the new layout. A width of 57.6 gives W 61;
    // the height is left alone.
    text->W = saturatedSum(truncated(text->GetRenderCache().width), kLabelMargin);
}

// Base value, bonus texts and " =" when the items add effects; then the
// total. Speed shows one decimal.
void fillParameterLine(DialogText& text, RobotCardSource& robot, std::int32_t key) {
    const bool decimal = key == kStatSpeed;
    text.ClearText();
    std::string bonus;
    robot.AppendEffectTexts(bonus, key);
    // With a base of 100 and a total of 120 the line reads 100, the bonus texts, "=" and 120.
    // Without bonus texts it is the total alone, still with its leading space.
    if (!bonus.empty()) {
        const float base = robot.GetStat(key, false);
        if (decimal) {
            text.AppendTextFormat("%.1f", static_cast<double>(base));
        } else {
            text.AppendTextFormat("%d", truncated(base));
        }
        text.AppendColor(kBonusColor);
        // The bonus goes in as an argument, so a percent sign inside it is not read as a format.
        // The doubled backslash puts a backslash and a b into the format, not a backspace.
        text.AppendTextFormat("%s\\b =", bonus.c_str());
        text.AppendColor(kTotalColor);
    }
    const float total = robot.GetStat(key, true);
    if (decimal) {
        text.AppendTextFormat(" %.1f", static_cast<double>(total));
    } else {
        text.AppendTextFormat(" %d", truncated(total));
    }
    if (key == kStatCapacity) {
        const std::int32_t limit = truncated(robot.GetStat(kStatCapacityLimit, true));
        // Tested after truncation, so a limit of 0.4 adds nothing. A capacity of 35 with a limit
        // of 50 ends as 35/50.
        if (limit != 0) {
            text.AppendTextFormat("/%d", limit);
        }
    }
    text.RebuildText(true);
}

void fillModel(DialogItem& card, RobotCardSource& robot) {
    DialogItem* child = card.FindChild("Model");
    if (child == nullptr || child->GetType() != DialogClass::Model) {
        return;
    }
    auto& model = static_cast<DialogModel&>(*child);
    // Without resources the model keeps the lists it has, while the indices below are still set.
    if (Resources* resources = GetResources()) {
        model.SetModelList(&resources->models);
        model.SetShaderList(&resources->shaders);
    }
    model.Model = robot.GetModelIndex();
    model.Shader = robot.GetShaderIndex();
    model.renderValue = robot.GetPaintedTexture();
    // The robot's colours are applied before its appearance is copied into the model's instance;
    // keep this order.
    robot.ApplyColors();
    robot.CopyAppearance(model.instance);
    model.scaleVector = robot.GetPrototypeScale();
}

} // namespace

// Children are found by name and a missing one is skipped, so a card's layout may leave out those
// it does not need.
void FillRobotToolTip(DialogItem& tooltip, RobotCardSource& robot) {
    const bool nameHidden = (robot.GetPrototypeFlags() & kPrototypeNameHidden) != 0;
    // A hidden name is written as an empty text, not skipped, or the name of the robot shown
    // before would stay.
    setLabel(tooltip, "Name", nameHidden ? std::string() : robot.GetPrototypeName());
    setLabel(tooltip, "Type", ClientGetText(robotKindKey(robot.GetRobotKind())));
    if (DialogText* level = textChild(tooltip, "Lvl")) {
        level->SetTextFormat("%d", robot.GetLevel());
        level->RebuildText(true);
    }
    struct Line {
        const char* name;
        std::int32_t key;
    };
    static constexpr Line kLines[] = {{"Health", kStatHealth},
                                      {"Capacity", kStatCapacity},
                                      {"Speed", kStatSpeed},
                                      {"Armour", kStatArmour},
                                      {"Shield", kStatShield}};
    for (const Line& line : kLines) {
        if (DialogText* text = textChild(tooltip, line.name)) {
            fillParameterLine(*text, robot, line.key);
        }
    }
    // These two show the total only, without base value or bonus texts.
    for (const auto& [name, key] : {std::pair{"Power", kStatPower}, std::pair{"Energy", kStatEnergy}}) {
        if (DialogText* text = textChild(tooltip, name)) {
            text->SetTextFormat("%d", truncated(robot.GetStat(key, true)));
            text->RebuildText(true);
        }
    }
    fillModel(tooltip, robot);
}
