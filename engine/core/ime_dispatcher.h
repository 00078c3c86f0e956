#pragma once

#include "engine/core/event_keyboard.h"
#include "engine/core/geometry.h"

#include <cstddef>
#include <list>
#include <string>

namespace engine {

// What an on-screen keyboard would report when it shows or hides: where it
// ends up and how long its animation takes. The desktop has no such keyboard,
// so nothing sends these notifications; the slots stay for delegates that
// want to react to one.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// An object that can take the typed text: while it has the input, the window's
// character and editing keys reach it through the input-method dispatcher.
// Construction registers it with the dispatcher and destruction unregisters it.
// The base answers "no" to both hand-over questions, so a delegate that keeps
// them can never take the input.
class IMEDelegate {
public:
    virtual ~IMEDelegate();

    // Asks the dispatcher for the input; true when this delegate has it now.
    virtual bool attachWithIME();
    // Gives the input up; true when this delegate had it and let it go.
    virtual bool detachWithIME();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}
    // UTF-8 text, `length` bytes, not NUL-terminated.
    virtual void insertText(const char* /*text*/, std::size_t /*length*/) {}
    virtual void deleteBackward() {}
    virtual void handleControlKey(EventKeyboard::KeyCode /*keyCode*/) {}
    virtual const std::string& getContentText();

    virtual void keyboardWillShow(IMEKeyboardNotificationInfo& /*info*/) {}
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo& /*info*/) {}
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo& /*info*/) {}
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo& /*info*/) {}

protected:
    IMEDelegate();
    IMEDelegate(const IMEDelegate&) = delete;
    IMEDelegate& operator=(const IMEDelegate&) = delete;
};

// Knows every live input-method delegate and which one, if any, has the input;
// negotiates the hand-over between them and forwards the window's text and
// editing keys to the one that has it. Main thread only.
class IMEDispatcher {
public:
    // The one dispatcher, built on first use and kept to the end of the process.
    static IMEDispatcher* getInstance();

    bool attachDelegate(IMEDelegate* delegate);
    bool detachDelegate(IMEDelegate* delegate);

    // Forwarded to the delegate that has the input; dropped when none has it.
    void dispatchInsertText(const char* text, std::size_t length);
    void dispatchDeleteBackward();
    void dispatchControlKey(EventKeyboard::KeyCode keyCode);

    // Every live delegate, in order of construction, each once.
    using DelegateList = std::list<IMEDelegate*>;

    // The delegate's place in the list, or the end of the list.
    DelegateList::iterator findDelegate(IMEDelegate* delegate);
    // The delegate's constructor and destructor call these. Removing the
    // delegate that has the input leaves no delegate with it, without a
    // detach notification: the object is going away.
    void addDelegate(IMEDelegate* delegate);
    void removeDelegate(IMEDelegate* delegate);

    // The delegate that has the input, or null.
    IMEDelegate* getCurrentDelegate() const { return currentDelegate_; }
    std::size_t getDelegateCount() const { return delegates_.size(); }

private:
    IMEDispatcher() = default;

    DelegateList delegates_;
    IMEDelegate* currentDelegate_ = nullptr;
};

} // namespace engine
