/*
 * Tracks the live text-input delegates and passes typed text and editing keys to the one that
 * holds the input. Delegates register themselves on construction; attachWithIME then asks the
 * dispatcher for the input, which moves only if the holder agrees to release it and the newcomer
 * agrees to take it.
 */
#include "engine/core/ime_dispatcher.h"

#include <algorithm>

namespace engine {

// --- IMEDelegate -----------------------------------------------------------

IMEDelegate::IMEDelegate() {
    // The derived part does not exist yet, so addDelegate may only store the pointer and must not
    // call the delegate's virtual methods.
    IMEDispatcher::getInstance()->addDelegate(this);
}

IMEDelegate::~IMEDelegate() {
    IMEDispatcher::getInstance()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME() {
    return IMEDispatcher::getInstance()->attachDelegate(this);
}

bool IMEDelegate::detachWithIME() {
    return IMEDispatcher::getInstance()->detachDelegate(this);
}

const std::string& IMEDelegate::getContentText() {
    // Static because the caller receives a reference that must outlive this call.
    static const std::string empty;
    return empty;
}

// --- IMEDispatcher ---------------------------------------------------------

IMEDispatcher* IMEDispatcher::getInstance() {
    // A function-local static: its construction is safe against concurrent
    // first calls, and it lives to the end of the process.
    static IMEDispatcher instance;
    return &instance;
}

IMEDispatcher::DelegateList::iterator IMEDispatcher::findDelegate(IMEDelegate* delegate) {
    return std::find(delegates_.begin(), delegates_.end(), delegate);
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate) {
    if (delegate != nullptr && findDelegate(delegate) == delegates_.end()) {
        delegates_.push_back(delegate);
    }
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate) {
    auto found = findDelegate(delegate);
    if (delegate == nullptr || found == delegates_.end()) {
        return;
    }
    // Cleared along with the list entry, or later key presses would be sent to a destroyed object.
    if (currentDelegate_ == delegate) {
        currentDelegate_ = nullptr;
    }
    delegates_.erase(found);
}

bool IMEDispatcher::attachDelegate(IMEDelegate* delegate) {
    // Only a registered delegate can take the input, which keeps the current one always a member
    // of the list.
    if (delegate == nullptr || findDelegate(delegate) == delegates_.end()) {
        return false;
    }
    // Asking again while holding the input succeeds without repeating the questions or
    // notifications.
    if (currentDelegate_ == delegate) {
        return true;
    }
    if (currentDelegate_ != nullptr) {
        // The newcomer is asked only once the current one agrees to let go.
        if (!currentDelegate_->canDetachWithIME() || !delegate->canAttachWithIME()) {
            return false;
        }
        // During this call the old delegate is still the current one.
        currentDelegate_->didDetachWithIME();
    } else if (!delegate->canAttachWithIME()) {
        return false;
    }
    // Set before the notification, so didAttachWithIME already sees the delegate as current.
    currentDelegate_ = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegate(IMEDelegate* delegate) {
    if (delegate == nullptr || delegate != currentDelegate_ || !delegate->canDetachWithIME()) {
        return false;
    }
    // Cleared first, so getCurrentDelegate returns null inside didDetachWithIME.
    currentDelegate_ = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, std::size_t length) {
    // Empty text is dropped here, so insertText always gets at least one byte.
    if (currentDelegate_ != nullptr && text != nullptr && length > 0) {
        currentDelegate_->insertText(text, length);
    }
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (currentDelegate_ != nullptr) {
        currentDelegate_->deleteBackward();
    }
}

void IMEDispatcher::dispatchControlKey(EventKeyboard::KeyCode keyCode) {
    if (currentDelegate_ != nullptr) {
        currentDelegate_->handleControlKey(keyCode);
    }
}

} // namespace engine
