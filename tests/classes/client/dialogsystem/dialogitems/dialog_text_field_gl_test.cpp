#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view_impl.h"
#include "engine/scene/scene.h"
#include "os/keyboard_layout.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kKeyLeftCtrl = 14;
constexpr std::int32_t kKeyC = 126;
constexpr std::int32_t kKeyV = 145;
constexpr std::int32_t kKeyEnter = 164;
constexpr std::int32_t kKeyA = 124;

// Every message the parent was sent.
std::vector<std::pair<std::uint32_t, std::intptr_t>> parentMessages;

std::int32_t recordingParent(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    parentMessages.emplace_back(message, param1);
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// The system's DejaVu Sans as font 0, and two font sets at size 20: "Field"
// of font 0 and "Far" of font 5, which is not in the list.
class FieldDialogs : public FontDialogs {
public:
    bool FindFontSet(const std::string& name, FontSet& found) const override {
        if (name == "Far") {
            found = FontSet{5, 20};
            return true;
        }
        if (name != "Field") {
            return false;
        }
        found = FontSet{0, 20};
        return true;
    }
};

// Keyboard groups "ru" (active) and "us", every lock recorded.
class RecordingLayouts : public os::KeyboardLayoutSystem {
public:
    std::vector<std::string> GroupLayouts() override { return {"ru", "us"}; }
    int CurrentGroup() override { return current; }
    void LockGroup(int group) override {
        locks.push_back(group);
        current = group;
    }
    int current = 0;
    std::vector<int> locks;
};

// A real desktop window (the clipboard belongs to it) with an 800 x 600
// view; text reaches the fields through the input method's insertText, as
// typing would (Xvfb has no input method).
class DialogTextFieldGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        parentMessages.clear();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "text field test"));
        ASSERT_TRUE(dialogs->UseDejaVuSans()) << "fonts-dejavu-core is needed";
        dialogs->SetWindowSize(800.0f, 600.0f);
        dialogs->AddWorkFunction("Test_Parent", recordingParent);
        root = new DialogItem(dialogs.get());
        root->Id = 1000;
        root->W = 800;
        root->H = 600;
        root->Worker = &recordingParent;
        dialogs->RegisterItem(root, 0, 0, false);
        os::setKeyboardLayoutSystem(&layouts);
    }

    void TearDown() override {
        os::setKeyboardLayoutSystem(nullptr);
        dialogs->CloseAllDialogs();
        for (const std::unique_ptr<DialogItem>& item : dialogs->GetItems()) {
            dialogs->DeleteItem(item.get());
        }
        dialogs->RemoveDeletedItems();
        dialogs.reset();
        testing_support::CloseDesktopView(view);
    }

    // A field under the root from a layout element's attributes.
    DialogTextField& MakeField(const std::string& attributes) {
        const std::string font = attributes.find("FontSet") == std::string::npos ? "FontSet=\"Field\" " : "";
        const std::string xml = "<TextField X=\"100\" Y=\"100\" W=\"300\" H=\"30\" " + font + attributes + "/>";
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        auto* field = new DialogTextField(dialogs.get());
        field->Load(document.FirstChildElement());
        field->Id = ++lastId;
        field->ParentId = root->Id;
        root->Flags |= DialogItemFlag::HasChildren;
        dialogs->RegisterItem(field, 0, 0, true);
        EXPECT_NE(field->GetNode(), nullptr);
        return *field;
    }

    static void Type(DialogTextField& field, const std::string& text) {
        field.GetNode()->insertText(text.c_str(), text.size());
    }

    std::int32_t Key(DialogTextField& field, std::int32_t key, bool ctrl) {
        dialogs->SetKeyDown(kKeyLeftCtrl, ctrl);
        const std::int32_t answer = field.Worker(&field, DialogMessage::KeyDown, key, 0);
        dialogs->SetKeyDown(kKeyLeftCtrl, false);
        return answer;
    }

    engine::GLViewImpl* view = nullptr;
    std::unique_ptr<FieldDialogs> dialogs = std::make_unique<FieldDialogs>();
    DialogItem* root = nullptr;
    std::int32_t lastId = 1000;
    RecordingLayouts layouts;
};

