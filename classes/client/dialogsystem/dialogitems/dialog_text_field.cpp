/*
 * Runs a text input as a dialog item that wraps an engine text field node. Load only stores
 * settings; the Create message makes BuildNode turn them into a node, and Destroy or the
 * destructor gives it up through ReleaseNode. Messages enter at DefaultWorker, which handles keys,
 * clicks and focus, while typed text comes from the node through the delegate methods, where the
 * length limit is kept. DefaultLoop updates the node and DefaultShow draws it. With no GL view
 * node_ stays null, so the message, loop and show handlers test it before use.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"

#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/client_services.h"
#include "classes/common/engine_helper.h"
#include "classes/platforms/platform.h"
#include "engine/core/log.h"
#include "engine/core/utf8_string.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view_impl.h"
#include "engine/platform/system_font_locator.h"
#include "engine/scene/camera.h"
#include "os/keyboard_layout.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Sections: making and loading; the node; text and the clipboard; keys
// and messages; the update step and drawing.

namespace {

// Engine key codes the field answers.
constexpr std::int32_t kKeyEscape = 6;
constexpr std::int32_t kKeyTab = 8;
constexpr std::int32_t kKeyLeftCtrl = 14;
constexpr std::int32_t kKeyRightCtrl = 15;
constexpr std::int32_t kKeyKeypadEnter = 35;
constexpr std::int32_t kKeyC = 126;
constexpr std::int32_t kKeyV = 145;
constexpr std::int32_t kKeyEnter = 164;

// The font of a field whose dialog system has no font at all.
constexpr const char* kFallbackFontFamily = "DejaVu Sans";
// The size, as a share of the field's height, of a field whose font set
// gives none (a layout that names no font set, or an unknown one).
constexpr float kFallbackSizeShare = 0.7f;

// Null for a null item and for an item that is no text field, so callers need only one test.
DialogTextField* asField(DialogItem* item) {
    return item != nullptr ? item->AsTextField() : nullptr;
}

// Serves both axes: low and high are the axis's own words, and the horizontal constants can be
// returned for the vertical axis because left and top are both 0, center 1 and right and bottom 2.
// Those values must stay equal. A missing or unknown word keeps the current value.
std::int32_t readAlignment(const char* text, std::int32_t current, const char* low, const char* high) {
    if (text == nullptr) {
        return current;
    }
    if (std::strcmp(text, "CENTER") == 0) {
        return DialogTextField::kAlignCenter;
    }
    if (std::strcmp(text, low) == 0) {
        return DialogTextField::kAlignLeft;
    }
    if (std::strcmp(text, high) == 0) {
        return DialogTextField::kAlignRight;
    }
    return current;
}

// Center also takes in a value outside the three constants, as it does in verticalOf.
engine::TextHAlignment horizontalOf(std::int32_t align) {
    switch (align) {
    case DialogTextField::kAlignLeft:
        return engine::TextHAlignment::LEFT;
    case DialogTextField::kAlignRight:
        return engine::TextHAlignment::RIGHT;
    default:
        return engine::TextHAlignment::CENTER;
    }
}

engine::TextVAlignment verticalOf(std::int32_t align) {
    switch (align) {
    case DialogTextField::kVAlignTop:
        return engine::TextVAlignment::TOP;
    case DialogTextField::kVAlignBottom:
        return engine::TextVAlignment::BOTTOM;
    default:
        return engine::TextVAlignment::CENTER;
    }
}

// A colour that no style gave (the fields start at 0, 0, 0, 0) would draw
// the text and the placeholder fully transparent, and the player would type
// blind: the engine's own colour is shown instead.
engine::Color4B shownColor(const ColorRGBA& color, const engine::Color4B& fallback) {
    if (color.a == 0) {
        return fallback;
    }
    return engine::Color4B{color.r, color.g, color.b, color.a};
}

// The part that two rectangles share; no width or height when none.
DialogRectF intersection(const DialogRectF& a, const DialogRectF& b) {
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.w, b.x + b.w);
    const float bottom = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that lie apart give a negative difference, held at 0 here: spans 0 to 10 and 30
    // to 50 give left 30 and right 10, so the width is 0 and not -20.
    return DialogRectF{left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

// An empty path is returned when the system has no such family either.
std::string fallbackFontFile() {
    engine::SystemFontLocator locator;
    engine::SystemFontLocator::FontFile font;
    return locator.locate(kFallbackFontFamily, font) ? font.path : std::string();
}

} // namespace

// --- making and loading

DialogTextField::DialogTextField(DialogSystem* system) : DialogItem(system) {
    // The item's three handlers are set to this class's static functions, which find the field
    // again through asField.
    Worker = &DialogTextField::DefaultWorker;
    WorkerLoop = &DialogTextField::DefaultLoop;
    WorkerShow = &DialogTextField::DefaultShow;
}

// Covers a field deleted without a Destroy message: the node holds this object as its delegate,
// and a locked keyboard layout would otherwise stay locked.
DialogTextField::~DialogTextField() {
    ReleaseNode();
}

// An attribute that is absent leaves its field as it was, so defaults and earlier values survive.
// A node that already exists does not change until BuildNode runs again.
void DialogTextField::Load(const tinyxml2::XMLElement* element) {
    DialogItem::Load(element);
    if (element == nullptr) {
        return;
    }
    if (const char* text = element->Attribute("FontSet")) {
        FontSet = text;
    }
    element->QueryBoolAttribute("Secure", &Secure);
    element->QueryBoolAttribute("EngLang", &EngLang);
    if (const char* text = element->Attribute("PlaceHolderKey")) {
        PlaceHolderKey = text;
    }
    if (const char* text = element->Attribute("Sprite")) {
        Sprite.name = text;
    }
    std::int32_t length = 0;
    if (const char* text = element->Attribute("MaxLength"); text != nullptr && std::sscanf(text, "%d", &length) == 1) {
        // Zero becomes 1, and a negative or too large number becomes the limit: "30" gives 30,
        // "-5" and "5000" both give 2048. Text that does not start with a number never gets here
        // and keeps the old MaxLength.
        MaxLength = length == 0 ? 1 : (length < 0 || length > kMaxLengthLimit ? kMaxLengthLimit : length);
    }
    Align = readAlignment(element->Attribute("Align"), Align, "LEFT", "RIGHT");
    VAlign = readAlignment(element->Attribute("VAlign"), VAlign, "TOP", "BOTTOM");
}

// --- the node

// An index outside the font list would end the program; the first font (or
// the system's DejaVu Sans when there is none) serves instead.
std::string DialogTextField::FontFileOf(std::int32_t fontIndex) const {
    const DialogSystem* system = GetDialogSystem();
    const std::vector<FontRecord>& fonts =
        system != nullptr ? system->GetFontRecords() : GetDialogServices().GetFontRecords();
    if (fontIndex >= 0 && fontIndex < static_cast<std::int32_t>(fonts.size())) {
        return fonts[static_cast<std::size_t>(fontIndex)].fontFile;
    }
    engine::log("DialogTextField %d: font %d is not in the font list of %zu: the first font is used", Id, fontIndex,
                fonts.size());
    return fonts.empty() ? fallbackFontFile() : fonts.front().fontFile;
}

void DialogTextField::BuildNode() {
    // The old node goes first, so a second build does not leak it, and a build that stops early
    // leaves the field with no node rather than an outdated one.
    ReleaseNode();
    // The node's glyphs need the GL context that comes with the director's
    // view: without one (a tool, a headless test) the field has no node.
    engine::Director* director = engine::Director::getInstanceIfExists();
    if (director == nullptr || director->getOpenGLView() == nullptr) {
        return;
    }
    const DialogSystem* system = GetDialogSystem();
    // An unknown name leaves the empty record: font 0, size 0.
    ::FontSet font{};
    if (system != nullptr) {
        system->FindFontSet(FontSet, font);
    }
    const float scale = system != nullptr ? system->GetInterfaceScale() : GetDialogServices().GetInterfaceScale();
    // A size of 0 draws no glyph at all: the field would take typed text
    // and show none of it.
    const float size = font.size > 0 ? static_cast<float>(font.size) : kFallbackSizeShare * static_cast<float>(H);
    const auto& getText = system != nullptr ? system->GetClientServices().getText : nullptr;
    std::string placeholder;
    if (!PlaceHolderKey.empty()) {
        // The dialog system's own lookup is used when it is set; otherwise, or with no system, the
        // global one answers.
        placeholder = getText ? getText(PlaceHolderKey) : ClientGetText(PlaceHolderKey.c_str());
    }
    // The node's size is read from the screen rectangle just below, so that must be brought up to
    // date first.
    UpdateScreenRect();
    const DialogRectF& r = GetScreenRect();
    node_ = engine::TextFieldTTF::createWithPlaceholder(placeholder, engine::Size(r.w, r.h), horizontalOf(Align),
                                                        FontFileOf(font.fontIndex), size * scale);
    if (node_ == nullptr) {
        engine::log("DialogTextField %d: the text node could not be made", Id);
        return;
    }
    // This reference is the field's own, since no scene holds the node. ReleaseNode gives it back.
    node_->retain();
    SetNodeAlignment();
    // The anchor is the top left corner, which is the point UpdateGeometry positions. Another
    // anchor would shift the text away from its background.
    node_->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
    if (!node_->getString().empty()) {
        node_->applyTextColor(shownColor(textColor, engine::TextFieldTTF::kDefaultTextColor));
    }
    node_->setTextColor(shownColor(textColor, engine::TextFieldTTF::kDefaultTextColor));
    node_->setPlaceholderColor(shownColor(placeHolderColor, engine::TextFieldTTF::kDefaultPlaceholderColor));
    node_->setPasswordMode(Secure);
    // The node keeps a plain pointer to this field, so ReleaseNode must clear it before the field
    // goes away.
    node_->setDelegate(this);
    // The cursor is shown only when the platform's flags contain a desktop bit.
    node_->setCursorEnabled((Tarnhold::Platform::getInstance()->getFlags() & Tarnhold::kDesktopPlatforms) != 0);
    if (!Sprite.name.empty()) {
        background_.LoadRecord(&Sprite);
    }
    // Comes after the background is loaded, because a background without frames is not given a
    // rectangle.
    UpdateGeometry();
}

// Needs a node. The horizontal value was already passed when the node was made, but the vertical
// one is set only here. Each is written only when it differs.
void DialogTextField::SetNodeAlignment() {
    if (node_->getHorizontalAlignment() != horizontalOf(Align)) {
        node_->setHorizontalAlignment(horizontalOf(Align));
    }
    if (node_->getVerticalAlignment() != verticalOf(VAlign)) {
        node_->setVerticalAlignment(verticalOf(VAlign));
    }
}

// Can be called again without harm to the state: the pointer and the lock flag are reset, so a
// second call finds nothing to release or restore.
void DialogTextField::ReleaseNode() {
    if (node_ != nullptr) {
        // The delegate is cleared before the detach, so the node cannot call back into a field
        // that may be in its destructor. onTextFieldDetach is therefore not reached from here, and
        // the keyboard layout is restored by hand below.
        node_->setDelegate(nullptr);
        node_->detachWithIME();
        node_->release();
        node_ = nullptr;
    }
    if (layoutLocked_) {
        os::restoreKeyboardGroup(previousGroup_);
        layoutLocked_ = false;
    }
    background_.Clear();
}

void DialogTextField::UpdateGeometry() {
    UpdateScreenRect();
    const DialogRectF& r = GetScreenRect();
    if (node_ != nullptr) {
        // FlipY turns the rectangle's y, counted from the top, into the engine's, counted from the
        // bottom. Both coordinates are rounded to whole pixels.
        node_->setPosition(engine::Vec2(std::round(r.x), std::round(FlipY(r.y))));
    }
    if (background_.GetFrameCount() != 0) {
        // The margin is added on both sides, so the width grows by twice its value: x 100 and
        // width 200 become x 96 and width 208. DrawNode cuts the text to the same box.
        background_.SetRect(r.x - kBackgroundMarginPx, r.y, r.w + 2.0f * kBackgroundMarginPx, r.h, true);
    }
}

// --- the delegate

// The layout goes back to the player's own when the field lets the input
// go (see onTextFieldDetach).
bool DialogTextField::onTextFieldAttach(engine::TextFieldTTF* /*sender*/) {
    // A second attach while the layout is locked must not lock again: previousGroup_ would then
    // take the US layout as the player's own. A click can ask for the attach twice, once itself
    // and once through the focus message.
    if (EngLang && !layoutLocked_) {
        previousGroup_ = os::lockUsKeyboardLayout();
        // A negative group means that the lock failed, so there is nothing to restore later.
        layoutLocked_ = previousGroup_ >= 0;
    }
    return false;
}

