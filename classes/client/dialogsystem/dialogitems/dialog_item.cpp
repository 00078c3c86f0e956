/*
 * Reads a layout element into an item's integer rectangle, flags, keys and work functions, turns
 * the rectangle into screen pixels, and writes the state back to an element. X, Y, W, H and the
 * logical viewport are the source; the pixel rectangles are derived from them with the interface
 * scale and offset and must be recomputed after each change. Parents and children are found by id
 * through the dialog system, so tree operations do nothing on an item without one. Messages enter
 * through the worker and mostly climb from child to parent, while key presses go down to the
 * descendants. The loop function runs drags, lifetimes and button flashes step by step.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/client_services.h"
#include "classes/common/dialog_services.h"
#include "classes/common/engine_helper.h"
#include "classes/common/keyboard_tables.h"
#include "engine/core/vec.h"
#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/drawing_primitives.h"

#include <tinyxml2.h>

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Sections: construction and names; geometry; Load; Save; tree operations;
// default work functions; editor caption and drawing.

namespace {

// Alignment values of "HAlignAdd" and "VAlignAdd".
constexpr std::int32_t kAlignStart = 1; // "LEFT", "TOP"
constexpr std::int32_t kAlignEnd = 2;   // "RIGHT", "BOTTOM"

// Modifier keys that either hand satisfies: the left code; the right one
// follows it.
constexpr std::int32_t kKeyShift = 12;
constexpr std::int32_t kKeyCtrl = 14;
constexpr std::int32_t kKeyAlt = 16;

// Colours of the editor highlight.
constexpr float kFillRed = 1.0f;
// As alpha under the blending set in Draw, this mixes a tenth of the fill colour with nine tenths
// of what lies below, so the item stays readable.
constexpr float kFillOther = 0.1f; // green, blue and alpha of the fill
constexpr float kViewportGreenBlue = 100.0f / 255.0f;

// Lets the name getters return a reference even when no name is stored; a local temporary would
// dangle.
const std::string& emptyString() {
    static const std::string empty;
    return empty;
}

// Layout numbers are outside input: arithmetic on them saturates at the
// ends of the int range instead of overflowing, and a float that is not a
// number counts as 0.
std::int32_t saturate(std::int64_t value) {
    // Callers add in 64 bits and narrow here: 2147483647 + 10 arrives intact as 2147483657 and
    // leaves as 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Rounds toward zero, so -3.7 gives -3. The parameter is a double because both int limits are
// exact in it, whereas a float would round the upper one to 2147483648, which no longer fits.
std::int32_t truncateToInt(double value) {
    // Must come before the clamp, which passes a NaN through, and converting that to an integer is
    // undefined.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// "%d" of an attribute (leading blanks, a sign, digits; the rest ignored),
// saturated to the int range; false when absent or unreadable.
bool readInt(const tinyxml2::XMLElement& element, const char* name, std::int32_t& out) {
    const char* text = element.Attribute(name);
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // No digit was consumed, so out keeps its value; LoadRect and the border reads rely on this to
    // retain the present number. "12px" does yield 12.
    if (end == text) {
        return false;
    }
    out = saturate(value);
    return true;
}

// "%f" of an attribute; 0 when absent or unreadable.
float readFloat(const tinyxml2::XMLElement& element, const char* name) {
    const char* text = element.Attribute(name);
    float value = 0.0f;
    if (text == nullptr || std::sscanf(text, "%f", &value) != 1) {
        return 0.0f;
    }
    return value;
}

bool attributeIs(const tinyxml2::XMLElement& element, const char* name, const char* value) {
    const char* text = element.Attribute(name);
    return text != nullptr && std::strcmp(text, value) == 0;
}

// A scaled length in pixels: floored, but a product between 0 and 1 keeps
// one pixel so that thin items stay visible.
float scaledLength(float product) {
    // A product of 0.4 gives 1 and 2.9 gives 2, while 0 stays 0, so an item without width or
    // height does not gain a pixel.
    if (product > 0.0f && product < 1.0f) {
        return 1.0f;
    }
    return std::floor(product);
}

// The canvas offset counts only while the scale is below the threshold. With scale 0.5, offset 40
// and threshold 1, x = 100 lands at 90; at scale 1 it lands at 100. Unlike lengths, positions are
// not floored.
float screenX(const DialogServices& services, float logicalX) {
    const float scale = services.GetInterfaceScale();
    const float offset = scale < services.GetOffsetThresholdX() ? services.GetInterfaceOffsetX() : 0.0f;
    return logicalX * scale + offset;
}

// Uses its own threshold and offset, so one axis can be shifted while the other is not.
float screenY(const DialogServices& services, float logicalY) {
    const float scale = services.GetInterfaceScale();
    const float offset = scale < services.GetOffsetThresholdY() ? services.GetInterfaceOffsetY() : 0.0f;
    return logicalY * scale + offset;
}

// What the alignment adds in interface units: only while the canvas is
// centred with a positive offset on that axis, so that the item keeps its
// distance from the named screen edge.
std::int32_t alignShift(std::int32_t align, float offset, float scale) {
    // Also keeps a zero scale out of the divisions below.
    if (offset <= 0.0f || scale <= 0.0f) {
        return 0;
    }
    // The division by the scale undoes the later multiplication in screenX. With offset 60 and
    // scale 0.5 the shift is -120 units, that is -60 pixels, which cancels the offset and brings
    // the item back to the left or top edge; the end alignment adds 120 and so doubles the offset.
    if (align == kAlignStart) {
        return truncateToInt(-offset / scale);
    }
    if (align == kAlignEnd) {
        return truncateToInt(offset / scale);
    }
    return 0;
}

// Gives the opening of the editor caption; GetEditorCaption adds the closing bracket. Codes
// without a case here are shown as a plain item.
const char* elementToken(std::uint32_t classCode) {
    switch (classCode) {
    case DialogClass::Image:
        return "<Image";
    case DialogClass::Progress:
        return "<Progress";
    case DialogClass::ProgressControl:
        return "<ProgressControl";
    case DialogClass::List:
        return "<List";
    case DialogClass::Text:
        return "<Text";
    case DialogClass::Button:
        return "<Button";
    case DialogClass::Slider:
        return "<Slider";
    case DialogClass::Model:
        return "<Model";
    case DialogClass::ToolTips:
        return "<ToolTips";
    case DialogClass::TextField:
        return "<TextField";
    default:
        return "<Item";
    }
}

// Wraps the text in inline colour codes after a separating blank: "250 250 250" and "Ok" append
// \c<250 250 250>Ok\b.
void appendColored(std::string& out, const char* color, const std::string& text) {
    out += " \\c<";
    out += color;
    out += ">";
    out += text;
    out += "\\b";
}

} // namespace

// ---- construction and names ----

DialogItem::DialogItem(DialogSystem* system) : system_(system) {}

DialogItem::~DialogItem() = default;

// Creates the block of rarely used data on first request. Code that only reads, such as HasName
// and CallHookEvent, tests exData_ itself, so that asking does not allocate.
DialogItemExData& DialogItem::GetExData() {
    if (!exData_) {
        exData_ = std::make_unique<DialogItemExData>();
    }
    return *exData_;
}

// Null and empty both mean no name: the stored string is dropped, and no extra data block is made
// just to hold nothing. HasName can therefore go by the pointer alone.
void DialogItem::SetName(const char* name) {
    if (name == nullptr || *name == '\0') {
        if (exData_) {
            exData_->Name.reset();
        }
        return;
    }
    auto& slot = GetExData().Name;
    if (!slot) {
        slot = std::make_unique<std::string>();
    }
    *slot = name;
}

// The reference is to the stored string, so a later SetName changes it, and clearing the name
// leaves it dangling; copy it to keep it longer.
const std::string& DialogItem::GetName() const {
    return HasName() ? *exData_->Name : emptyString();
}

bool DialogItem::HasName() const {
    return exData_ && exData_->Name;
}

// Follows the same rules as SetName but in a slot of its own; the two names are set and cleared
// independently.
void DialogItem::SetGlobalName(const char* name) {
    if (name == nullptr || *name == '\0') {
        if (exData_) {
            exData_->GlobalName.reset();
        }
        return;
    }
    auto& slot = GetExData().GlobalName;
    if (!slot) {
        slot = std::make_unique<std::string>();
    }
    *slot = name;
}

const std::string& DialogItem::GetGlobalName() const {
    return HasGlobalName() ? *exData_->GlobalName : emptyString();
}

bool DialogItem::HasGlobalName() const {
    return exData_ && exData_->GlobalName;
}

// Unlike the names, a null or empty text is stored as an empty string, so toolTips_ is set after
// any call.
void DialogItem::SetToolTips(const char* text) {
    if (!toolTips_) {
        toolTips_ = std::make_unique<std::string>();
    }
    *toolTips_ = text != nullptr ? text : "";
}

void DialogItem::SetHookEvent(std::int32_t hookId, DialogHookFunction function) {
    // An empty functor switches the hook off: its entry stays in the map, and CallHookEvent skips
    // it.
    if (function == nullptr) {
        SetHookEventFunc(hookId, DialogHookFunctor());
        return;
    }
    SetHookEventFunc(hookId, DialogHookFunctor(function));
}

// Keeps one function per hook id; setting a second replaces the first.
void DialogItem::SetHookEventFunc(std::int32_t hookId, DialogHookFunctor function) {
    auto& hooks = GetExData().hooks;
    if (!hooks) {
        hooks = std::make_unique<std::unordered_map<std::int32_t, DialogHookFunctor>>();
    }
    (*hooks)[hookId] = std::move(function);
}

void DialogItem::CallHookEvent(std::int32_t hookId, std::int32_t value) {
    if (!exData_ || !exData_->hooks) {
        return;
    }
    const auto found = exData_->hooks->find(hookId);
    if (found == exData_->hooks->end() || !found->second) {
        return;
    }
    // A copy: the hook may replace itself while it runs.
    const DialogHookFunctor hook = found->second;
    hook(this, value);
}

// While the item is suspended the bits are parked in SavedFlags, and Restore brings them into
// force. Otherwise an item could reappear or take input in the middle of a suspension.
void DialogItem::AddFlags(std::uint32_t bits) {
    if (HasFlag(DialogItemFlag::Suspended)) {
        SavedFlags |= bits;
    } else {
        Flags |= bits;
    }
}

void SetItemVisible(DialogItem* item, bool visible) {
    if (item == nullptr) {
        return;
    }
    if (visible) {
        // Goes through AddFlags so that a suspended item is not shown before Restore.
        item->AddFlags(DialogItemFlag::Visible);
    } else {
        item->Flags &= ~DialogItemFlag::Visible;
    }
}

// Suspend clears Enabled and Visible, so suspended items are refused here without a test of their
// own.
bool DialogItem::TakesMouseInput() const {
    return HasFlag(DialogItemFlag::Enabled) && HasFlag(DialogItemFlag::Visible) && !HasFlag(DialogItemFlag::Deleted);
}

// ---- geometry ----

const DialogServices& DialogItem::Geometry() const {
    // The dialog system is itself a source of scale and offset; an item created without one uses
    // the global services instead.
    if (system_ != nullptr) {
        return *system_;
    }
    return GetDialogServices();
}

// The overridable step that Move and ApplyAlignment run after changing the position. The base
// needs only its pixel rectangle; a class with more derived geometry, such as DialogImage,
// overrides it.
void DialogItem::UpdateGeometry() {
    UpdateScreenRect();
}

// screenRect_ is a cached result: run this again after X, Y, W, H or the interface scale change,
// or drawing keeps the old place. A width of 3 at scale 0.25 gives 0.75 and is kept at 1 pixel.
void DialogItem::UpdateScreenRect() {
    const DialogServices& services = Geometry();
    const float scale = services.GetInterfaceScale();
    screenRect_.x = screenX(services, static_cast<float>(X));
    screenRect_.y = screenY(services, static_cast<float>(Y));
    screenRect_.w = scaledLength(static_cast<float>(W) * scale);
    screenRect_.h = scaledLength(static_cast<float>(H) * scale);
}

void DialogItem::SetViewport(float x, float y, float w, float h) {
    const auto isZero = [](float value) { return std::fabs(value) <= FLT_EPSILON; };
    // Four zeros are the request to remove the viewport; a single zero among other values is an
    // ordinary coordinate.
    if (isZero(x) && isZero(y) && isZero(w) && isZero(h)) {
        viewport_.reset();
        return;
    }
    if (!viewport_) {
        viewport_ = std::make_unique<ItemViewport>();
    }
    // The logical rectangle keeps its fractions, because Move, ApplyAlignment and SaveViewport
    // read it back. For x = 10.7 at scale 2 it holds 10.7, while the pixel position is computed
    // from 10 and gives 20 before any offset.
    viewport_->logical = DialogRectF{x, y, w, h};
    // The pixel rectangle starts from whole interface units.
    const DialogServices& services = Geometry();
    const float scale = services.GetInterfaceScale();
    const auto whole = [](float value) { return static_cast<float>(truncateToInt(value)); };
    viewport_->pixels.x = screenX(services, whole(x));
    viewport_->pixels.y = screenY(services, whole(y));
    viewport_->pixels.w = scaledLength(whole(w) * scale);
    viewport_->pixels.h = scaledLength(whole(h) * scale);
}

// Expects a position that has not been shifted yet: the shift is added to X and Y, and AlignShiftX
// and AlignShiftY remember only this one, for Save to take off again.
void DialogItem::ApplyAlignment(std::int32_t hAlign, std::int32_t vAlign) {
    HAlignAdd = hAlign;
    VAlignAdd = vAlign;
    const DialogServices& services = Geometry();
    const float scale = services.GetInterfaceScale();
    const std::int32_t shiftX = alignShift(HAlignAdd, services.GetInterfaceOffsetX(), scale);
    const std::int32_t shiftY = alignShift(VAlignAdd, services.GetInterfaceOffsetY(), scale);
    if (shiftX == 0 && shiftY == 0) {
        return;
    }
    X = saturate(static_cast<std::int64_t>(X) + shiftX);
    Y = saturate(static_cast<std::int64_t>(Y) + shiftY);
    AlignShiftX = shiftX;
    AlignShiftY = shiftY;
    // The viewport has absolute coordinates of its own, so it needs the same shift to stay in
    // place relative to the item.
    if (viewport_) {
        const DialogRectF logical = viewport_->logical;
        SetViewport(logical.x + static_cast<float>(shiftX), logical.y + static_cast<float>(shiftY), logical.w,
                    logical.h);
    }
    UpdateGeometry();
}

// Works in interface units, not pixels, and counts both edges: X = 10 and W = 20 cover 10 to 30,
// so items that touch share the edge. The sums are made in double, where X + W cannot overflow.
// Flags are not looked at; TakesMouseInput does that.
bool DialogItem::HitTest(float px, float py) const {
    const auto left = static_cast<double>(X);
    const auto top = static_cast<double>(Y);
    return left <= px && px <= left + W && top <= py && py <= top + H;
}

// ---- Load ----

void DialogItem::Load(const tinyxml2::XMLElement* element) {
    if (element == nullptr) {
        return;
    }
    // Only the pointer is kept, and GetEditorCaption reads through it later, so the XML document
    // has to live as long as the item uses it.
    layoutElement_ = element;
    if (!readInt(*element, "Id", Id)) {
        // A missing Id resets the item to -1 rather than keeping an earlier id.
        Id = -1;
    }
    // An absent attribute leaves the present name, while an empty one removes it.
    if (const char* name = element->Attribute("Name")) {
        SetName(name);
    }
    if (const char* name = element->Attribute("GlobalName")) {
        SetGlobalName(name);
    }
    LoadRect(*element);
    // Only the choice is recorded here; the position moves when ApplyAlignment is called. Other
    // words leave the present alignment.
    if (attributeIs(*element, "HAlignAdd", "LEFT")) {
        HAlignAdd = kAlignStart;
    } else if (attributeIs(*element, "HAlignAdd", "RIGHT")) {
        HAlignAdd = kAlignEnd;
    }
    if (attributeIs(*element, "VAlignAdd", "TOP")) {
        VAlignAdd = kAlignStart;
    } else if (attributeIs(*element, "VAlignAdd", "BOTTOM")) {
        VAlignAdd = kAlignEnd;
    }
    std::int32_t mouseShader = 0;
    // Zero is the default that Save leaves out, so it does not cause an extra data block to be
    // created.
    if (readInt(*element, "MouseShader", mouseShader) && mouseShader != 0) {
        GetExData().MouseShader = static_cast<std::int16_t>(mouseShader);
    }
    // Both borders must be known before LoadViewport, which insets the area by them.
    readInt(*element, "InnerBorderW", InnerBorderW);
    readInt(*element, "InnerBorderH", InnerBorderH);
    LoadViewport(*element);
    if (const char* key = element->Attribute("Key")) {
        Key = KeyCodeFromName(key);
    }
    if (const char* key = element->Attribute("KeyCtrl")) {
        KeyCtrl = KeyCodeFromName(key);
    }
    LoadWorkers(*element);
    LoadFlags(*element);
    if (const char* info = element->Attribute("Info")) {
        SetToolTips(ClientGetText(info).c_str());
    }
    // Reset first, so that a missing attribute means 0; the borders above keep their former values
    // instead.
    Platform = 0;
    readInt(*element, "Platform", Platform);
    UpdateScreenRect();
}

// "Rect" and "Viewport" name a rectangle of the interface configuration;
// an absent or unknown name falls back to the single attributes.
const NamedRect* DialogItem::FindNamedRect(const tinyxml2::XMLElement& element, const char* attribute) const {
    const char* name = element.Attribute(attribute);
    return name != nullptr && system_ != nullptr ? system_->FindRect(name) : nullptr;
}

void DialogItem::LoadRect(const tinyxml2::XMLElement& element) {
    // A named rectangle replaces all four numbers, and X, Y, W and H of the element are then
    // ignored. Without one, each absent attribute leaves its field as it was.
    if (const NamedRect* named = FindNamedRect(element, "Rect")) {
        X = named->X;
        Y = named->Y;
        W = named->W;
        H = named->H;
        return;
    }
    readInt(element, "X", X);
    readInt(element, "Y", Y);
    readInt(element, "W", W);
    readInt(element, "H", H);
}

void DialogItem::LoadViewport(const tinyxml2::XMLElement& element) {
    DialogRectF area{readFloat(element, "VpX"), readFloat(element, "VpY"), readFloat(element, "VpW"),
                     readFloat(element, "VpH")};
    if (const NamedRect* named = FindNamedRect(element, "Viewport")) {
        area = DialogRectF{static_cast<float>(named->X), static_cast<float>(named->Y), static_cast<float>(named->W),
                           static_cast<float>(named->H)};
    }
    // Tested before the borders are taken off. Absent attributes read as 0 and end here, leaving
    // the item's viewport as it is.
    if (area.w <= 1.0f || area.h <= 1.0f) {
        return;
    }
    const auto borderW = static_cast<float>(InnerBorderW);
    const auto borderH = static_cast<float>(InnerBorderH);
    // An area of 100 x 50 at 10, 20 with borders 5 and 2 becomes 90 x 46 at 15, 22. SaveViewport
    // reverses exactly this step.
    SetViewport(area.x + borderW, area.y + borderH, area.w - 2.0f * borderW, area.h - 2.0f * borderH);
}

void DialogItem::LoadWorkers(const tinyxml2::XMLElement& element) {
    if (const char* name = element.Attribute("Worker")) {
        const WorkFunction found = system_ != nullptr ? system_->FindWorkFunction(name) : nullptr;
        if (found != nullptr) {
            // A named worker brings its own tick and drawing, or none.
            Worker = found;
            // Cleared before the two attributes below are read, so that an explicit WorkerLoop or
            // WorkerShow still takes effect beside a named worker.
            WorkerLoop = nullptr;
            WorkerShow = nullptr;
        } else {
            // An unknown worker name falls back to the default behaviour, and the loop and show
            // functions stay as they were.
            Worker = &DialogItem::DefaultWorker;
        }
    }
    if (const char* name = element.Attribute("WorkerLoop")) {
        WorkerLoop = system_ != nullptr ? system_->FindWorkLoopFunction(name) : nullptr;
    }
    if (const char* name = element.Attribute("WorkerShow")) {
        WorkerShow = system_ != nullptr ? system_->FindWorkShowFunction(name) : nullptr;
    }
}

void DialogItem::LoadFlags(const tinyxml2::XMLElement& element) {
    const auto setFlag = [this](std::uint32_t bit, bool on) { Flags = on ? (Flags | bit) : (Flags & ~bit); };
    // The switch words first, so that "VIS" and "ENB" win when both are given.
    if (attributeIs(element, "FlagVisible", "OFF")) {
        setFlag(DialogItemFlag::Visible, false);
    } else if (attributeIs(element, "FlagVisible", "ON")) {
        setFlag(DialogItemFlag::Visible, true);
    }
    std::int32_t value = 0;
    if (readInt(element, "VIS", value)) {
        setFlag(DialogItemFlag::Visible, value != 0);
    }
    if (attributeIs(element, "FlagEnabled", "OFF")) {
        setFlag(DialogItemFlag::Enabled, false);
    } else if (attributeIs(element, "FlagEnabled", "ON")) {
        setFlag(DialogItemFlag::Enabled, true);
    }
    if (readInt(element, "ENB", value)) {
        setFlag(DialogItemFlag::Enabled, value != 0);
    }
    // The mere presence of the attribute counts, whatever its value, and its absence clears the
    // flag.
    setFlag(DialogItemFlag::RadioGroup, element.Attribute("RadioGroup") != nullptr);
    if (readInt(element, "TimeLife_ms", value) && value != 0) {
        const auto lifeMs = static_cast<std::uint32_t>(value);
        const std::uint32_t steps = lifeMs / static_cast<std::uint32_t>(kDialogStepMs);
        // The lifetime is counted in whole dialog steps with the remainder dropped. A time shorter
        // than one step is raised to 1, because DefaultLoop takes a counter of 0 as no limit. If a
        // step were 20 ms, 50 would give 2 and 15 would give 1.
        GetExData().lifeCounter = steps == 0 ? 1 : static_cast<std::int32_t>(steps);
    }
    bool on = false;
    // This attribute and the next can only switch their flag on; a false or absent value leaves it
    // unchanged.
    if (element.QueryBoolAttribute("Move", &on) == tinyxml2::XML_SUCCESS && on) {
        setFlag(DialogItemFlag::Movable, true);
    }
    // The success test matters: on may still be true from the query above, and a failed query does
    // not reset it.
    if (element.QueryBoolAttribute("HoverAlways", &on) == tinyxml2::XML_SUCCESS && on) {
        setFlag(DialogItemFlag::HoverAlways, true);
    }
}

// ---- Save ----

void DialogItem::Save(tinyxml2::XMLElement* element) const {
    if (element == nullptr) {
        return;
    }
    if (W != 0 && H != 0) {
        // The alignment shift is taken off, or it would be added again at the next load. An item
        // read at 10 and shifted by -120 stands at -110 and is saved as 10.
        element->SetAttribute("X", saturate(static_cast<std::int64_t>(X) - AlignShiftX));
        element->SetAttribute("Y", saturate(static_cast<std::int64_t>(Y) - AlignShiftY));
        element->SetAttribute("W", W);
        element->SetAttribute("H", H);
    } else {
        // A container without area is stored without a rectangle.
        for (const char* name : {"X", "Y", "W", "H"}) {
            element->DeleteAttribute(name);
        }
    }
    // LoadRect prefers a named rectangle, so a leftover Rect would override the numbers just
    // written.
    element->DeleteAttribute("Rect");
    // Read without GetExData, since saving must not create the block.
    const std::int32_t mouseShader = exData_ ? exData_->MouseShader : 0;
    // Zero is the default of these values, so it is expressed by leaving the attribute out, and a
    // stale one is removed.
    const auto setOrRemove = [element](const char* name, std::int32_t value) {
        if (value != 0) {
            element->SetAttribute(name, value);
        } else {
            element->DeleteAttribute(name);
        }
    };
    setOrRemove("MouseShader", mouseShader);
    setOrRemove("InnerBorderW", InnerBorderW);
    setOrRemove("InnerBorderH", InnerBorderH);
    SaveViewport(*element);
    SaveFlags(*element);
    const auto setName = [element](const char* name, bool has, const std::string& value) {
        if (has) {
            element->SetAttribute(name, value.c_str());
        } else {
            element->DeleteAttribute(name);
        }
    };
    setName("Name", HasName(), GetName());
    setName("GlobalName", HasGlobalName(), GetGlobalName());
    setOrRemove("Platform", Platform);
}

void DialogItem::SaveViewport(tinyxml2::XMLElement& element) const {
    // Removed for the same reason as Rect: the name would win over the numbers when loaded again.
    element.DeleteAttribute("Viewport");
    if (!viewport_) {
        for (const char* name : {"VpX", "VpY", "VpW", "VpH"}) {
            element.DeleteAttribute(name);
        }
        return;
    }
    const DialogRectF& area = viewport_->logical;
    const auto borderW = static_cast<float>(InnerBorderW);
    const auto borderH = static_cast<float>(InnerBorderH);
    // Undoes ApplyAlignment and the inset of LoadViewport: with border 5 and no shift, 15 goes
    // back to 10, and a width of 90 to 100. Fractions are cut off, as the element gets whole
    // units.
    element.SetAttribute("VpX", truncateToInt(area.x - static_cast<float>(AlignShiftX) - borderW));
    element.SetAttribute("VpY", truncateToInt(area.y - static_cast<float>(AlignShiftY) - borderH));
    element.SetAttribute("VpW", truncateToInt(area.w + 2.0f * borderW));
    element.SetAttribute("VpH", truncateToInt(area.h + 2.0f * borderH));
}

void DialogItem::SaveFlags(tinyxml2::XMLElement& element) const {
    // A visible, enabled item whose element never named these gets none.
    const bool visible = HasFlag(DialogItemFlag::Visible);
    if (!visible || element.Attribute("VIS") != nullptr) {
        element.SetAttribute("VIS", visible ? 1 : 0);
    }
    const bool enabled = HasFlag(DialogItemFlag::Enabled);
    if (!enabled || element.Attribute("ENB") != nullptr) {
        element.SetAttribute("ENB", enabled ? 1 : 0);
    }
    const bool radio = HasFlag(DialogItemFlag::RadioGroup);
    // The attribute is touched only when it disagrees with the flag, so an existing value in the
    // layout survives a save.
    if (element.Attribute("RadioGroup") != nullptr && !radio) {
        element.DeleteAttribute("RadioGroup");
    } else if (element.Attribute("RadioGroup") == nullptr && radio) {
        element.SetAttribute("RadioGroup", 1);
    }
    if (HasFlag(DialogItemFlag::Movable)) {
        element.SetAttribute("Move", 1);
    } else {
        element.DeleteAttribute("Move");
    }
}

// ---- tree operations ----

DialogItem* DialogItem::GetParent() const {
    // The parent is held as an id and looked up at each call; 0 stands for no parent.
    if (ParentId == 0 || system_ == nullptr) {
        return nullptr;
    }
    return system_->FindItem(ParentId);
}

void DialogItem::ForEachChild(const std::function<void(DialogItem&)>& action) const {
    if (!HasFlag(DialogItemFlag::HasChildren) || system_ == nullptr) {
        return;
    }
    // Iterates over a list of its own, so an action may change the tree meanwhile. The list holds
    // plain pointers, however: an action must not free a child that is still to be visited.
    std::vector<DialogItem*> children;
    system_->GetChildren(Id, children);
    for (DialogItem* child : children) {
        action(*child);
    }
}

DialogItem* DialogItem::FindChild(const std::string& name) const {
    if (!HasFlag(DialogItemFlag::HasChildren) || system_ == nullptr) {
        return nullptr;
    }
    std::vector<DialogItem*> children;
    system_->GetChildren(Id, children);
    for (DialogItem* child : children) {
        // Without the HasName test a search for an empty name would match the first unnamed child.
        // The first match is returned, and the search does not recurse.
        if (child->HasName() && child->GetName() == name) {
            return child;
        }
    }
    return nullptr;
}

void DialogItem::Move(std::int32_t dx, std::int32_t dy, bool moveViewport) {
    // Children hold absolute positions, not ones relative to the parent, so each must be shifted
    // by the same amount. They go first, and so do their move hooks.
    ForEachChild([dx, dy, moveViewport](DialogItem& child) { child.Move(dx, dy, moveViewport); });
    // An item of no area is a pure container: only what it holds moves.
    if (W != 0 && H != 0) {
        X = saturate(static_cast<std::int64_t>(X) + dx);
        Y = saturate(static_cast<std::int64_t>(Y) + dy);
        UpdateGeometry();
    }
    if (viewport_ && moveViewport) {
        const DialogRectF logical = viewport_->logical;
        SetViewport(logical.x + static_cast<float>(dx), logical.y + static_cast<float>(dy), logical.w, logical.h);
    }
    // Reached for a container without area too, although its own X and Y did not change.
    CallHookEvent(DialogHook::ItemMove, 0);
}

void DialogItem::Suspend() {
    // A second call would overwrite SavedFlags with the already stripped flags, and Restore could
    // no longer bring the item back.
    if (HasFlag(DialogItemFlag::Suspended)) {
        return;
    }
    ForEachChild([](DialogItem& child) { child.Suspend(); });
    // Must be taken before the next line clears Enabled and Visible.
    SavedFlags = Flags;
    Flags = (Flags & ~(DialogItemFlag::Enabled | DialogItemFlag::Visible)) | DialogItemFlag::Suspended;
}

void DialogItem::Restore() {
    if (!HasFlag(DialogItemFlag::Suspended)) {
        return;
    }
    ForEachChild([](DialogItem& child) { child.Restore(); });
    // The saved bits are merged in rather than assigned, so flags set directly during the
    // suspension survive, as do those AddFlags parked.
    Flags = (Flags & ~DialogItemFlag::Suspended) | SavedFlags;
}

bool DialogItem::TakeFocus() {
    if (system_ == nullptr || system_->GetFocusId() == Id) {
        return true;
    }
    // Read before SetFocus changes the holder; ReleaseFocus gives the focus back to this id.
    // Nothing is noted when nobody held it.
    const std::int32_t previous = system_->GetFocusId();
    system_->SetFocus(Id);
    if (previous != 0) {
        GetExData().previousFocusId = previous;
    }
    return true;
}

bool DialogItem::ReleaseFocus() {
    if (system_ == nullptr || system_->GetFocusId() != Id) {
        return false;
    }
    if (exData_) {
        system_->SetFocus(exData_->previousFocusId);
        // Forgotten once used, so that a later release does not send the focus to an outdated id.
        exData_->previousFocusId = 0;
    }
    return true;
}

// ---- default work functions ----

std::int32_t DialogItem::NotifyParent(std::uint32_t message) const {
    DialogItem* parent = GetParent();
    if (parent == nullptr) {
        return kWorkNotHandled;
    }
    // The parent receives ChildNotify with the original message as first parameter and this item's
    // id as second; the original parameters are not passed. DefaultWorker forwards ChildNotify
    // unchanged, so an ancestor further up still sees the id of the item where it began.
    return parent->Worker(parent, DialogMessage::ChildNotify, static_cast<std::intptr_t>(message), Id);
}

std::int32_t DialogItem::PassToParent(std::uint32_t message, std::intptr_t param1, std::intptr_t param2) const {
    DialogItem* parent = GetParent();
    if (parent == nullptr) {
        return kWorkNotHandled;
    }
    // Nothing is rewrapped here. With default workers the message climbs level by level until an
    // item without a parent answers that it was not handled.
    return parent->Worker(parent, message, param1, param2);
}

std::int32_t DialogItem::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                       std::intptr_t param2) {
    if (item == nullptr) {
        return kWorkNotHandled;
    }
    switch (message) {
    case DialogMessage::Create:
        // The pixel rectangle is brought up to date before the hook runs, so the hook can rely on
        // it.
        item->UpdateScreenRect();
        item->CallHookEvent(DialogHook::ItemCreate, 0);
        return kWorkNotHandled;
    case DialogMessage::LeftDown:
        return item->HandleLeftDown();
    case DialogMessage::Destroy:
    case DialogMessage::LeftHold:
    case DialogMessage::LeftUp:
    case DialogMessage::RightDown:
    case DialogMessage::RightHold:
    case DialogMessage::RightUp:
    case DialogMessage::Unnamed11:
    case DialogMessage::Unnamed12:
    case DialogMessage::MouseMove:
    case DialogMessage::MouseEnter:
    case DialogMessage::MouseLeave:
        // These messages concern one particular item, so the parent is told which child got them;
        // the group below is handed on as it came.
        return item->NotifyParent(message);
    case DialogMessage::WheelDown:
    case DialogMessage::WheelUp:
    case DialogMessage::ChildNotify:
    case DialogMessage::ToolTipsRefresh:
    case DialogMessage::ToolTipsRequest:
    case DialogMessage::Command:
    case DialogMessage::FocusGained:
    case DialogMessage::FocusLost:
        return item->PassToParent(message, param1, param2);
    case DialogMessage::KeyDown:
        // Keys travel the other way, down to the descendant whose hot key matches.
        return item->HandleHotKey(param1, param2);
    default:
        return kWorkNotHandled;
    }
}

std::int32_t DialogItem::HandleLeftDown() {
    // Items selected in the editor can be dragged without being movable; sliders are exempt from
    // that, but a slider flagged as movable still drags.
    const bool editorDrag = HasFlag(DialogItemFlag::EditorSelected) && !DialogClass::IsSlider(GetType());
    if ((HasFlag(DialogItemFlag::Movable) || editorDrag) && system_ != nullptr) {
        Flags |= DialogItemFlag::Dragging;
        // The anchor is the cursor in whole interface units; DefaultLoop moves the item by the
        // difference from it.
        DragAnchorX = truncateToInt(system_->logicalX);
        DragAnchorY = truncateToInt(system_->logicalY);
    }
    // The parent hears of the press whether or not a drag began.
    return NotifyParent(DialogMessage::LeftDown);
}

bool DialogItem::IsModifierSatisfied(std::int32_t keyCtrl) const {
    if (keyCtrl == kNoKey) {
        return true;
    }
    // Uses system_ unchecked: HandleHotKey, which calls this, has already returned if there is
    // none.
    const auto isDown = [this](std::int32_t code) { return system_->IsKeyDown(code); };
    // Either hand's shift, ctrl or alt will do; the right key's code follows
    // the left one's.
    if (keyCtrl == kKeyShift || keyCtrl == kKeyCtrl || keyCtrl == kKeyAlt) {
        // For shift this accepts code 12 or 13.
        return isDown(keyCtrl) || isDown(keyCtrl + 1);
    }
    return isDown(keyCtrl);
}

std::int32_t DialogItem::HandleHotKey(std::intptr_t key, std::intptr_t param2) {
    if (!HasFlag(DialogItemFlag::HasChildren) || system_ == nullptr) {
        return kWorkNotHandled;
    }
    std::vector<DialogItem*> descendants;
    system_->GetDescendants(Id, descendants);
    for (DialogItem* candidate : descendants) {
        if (candidate->Key == key && IsModifierSatisfied(candidate->KeyCtrl)) {
            // The first match in list order decides, and its answer is returned even if it did not
            // handle the key. Leaving at once also means the list is not used after the worker
            // ran, which may have changed the tree.
            return system_->CallWorker(candidate->Id, DialogMessage::KeyDown, key, param2);
        }
    }
    return kWorkNotHandled;
}

std::int32_t DialogItem::DefaultLoop(DialogItem* item) {
    if (item == nullptr) {
        return 0;
    }
    DialogSystem* system = item->system_;
    if (item->HasFlag(DialogItemFlag::Dragging) && system != nullptr) {
        // A press time of 0 means the button is up, which ends the drag in the branch below.
        if (system->leftPressTimeMs != 0) {
            const std::int32_t cx = truncateToInt(system->logicalX);
            const std::int32_t cy = truncateToInt(system->logicalY);
            // With the anchor at 100 and the cursor at 107.9, the item moves by 7 and the anchor
            // becomes 107. At 108.1 it moves by 1 more, so cutting off fractions does not add up
            // to a lag.
            item->Move(saturate(static_cast<std::int64_t>(cx) - item->DragAnchorX),
                       saturate(static_cast<std::int64_t>(cy) - item->DragAnchorY), true);
            item->DragAnchorX = cx;
            item->DragAnchorY = cy;
        } else {
            item->Flags &= ~DialogItemFlag::Dragging;
        }
    }
    if (item->exData_ && item->exData_->lifeCounter > 0) {
        // A counter of 1 runs out in this very step; items whose counter is 0 have no limit and
        // skip the block.
        if (--item->exData_->lifeCounter == 0) {
            if (system != nullptr) {
                system->DeleteItem(item);
            }
            // Leave at once: the item may be gone after DeleteItem, so nothing below may touch it.
            return 0;
        }
    }
    if (DialogClass::IsButtonFamily(item->GetType())) {
        item->StepFlash();
    }
    return 0;
}

// ---- editor caption and drawing ----

void DialogItem::GetEditorCaption(std::string& out) const {
    // Appends to out without clearing it. A button named Ok yields <Button \c<250 250 250>Ok\b >.
    // The name comes before the global name, and an item with neither shows its editor label.
    out += elementToken(GetType());
    if (HasName()) {
        appendColored(out, "250 250 250", GetName());
    } else if (HasGlobalName()) {
        appendColored(out, "200 200 200", GetGlobalName());
    } else {
        appendColored(out, "250 250 250", GetEditorLabel());
    }
    const char* debugInfo = layoutElement_ != nullptr ? layoutElement_->Attribute("DebugInfo") : nullptr;
    if (debugInfo != nullptr && *debugInfo != '\0') {
        out += ' ';
        out += debugInfo;
    }
    out += " >";
}

void DialogItem::DrawOutline() const {
    const DialogRectF& r = screenRect_;
    engine::DrawPrimitives::setDrawColor4F(1.0f, 1.0f, 1.0f, 1.0f);
    // The item's y runs down and the drawing's runs up. FlipY of the item's top gives the upper
    // edge, and the height is subtracted for the lower one: 700 with height 50 spans 650 to 700.
    engine::DrawPrimitives::drawRect(engine::Vec2(r.x, FlipY(r.y) - r.h), engine::Vec2(r.x + r.w, FlipY(r.y)));
}

void DialogItem::Draw() {
    // What the renderer still queues was meant to lie under the highlight.
    engine::Director::getInstance()->getRenderer()->flush();
    // The blend state is read from GL before it is changed, so that it can be put back at the end.
    const GLboolean blendWasOn = glIsEnabled(GL_BLEND);
    GLint source = GL_ONE;
    GLint destination = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    engine::GLStateCache::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // An item without area gets no highlight of its own, but its viewport is still outlined below.
    if (W != 0 && H != 0) {
        DrawOutline();
        const DialogRectF& r = screenRect_;
        const float bottom = FlipY(r.y) - r.h;
        const float top = FlipY(r.y);
        // The corners run round the rectangle in order; swapping two of them would make the
        // polygon cross itself.
        const engine::Vec2 corners[] = {engine::Vec2(r.x, bottom), engine::Vec2(r.x + r.w, bottom),
                                        engine::Vec2(r.x + r.w, top), engine::Vec2(r.x, top)};
        engine::DrawPrimitives::setDrawColor4F(kFillRed, kFillOther, kFillOther, kFillOther);
        engine::DrawPrimitives::drawSolidPoly(corners, 4);
    }
    if (viewport_) {
        const DialogRectF& v = viewport_->pixels;
        engine::DrawPrimitives::setDrawColor4F(1.0f, kViewportGreenBlue, kViewportGreenBlue, 1.0f);
        engine::DrawPrimitives::drawRect(engine::Vec2(v.x, FlipY(v.y) - v.h), engine::Vec2(v.x + v.w, FlipY(v.y)));
    }

    if (blendWasOn == GL_TRUE) {
        engine::GLStateCache::blendFunc(static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(destination));
    } else {
        // These factors replace what is there with the source, which gives the same picture as
        // blending switched off.
        engine::GLStateCache::blendFunc(GL_ONE, GL_ZERO);
    }
}