TEST_F(DialogTextFieldGlTest, TheTextStaysBelowMaxLengthCodePointsAndAnInsertionThatReachesItIsRefusedWhole) {
    struct Case {
        const char* name;
        const char* maxLength;
        const char* start;
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"nine into ten", "10", "", "abcdefghi", "abcdefghi"},
        {"a tenth into ten", "10", "abcdefghi", "j", "abcdefghi"},
        {"three onto seven", "10", "abcdefg", "xyz", "abcdefg"},
        {"three onto six", "10", "abcdef", "xyz", "abcdefxyz"},
        {"Cyrillic counts once a letter", "10", "\xd0\xb0\xd0\xb1\xd0\xb2\xd0\xb3\xd0\xb4\xd0\xb5\xd0\xb6", "xy",
         "\xd0\xb0\xd0\xb1\xd0\xb2\xd0\xb3\xd0\xb4\xd0\xb5\xd0\xb6xy"},
        {"0 gives 1, which takes nothing", "0", "", "a", ""},
        {"above the limit gives 2048", "5000", "", "abc", "abc"},
        {"a lone line feed", "10", "ab", "\n", "ab"},
        {"a set text past the limit takes no more", "3", "abcdef", "g", "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogTextField& field = MakeField(std::string("MaxLength=\"") + c.maxLength + "\"");
        field.SetTextFormat("%s", c.start);
        Type(field, c.typed);
        EXPECT_EQ(field.GetText(), c.result);
    }
    EXPECT_EQ(MakeField("MaxLength=\"0\"").MaxLength, 1);
    EXPECT_EQ(MakeField("MaxLength=\"-4\"").MaxLength, DialogTextField::kMaxLengthLimit);
}

TEST_F(DialogTextFieldGlTest, AFontOutsideTheFontListFallsBackToTheFirstFont) {
    DialogTextField& field = MakeField("FontSet=\"Far\"");
    ASSERT_NE(field.GetNode(), nullptr);
    Type(field, "ok");
    EXPECT_EQ(field.GetText(), "ok");
}

TEST_F(DialogTextFieldGlTest, PasteInsertsTheClipboardOnlyWhenItFits) {
    struct Case {
        const char* start;
        const char* result;
    };
    const Case cases[] = {{"abcdefg", "abcdefg"}, {"abcdef", "abcdefxyz"}};
    for (const Case& c : cases) {
        DialogTextField& field = MakeField("MaxLength=\"10\"");
        field.SetTextFormat("%s", c.start);
        engine::setClipboardText("xyz");
        EXPECT_EQ(Key(field, kKeyV, true), kWorkHandled);
        EXPECT_EQ(field.GetText(), c.result) << c.start;
        Key(field, kKeyV, false);
        EXPECT_EQ(field.GetText(), c.result) << "V without Ctrl pastes nothing";
    }
}

TEST_F(DialogTextFieldGlTest, CtrlCCopiesAPlainFieldButNeverAPasswordField) {
    DialogTextField& plain = MakeField("");
    DialogTextField& secret = MakeField("Secure=\"true\"");
    plain.SetTextFormat("callsign");
    secret.SetTextFormat("hunter2");
    EXPECT_TRUE(secret.GetNode()->isPasswordMode());
    engine::setClipboardText("before");
    Key(secret, kKeyC, true);
    EXPECT_EQ(engine::getClipboardText(), "before");
    Key(plain, kKeyC, false);
    EXPECT_EQ(engine::getClipboardText(), "before");
    Key(plain, kKeyC, true);
    EXPECT_EQ(engine::getClipboardText(), "callsign");
}