bool DialogTextField::onTextFieldDetach(engine::TextFieldTTF* /*sender*/) {
    if (layoutLocked_) {
        os::restoreKeyboardGroup(previousGroup_);
        layoutLocked_ = false;
    }
    return false;
}

// Enter never enters the text; an insertion that would bring the text to
// MaxLength code points is refused whole.
bool DialogTextField::onTextFieldInsertText(engine::TextFieldTTF* sender, const char* text, std::size_t length) {
    // True refuses the insertion, false lets the node go on with it.
    if (text == nullptr) {
        return true;
    }
    if (length == 1 && text[0] == '\n') {
        return true;
    }
    const std::string current = sender != nullptr ? sender->getString() : GetText();
    // Lengths are counted in code points, not bytes, so an accented letter of two bytes counts as
    // one. With MaxLength 5 and three code points present, one more gives 4 and is accepted, while
    // two more give 5 and are refused.
    const std::int64_t total = static_cast<std::int64_t>(engine::Utf8String(current).length()) +
                               engine::Utf8String(std::string(text, length)).length();
    return total >= MaxLength;
}

// --- text and the clipboard

std::string DialogTextField::GetText() const {
    return node_ != nullptr ? node_->getString() : std::string();
}

void DialogTextField::SetTextFormat(const char* format, ...) {
    if (node_ == nullptr || format == nullptr) {
        return;
    }
    char buffer[kFormatBufferBytes];
    va_list args;
    va_start(args, format);
    // A longer result is cut to the buffer and still ends with a zero.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    node_->setString(buffer);
}

