/*
 * Builds a column of button rows inside a dialog item, stacks them from the list's top edge and
 * shows those that the scroll fraction brings into view. Layout entries wait from Load until
 * Loaded turns them into rows, and Create must run in between, because it finds the prototype
 * buttons that give rows their looks and heights. New rows stay hidden until UpdateRows or
 * SetScrollPos lays them out. Wheel, drag and inertia all go through ScrollTo, which moves the
 * sliders or, without any, the list itself. A row is known by its index, kept in its button's
 * UserData, which ties a click to the selection.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/common/client_services.h"
#include "classes/common/command_buffer.h"
#include "engine/core/log.h"
#include "engine/text/label.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Sections: making and loading; rows; layout and scrolling; selection;
// messages; the update step.

namespace {

// The colour of a disabled row whose prototype is disabled too.
constexpr float kGreyComponent = 128.0f / 255.0f;
constexpr TextColor kDisabledRowColor{1.0f, kGreyComponent, kGreyComponent, kGreyComponent};
// Size of the buffer for the ListOk command, terminating zero included; longer text is cut to fit.
constexpr std::size_t kListOkCommandBytes = 1024;

// Rows are measured without building glyph quads; the switch is put back
// on every path out.
class MeasuringOnly {
public:
    // The switch is global, so its earlier value is saved rather than assumed true, and nested use
    // works. Copying is forbidden because a copy would restore it a second time.
    MeasuringOnly() : saved_(engine::s_labelFullLayout) { engine::s_labelFullLayout = false; }
    ~MeasuringOnly() { engine::s_labelFullLayout = saved_; }
    MeasuringOnly(const MeasuringOnly&) = delete;
    MeasuringOnly& operator=(const MeasuringOnly&) = delete;

private:
    bool saved_;
};

// Compares the exact type code, so an item with any other code gives null even if its class
// derives from the list. Callers rely on null for a null item too.
DialogList* asList(DialogItem* item) {
    return item != nullptr && item->GetType() == DialogClass::List ? static_cast<DialogList*>(item) : nullptr;
}

// Sets a row's text; a text `asText` is appended, so that it never builds
// items even where it reads as a layout.
void setRowText(DialogText& text, const std::string& value, bool asText) {
    if (asText) {
        text.ClearText();
        text.AppendText(value.c_str(), value.size());
    } else {
        text.SetText(value.c_str(), value.size());
    }
}

// Valid after RebuildText has filled the cache. The fraction is dropped: 23.7 gives 23.
std::int32_t laidOutHeight(DialogButton& button) {
    return static_cast<std::int32_t>(button.GetRenderCache().height);
}

// A press time of 0 stands for a button that is up.
bool leftButtonHeld(const DialogSystem& system) {
    return system.leftPressTimeMs != 0;
}

// Notices the list does not take as its own message: those whose
// parameters are records (the reporter's id would stand where a record is
// expected), and a child's life events, which are not the list's (a row
// deleted by Clear must not clear the list's own picture).
bool keptAsNotice(std::intptr_t code) {
    switch (code) {
    case DialogMessage::Create:
    case DialogMessage::Destroy:
    case DialogMessage::Loaded:
    case DialogMessage::ToolTipsRequest:
    case DialogMessage::RobotToolTipsRequest:
    case DialogMessage::Command:
    case DialogMessage::ObservedEvent:
    case DialogMessage::InsertText:
    case DialogMessage::SetText:
        return true;
    default:
        return false;
    }
}

} // namespace

// --- making and loading

DialogList::DialogList(DialogSystem* system) : DialogImage(system) {
    Worker = &DialogList::DefaultWorker;
    WorkerLoop = &DialogList::Loop;
}

// Frees no rows: their buttons are items owned by the dialog system, and the list holds plain
// pointers to them.
DialogList::~DialogList() = default;

// Only stores the entries. Rows need ids and prototypes from the dialog system, so they are made
// later, in Loaded.
void DialogList::Load(const tinyxml2::XMLElement* element) {
    DialogImage::Load(element);
    if (element == nullptr) {
        return;
    }
    element->QueryIntAttribute("Gap", &Gap);
    const tinyxml2::XMLElement* block = element->FirstChildElement("Elements");
    if (block == nullptr) {
        return;
    }
    elements_ = std::make_unique<std::vector<Element>>();
    const DialogSystem* system = GetDialogSystem();
    // The dialog system's own text lookup is preferred; without a system, or with the lookup
    // unset, ClientGetText translates the key.
    const auto& getText = system != nullptr ? system->GetClientServices().getText : nullptr;
    for (const tinyxml2::XMLElement* entry = block->FirstChildElement("Element"); entry != nullptr;
         entry = entry->NextSiblingElement("Element")) {
        const char* key = entry->Attribute("Text");
        if (key == nullptr) {
            continue;
        }
        Element row;
        row.Text = getText ? getText(key) : ClientGetText(key);
        // The default is the 1-based position among the entries kept, since those without "Text"
        // are not counted: of three entries whose second lacks it, the last gets 2. The queries
        // below leave a default alone when the attribute is missing.
        row.Data = static_cast<std::int32_t>(elements_->size()) + 1;
        entry->QueryIntAttribute("Data", &row.Data);
        entry->QueryIntAttribute("Prot", &row.Prot);
        entry->QueryIntAttribute("Height", &row.Height);
        entry->QueryBoolAttribute("Enable", &row.Enable);
        elements_->push_back(std::move(row));
    }
}

void DialogList::Create() {
    // FindPrototypes leaves at least one entry, a null one if need be, so a repeated Create does
    // not search again.
    if (prototypes_.empty()) {
        FindPrototypes();
    }
    if (sliders_.empty()) {
        FindSliders();
    }
    if (DialogItem* ok = FindChild("ListOk")) {
        ok->SetHookEvent(DialogHook::ButtonClick, &DialogList::OnListOk);
    }
}

void DialogList::FindPrototypes() {
    // Index 0 is the fallback for every row. A null there means that rows take the default font
    // and measure themselves.
    DialogItem* first = FindChild("Prototype");
    if (first == nullptr || !DialogClass::IsButtonFamily(first->GetType())) {
        prototypes_.push_back(nullptr);
        return;
    }
    prototypes_.push_back(first->AsButton());
    for (std::int32_t n = 1; n <= kMaxPrototypeNumber; ++n) {
        DialogItem* found = FindChild("Prototype_" + std::to_string(n));
        // The numbering must have no gap: with "Prototype_1" and "Prototype_3" present, the search
        // ends at 2 and never reaches 3.
        if (found == nullptr) {
            break;
        }
        if (DialogClass::IsButtonFamily(found->GetType())) {
            prototypes_.push_back(found->AsButton());
        }
    }
}

void DialogList::FindSliders() {
    DialogSystem* system = GetDialogSystem();
    std::vector<DialogItem*> children;
    if (system != nullptr) {
        system->GetChildren(Id, children);
    }
    if (children.empty()) {
        // This null entry only marks a list without children; ScrollTo skips it and scrolls the
        // list directly.
        sliders_.push_back(nullptr);
        return;
    }
    for (DialogItem* child : children) {
        if (DialogClass::IsSlider(child->GetType())) {
            sliders_.push_back(static_cast<DialogSlider*>(child));
        }
    }
}

void DialogList::Loaded() {
    if (!elements_) {
        return;
    }
    // Taking the entries out of the member makes a second Loaded do nothing instead of adding the
    // rows twice.
    const std::unique_ptr<std::vector<Element>> elements = std::move(elements_);
    for (const Element& element : *elements) {
        AddElementEx(element.Text, element.Data, element.Enable, element.Prot, element.Height);
    }
    // AddElementEx leaves the rows hidden, so one layout pass at the end shows those in view.
    UpdateRows();
}

// --- rows

std::int32_t DialogList::AddElement(const std::string& text, std::int32_t data, bool enabled) {
    return AddElementEx(text, data, enabled, 0, 0);
}

// Needs a dialog system, which AddElementEx checks first. Numbering starts at an offset from the
// root's id and then continues from the last row, with NewItemId giving the final id.
std::int32_t DialogList::NextRowId() const {
    const DialogSystem* system = GetDialogSystem();
    if (rows_.empty()) {
        return system->NewItemId(WrapIdAdd(system->GetRootId(Id), kRowIdOffset));
    }
    return system->NewItemId(WrapIdAdd(rows_.back().button->Id, 1));
}

// Appends one row and returns its height, or 0 without a dialog system. The row is neither visible
// nor enabled yet; a caller adding several rows calls UpdateRows once afterwards.
std::int32_t DialogList::AddElementEx(const std::string& text, std::int32_t data, bool enabled, std::int32_t prototype,
                                      std::int32_t height, bool asText) {
    DialogSystem* system = GetDialogSystem();
    if (system == nullptr) {
        return 0; // rows are items of a dialog system
    }
    // The id must be taken before the push below: NextRowId reads the last row's button, which is
    // still null in the new entry.
    const std::int32_t id = NextRowId();
    const std::int32_t previousIndex = static_cast<std::int32_t>(rows_.size()) - 1;
    rows_.push_back(Row{data, enabled, nullptr, 0});
    auto* button = static_cast<DialogButton*>(system->GetNewItem(DialogClass::Button));
    button->Id = id;
    system->RegisterItem(button, 0, 0, true);
    const std::size_t index = rows_.size() - 1;
    rows_[index].button = button;
    SetupRow(rows_[index], text, prototype, asText);
    // Comes after SetupRow, so a given height replaces the measured one; 0 keeps the measurement.
    if (height != 0) {
        rows_[index].Height = height;
        button->H = height;
    }
    button->Flags &= ~(DialogItemFlag::Enabled | DialogItemFlag::Visible);
    // OnButtonClicked reads this index back to find the row.
    button->UserData = static_cast<std::int32_t>(index);
    const DialogButton* previous = previousIndex >= 0 ? rows_[static_cast<std::size_t>(previousIndex)].button : nullptr;
    // A previous row at 100 with height 30 and a Gap of 2 puts this one at 132. LayoutRows sets
    // the position again from the scroll fraction.
    button->Y = (previous != nullptr ? previous->Y + previous->H : Y) + Gap;
    system->MoveItemAfter(button, this);
    contentHeight_ += button->H + Gap;
    // Adding a row drops the selection without a report. The old row is unchecked first, because
    // UncheckSelected finds it through selection_.
    UncheckSelected();
    selection_ = -1;
    return button->H;
}

void DialogList::SetupRow(Row& row, const std::string& text, std::int32_t prototype, bool asText) {
    DialogButton& button = *row.button;
    // A number outside the prototypes found falls back to entry 0, the same as asking for 0.
    const bool inside = prototype > 0 && prototype < static_cast<std::int32_t>(prototypes_.size());
    DialogButton* model = prototypes_.empty() ? nullptr : prototypes_[inside ? prototype : 0];
    button.ParentId = Id;
    Flags |= DialogItemFlag::HasChildren;
    button.X = X;
    button.W = W;
    // A starting value only; both measuring functions below replace it with the text's height.
    button.H = H;
    // The clip rectangle is in screen coordinates, so it is copied unchanged; the zero rectangle
    // takes away any viewport.
    if (const ItemViewport* viewport = GetViewport()) {
        button.SetViewport(viewport->logical.x, viewport->logical.y, viewport->logical.w, viewport->logical.h);
    } else {
        button.SetViewport(0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (model != nullptr) {
        CopyLooks(button, *model, row.enabled);
        setRowText(button, text, asText);
        MeasureWithPrototype(button, *model, asText);
    } else {
        button.Font = kDefaultRowFont;
        button.Size = kDefaultRowSize;
        button.InnerBorderW = InnerBorderW;
        button.InnerBorderH = InnerBorderH;
        if (const DialogItemExData* ex = FindExData(); ex != nullptr && ex->MouseShader != 0) {
            button.GetExData().MouseShader = ex->MouseShader;
        }
        setRowText(button, text, asText);
        MeasureWithoutPrototype(button);
    }
    if (!row.enabled) {
        button.Flags &= ~DialogItemFlag::Enabled;
    }
}

void DialogList::CopyLooks(DialogButton& button, DialogButton& prototype, bool enabled) {
    button.Font = prototype.Font;
    button.Size = prototype.Size;
    button.Align = prototype.Align;
    button.VAlign = prototype.VAlign;
    button.WordWrap = prototype.WordWrap;
    button.TextureW = prototype.TextureW;
    button.TextureH = prototype.TextureH;
    const DialogItemExData* ex = prototype.FindExData();
    // GetExData creates the record on first use, so it is called only when there is a cursor
    // picture to copy or the button already has a record whose value must be overwritten.
    if ((ex != nullptr && ex->MouseShader != 0) || button.HasExData()) {
        button.GetExData().MouseShader = ex != nullptr ? ex->MouseShader : 0;
    }
    button.InnerBorderW = prototype.InnerBorderW;
    button.InnerBorderH = prototype.InnerBorderH;
    button.SetNormalShader(prototype.Normal);
    button.SetActiveShader(prototype.Active);
    // Rows are check buttons whatever their prototype is.
    button.SetCheckShader(prototype.Check);
    // The qualified call picks DialogText's version even if a button class has its own.
    const TextColor* color = prototype.DialogText::GetColor();
    // A disabled row is greyed only if its prototype is disabled too; under an enabled prototype
    // it keeps the prototype's colours.
    if (enabled || prototype.HasFlag(DialogItemFlag::Enabled)) {
        button.SetColor(*color, prototype.HasColor());
        button.SetActiveColor(prototype.ActiveColorARGB, prototype.HasActiveColor());
    } else {
        button.SetColor(kDisabledRowColor, true);
        button.SetActiveColor(button.ActiveColorARGB, false);
    }
}

// The prototype measures its rows: it keeps the text of the last row.
void DialogList::MeasureWithPrototype(DialogButton& button, DialogButton& prototype, bool asText) {
    setRowText(prototype, button.GetText(), asText);
    {
        const MeasuringOnly measuring;
        prototype.RebuildText(false);
    }
    // The inner border is added once: a text height of 23 and a border of 4 make a row of 27.
    button.H = laidOutHeight(prototype) + prototype.InnerBorderH;
}

void DialogList::MeasureWithoutPrototype(DialogButton& button) {
    // Does the full layout on the row itself; LayoutRows later empties the cache again if the row
    // is out of view.
    button.RebuildText(false);
    button.H = laidOutHeight(button) + button.InnerBorderH;
}

void DialogList::Clear() {
    // The dialog system frees deleted items at the end of its update pass, but the pointers are
    // dropped here at once, so nothing in the list can reach a row that is going away. The scroll
    // fraction is kept.
    if (DialogSystem* system = GetDialogSystem()) {
        for (const Row& row : rows_) {
            system->DeleteItem(row.button);
        }
    }
    rows_.clear();
    contentHeight_ = 0;
    selection_ = -1;
}

// --- layout and scrolling

bool DialogList::CanScroll() const {
    // Also guards the divisions in the wheel, drag and inertia code: true means that the content
    // height, H and the row count are all above zero. Content exactly as high as the list counts
    // as scrollable, though its offset stays 0.
    return contentHeight_ != 0 && contentHeight_ >= H && H > 0 && !rows_.empty();
}

// One edge must lie strictly inside the list. With Y 100 and H 200, a row from 100 to 130 shows
// through its bottom edge, and one from 300 to 330 does not show. A single row is shown
// regardless. The sums are 64-bit so that they cannot overflow.
bool DialogList::RowShown(std::int32_t top, std::int32_t height) const {
    const std::int64_t bottom = static_cast<std::int64_t>(top) + height;
    const bool topInside = Y < top && top < static_cast<std::int64_t>(Y) + H;
    const bool bottomInside = Y < bottom && bottom < static_cast<std::int64_t>(Y) + H;
    return topInside || bottomInside || rows_.size() == 1;
}

void DialogList::ShowRow(Row& row) {
    DialogButton& button = *row.button;
    // The order matters while the list is suspended: Visible is set before Suspend, and AddFlags
    // then puts Enabled into the saved flags, so that it appears at Restore.
    button.Flags |= DialogItemFlag::Visible;
    if (HasFlag(DialogItemFlag::Suspended)) {
        button.Suspend();
    }
    if (row.enabled) {
        button.AddFlags(DialogItemFlag::Enabled);
    }
    // LayoutRows has just moved the row and may have emptied its cache in an earlier pass, so both
    // its geometry and its text are made anew.
    button.UpdateGeometry();
    button.RebuildText(false);
}

std::int32_t DialogList::LayoutRows() {
    // Fraction 0 shows the top and 1 the bottom: content of 500 in a list of 200 at 0.5 shifts the
    // rows up by 150. Content shorter than the list gives a negative value, which the next line
    // turns into 0.
    const float overflow = static_cast<float>(contentHeight_ - H) * scrollPos_;
    const std::int32_t offset = std::max(0, static_cast<std::int32_t>(overflow));
    std::int32_t y = Y;
    for (Row& row : rows_) {
        DialogButton& button = *row.button;
        button.Y = y - offset;
        // Each pass starts from cleared flags, Suspended included, and ShowRow sets them again for
        // rows in view. The others take no mouse input.
        button.Flags &= ~(DialogItemFlag::Enabled | DialogItemFlag::Visible | DialogItemFlag::Suspended);
        if (RowShown(button.Y, button.H)) {
            ShowRow(row);
        } else {
            button.GetRenderCache().Clear();
        }
        y += button.H + Gap;
    }
    // The position after the last row and its gap, before scrolling; UpdateRows derives the
    // content height from it.
    return y;
}

void DialogList::UpdateRows() {
    UncheckSelected();
    selection_ = -1;
    // Three rows of 30 with a Gap of 2 end at Y + 96, so the height is 96, the same sum
    // AddElementEx builds up row by row.
    contentHeight_ = LayoutRows() - Y;
    ReportSelection();
}

void DialogList::SetScrollPos(float fraction) {
    // Not a number scrolls to the top rather than through every comparison.
    scrollPos_ = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    LayoutRows();
    NotifyParent(static_cast<std::uint32_t>(DialogMessage::PositionChanged));
}

// Lists whose children hold no slider scroll themselves, so that every list
// answers the wheel and the drag.
void DialogList::ScrollTo(float fraction) {
    bool anySlider = false;
    for (DialogSlider* slider : sliders_) {
        if (slider != nullptr) {
            anySlider = true;
            // The list's own fraction is not written here; it follows when the slider's
            // PositionChanged reaches OnMessage.
            slider->SetPosition(fraction);
        }
    }
    if (!anySlider) {
        SetScrollPos(fraction);
    }
}

// Gives the fraction that brings the selected row into view, 0 without a valid selection. With
// content of 600, H 200 and steps of 30 (28 plus a Gap of 2), row 3 has 90 above it and gives
// 0.15. Row 10 has 300, more than half of H, so its own 28 is added: 328 / 600, about 0.55.
float DialogList::GetSelectionScrollPos() const {
    if (selection_ < 0 || selection_ >= static_cast<std::int32_t>(rows_.size()) || contentHeight_ <= 0) {
        return 0.0f;
    }
    std::int64_t above = 0;
    for (std::int32_t i = 0; i < selection_; ++i) {
        above += rows_[static_cast<std::size_t>(i)].button->H + Gap;
    }
    if (above > H / 2) {
        above += rows_[static_cast<std::size_t>(selection_)].button->H;
    }
    return std::min(1.0f, static_cast<float>(above) / static_cast<float>(contentHeight_));
}

// --- selection

void DialogList::UncheckSelected() {
    // Leaves selection_ as it is; the callers set the new value right after.
    if (selection_ < 0 || selection_ >= static_cast<std::int32_t>(rows_.size())) {
        return;
    }
    DialogButton& button = *rows_[static_cast<std::size_t>(selection_)].button;
    if (button.IsChecked()) {
        button.SetState(DialogButton::kStateNormal);
        button.RebuildText(false);
    }
}

void DialogList::ReportSelection() {
    // Neither call carries the index, so selection_ must already hold its new value; whoever is
    // told has to ask the list.
    NotifyParent(static_cast<std::uint32_t>(DialogMessage::ListSelectionChanged));
    CallHookEvent(DialogHook::ListSelect, 0);
}

void DialogList::SetSelected(std::int32_t index) {
    if (index == selection_) {
        return;
    }
    // -1 is allowed and means no row. It deselects without a report, while any other index outside
    // the rows is logged and changes nothing.
    if (index < -1 || index >= static_cast<std::int32_t>(rows_.size())) {
        engine::log("DialogList %d: no row %d to select", Id, index);
        return;
    }
    UncheckSelected();
    selection_ = index;
    if (index == -1) {
        return;
    }
    DialogButton& button = *rows_[static_cast<std::size_t>(index)].button;
    // A row that is already checked only becomes the selection, with no report.
    if (button.GetState() == DialogButton::kStateChecked) {
        return;
    }
    if (button.IsCheckButton()) {
        button.SetState(DialogButton::kStateChecked);
    }
    button.StopFlashing();
    ReportSelection();
}

// --- messages

std::int32_t DialogList::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                       std::intptr_t param2) {
    DialogList* list = asList(item);
    if (list == nullptr) {
        return DialogImage::DefaultWorker(item, message, param1, param2);
    }
    if (message == DialogMessage::Create) {
        list->Create();
    } else if (message == DialogMessage::Loaded) {
        list->Loaded();
    }
    std::uint32_t m = message;
    // A child's notice has its code in param1 and the child's id in param2. It is unwrapped here,
    // so that a slider's move or a row's click runs through the same switch as the list's own
    // messages.
    if (message == DialogMessage::ChildNotify && !keptAsNotice(param1)) {
        m = static_cast<std::uint32_t>(param1);
    }
    if (list->OnMessage(m, param2) == kWorkHandled) {
        return kWorkHandled;
    }
    return DialogImage::DefaultWorker(item, m, param1, param2);
}

// Returning 0 lets DialogImage's worker see the message as well. The wheel alone is kept from it,
// even when there is nothing to scroll.
std::int32_t DialogList::OnMessage(std::uint32_t message, std::intptr_t param2) {
    switch (message) {
    case DialogMessage::LeftDown:
        OnLeftDown();
        return 0;
    case DialogMessage::MouseMove:
        OnMouseMove();
        return 0;
    case DialogMessage::WheelDown:
    case DialogMessage::WheelUp:
        if (CanScroll()) {
            const DialogSystem* system = GetDialogSystem();
            const float fit = system != nullptr ? system->verticalRatio : 1.0f;
            // A fixed distance turned into a fraction of the content, so one notch moves the
            // fraction less in a longer list. CanScroll has ruled out a zero height.
            const float step = kWheelStepUnits * fit / static_cast<float>(contentHeight_);
            ScrollTo(scrollPos_ + (message == DialogMessage::WheelDown ? -step : step));
        }
        return kWorkHandled;
    case static_cast<std::uint32_t>(DialogMessage::ButtonClicked):
        OnButtonClicked(param2);
        return 0;
    case static_cast<std::uint32_t>(DialogMessage::PositionChanged): {
        const DialogSystem* system = GetDialogSystem();
        DialogItem* reporter = system != nullptr ? system->FindItem(static_cast<std::int32_t>(param2)) : nullptr;
        // Other children may report a position too; only a slider's is a scroll fraction for this
        // list.
        if (reporter != nullptr && DialogClass::IsSlider(reporter->GetType())) {
            SetScrollPos(static_cast<DialogSlider*>(reporter)->GetPosition());
        }
        return 0;
    }
    default:
        return 0;
    }
}

void DialogList::OnLeftDown() {
    // A new press stops a running drag or glide. The anchor is the point from which LoopDrag
    // measures the next step.
    pressed_ = true;
    dragging_ = false;
    inertia_ = 0.0f;
    if (const DialogSystem* system = GetDialogSystem()) {
        anchorX_ = system->logicalX;
        anchorY_ = system->logicalY;
    }
}

void DialogList::OnMouseMove() {
    const DialogSystem* system = GetDialogSystem();
    if (system == nullptr || !CanScroll() || !pressed_ || !leftButtonHeld(*system) || dragging_) {
        return;
    }
    // Measured from the press point and vertically only, so a small movement does not start a
    // drag. The scrolling itself happens in LoopDrag.
    if (std::fabs(system->logicalY - system->leftPressY) > kDragStartUnits) {
        dragging_ = true;
    }
}

// Named buttons (such as "ListOk") are no rows. Clicking the selected row
// has unchecked it, so it deselects.
void DialogList::OnButtonClicked(std::intptr_t clickedId) {
    const DialogSystem* system = GetDialogSystem();
    DialogItem* clicked = system != nullptr ? system->FindItem(static_cast<std::int32_t>(clickedId)) : nullptr;
    if (clicked == nullptr || clicked->HasName() || clicked->AsButton() == nullptr) {
        return;
    }
    // With row 2 selected, a click on row 5 unchecks 2 and selects 5; a second click on 5 finds it
    // unchecked and gives -1.
    if (selection_ >= 0 && selection_ < static_cast<std::int32_t>(rows_.size())) {
        rows_[static_cast<std::size_t>(selection_)].button->SetUnchecked();
    }
    const DialogButton* button = clicked->AsButton();
    // UserData is 0 by default, so without the parent test an unnamed button deeper in the tree
    // would pass for row 0.
    const bool isRow = clicked->ParentId == Id && clicked->UserData >= 0 &&
                       clicked->UserData < static_cast<std::int32_t>(rows_.size());
    selection_ = button->IsChecked() && isRow ? clicked->UserData : -1;
    ReportSelection();
}

void DialogList::OnListOk(DialogItem* item, std::int32_t /*value*/) {
    DialogButton* button = item != nullptr ? item->AsButton() : nullptr;
    DialogList* list = button != nullptr ? asList(button->GetParent()) : nullptr;
    if (list == nullptr || list->selection_ < 0 || list->selection_ >= static_cast<std::int32_t>(list->rows_.size())) {
        return;
    }
    // Data 0 marks a row that sends no command. Otherwise the number follows the button's command:
    // "pick" with Data 7 queues "pick 7;".
    const std::int32_t data = list->rows_[static_cast<std::size_t>(list->selection_)].Data;
    const std::string* command = button->GetCommandUnPress();
    if (data == 0 || command == nullptr || command->empty()) {
        return;
    }
    char text[kListOkCommandBytes];
    std::snprintf(text, sizeof text, "%s %d;", command->c_str(), data);
    button->QueueCommand(text);
    // Disabled after queueing, so that another click does not send the command again while the
    // button stays disabled.
    button->Flags &= ~DialogItemFlag::Enabled;
}