TEST_F(DialogTextFieldGlTest, EnterReleasesTheFocusEvenWhenNoParentHandlesItAndKeysNeverReachTheParent) {
    DialogTextField& field = MakeField("");
    std::int32_t hookCalls = 0;
    field.SetHookEventFunc(DialogHook::TextFieldEnter, [&hookCalls](DialogItem*, std::int32_t) { ++hookCalls; });
    ASSERT_TRUE(field.TakeFocus());
    ASSERT_EQ(dialogs->GetFocusId(), field.Id);
    parentMessages.clear();
    EXPECT_EQ(Key(field, kKeyA, false), kWorkHandled);
    EXPECT_EQ(Key(field, kKeyEnter, false), kWorkHandled);
    EXPECT_NE(dialogs->GetFocusId(), field.Id);
    EXPECT_EQ(hookCalls, 1);
    for (const auto& [message, param1] : parentMessages) {
        EXPECT_NE(message, DialogMessage::KeyDown);
    }
    const std::pair<std::uint32_t, std::intptr_t> enter{DialogMessage::ChildNotify, DialogMessage::TextFieldEnter};
    EXPECT_EQ(std::count(parentMessages.begin(), parentMessages.end(), enter), 1);
}

TEST_F(DialogTextFieldGlTest, EngLangLocksTheUsLayoutWhileAttachedAndRestoresThePreviousGroup) {
    DialogTextField& english = MakeField("EngLang=\"true\"");
    DialogTextField& any = MakeField("");
    ASSERT_TRUE(any.GetNode()->attachWithIME());
    any.GetNode()->detachWithIME();
    EXPECT_TRUE(layouts.locks.empty());

    ASSERT_TRUE(english.GetNode()->attachWithIME());
    EXPECT_EQ(layouts.locks, std::vector<int>{1});
    english.GetNode()->detachWithIME();
    EXPECT_EQ(layouts.locks, (std::vector<int>{1, 0}));

    // A field destroyed while attached gives the layout back too.
    ASSERT_TRUE(english.GetNode()->attachWithIME());
    dialogs->DeleteItem(&english);
    EXPECT_EQ(layouts.locks, (std::vector<int>{1, 0, 1, 0}));
}

// The field's node is in no scene: the item's show draws it. The fields
// made by MakeField stand at X 100, Y 100, W 300, H 30 of the 800 x 600
// window at scale 1, so in window pixels (rows from the bottom) they cover
// columns 100 to 399 and rows 470 to 499; a field's box (where its
// background picture goes) reaches 4 pixels further left and right.
constexpr int kFieldLeft = 96;
constexpr int kFieldRight = 404;
constexpr int kFieldBottomRow = 470;
constexpr int kFieldTopRow = 500;
// Ink: a pixel brighter than this in its brightest channel, on the black
// cleared window.
constexpr int kFieldInkLevel = 40;
// The placeholder is dimmed: its brightest pixel stays below this, while
// typed text (white by default) reaches above it.
constexpr int kPlaceholderCeiling = 170;

struct FieldInk {
    std::int32_t inside = 0;
    std::int32_t outside = 0;
    int brightest = 0; // of the ink inside
    // The first ink pixel outside, for failure messages.
    int strayX = -1;
    int strayRow = -1;
};

std::ostream& operator<<(std::ostream& out, const FieldInk& ink) {
    return out << ink.inside << " ink pixels inside (brightest " << ink.brightest << "), " << ink.outside
               << " outside (first at column " << ink.strayX << ", row " << ink.strayRow << ")";
}

FieldInk ShowField(DialogTextField& field) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(frame_testing::DrawHook::create([&field] { field.WorkerShow(&field); }));
    scene->onEnter();
    scene->render(engine::Director::getInstance()->getRenderer(), engine::Mat4::IDENTITY, nullptr);
    glFinish();
    scene->onExit();
    std::vector<std::uint8_t> pixels(800 * 600 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    FieldInk ink;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const std::uint8_t* pixel = &pixels[static_cast<std::size_t>((y * 800 + x) * 4)];
            const int level = std::max({pixel[0], pixel[1], pixel[2]});
            if (level < kFieldInkLevel) {
                continue;
            }
            const bool inRect = x >= kFieldLeft && x < kFieldRight && y >= kFieldBottomRow && y < kFieldTopRow;
            if (inRect) {
                ++ink.inside;
                ink.brightest = std::max(ink.brightest, level);
            } else if (ink.outside++ == 0) {
                ink.strayX = x;
                ink.strayRow = y;
            }
        }
    }
    return ink;
}