void DialogTextField::InsertText(const std::string& text) {
    if (node_ != nullptr && !text.empty()) {
        node_->insertText(text.c_str(), text.size());
    }
}

// A password field never gives its text away.
void DialogTextField::CopyToClipboard() const {
    const std::string text = GetText();
    if (!Secure && !text.empty()) {
        engine::setClipboardText(text);
    }
}

void DialogTextField::PasteFromClipboard() {
    const std::string pasted = engine::getClipboardText();
    if (pasted.empty()) {
        return;
    }
    const std::int64_t total =
        static_cast<std::int64_t>(engine::Utf8String(pasted).length()) + engine::Utf8String(GetText()).length();
    // The same count and bound as in onTextFieldInsertText, so a paste goes in whole or not at
    // all: with MaxLength 8 and three code points present, four more fit and five do not.
    if (total < MaxLength) {
        InsertText(pasted);
    }
}

// --- keys and messages

bool DialogTextField::ControlHeld() const {
    const DialogSystem* system = GetDialogSystem();
    return system != nullptr && (system->IsKeyDown(kKeyLeftCtrl) || system->IsKeyDown(kKeyRightCtrl));
}

void DialogTextField::LeaveWith(std::int32_t notice) {
    // Focus is released before the parent is told, so a parent that answers by focusing another
    // item, as after Tab, does not have that choice undone here.
    ReleaseFocus();
    DialogSystem* system = GetDialogSystem();
    // A ParentId of 0 means no parent, and the lookup skips a parent that is no longer in the
    // system.
    if (system != nullptr && ParentId != 0 && system->FindItem(ParentId) != nullptr) {
        system->CallWorker(ParentId, DialogMessage::ChildNotify, notice, Id);
    }
}

