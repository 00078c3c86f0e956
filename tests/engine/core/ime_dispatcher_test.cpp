/*
 * Pins down how the dispatcher passes text input between delegates: a newcomer requests it with
 * attachWithIME(), the delegates involved are asked for consent, and dispatched input then reaches
 * the current one only. Recording delegates write questions, notices and input into one shared
 * journal, so tests can compare the order across delegates as well as the content. The dispatcher
 * comes from getInstance() and is shared by the tests, so each must end with no delegate current.
 */
#include "engine/core/ime_dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::EventKeyboard;
using engine::IMEDelegate;
using engine::IMEDispatcher;

// A delegate whose answers to the hand-over questions are set by the test and
// that records every notification and forwarded input, prefixed by its name.
class RecordingDelegate : public IMEDelegate {
public:
    RecordingDelegate(std::string name, std::vector<std::string>* journal)
        : name_(std::move(name)), journal_(journal) {}

    // Read at the moment a question is asked, so a test can change an answer between two calls.
    bool canAttach = true;
    bool canDetach = true;

    bool canAttachWithIME() override {
        // Recorded before the answer is given, so a refusal shows in the journal too.
        record("canAttach");
        return canAttach;
    }
    void didAttachWithIME() override { record("didAttach"); }
    bool canDetachWithIME() override {
        record("canDetach");
        return canDetach;
    }
    void didDetachWithIME() override { record("didDetach"); }
    // Takes exactly length bytes and does not look for a terminating NUL.
    void insertText(const char* text, std::size_t length) override { record("insert " + std::string(text, length)); }
    void deleteBackward() override { record("deleteBackward"); }
    void handleControlKey(EventKeyboard::KeyCode keyCode) override {
        record("control " + std::to_string(static_cast<int>(keyCode)));
    }

private:
    void record(const std::string& what) { journal_->push_back(name_ + " " + what); }

    std::string name_;
    // Not owned. It points at the fixture's journal, which outlives the delegates that test bodies
    // hold as locals.
    std::vector<std::string>* journal_;
};

// A delegate that keeps the base answers: it can never take the input.
class PlainDelegate : public IMEDelegate {};

class IMEDispatcherTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Delegates local to the test body are destroyed by now, so this also checks that the
        // dispatcher keeps no pointer to one of them as current.
        EXPECT_EQ(dispatcher->getCurrentDelegate(), nullptr) << "a test left a delegate attached";
    }

    std::unique_ptr<RecordingDelegate> make(const std::string& name) {
        return std::make_unique<RecordingDelegate>(name, &journal);
    }

    IMEDispatcher* dispatcher = IMEDispatcher::getInstance();
    std::vector<std::string> journal;
};

TEST_F(IMEDispatcherTest, DelegatesRegisterOnConstructionAndLeaveOnDestruction) {
    // Counts are compared with this starting value, because the shared dispatcher may already list
    // other delegates.
    std::size_t before = dispatcher->getDelegateCount();
    auto first = make("a");
    auto second = make("b");
    EXPECT_EQ(dispatcher->getDelegateCount(), before + 2);
    dispatcher->addDelegate(first.get());
    EXPECT_EQ(dispatcher->getDelegateCount(), before + 2) << "a delegate is listed once";
    second.reset();
    EXPECT_EQ(dispatcher->getDelegateCount(), before + 1);
}

TEST_F(IMEDispatcherTest, AttachWithoutCurrentAsksOnlyTheNewcomer) {
    auto field = make("a");
    EXPECT_TRUE(field->attachWithIME());
    EXPECT_EQ(dispatcher->getCurrentDelegate(), field.get());
    EXPECT_EQ(journal, (std::vector<std::string>{"a canAttach", "a didAttach"}));
    EXPECT_TRUE(field->detachWithIME());
}

TEST_F(IMEDispatcherTest, RefusingNewcomerStaysWithoutInput) {
    auto field = make("a");
    field->canAttach = false;
    EXPECT_FALSE(field->attachWithIME());
    EXPECT_EQ(dispatcher->getCurrentDelegate(), nullptr);
    // A refusal ends with the question: no notice follows it.
    EXPECT_EQ(journal, (std::vector<std::string>{"a canAttach"}));
}

TEST_F(IMEDispatcherTest, AttachingTheCurrentDelegateAgainSucceedsSilently) {
    auto field = make("a");
    ASSERT_TRUE(field->attachWithIME());
    // Drops the entries of the first attach, so an empty journal below means the second one
    // neither asked nor notified anybody.
    journal.clear();
    EXPECT_TRUE(field->attachWithIME());
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(field->detachWithIME());
}

TEST_F(IMEDispatcherTest, HandOverAsksTheCurrentFirstThenTheNewcomer) {
    auto current = make("a");
    auto newcomer = make("b");
    ASSERT_TRUE(current->attachWithIME());
    journal.clear();
    EXPECT_TRUE(newcomer->attachWithIME());
    EXPECT_EQ(dispatcher->getCurrentDelegate(), newcomer.get());
    // Both questions come before either notice, so a refusal leaves nothing to undo. The old
    // delegate hears that it lost the input before the new one hears that it has it.
    EXPECT_EQ(journal, (std::vector<std::string>{"a canDetach", "b canAttach", "a didDetach", "b didAttach"}));
    EXPECT_TRUE(newcomer->detachWithIME());
}

