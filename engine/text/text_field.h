#pragma once

#include "engine/core/ime_dispatcher.h"
#include "engine/text/label.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class Camera;
class TextFieldTTF;

// The owner of a text field, asked before the field changes; each answer of
// true vetoes the change. The base answers false to everything.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool onTextFieldAttach(TextFieldTTF* /*sender*/) { return false; }
    virtual bool onTextFieldDetach(TextFieldTTF* /*sender*/) { return false; }
    // The UTF-8 bytes about to be inserted.
    virtual bool onTextFieldInsertText(TextFieldTTF* /*sender*/, const char* /*text*/, std::size_t /*length*/) {
        return false;
    }
    // The UTF-8 bytes about to be removed.
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* /*sender*/, const char* /*deleted*/, std::size_t /*length*/) {
        return false;
    }
    // True keeps the field from drawing.
    virtual bool onTextFieldVisit(TextFieldTTF* /*sender*/, Renderer* /*renderer*/, const Mat4& /*transform*/,
                                  std::uint32_t /*flags*/) {
        return false;
    }
};

// An editable single text: a label that takes typed text from the
// input-method dispatcher while it has the input, shows a placeholder in its
// own colour while empty, can mask its text as a password, and shows a
// blinking caret at an editing position. The caret is a byte 8 (no advance)
// followed by the caret character, inserted into the displayed text, so it
// overlaps the next letter instead of widening the text.
class TextFieldTTF : public Label, public IMEDelegate {
public:
    static constexpr Color4B kDefaultPlaceholderColor{127, 127, 127, 255};
    static constexpr Color4B kDefaultTextColor{255, 255, 255, 255};
    // U+2022 BULLET.
    static constexpr const char* kDefaultPasswordMark = "\xe2\x80\xa2";
    static constexpr char kDefaultCursorChar = '|';
    // Shown for this long after every caret movement, then blinking with
    // half of it hidden, half shown.
    static constexpr float kCursorShowTime = 1.0f;
    static constexpr float kCursorBlinkHalfPeriod = 0.5f;

    static TextFieldTTF* createWithPlaceholder(const std::string& placeholder, const Size& dimensions,
                                               TextHAlignment alignment, const std::string& fontName, float fontSize);
    static TextFieldTTF* createWithPlaceholder(const std::string& placeholder, const std::string& fontName,
                                               float fontSize);

    TextFieldTTF();
    ~TextFieldTTF() override;

    // Empty placeholder first: the caller's one is set after success.
    bool initWithPlaceholder(const std::string& placeholder, const std::string& fontName, float fontSize);

    // --- Node and Label operations replaced
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    // The caret's blink.
    void update(float dt) override;
    // Stored, and shown while there is input text.
    void setTextColor(const Color4B& color) override;
    void setString(const std::string& text) override;
    const std::string& getString() const override { return inputText_; }

    // --- IMEDelegate
    bool attachWithIME() override;
    bool detachWithIME() override;
    bool canAttachWithIME() override;
    void didAttachWithIME() override;
    bool canDetachWithIME() override;
    void didDetachWithIME() override;
    void insertText(const char* text, std::size_t length) override;
    void deleteBackward() override;
    void handleControlKey(EventKeyboard::KeyCode keyCode) override;
    const std::string& getContentText() override { return inputText_; }

    // --- own operations, in their order of declaration
    virtual const Color4B& getPlaceholderColor() const { return placeholderColor_; }
    virtual void setPlaceholderColor(const Color4B& color);
    virtual void setPlaceholderColor(const Color3B& color);
    virtual void appendString(const std::string& text);
    virtual void setPlaceholder(const std::string& placeholder);
    virtual const std::string& getPlaceholder() const { return placeholder_; }
    virtual void setPasswordMode(bool enabled);
    virtual void setPasswordStyleText(const std::string& mark);
    virtual bool isPasswordMode() const { return passwordMode_; }

    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    TextFieldDelegate* getDelegate() const { return delegate_; }
    std::int32_t getCharCount() const { return charCount_; }
    bool isAttached() const { return attached_; }

    void setCursorEnabled(bool enabled);
    bool isCursorEnabled() const { return cursorEnabled_; }
    std::uint32_t getCursorPosition() const { return cursorPosition_; }
    void setCursorChar(char cursorChar) { cursorChar_ = cursorChar; }
    float getCursorShowingTime() const { return cursorShowingTime_; }
    // Puts the caret before the letter under the screen point, or after the
    // last letter when the point is in the field but on no letter.
    void setCursorFromPoint(const Vec2& point, const Camera* camera);
    // Node colour for bitmap fonts, text colour for the others.
    void applyTextColor(const Color4B& color);

private:
    bool isCaretLabelType() const;
    void insertCaret(std::string& displayed);
    // Moves the caret when the position is within the text and shows it.
    void moveCursor(std::uint32_t position);
    // moveCursor, then redraws.
    void setCursorPosition(std::uint32_t position);
    // The index of the letter under the point, or the text length.
    int findLetterAt(const Vec2& point, Camera* camera);
    void deleteAtCursor();

    TextFieldDelegate* delegate_ = nullptr;
    std::int32_t charCount_ = 0;
    std::string inputText_;
    std::string placeholder_;
    Color4B placeholderColor_ = kDefaultPlaceholderColor;
    Color4B colorText_ = kDefaultTextColor;
    bool passwordMode_ = false;
    std::string passwordMark_ = kDefaultPasswordMark;
    bool cursorEnabled_ = false;
    std::uint32_t cursorPosition_ = 0;
    char cursorChar_ = kDefaultCursorChar;
    float cursorShowingTime_ = 0.0f;
    bool attached_ = false;
};

} // namespace engine