// Reports each key as handled, even one it does not answer, so DefaultWorker never passes a key
// press on to the base item. Characters do not come this way: they reach the text through the
// node's insertion.
std::int32_t DialogTextField::OnKeyDown(std::int32_t key) {
    switch (key) {
    case kKeyEscape:
        LeaveWith(DialogMessage::TextFieldEscape);
        break;
    case kKeyTab:
        LeaveWith(DialogMessage::TextFieldTab);
        break;
    case kKeyKeypadEnter:
    case kKeyEnter:
        LeaveWith(DialogMessage::TextFieldEnter);
        // Only Enter also fires a hook event, and it does so after the parent's notice.
        CallHookEvent(DialogHook::TextFieldEnter, 0);
        break;
    case kKeyC:
        if (ControlHeld()) {
            CopyToClipboard();
        }
        break;
    case kKeyV:
        if (ControlHeld()) {
            PasteFromClipboard();
        }
        break;
    default:
        break;
    }
    return kWorkHandled;
}

void DialogTextField::OnLeftDown(std::intptr_t recordParam) {
    if (node_ == nullptr) {
        return;
    }
    node_->attachWithIME();
    // The parameter carries the address of the input record. With 0 there is no click point, so
    // the field takes the input and leaves the cursor where it was.
    if (recordParam != 0) {
        const auto* record = reinterpret_cast<const DialogInputRecord*>(recordParam);
        node_->setCursorFromPoint(engine::Vec2(record->x, FlipY(record->y)), engine::Camera::getDefaultCamera());
    }
    TakeFocus();
}

