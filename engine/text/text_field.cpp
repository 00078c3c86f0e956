// The text field. Sections: creation, text and colours, the input method,
// editing, the caret.

#include "engine/text/text_field.h"

#include "engine/core/scheduler.h"
#include "engine/core/utf8_string.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/sprite.h"
#include "engine/text/font_freetype.h"

#include <algorithm>

namespace engine {

namespace {

constexpr char kLineFeed = '\n';
// Tells the label's layout that the next letter (the caret) keeps the pen.
constexpr char kNoAdvanceMark = '\b';
constexpr std::uint8_t kContinuationFirst = 0x80;
constexpr std::uint8_t kContinuationLast = 0xBF;

bool isContinuationByte(char byte) {
    auto value = static_cast<std::uint8_t>(byte);
    return value >= kContinuationFirst && value <= kContinuationLast;
}

// UTF-8 characters before the first zero byte.
std::int32_t countCharacters(const std::string& text) {
    // Each byte that is not a continuation byte starts a character, so "aé", with bytes 61 C3 A9,
    // counts as 2. The bytes are not checked for valid UTF-8.
    std::int32_t count = 0;
    for (char byte : text) {
        if (byte == '\0') {
            break;
        }
        if (!isContinuationByte(byte)) {
            ++count;
        }
    }
    return count;
}

// Bytes of the last character: its lead byte and the continuation bytes
// after it.
std::size_t lastCharacterLength(const std::string& text) {
    // Walks back from the last byte: for 61 C3 A9 it passes A9, stops at C3 and returns 2. The
    // text must not be empty, as the result would still be 1; deleteBackward returns early in that
    // case.
    std::size_t length = 1;
    while (length < text.size() && isContinuationByte(text[text.size() - length])) {
        ++length;
    }
    return length;
}

void showImeKeyboard(bool visible) {
    if (GLView* view = Director::getInstance()->getOpenGLView()) {
        view->setImeKeyboardVisible(visible);
    }
}

} // namespace

// --- creation --------------------------------------------------------------------

TextFieldTTF* TextFieldTTF::createWithPlaceholder(const std::string& placeholder, const Size& dimensions,
                                                  TextHAlignment alignment, const std::string& fontName,
                                                  float fontSize) {
    auto* field = new TextFieldTTF();
    field->setDimensions(dimensions.width, dimensions.height);
    if (alignment != field->getHorizontalAlignment() || field->getVerticalAlignment() != TextVAlignment::CENTER) {
        field->setAlignment(alignment, TextVAlignment::CENTER);
    }
    if (!field->initWithPlaceholder("", fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    if (!placeholder.empty()) {
        field->setPlaceholder(placeholder);
    }
    return field;
}

TextFieldTTF* TextFieldTTF::createWithPlaceholder(const std::string& placeholder, const std::string& fontName,
                                                  float fontSize) {
    auto* field = new TextFieldTTF();
    if (!field->initWithPlaceholder("", fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    if (!placeholder.empty()) {
        field->setPlaceholder(placeholder);
    }
    return field;
}

TextFieldTTF::TextFieldTTF() : Label(TextHAlignment::LEFT, TextVAlignment::TOP) {}

TextFieldTTF::~TextFieldTTF() = default;

bool TextFieldTTF::initWithPlaceholder(const std::string& placeholder, const std::string& fontName, float fontSize) {
    placeholder_ = placeholder;
    bool trueType = false;
    // A font name that exists as a file is tried as a TrueType font. When there is no such file,
    // or setTTFConfig refuses it, the same name is used as a system font, so initialisation
    // returns true either way.
    if (FileUtils::getInstance()->fileExists(fontName)) {
        TTFConfig config = getTTFConfig();
        config.fontFilePath = fontName;
        config.fontSize = fontSize;
        config.glyphs = GlyphCollection::DYNAMIC;
        trueType = setTTFConfig(config);
    }
    if (!trueType) {
        setSystemFontName(fontName);
        setSystemFontSize(fontSize);
    }
    applyTextColor(placeholderColor_);
    Label::setString(placeholder_);
    if (getLabelType() == LabelType::TTF) {
        setCursorEnabled(true);
    }
    return true;
}

// --- text and colours ----------------------------------------------------------------

void TextFieldTTF::setString(const std::string& text) {
    // inputText_ keeps the real text while displayed holds what the label shows, so password marks
    // and the caret stay out of the input. In password mode "aé" with the mark "*" is displayed as
    // "**".
    std::string displayed;
    std::int32_t count = 0;
    if (!text.empty()) {
        inputText_ = text;
        displayed = inputText_;
        count = countCharacters(inputText_);
        if (passwordMode_) {
            displayed.clear();
            for (std::int32_t i = 0; i < count; ++i) {
                displayed += passwordMark_;
            }
        }
    } else {
        inputText_.clear();
    }
    if (cursorEnabled_) {
        // charCount_ still holds the count from before this call. A different count sends the
        // caret to the end, so the editing methods that place the caret set charCount_ to the new
        // count beforehand. Text of the same length leaves the caret alone.
        if (count != charCount_) {
            cursorPosition_ = static_cast<std::uint32_t>(count);
        }
        // Every letter is built again, the caret's included.
        removeAllChildrenWithCleanup(false);
    }
    if (!inputText_.empty() || (cursorEnabled_ && attached_)) {
        insertCaret(displayed);
        applyTextColor(colorText_);
        Label::setString(displayed);
    } else {
        applyTextColor(placeholderColor_);
        Label::setString(placeholder_);
    }
    charCount_ = count;
}

bool TextFieldTTF::isCaretLabelType() const {
    return getLabelType() == LabelType::TTF || getLabelType() == LabelType::BMFONT;
}

// Adds the caret to the displayed text as a real character at cursorPosition_, which counts
// characters, not bytes. With "abc" and position 1 a TTF label gets "a", the no-advance mark,
// cursorChar_, then "bc"; update relies on that order to find the caret's letter. A position past
// the displayed characters is pulled back to the end.
void TextFieldTTF::insertCaret(std::string& displayed) {
    if (!cursorEnabled_ || !attached_) {
        return;
    }
    std::string caret;
    if (isCaretLabelType()) {
        caret += kNoAdvanceMark;
    }
    caret += cursorChar_;
    if (displayed.empty()) {
        displayed = caret;
        return;
    }
    Utf8String characters(displayed);
    cursorPosition_ = std::min(cursorPosition_, static_cast<std::uint32_t>(characters.length()));
    characters.insert(static_cast<std::int32_t>(cursorPosition_), caret);
    displayed = characters.toString(characters.length());
}

void TextFieldTTF::applyTextColor(const Color4B& color) {
    if (getLabelType() == LabelType::BMFONT) {
        setColor(Color3B(color.r, color.g, color.b));
    } else {
        Label::setTextColor(color);
    }
}

void TextFieldTTF::setTextColor(const Color4B& color) {
    colorText_ = color;
    if (!inputText_.empty()) {
        applyTextColor(colorText_);
    }
}

void TextFieldTTF::setPlaceholderColor(const Color4B& color) {
    placeholderColor_ = color;
    if (inputText_.empty()) {
        applyTextColor(placeholderColor_);
    }
}

void TextFieldTTF::setPlaceholderColor(const Color3B& color) {
    setPlaceholderColor(Color4B{color.r, color.g, color.b, 255});
}

void TextFieldTTF::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    // While the field is attached the new placeholder is just stored; didDetachWithIME rebuilds
    // the text and shows it if the input is still empty.
    if (inputText_.empty() && !attached_) {
        applyTextColor(placeholderColor_);
        Label::setString(placeholder_);
    }
}

void TextFieldTTF::setPasswordMode(bool enabled) {
    if (enabled != passwordMode_) {
        passwordMode_ = enabled;
        // The same input goes through setString again to swap marks and plain characters. Its
        // count is unchanged, so the caret keeps its position.
        setString(inputText_);
    }
}

void TextFieldTTF::setPasswordStyleText(const std::string& mark) {
    if (mark.empty() || mark == passwordMark_) {
        return;
    }
    passwordMark_ = mark;
    setString(inputText_);
}

void TextFieldTTF::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (delegate_ != nullptr && delegate_->onTextFieldVisit(this, renderer, parentTransform, parentFlags)) {
        return;
    }
    Label::visit(renderer, parentTransform, parentFlags);
}

// --- the input method -------------------------------------------------------------------

bool TextFieldTTF::attachWithIME() {
    if (!IMEDelegate::attachWithIME()) {
        return false;
    }
    showImeKeyboard(true);
    return true;
}

bool TextFieldTTF::detachWithIME() {
    if (!IMEDelegate::detachWithIME()) {
        return false;
    }
    showImeKeyboard(false);
    return true;
}

bool TextFieldTTF::canAttachWithIME() {
    // The delegate's answer is reversed: true from onTextFieldAttach refuses the attach. Without a
    // delegate it is allowed; canDetachWithIME follows the same rule.
    return delegate_ == nullptr || !delegate_->onTextFieldAttach(this);
}

bool TextFieldTTF::canDetachWithIME() {
    return delegate_ == nullptr || !delegate_->onTextFieldDetach(this);
}

void TextFieldTTF::didAttachWithIME() {
    if (attached_) {
        return;
    }
    // The flag is set before setString, which reads it to decide whether the caret is inserted.
    // The caret starts at the end of the text.
    attached_ = true;
    if (cursorEnabled_) {
        cursorPosition_ = static_cast<std::uint32_t>(charCount_);
        cursorShowingTime_ = kCursorShowTime;
    }
    setString(inputText_);
}

void TextFieldTTF::didDetachWithIME() {
    if (!attached_) {
        return;
    }
    attached_ = false;
    setString(inputText_);
}

// --- editing --------------------------------------------------------------------------------

void TextFieldTTF::appendString(const std::string& text) {
    insertText(text.data(), text.size());
}

void TextFieldTTF::insertText(const char* text, std::size_t length) {
    std::string inserted(text, length);
    // The first line feed ends the input. For "ab", a line feed and "cd", "ab" is inserted, "cd"
    // is dropped, and the field detaches unless the delegate returns true for the line feed. If
    // the delegate takes "ab" itself, the method returns before the line feed is handled.
    const std::size_t lineFeed = inserted.find(kLineFeed);
    if (lineFeed != std::string::npos) {
        inserted.erase(lineFeed);
    }
    if (!inserted.empty()) {
        if (delegate_ != nullptr && delegate_->onTextFieldInsertText(this, inserted.data(), inserted.size())) {
            return;
        }
        const std::int32_t insertedCount = countCharacters(inserted);
        // The count is raised first, because moveCursor ignores positions beyond charCount_ and
        // setString moves the caret to the end when the count differs. Inserting "xy" into "abc"
        // at position 1 gives count 5 and caret 3; setString then counts 5 in "axybc" and leaves
        // the caret there.
        charCount_ += insertedCount;
        if (cursorEnabled_) {
            Utf8String characters(inputText_);
            characters.insert(static_cast<std::int32_t>(cursorPosition_), inserted);
            moveCursor(cursorPosition_ + static_cast<std::uint32_t>(insertedCount));
            setString(characters.toString(characters.length()));
        } else {
            setString(inputText_ + inserted);
        }
    }
    if (lineFeed == std::string::npos) {
        return;
    }
    if (delegate_ != nullptr && delegate_->onTextFieldInsertText(this, "\n", 1)) {
        return;
    }
    detachWithIME();
}

void TextFieldTTF::deleteBackward() {
    if (inputText_.empty()) {
        return;
    }
    // With the caret the character before it goes, and nothing at all when
    // the caret stands before the first character.
    if (cursorEnabled_ && cursorPosition_ == 0) {
        return;
    }
    std::string removed;
    Utf8String characters(inputText_);
    const bool caretEdit = cursorEnabled_ && characters.length() > 0;
    if (caretEdit) {
        // The caret stands after the character to remove, hence the minus one: in "abc" with
        // position 2 the index is 1 and "b" goes. The position is clamped so that the index stays
        // inside the text.
        auto index = std::min(static_cast<std::int32_t>(cursorPosition_), characters.length()) - 1;
        removed = characters.chars()[static_cast<std::size_t>(index)];
    } else {
        removed = inputText_.substr(inputText_.size() - lastCharacterLength(inputText_));
    }
    // The delegate is asked about the bytes that will really go.
    if (delegate_ != nullptr && delegate_->onTextFieldDeleteBackward(this, removed.data(), removed.size())) {
        return;
    }
    if (removed.size() == inputText_.size()) {
        inputText_.clear();
        charCount_ = 0;
        cursorPosition_ = 0;
        if (cursorEnabled_) {
            cursorShowingTime_ = kCursorShowTime;
        }
        setString(inputText_);
        return;
    }
    if (caretEdit) {
        // The caret moves to the index of the removed character, and charCount_ takes the new
        // count before setString so that the caret is not sent to the end. "abc" with position 2
        // becomes "ac" with position 1.
        auto index = std::min(static_cast<std::int32_t>(cursorPosition_), characters.length()) - 1;
        cursorPosition_ = static_cast<std::uint32_t>(index);
        cursorShowingTime_ = kCursorShowTime;
        characters.deleteChar(index);
        std::string result = characters.toString(characters.length());
        charCount_ = countCharacters(result);
        setString(result);
    } else {
        setString(inputText_.substr(0, inputText_.size() - removed.size()));
    }
}

void TextFieldTTF::handleControlKey(EventKeyboard::KeyCode keyCode) {
    if (!cursorEnabled_) {
        return;
    }
    using Key = EventKeyboard::KeyCode;
    switch (keyCode) {
    case Key::KEY_ESCAPE:
        detachWithIME();
        break;
    case Key::KEY_HOME:
    case Key::KEY_KP_HOME:
        setCursorPosition(0);
        break;
    case Key::KEY_END:
        setCursorPosition(static_cast<std::uint32_t>(charCount_));
        break;
    case Key::KEY_LEFT_ARROW:
        if (cursorPosition_ > 0) {
            setCursorPosition(cursorPosition_ - 1);
        }
        break;
    case Key::KEY_RIGHT_ARROW:
        if (cursorPosition_ < static_cast<std::uint32_t>(charCount_)) {
            setCursorPosition(cursorPosition_ + 1);
        }
        break;
    case Key::KEY_DELETE:
    case Key::KEY_KP_DELETE:
        deleteAtCursor();
        break;
    default:
        break;
    }
}

// Removes the character after the caret, which stays in place: "abc" at position 1 becomes "ac",
// still at 1. At the end of the text there is nothing to remove. Unlike deleteBackward, this does
// not ask the delegate.
void TextFieldTTF::deleteAtCursor() {
    if (cursorPosition_ >= static_cast<std::uint32_t>(charCount_)) {
        return;
    }
    Utf8String characters(inputText_);
    if (!characters.deleteChar(static_cast<std::int32_t>(cursorPosition_))) {
        return;
    }
    moveCursor(cursorPosition_);
    std::string result = characters.toString(characters.length());
    charCount_ = countCharacters(result);
    setString(result);
}

// --- the caret --------------------------------------------------------------------------------

void TextFieldTTF::setCursorEnabled(bool enabled) {
    if (cursorEnabled_ == enabled) {
        return;
    }
    cursorEnabled_ = enabled;
    if (enabled) {
        cursorPosition_ = static_cast<std::uint32_t>(charCount_);
        // update looks for the caret after the no-advance mark, which insertCaret adds for these
        // same label types, so other types get no callback.
        if (isCaretLabelType()) {
            getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, 0, !isRunning());
        }
    } else {
        cursorPosition_ = 0;
        if (isCaretLabelType()) {
            getScheduler()->unscheduleUpdate(this);
        }
    }
}

// Positions beyond charCount_ are ignored, not clamped. The displayed text is not rebuilt here, so
// callers follow with setString.
void TextFieldTTF::moveCursor(std::uint32_t position) {
    if (position <= static_cast<std::uint32_t>(charCount_)) {
        cursorPosition_ = position;
        cursorShowingTime_ = kCursorShowTime;
    }
}

void TextFieldTTF::setCursorPosition(std::uint32_t position) {
    moveCursor(position);
    setString(inputText_);
}

void TextFieldTTF::update(float dt) {
    if (!cursorEnabled_ || !attached_) {
        return;
    }
    // Counts down to drive the blinking: the caret shows while the value is zero or more, hides
    // until it falls below minus one half period, then starts again at plus one half period.
    cursorShowingTime_ -= dt;
    if (cursorShowingTime_ < -kCursorBlinkHalfPeriod) {
        cursorShowingTime_ = kCursorBlinkHalfPeriod;
    }
    // The caret's letter follows the no-advance mark at the caret position.
    Sprite* caret = getLetter(static_cast<int>(cursorPosition_) + 1);
    if (caret == nullptr) {
        return;
    }
    if (getLabelType() == LabelType::BMFONT) {
        caret->setColor(getColor());
    }
    caret->setOpacity(cursorShowingTime_ >= 0.0f ? 255 : 0);
    caret->setDirty(true);
}

void TextFieldTTF::setCursorFromPoint(const Vec2& point, const Camera* camera) {
    if (!cursorEnabled_) {
        return;
    }
    // The text is rebuilt as if detached, so no caret takes up a letter index and the index from
    // findLetterAt is also a caret position. With empty input the placeholder is searched instead,
    // and moveCursor ignores results above 0.
    const bool wasAttached = attached_;
    attached_ = false;
    setString(inputText_);
    auto* viewCamera = const_cast<Camera*>(camera);
    const Size& size = getContentSize();
    if (isScreenPointInRect(point, viewCamera, getWorldToNodeTransform(), Rect(0, 0, size.width, size.height))) {
        setCursorPosition(static_cast<std::uint32_t>(findLetterAt(point, viewCamera)));
    }
    attached_ = wasAttached;
    setString(inputText_);
}

// Returns the index of the letter under the point, which puts the caret before that letter: a
// point on "b" in "abc" gives 1. With no hit it returns the length, so the caret goes to the end.
int TextFieldTTF::findLetterAt(const Vec2& point, Camera* camera) {
    const int length = getStringLength();
    for (int index = 0; index < length; ++index) {
        const LetterInfo& info = getLettersInfo()[static_cast<std::size_t>(index)];
        if (!info.valid || info.atlasIndex < 0) {
            continue;
        }
        Sprite* letter = getLetter(index);
        if (letter == nullptr) {
            continue;
        }
        // The test runs in the letter's own space and uses the full line height, so the letter's
        // own height plays no part.
        Rect rect(0.0f, 0.0f, letter->getContentSize().width, getLineHeight());
        if (isScreenPointInRect(point, camera, letter->getWorldToNodeTransform(), rect)) {
            return index;
        }
    }
    return length;
}

} // namespace engine