TEST_F(DialogTextFieldGlTest, TheShowDrawsTheTextOnTheItemsRectangleOnly) {
    DialogTextField& field = MakeField("Align=\"LEFT\"");
    field.textColor = ColorRGBA{255, 255, 255, 255};
    field.BuildNode();
    field.SetTextFormat("WWWWWW");
    const FieldInk ink = ShowField(field);
    EXPECT_GT(ink.inside, 50);
    EXPECT_EQ(ink.outside, 0);
}

// A field as the sample layouts give it: a font set and a placeholder, no
// style and so no colour of its own (the login form's fields), or not even
// a font set (the chat line). The empty field shows its placeholder dimmed,
// typed text and the password's bullets show brighter, and text longer
// than the field is cut at its edges.
TEST_F(DialogTextFieldGlTest, AFieldWithoutAStyleShowsItsPlaceholderDimmedAndTypedTextBrighterInItsRectangle) {
    DialogClientServices services = dialogs->GetClientServices();
    services.getText = [](const std::string& key) { return key == "test_field_hint" ? "Login name" : key; };
    dialogs->SetClientServices(services);
    const struct {
        const char* name;
        const char* attributes;
        const char* typed;
    } cases[] = {
        {"a font set, no colours", "PlaceHolderKey=\"test_field_hint\"", "pilot"},
        {"a password field", "PlaceHolderKey=\"test_field_hint\" Secure=\"true\"", "secret"},
        {"no font set at all", "FontSet=\"\" PlaceHolderKey=\"test_field_hint\"", "pilot"},
        {"left aligned", "PlaceHolderKey=\"test_field_hint\" Align=\"LEFT\"", "pilot"},
        {"right aligned", "PlaceHolderKey=\"test_field_hint\" Align=\"RIGHT\"", "pilot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogTextField& field = MakeField(c.attributes);
        const FieldInk placeholder = ShowField(field);
        EXPECT_GT(placeholder.inside, 50) << "the placeholder shows";
        EXPECT_LT(placeholder.brightest, kPlaceholderCeiling) << "the placeholder is dimmed";
        EXPECT_EQ(placeholder.outside, 0) << placeholder;

        ASSERT_TRUE(field.TakeFocus());
        Type(field, c.typed);
        ASSERT_EQ(field.GetText(), c.typed);
        const FieldInk typed = ShowField(field);
        EXPECT_GT(typed.inside, 30) << "the typed text shows";
        EXPECT_GE(typed.brightest, kPlaceholderCeiling) << "typed text is not dimmed";
        EXPECT_EQ(typed.outside, 0) << typed;

        std::string longText;
        for (int word = 0; word < 30; ++word) {
            longText += " WWWW";
        }
        Type(field, longText);
        const FieldInk overlong = ShowField(field);
        EXPECT_GT(overlong.inside, 300) << "a long text fills the field";
        EXPECT_EQ(overlong.outside, 0) << "and stops at its edges: " << overlong;
        dialogs->SetFocus(0);
    }
}

// An empty field without a placeholder draws nothing until it has the
// input: then its caret stands in it, and goes with the input.
TEST_F(DialogTextFieldGlTest, TheFocusedEmptyFieldShowsItsCaretInsteadOfThePlaceholder) {
    DialogTextField& field = MakeField("");
    ASSERT_TRUE(field.GetNode()->isCursorEnabled());
    EXPECT_EQ(ShowField(field).inside, 0) << "no placeholder, no caret";
    ASSERT_TRUE(field.TakeFocus());
    const FieldInk caret = ShowField(field);
    EXPECT_GT(caret.inside, 5);
    EXPECT_EQ(caret.outside, 0);
    dialogs->SetFocus(0);
    EXPECT_EQ(ShowField(field).inside, 0);
}

} // namespace