// --- the update step

std::int32_t DialogList::Loop(DialogItem* item) {
    DialogItem::DefaultLoop(item);
    DialogList* list = asList(item);
    const DialogSystem* system = list != nullptr ? list->GetDialogSystem() : nullptr;
    if (system == nullptr) {
        return 0;
    }
    // Done before the scroll test, so that a release is noticed even when the rows fit.
    if (!leftButtonHeld(*system)) {
        list->pressed_ = false;
    }
    if (!list->CanScroll()) {
        return 0;
    }
    // The drag goes first: a release there may start the inertia, whose first step then runs in
    // this same update.
    list->LoopDrag();
    if (!list->dragging_ && list->inertia_ != 0.0f) {
        list->LoopInertia();
    }
    return 0;
}

void DialogList::LoopDrag() {
    if (!dragging_) {
        return;
    }
    const DialogSystem& system = *GetDialogSystem();
    // Positive when the pointer moved down, which lowers the fraction: 30 units over content of
    // 600 take off 0.05. The anchor moves only when a step is made, so slow movements add up
    // instead of being lost.
    const float distance = system.logicalY - anchorY_;
    if (leftButtonHeld(system)) {
        if (std::fabs(distance) > kDragStepUnits) {
            ScrollTo(scrollPos_ - distance / static_cast<float>(contentHeight_));
            anchorX_ = system.logicalX;
            anchorY_ = system.logicalY;
        }
        return;
    }
    dragging_ = false;
    // After the release, distance is what was left since the last step, and only a large enough
    // rest sets the list gliding.
    if (std::fabs(distance) > kInertiaMinUnits) {
        StartInertia(distance);
    }
}

