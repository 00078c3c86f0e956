/*
 * Exercises TextFieldTTF on a real GL context, covering editing, the caret, the placeholder,
 * password marks and the delegate's vetoes. Keystrokes go through the input-method dispatcher to
 * whichever field is attached, so the typing tests call attachWithIME first. Two strings are
 * checked: getString gives the text typed so far, while shown gives what the label draws, with the
 * caret, placeholder or marks in it. The fixture's RecordingDelegate logs each question a field
 * asks it and answers from flags that a test sets beforehand.
 */
#include "engine/core/ime_dispatcher.h"
#include "engine/scene/camera.h"
#include "engine/scene/sprite.h"
#include "engine/text/text_field.h"
#include "tests/engine/text/label_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;
using Key = EventKeyboard::KeyCode;
using label_testing::kFontPath;
using label_testing::LabelGlTest;

// Records what the field asked and vetoes what it is told to.
class RecordingDelegate : public TextFieldDelegate {
public:
    // Returning true refuses the text. Only a lone line feed can be refused, and the text is
    // logged before the answer, so refused text appears in the list too.
    bool onTextFieldInsertText(TextFieldTTF* /*sender*/, const char* text, std::size_t length) override {
        inserted.emplace_back(text, length);
        return vetoLineFeed && std::string(text, length) == "\n";
    }
    // The parameter hides the member of the same name, hence the this->.
    bool onTextFieldDeleteBackward(TextFieldTTF* /*sender*/, const char* deleted, std::size_t length) override {
        this->deleted.emplace_back(deleted, length);
        return vetoDelete;
    }
    bool onTextFieldDetach(TextFieldTTF* /*sender*/) override { return vetoDetach; }

    // One entry per question, in the order asked, holding the exact bytes passed.
    std::vector<std::string> inserted;
    std::vector<std::string> deleted;
    bool vetoLineFeed = false;
    bool vetoDelete = false;
    bool vetoDetach = false;
};

// Typing reaches the field the way the window delivers it: through the
// input-method dispatcher.
class TextFieldTest : public LabelGlTest {
protected:
    // The dispatcher is a singleton that outlives the test, so a field still attached has to let
    // go while it and the delegate still exist. The detach can itself ask the delegate, which
    // answers from vetoDetach.
    void TearDown() override {
        if (IMEDispatcher::getInstance()->getCurrentDelegate() != nullptr) {
            IMEDispatcher::getInstance()->getCurrentDelegate()->detachWithIME();
        }
        // Comes after the detach because the base class drains the autorelease pool.
        LabelGlTest::TearDown();
    }

    TextFieldTTF* makeField(const std::string& placeholder = "name") {
        TextFieldTTF* field = TextFieldTTF::createWithPlaceholder(placeholder, kFontPath, 20.0f);
        EXPECT_NE(field, nullptr);
        return field;
    }

    // The whole string arrives as one insert, its length counted in bytes, as a paste would.
    static void type(const std::string& text) {
        IMEDispatcher::getInstance()->dispatchInsertText(text.data(), text.size());
    }
    static void backspace() { IMEDispatcher::getInstance()->dispatchDeleteBackward(); }
    static void press(Key key) { IMEDispatcher::getInstance()->dispatchControlKey(key); }
    // Outlives the fields, which keep a plain pointer to it.
    RecordingDelegate delegate;

    // What the label shows: the text with the caret, or the placeholder.
    static const std::string& shown(TextFieldTTF* field) { return field->Label::getString(); }
};

TEST_F(TextFieldTest, TrueTypeFieldStartsWithACaretAndShowsThePlaceholder) {
    TextFieldTTF* field = makeField();
    EXPECT_TRUE(field->isCursorEnabled());
    EXPECT_EQ(shown(field), "name");
    EXPECT_EQ(field->getString(), "");
    const Color4B& colour = field->getTextColor();
    // Mid grey belongs to the placeholder; typed text turns white, as
    // TypingMovingLeftAndTypingInsertsAtTheCaret checks.
    EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b, colour.a}), (std::vector<int>{127, 127, 127, 255}));
}

TEST_F(TextFieldTest, AttachedEmptyFieldShowsOnlyTheCaret) {
    TextFieldTTF* field = makeField();
    ASSERT_TRUE(field->attachWithIME());
    EXPECT_TRUE(field->isAttached());
    // The caret is two characters, a backspace and a bar, which are in the label's string but not
    // in the field's own.
    EXPECT_EQ(shown(field), "\b|");
    field->detachWithIME();
    EXPECT_EQ(shown(field), "name");
}