TEST_F(IMEDispatcherTest, CurrentThatRefusesToLetGoKeepsTheInputAndNewcomerIsNotAsked) {
    auto current = make("a");
    auto newcomer = make("b");
    ASSERT_TRUE(current->attachWithIME());
    current->canDetach = false;
    journal.clear();
    EXPECT_FALSE(newcomer->attachWithIME());
    EXPECT_EQ(dispatcher->getCurrentDelegate(), current.get());
    EXPECT_EQ(journal, (std::vector<std::string>{"a canDetach"}));
    // Without this the detach below would be refused and the input would stay with the delegate.
    current->canDetach = true;
    EXPECT_TRUE(current->detachWithIME());
}

TEST_F(IMEDispatcherTest, NewcomerThatRefusesLeavesTheCurrentInPlace) {
    auto current = make("a");
    auto newcomer = make("b");
    ASSERT_TRUE(current->attachWithIME());
    newcomer->canAttach = false;
    journal.clear();
    EXPECT_FALSE(newcomer->attachWithIME());
    EXPECT_EQ(dispatcher->getCurrentDelegate(), current.get());
    // The current delegate agreed to let go but gets no didDetach, since the newcomer refused. A
    // delegate must therefore not drop its input state in canDetachWithIME(): it may stay current
    // after answering true.
    EXPECT_EQ(journal, (std::vector<std::string>{"a canDetach", "b canAttach"}));
    EXPECT_TRUE(current->detachWithIME());
}

// Detaching succeeds only for the current delegate, and only when it agrees. A request from
// another delegate is turned down without asking anyone.
TEST_F(IMEDispatcherTest, DetachRules) {
    auto current = make("a");
    auto other = make("b");
    EXPECT_FALSE(other->detachWithIME()) << "nobody has the input";
    ASSERT_TRUE(current->attachWithIME());
    journal.clear();
    EXPECT_FALSE(other->detachWithIME()) << "only the current delegate can detach";
    EXPECT_TRUE(journal.empty());
    current->canDetach = false;
    EXPECT_FALSE(current->detachWithIME());
    EXPECT_EQ(dispatcher->getCurrentDelegate(), current.get());
    current->canDetach = true;
    // The refused attempt above left a canDetach entry, which would otherwise stand first in the
    // list compared below.
    journal.clear();
    EXPECT_TRUE(current->detachWithIME());
    EXPECT_EQ(dispatcher->getCurrentDelegate(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"a canDetach", "a didDetach"}));
    EXPECT_FALSE(dispatcher->attachDelegate(nullptr));
    EXPECT_FALSE(dispatcher->detachDelegate(nullptr));
}

TEST_F(IMEDispatcherTest, BaseDelegateCanNeverTakeTheInput) {
    PlainDelegate plain;
    EXPECT_FALSE(plain.attachWithIME());
    EXPECT_EQ(plain.getContentText(), "");
}

TEST_F(IMEDispatcherTest, DestroyingTheCurrentDelegateDropsLaterInputSilently) {
    auto field = make("a");
    ASSERT_TRUE(field->attachWithIME());
    // Kept only as an address. The object is destroyed on the next line, so the pointer must not
    // be dereferenced, and attachDelegate() has to turn it down without calling into it.
    RecordingDelegate* gone = field.get();
    field.reset();
    EXPECT_EQ(dispatcher->getCurrentDelegate(), nullptr);
    EXPECT_FALSE(dispatcher->attachDelegate(gone)) << "a destroyed delegate is no longer listed";
    journal.clear();
    dispatcher->dispatchInsertText("x", 1);
    dispatcher->dispatchDeleteBackward();
    dispatcher->dispatchControlKey(EventKeyboard::KeyCode::KEY_HOME);
    EXPECT_TRUE(journal.empty()) << "no didDetach on destruction, and no input without a current delegate";
}

TEST_F(IMEDispatcherTest, InputGoesToTheCurrentDelegateOnly) {
    auto current = make("a");
    auto other = make("b");
    ASSERT_TRUE(current->attachWithIME());
    journal.clear();
    // The length counts bytes, not characters: C3 A9 is one character in UTF-8, and a length of 2
    // stops before the exclamation mark, which is why the journal entry lacks it.
    dispatcher->dispatchInsertText("\xC3\xA9!", 2);
    // Zero length and null text are both dropped before they reach the delegate, so neither leaves
    // an insert entry.
    dispatcher->dispatchInsertText("ignored", 0);
    dispatcher->dispatchInsertText(nullptr, 3);
    dispatcher->dispatchDeleteBackward();
    dispatcher->dispatchControlKey(EventKeyboard::KeyCode::KEY_ESCAPE);
    EXPECT_EQ(journal, (std::vector<std::string>{"a insert \xC3\xA9", "a deleteBackward", "a control 6"}));
    EXPECT_TRUE(current->detachWithIME());
}

} // namespace