std::int32_t DialogTextField::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                            std::intptr_t param2) {
    DialogTextField* field = asField(item);
    // A null item or one of another type still gets the base treatment.
    if (field == nullptr) {
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }
    switch (message) {
    case DialogMessage::KeyDown:
        return field->OnKeyDown(static_cast<std::int32_t>(param1));
    case DialogMessage::Create:
        // Messages other than KeyDown do the field's own work first and then go on to the base
        // worker at the end.
        field->BuildNode();
        break;
    case DialogMessage::Destroy:
        field->ReleaseNode();
        break;
    case DialogMessage::LeftDown:
        field->OnLeftDown(param1);
        break;
    case DialogMessage::FocusGained:
        if (field->node_ != nullptr) {
            field->node_->attachWithIME();
        }
        break;
    case DialogMessage::FocusLost:
        if (field->node_ != nullptr) {
            field->node_->detachWithIME();
        }
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// --- the update step and drawing

std::int32_t DialogTextField::DefaultLoop(DialogItem* item) {
    DialogItem::DefaultLoop(item);
    DialogTextField* field = asField(item);
    if (field == nullptr || field->node_ == nullptr) {
        return 0;
    }
    const engine::Director* director = engine::Director::getInstanceIfExists();
    // The node is in no scene, so nothing else passes it the frame time. Without a director it is
    // updated with a step of 0.
    field->node_->update(director != nullptr ? director->getDeltaTime() : 0.0f);
    return 0;
}

std::int32_t DialogTextField::DefaultShow(DialogItem* item) {
    DialogTextField* field = asField(item);
    if (field != nullptr && field->node_ != nullptr) {
        field->DrawNode();
    }
    return 1;
}

void DialogTextField::DrawNode() {
    const ItemViewport* viewport = GetViewport();
    const DialogRectF clip = viewport != nullptr ? viewport->pixels : DialogRectF{};
    if (background_.GetFrameCount() != 0) {
        ScissorClip scope(clip.x, clip.y, clip.w, clip.h);
        background_.Draw();
    }
    // The text stays inside the field's box (the rectangle its background
    // covers): a text longer than the field, or a caret past its end, is
    // cut there instead of running over its neighbours.
    const DialogRectF& r = GetScreenRect();
    DialogRectF box{r.x - kBackgroundMarginPx, r.y, r.w + 2.0f * kBackgroundMarginPx, r.h};
    if (viewport != nullptr) {
        // The box is also held inside the viewport: a box from x 96 to 304 in a viewport that ends
        // at 250 is drawn from 96 to 250, so 154 wide.
        box = intersection(box, clip);
    }
    engine::Director* director = engine::Director::getInstanceIfExists();
    // With nothing of the box visible, the visit is skipped altogether.
    if (director != nullptr && box.w > 0.0f && box.h > 0.0f) {
        ScissorClip scope(box.x, box.y, box.w, box.h);
        // No parent visits this node, so it is handed the current model view matrix, and the dirty
        // flag makes it work out its transform from that matrix on each draw.
        node_->visit(director->getRenderer(), director->getMatrix(engine::Director::MatrixStackType::MODELVIEW),
                     engine::Node::FLAGS_TRANSFORM_DIRTY);
    }
    const DialogSystem* system = GetDialogSystem();
    // The callback may be unset, so it is tested before it is called. The outline is drawn after
    // both clips have ended.
    if (system != nullptr && system->GetClientServices().isDebugEnabled &&
        system->GetClientServices().isDebugEnabled()) {
        DrawOutline();
    }
}