// After "ab" the caret is at 2; the left arrow takes it to 1, "x" goes in there and pushes it back
// to 2, between "x" and "b".
TEST_F(TextFieldTest, TypingMovingLeftAndTypingInsertsAtTheCaret) {
    TextFieldTTF* field = makeField();
    field->attachWithIME();
    type("a");
    type("b");
    press(Key::KEY_LEFT_ARROW);
    type("x");
    EXPECT_EQ(field->getString(), "axb");
    EXPECT_EQ(field->getCursorPosition(), 2u);
    EXPECT_EQ(shown(field), "ax\b|b");
    EXPECT_EQ(field->getCharCount(), 3);
    const Color4B& colour = field->getTextColor();
    EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b}), (std::vector<int>{255, 255, 255}));
}

TEST_F(TextFieldTest, HomeEndAndDeleteEditAtTheCaret) {
    TextFieldTTF* field = makeField();
    field->attachWithIME();
    type("abc");
    press(Key::KEY_HOME);
    EXPECT_EQ(field->getCursorPosition(), 0u);
    // Delete removes the letter after the caret, so "abc" becomes "bc" and the caret stays at 0.
    press(Key::KEY_DELETE);
    EXPECT_EQ(field->getString(), "bc");
    EXPECT_EQ(field->getCursorPosition(), 0u);
    press(Key::KEY_END);
    EXPECT_EQ(field->getCursorPosition(), 2u);
    press(Key::KEY_KP_DELETE);
    EXPECT_EQ(field->getString(), "bc") << "nothing after the caret";
    // The caret is already at the end, so the right arrow leaves it at 2.
    press(Key::KEY_RIGHT_ARROW);
    EXPECT_EQ(field->getCursorPosition(), 2u);
    press(Key::KEY_ESCAPE);
    EXPECT_FALSE(field->isAttached());
}

// "a" then the two-byte "é".
const std::string kTwoLetters = "a\xc3\xa9";

// The text is three bytes but two letters. Removing a single byte would leave \xc3 alone, which is
// broken UTF-8, so both bytes must go and be reported in one question.
TEST_F(TextFieldTest, BackspaceAtTheEndRemovesTheWholeLastLetter) {
    TextFieldTTF* field = makeField();
    field->setDelegate(&delegate);
    field->attachWithIME();
    type(kTwoLetters);
    backspace();
    EXPECT_EQ(field->getString(), "a");
    EXPECT_EQ(delegate.deleted, std::vector<std::string>{"\xc3\xa9"});
}

TEST_F(TextFieldTest, BackspaceWithoutACaretRemovesTheWholeLastLetter) {
    TextFieldTTF* field = makeField();
    field->setCursorEnabled(false);
    field->attachWithIME();
    type(kTwoLetters);
    backspace();
    EXPECT_EQ(field->getString(), "a");
}

TEST_F(TextFieldTest, BackspaceInsideTheTextAsksAboutTheLetterItRemoves) {
    TextFieldTTF* field = makeField();
    field->setDelegate(&delegate);
    field->attachWithIME();
    type(kTwoLetters);
    // The left arrow steps over both bytes of the last letter, leaving the caret right after "a".
    press(Key::KEY_LEFT_ARROW);
    backspace();
    EXPECT_EQ(field->getString(), "\xc3\xa9");
    EXPECT_EQ(field->getCursorPosition(), 0u);
    EXPECT_EQ(delegate.deleted, std::vector<std::string>{"a"}) << "the bytes that really went";

    backspace();
    EXPECT_EQ(field->getString(), "\xc3\xa9") << "nothing stands before the caret";
}

TEST_F(TextFieldTest, VetoedBackspaceChangesNothing) {
    TextFieldTTF* field = makeField();
    delegate.vetoDelete = true;
    field->setDelegate(&delegate);
    field->attachWithIME();
    type("ab");
    backspace();
    EXPECT_EQ(field->getString(), "ab");
}

TEST_F(TextFieldTest, BackspaceOnTheLastLetterEmptiesTheField) {
    TextFieldTTF* field = makeField();
    field->attachWithIME();
    type("z");
    backspace();
    EXPECT_EQ(field->getString(), "");
    EXPECT_EQ(field->getCursorPosition(), 0u);
    EXPECT_EQ(shown(field), "\b|") << "attached with a caret: only the caret";
    field->detachWithIME();
    EXPECT_EQ(shown(field), "name");
}