// The longer the release's last step was against the list's height, the
// faster the list keeps going; H is divided in whole units.
void DialogList::StartInertia(float distance) {
    // The row count cancels out in the result: more than half of H gives 0.1 a step, more than a
    // third about 0.067, more than a quarter 0.05. Below that it grows with the distance: 30 units
    // at H 200 give 30 / 50 * 0.04 = 0.024. The sign is opposite to the movement, as in LoopDrag.
    const float n = static_cast<float>(rows_.size());
    const float d = std::fabs(distance);
    float factor = 0.0f;
    if (d > static_cast<float>(H / 2)) {
        factor = n * 0.5f;
    } else if (d > static_cast<float>(H / 3)) {
        factor = n / 3.0f;
    } else if (d > static_cast<float>(H / 4)) {
        factor = n * 0.25f;
    } else {
        factor = d / (static_cast<float>(H) * 0.25f) * (n / 5.0f);
    }
    inertia_ = (1.0f / n / 5.0f) * factor * (distance > 0.0f ? -1.0f : 1.0f);
}

void DialogList::LoopInertia() {
    // Slows down before moving. The glide ends once a step is no larger than a fifth of one row's
    // share, 0.01 for 20 rows, or once the fraction has reached 0 or 1.
    inertia_ -= inertia_ / kInertiaDecayDivisor;
    const float slowest = 1.0f / static_cast<float>(rows_.size()) / 5.0f;
    if (std::fabs(inertia_) > slowest && scrollPos_ > 0.0f && scrollPos_ < 1.0f) {
        ScrollTo(scrollPos_ + inertia_);
    } else {
        inertia_ = 0.0f;
    }
}