// The insert is split at the line feed: the delegate is asked about "ab", then about "\n" alone.
// The line feed is not stored and "cd" is dropped without a question.
TEST_F(TextFieldTest, LineFeedEndsTheInsertAndDetaches) {
    TextFieldTTF* field = makeField();
    field->setDelegate(&delegate);
    field->attachWithIME();
    type("ab\ncd");
    EXPECT_EQ(field->getString(), "ab");
    EXPECT_FALSE(field->isAttached());
    EXPECT_EQ(delegate.inserted, (std::vector<std::string>{"ab", "\n"}));
}

// The veto only stops the detach; the line feed and the "cd" after it are still left out of the
// text.
TEST_F(TextFieldTest, VetoedLineFeedKeepsTheInput) {
    TextFieldTTF* field = makeField();
    delegate.vetoLineFeed = true;
    field->setDelegate(&delegate);
    field->attachWithIME();
    type("ab\ncd");
    EXPECT_EQ(field->getString(), "ab");
    EXPECT_TRUE(field->isAttached());
}

TEST_F(TextFieldTest, DelegateCanRefuseToLetGo) {
    TextFieldTTF* field = makeField();
    delegate.vetoDetach = true;
    field->setDelegate(&delegate);
    field->attachWithIME();
    EXPECT_FALSE(field->detachWithIME());
    EXPECT_TRUE(field->isAttached());
    // TearDown detaches through this same delegate, so a veto left on would keep the field
    // attached while the pool is drained.
    delegate.vetoDetach = false;
}

TEST_F(TextFieldTest, PasswordModeShowsOneMarkPerLetter) {
    TextFieldTTF* field = makeField();
    field->setString("abc");
    field->setPasswordMode(true);
    // Each mark is a three-byte UTF-8 bullet, so three letters show as nine bytes.
    EXPECT_EQ(shown(field), "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
    EXPECT_EQ(field->getString(), "abc");
    field->setPasswordStyleText("*");
    EXPECT_EQ(shown(field), "***");
    field->setPasswordStyleText("");
    EXPECT_EQ(shown(field), "***") << "an empty mark is ignored";
}

TEST_F(TextFieldTest, FontThatIsNoFileGivesASystemFontFieldWithoutCaret) {
    TextFieldTTF* field = TextFieldTTF::createWithPlaceholder("name", "Not A Font File", 20.0f);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getLabelType(), LabelType::STRING_TEXTURE);
    EXPECT_FALSE(field->isCursorEnabled());
    EXPECT_EQ(field->getSystemFontName(), "Not A Font File");
}

TEST_F(TextFieldTest, CaretShowsForASecondAfterMovingThenBlinks) {
    TextFieldTTF* field = makeField();
    field->attachWithIME();
    type("ab");
    press(Key::KEY_LEFT_ARROW);
    // The label now shows "a\b|b" with the caret at position 1. Adding one skips the backspace, so
    // letter 2 is the bar itself.
    Sprite* caret = field->getLetter(static_cast<int>(field->getCursorPosition()) + 1);
    ASSERT_NE(caret, nullptr);
    // The phase counts down from 1 after the move, and the bar shows while it is positive: 1 - 0.9
    // = 0.1 shows, then -0.1 hides, -0.55 wraps to 0.5 and shows, and 0.5 - 0.6 = -0.1 hides
    // again.
    field->update(0.9f);
    EXPECT_EQ(caret->getOpacity(), 255);
    field->update(0.2f);
    EXPECT_EQ(caret->getOpacity(), 0);
    field->update(0.45f);
    EXPECT_EQ(caret->getOpacity(), 255) << "below -0.5 the phase restarts at 0.5";
    field->update(0.6f);
    EXPECT_EQ(caret->getOpacity(), 0);
}

TEST_F(TextFieldTest, CaretDoesNotWidenTheText) {
    TextFieldTTF* field = makeField();
    field->setString("ab");
    // Measured before attaching, while the label has no caret in its string.
    const float plain = field->getContentSize().width;
    field->attachWithIME();
    EXPECT_EQ(shown(field), "ab\b|");
    EXPECT_FLOAT_EQ(field->getContentSize().width, plain);
}

} // namespace
