// The dialog editor on the sample interface, in a window (its text fields
// need the view), in a dialog system of its own that runs as with
// "-uieditor": the sample's "ui" folder is copied into a
// temporary folder searched first, so that the editor's saves land there.
// The edited dialog is the sample's "Disconnect" notice: a frame with the
// reason text and an OK button on it.

#include "classes/client/dialogsystem/workfunctions/dialog_editor.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/work_function_registry.h"
#include "engine/core/event_keyboard.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/memory_settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Key = engine::EventKeyboard::KeyCode;

// Pick and Press pass this id to CallWorker, so their messages go straight to the editor's own
// worker without any window input.
constexpr std::int32_t kEditorRootId = 9500;
// One name serves three lookups: the dialog system opens the dialog by it, item paths start with
// it, and the group file holds the dialog's entry in an element called the same.
constexpr const char* kEdited = "Disconnect";

class DialogEditorTest : public testing::Test {
protected:
    // Builds everything a test needs in a fixed order: view, settings, a private copy of the
    // interface, search paths, and only then the dialog system that reads through them. The
    // fixture object is new for each test, so what one test saves never reaches the next.
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "dialog editor test"));
        // After the view: the director's reset frees the store current then.
        settings.emplace();
        std::filesystem::copy(TARNHOLD_DATA_DIR "/game/ui", folder.file("ui"),
                              std::filesystem::copy_options::recursive);
        // The file utilities are one shared instance, so the paths in force are kept here for
        // TearDown to put back.
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({folder.path() + "/", TARNHOLD_DATA_DIR "/game/"});
        dialogs = MakeDialogs(true);
        ASSERT_TRUE(dialogs->OpenDialog("DialogEditor"));
    }
    // googletest calls this even when SetUp stopped early, hence the null checks. The dialogs go
    // first: closing them can still write to the settings and touch text fields, which need the
    // view.
    void TearDown() override {
        if (dialogs) {
            dialogs->CloseAllDialogs();
            dialogs.reset();
        }
        if (files != nullptr) {
            files->setSearchPaths(savedPaths);
        }
        settings.reset();
        testing_support::CloseDesktopView(view);
    }

    // Services and registrar are set before LoadConfig, which makes use of both. The flag is
    // captured by value because the callback outlives this call. The load is checked with EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    std::unique_ptr<DialogSystem> MakeDialogs(bool editor) {
        auto made = std::make_unique<DialogSystem>();
        DialogClientServices client;
        client.isUiEditorMode = [editor] { return editor; };
        made->SetClientServices(client);
        made->SetWorkFunctionRegistrar(&RegisterWorkFunctions);
        EXPECT_TRUE(made->LoadConfig(folder.file("ui/ui.xml")));
        made->SetWindowSize(800.0f, 600.0f);
        return made;
    }

    // Items are looked up by path on each call rather than kept, as opening a dialog also reopens
    // the editor and replaces its items.
    DialogItem* Editor(const std::string& path) { return dialogs->FindItemByPath("DialogEditor::MainPanel::" + path); }
    // An empty path gives the dialog's root, while "Frame" becomes "Disconnect::Frame".
    DialogItem* Edited(const std::string& path) {
        return dialogs->FindItemByPath(path.empty() ? std::string(kEdited) : std::string(kEdited) + "::" + path);
    }
    // The cast is unchecked, so the path has to name a list.
    DialogList* List(const std::string& path) { return static_cast<DialogList*>(Editor(path)); }
    // A failed assertion here leaves only this helper; the test that called it goes on.
    void Click(DialogItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->AsButton(), nullptr);
        item->AsButton()->Click(false);
    }
    // Chooses the game's group and opens the edited dialog from the lists.
    void OpenEdited() {
        // The group has to be chosen before the dialog list is read, because that list shows the
        // dialogs of the chosen group.
        Click(Editor("ButtonsPanel::CB2"));
        List("Panel2::GroupDialogList")->SetSelected(0);
        DialogList* list = List("Panel2::DialogList");
        // The rows show the descriptions, broken to the list's width.
        const auto& rows = list->GetRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The row is recognised by its caption with breaks and spaces removed: "The
            // connection\nis lost" turns into "Theconnectionislost", which matches wherever the
            // list's width happened to break the line.
            std::string text = rows[i].button->GetText();
            // The markup's line breaks ("\\n") and the spaces out.
            for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n")) {
                // The break is two characters in the text, a backslash and an n, so two are
                // erased.
                text.erase(at, 2);
            }
            text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
            if (text.find("connectionislost") != std::string::npos) {
                list->SetSelected(static_cast<std::int32_t>(i));
            }
        }
        // Without a selected row the click on OpenDialog below would have nothing to open, so the
        // helper stops here with a clear message.
        ASSERT_GE(list->GetSelected(), 0) << "no row of the notice";
        Click(Editor("Panel2::OpenDialog"));
        ASSERT_TRUE(dialogs->IsDialogOpen(kEdited));
    }
    // A right release over the item, as the dialog system hands it on.
    void Pick(DialogItem* under, float x, float y) {
        // The pointer position is written directly because the message carries only the item. The
        // editor compares it with the previous pick to tell a repeated pick from a new one. A null
        // item stands for empty space.
        dialogs->logicalX = x;
        dialogs->logicalY = y;
        dialogs->CallWorker(kEditorRootId, DialogMessage::Command, 10, reinterpret_cast<std::intptr_t>(under));
    }
    void Press(Key key, std::int32_t modifier = 0) {
        // The arrow keys are sent with CB1 checked. OpenEdited leaves CB2 checked, so the first
        // press switches over, and later presses find CB1 checked and do not click it again.
        if (!Editor("ButtonsPanel::CB1")->AsButton()->IsChecked()) {
            Click(Editor("ButtonsPanel::CB1"));
        }
        // The modifier is held only around the one message, so the next press starts without it.
        if (modifier != 0) {
            dialogs->SetKeyDown(modifier, true);
        }
        dialogs->CallWorker(kEditorRootId, DialogMessage::KeyDown, static_cast<std::intptr_t>(key), 0);
        if (modifier != 0) {
            dialogs->SetKeyDown(modifier, false);
        }
    }
    // This is the copy in the temporary folder, where the editor's saves land; the sample's own
    // file is left as it is.
    std::string LayoutFile() const { return folder.file("ui/dialogs/disconnect.xml"); }

    engine::GLViewImpl* view = nullptr;
    testing_support::TempDir folder;
    // Optional because it may only be constructed once SetUp has opened the view, later than the
    // other members.
    std::optional<testing_support::MemorySettings> settings;
    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    std::unique_ptr<DialogSystem> dialogs;
};

TEST_F(DialogEditorTest, OpensADialogFromItsGroupAndStaysAboveIt) {
    // Read before OpenEdited, since the reference belongs to the list of the editor that gets
    // reopened there.
    const auto& groups = List("Panel2::GroupDialogList")->GetRows();
    ASSERT_EQ(groups.size(), 2u);
    OpenEdited();
    EXPECT_EQ(dialog_editor::CurrentDialog(), kEdited);
    EXPECT_EQ(dialogs->GetDialogInfo("DialogEditor")->rootItem->ParentId, 4000);
    // The reopened editor lists the dialog's items on its tree tab.
    EXPECT_EQ(List("Panel3::ItemsList")->GetRows().size(), 3u);
    EXPECT_TRUE(Editor("ButtonsPanel::CB2")->AsButton()->IsChecked()) << "the tab survives the reopening";
}

// The same item is passed each time, so the walk from text to frame to root comes from the
// editor's own search at the point and not from the argument.
TEST_F(DialogEditorTest, RepeatedPicksAtOneSpotWalkDownTheStackedItems) {
    OpenEdited();
    DialogItem* reason = Edited("Info");
    Pick(reason, 300.0f, 270.0f);
    EXPECT_EQ(dialog_editor::SelectedItem(), reason);
    EXPECT_TRUE(reason->HasFlag(DialogItemFlag::EditorSelected));
    // One unit away in both directions still counts as the same spot, so the walk goes on instead
    // of starting over.
    Pick(reason, 301.0f, 271.0f);
    EXPECT_EQ(dialog_editor::SelectedItem(), Edited("Frame"));
    EXPECT_FALSE(reason->HasFlag(DialogItemFlag::EditorSelected));
    Pick(reason, 300.0f, 270.0f);
    EXPECT_EQ(dialog_editor::SelectedItem(), Edited(""));
    Pick(reason, 300.0f, 270.0f);
    EXPECT_EQ(dialog_editor::SelectedItem(), reason) << "every item there was picked: back to the clicked one";
    // Elsewhere the clicked item is taken at once; on empty space the root.
    Pick(Edited("Frame"), 260.0f, 350.0f);
    EXPECT_EQ(dialog_editor::SelectedItem(), Edited("Frame"));
    Pick(nullptr, 10.0f, 10.0f);
    EXPECT_EQ(dialog_editor::SelectedItem(), Edited(""));
    // The editor's own items are never picked.
    Pick(Editor("Panel1"), 600.0f, 100.0f);
    EXPECT_EQ(dialog_editor::SelectedItem(), Edited(""));
}

// A plain arrow moves by 1 unit and Shift makes it 5, so the frame's X goes 250, 251, 256 and its
// Y 240 to 239.
TEST_F(DialogEditorTest, ArrowKeysMoveTheItemAloneOrWithItsChildren) {
    OpenEdited();
    DialogItem* frame = Edited("Frame");
    DialogItem* root = Edited("");
    Pick(frame, 260.0f, 350.0f);
    Press(Key::KEY_RIGHT_ARROW);
    EXPECT_EQ(frame->X, 251);
    Press(Key::KEY_RIGHT_ARROW, DialogKey::LeftShift);
    EXPECT_EQ(frame->X, 256);
    Press(Key::KEY_UP_ARROW);
    EXPECT_EQ(frame->Y, 239);
    EXPECT_EQ(dialog_editor::SelectedItem(), frame);
    // The page's field follows the keys without another pick.
    EXPECT_EQ(static_cast<DialogTextField*>(Editor("Panel1::Item::TargetX"))->GetText(), "256");

    // A pick on empty space selects the root, whose children are the items the Ctrl case is about.
    Pick(nullptr, 10.0f, 10.0f);
    // Taken just before the move, so that the comparison needs no fixed position of the button.
    const std::int32_t okX = Edited("Ok")->X;
    Press(Key::KEY_RIGHT_ARROW, DialogKey::LeftCtrl);
    EXPECT_EQ(root->X, 251);
    EXPECT_EQ(Edited("Ok")->X, okX + 1) << "Ctrl moves the children along";
    Press(Key::KEY_LEFT_ARROW);
    EXPECT_EQ(root->X, 250);
    EXPECT_EQ(Edited("Ok")->X, okX + 1) << "without Ctrl the children stay";
}

// Down with Shift and then a plain Left take the frame from 250, 240 to 249, 245, and these are
// the values the second dialog system has to read back.
TEST_F(DialogEditorTest, SavedRectangleReadsBackAndTheFileStaysValidXml) {
    OpenEdited();
    DialogItem* frame = Edited("Frame");
    Pick(frame, 260.0f, 350.0f);
    Press(Key::KEY_DOWN_ARROW, DialogKey::LeftShift);
    Press(Key::KEY_LEFT_ARROW);
    // The emptied field reaches the item through the save, as no enter event is sent to it.
    static_cast<DialogTextField*>(Editor("Panel1::Item::TargetKey"))->SetTextFormat("%s", "");
    Click(Editor("Panel1::SaveSetting"));
    EXPECT_EQ(frame->Key, 0) << "an emptied key field gives code 0";

    tinyxml2::XMLDocument saved;
    ASSERT_EQ(saved.LoadFile(LayoutFile().c_str()), tinyxml2::XML_SUCCESS);
    // xmllint gives a second opinion on the file where it is installed; elsewhere the tinyxml2
    // parse above has to do.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + LayoutFile() + "'").c_str()), 0);
    }
    // No temporary file may remain beside the layout once a save is done.
    EXPECT_FALSE(std::filesystem::exists(LayoutFile() + ".editor-tmp"));

    // A fresh start outside the editor reads the same rectangle.
    dialogs->CloseAllDialogs();
    // The search paths still put the temporary folder first, so this system reads the file just
    // saved.
    dialogs = MakeDialogs(false);
    ASSERT_TRUE(dialogs->OpenDialog(kEdited));
    DialogItem* reread = Edited("Frame");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->X, 249);
    EXPECT_EQ(reread->Y, 245);
    EXPECT_EQ(reread->W, 300);
    EXPECT_EQ(reread->H, 120);
    EXPECT_EQ(Edited("Info")->X, 265) << "only the saved item's attributes changed";
}

// The file layer reads "\" as "/", so a name that leaves the folder with
// either is refused; a file named by the literal text (a decoy below the
// dialogs' folder) is not written either.
TEST_F(DialogEditorTest, ALayoutNamedOutsideTheDialogsFolderIsNotWritten) {
    OpenEdited();
    // Kept to show that a refused name does not fall back to the dialog's usual file.
    const std::string before = testing_support::TempDir::read(LayoutFile());
    // Two folders above "ui/dialogs" is the temporary folder itself, so this is the file that
    // "../../outside.xml" leads to.
    folder.write("outside.xml", "<Disconnect/>");
    std::int32_t x = Edited("Frame")->X;
    Pick(Edited("Frame"), 260.0f, 350.0f);
    for (const char* name : {"../../outside.xml", "..\\..\\outside.xml", "..\\../outside.xml", "\\outside.xml"}) {
        SCOPED_TRACE(name);
        // On a system where the backslash is an ordinary character, the names containing it make
        // separate files below the dialogs' folder; for the first name the decoy is outside.xml
        // itself.
        const std::string decoy = folder.write(std::string("ui/dialogs/") + name, "<Disconnect/>");
        // The file name is changed in the live record, from which the save takes its target.
        dialogs->GetDialogInfo(kEdited)->NameFileDialog = name;
        // Each round needs a fresh edit to save. The frame moves on by 1 each time, from 250 to
        // 254 over the four names, which is why x is counted up below.
        Press(Key::KEY_RIGHT_ARROW);
        Click(Editor("Panel1::SaveSetting"));
        EXPECT_EQ(testing_support::TempDir::read(folder.file("outside.xml")), "<Disconnect/>");
        EXPECT_EQ(testing_support::TempDir::read(decoy), "<Disconnect/>");
        EXPECT_EQ(testing_support::TempDir::read(LayoutFile()), before);
        EXPECT_EQ(Edited("Frame")->X, ++x) << "the edit stays in the live item";
    }
}

TEST_F(DialogEditorTest, AnImageShowsItsPictureAndTakesANewAngleAndPicture) {
    OpenEdited();
    auto* frame = static_cast<DialogImage*>(Edited("Frame"));
    // Set before the pick, because the page is filled from the item when it is selected.
    frame->Angle = 12.75f;
    Pick(frame, 260.0f, 350.0f);
    auto* shader = static_cast<DialogTextField*>(Editor("Panel1::Image::Shader"));
    auto* angle = static_cast<DialogTextField*>(Editor("Panel1::Image::Angle"));
    EXPECT_EQ(shader->GetText(), "10") << "the sample's panel";
    EXPECT_EQ(angle->GetText(), "12") << "shown truncated";
    angle->SetTextFormat("%s", "30.5");
    // The text alone changes nothing in the item; the enter event is what applies it.
    angle->CallHookEvent(DialogHook::TextFieldEnter, 0);
    EXPECT_FLOAT_EQ(frame->Angle, 30.5f);
    shader->SetTextFormat("%s", "3");
    shader->CallHookEvent(DialogHook::TextFieldEnter, 0);
    EXPECT_EQ(frame->Shader, 3);
    // A new picture number has to bring its shader record along, otherwise the frame would go on
    // drawing the old one.
    EXPECT_EQ(frame->GetShaderRecordCopy().name, "interface/frame");
}

TEST_F(DialogEditorTest, TheTextureModeEditsAButtonsTextureSizeAndFallsBackForOtherItems) {
    OpenEdited();
    auto* ok = static_cast<DialogButton*>(Edited("Ok"));
    // A value unlike the button's width of 100, so that the field shows which of the two sizes it
    // is editing.
    ok->TextureW = 40;
    Pick(ok, 400.0f, 330.0f);
    // From here the size fields stand for the texture size, so the increase button takes it from
    // 40 to 41.
    Click(Editor("Panel1::Item::Rects::texture"));
    auto* width = static_cast<DialogTextField*>(Editor("Panel1::Item::TargetW"));
    EXPECT_EQ(width->GetText(), "40");
    Click(Editor("Panel1::Item::TargetWInc"));
    EXPECT_EQ(ok->TextureW, 41);
    EXPECT_EQ(ok->W, 100) << "the item's own width stays";

    // An image has no texture size: the rectangle is edited.
    Pick(Edited("Frame"), 260.0f, 350.0f);
    EXPECT_FALSE(Editor("Panel1::Item::Rects::texture")->AsButton()->IsChecked());
    EXPECT_TRUE(Editor("Panel1::Item::Rects::rect")->AsButton()->IsChecked());
    EXPECT_EQ(width->GetText(), "300");
}

// The class tabs are as wide as their captions plus 20 units (the window is
// 800 wide: a pixel is a unit), each 2 units right of the one before.
TEST_F(DialogEditorTest, TheClassTabsAreSizedAndPlacedFromTheirCaptions) {
    OpenEdited();
    const struct {
        const char* item;
        float x;
        float y;
        std::vector<std::string> captions;
    } cases[] = {
        {"Ok", 400.0f, 330.0f, {"Item", "Text", "Button"}},
        {"Frame", 260.0f, 350.0f, {"Item", "Image"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Pick(Edited(c.item), c.x, c.y);
        // Follows all four tabs, the suspended ones included, so the 2 unit gap is checked for
        // hidden tabs too.
        const DialogButton* previous = nullptr;
        std::vector<std::string> shown;
        for (const char* name : {"type1", "type2", "type3", "type4"}) {
            const DialogButton* tab = Editor(std::string("Panel1::ItemType::") + name)->AsButton();
            ASSERT_NE(tab, nullptr);
            if (!tab->HasFlag(DialogItemFlag::Suspended)) {
                shown.push_back(tab->GetText());
                // The measured width is cut to a whole number before the 20 is added: 37.6 would
                // give a tab of 57.
                const auto caption = static_cast<std::int32_t>(tab->GetRenderCache().pixelWidth);
                // Guards the next check, which an unmeasured caption would pass with a tab of just
                // 20.
                EXPECT_GT(caption, 0);
                EXPECT_EQ(tab->W, caption + 20) << name;
            }
            if (previous != nullptr) {
                EXPECT_EQ(tab->X, previous->X + previous->W + 2) << name;
            }
            previous = tab;
        }
        EXPECT_EQ(shown, c.captions);
    }
}

// Ctrl with Down moves the root and its children by 1, so after the save a fresh system reads 241
// for the root, 256 for the text and 316 for the button.
TEST_F(DialogEditorTest, SavingWithChildrenWritesEveryDescendant) {
    OpenEdited();
    Pick(nullptr, 10.0f, 10.0f);
    Press(Key::KEY_DOWN_ARROW, DialogKey::LeftCtrl);
    Click(Editor("Panel1::SaveAndShildrenSetting"));
    dialogs->CloseAllDialogs();
    dialogs = MakeDialogs(false);
    ASSERT_TRUE(dialogs->OpenDialog(kEdited));
    EXPECT_EQ(Edited("")->Y, 241);
    EXPECT_EQ(Edited("Info")->Y, 256);
    EXPECT_EQ(Edited("Ok")->Y, 316);
}

// One run of clicks on the platform page and the mask it must leave. The clicks depend on their
// order, as each starts from the boxes the last one left.
struct PlatformCase {
    const char* what;
    std::vector<const char*> clicks;
    std::int32_t mask;
};

class DialogEditorPlatformTest : public DialogEditorTest, public testing::WithParamInterface<PlatformCase> {};

TEST_P(DialogEditorPlatformTest, ThePlatformPageRebuildsTheMask) {
    const PlatformCase& c = GetParam();
    OpenEdited();
    DialogItem* frame = Edited("Frame");
    Pick(frame, 260.0f, 350.0f);
    // The names are those of the item's own page under Panel1, not of the editor's filter, which
    // has buttons of the same names.
    for (const char* name : c.clicks) {
        Click(Editor(std::string("Panel1::Platform::") + name));
    }
    EXPECT_EQ(frame->Platform, c.mask) << c.what;
}

// With both groups checked the mask is 0x0, so a click on Mobile unchecks it and leaves the
// desktop group's 0x1. Single platforms add their bits: Win32 0x4 and Linux 0x8 give 0xC, and
// Android's 0x80 beside 0x1 gives 0x81.
INSTANTIATE_TEST_SUITE_P(
    Masks, DialogEditorPlatformTest,
    testing::Values(PlatformCase{"the desktop group", {"Mobile"}, 0x1},
                    PlatformCase{"Win32 unchecks the group", {"Mobile", "Win32"}, 0x4},
                    PlatformCase{"Desktop after Win32", {"Mobile", "Win32", "Desktop"}, 0x1},
                    PlatformCase{"Mobile as well: every platform", {"Mobile", "Win32", "Desktop", "Mobile"}, 0x0},
                    PlatformCase{"two desktop platforms", {"Mobile", "Win32", "Linux"}, 0xC},
                    PlatformCase{"a mobile platform beside the desktop group", {"Android"}, 0x81}));

TEST_F(DialogEditorTest, APageShowsDesktopForAllFourDesktopBitsAndTheFilterHidesOtherPlatforms) {
    OpenEdited();
    DialogItem* frame = Edited("Frame");
    // 0x3C is 0x4, 0x8, 0x10 and 0x20 together. The page shows the group's box for them and leaves
    // the single ones, such as Linux, unchecked.
    frame->Platform = 0x3C;
    Pick(frame, 260.0f, 350.0f);
    EXPECT_TRUE(Editor("Panel1::Platform::Desktop")->AsButton()->IsChecked());
    EXPECT_FALSE(Editor("Panel1::Platform::Linux")->AsButton()->IsChecked());
    EXPECT_FALSE(Editor("Panel1::Platform::Mobile")->AsButton()->IsChecked());

    DialogItem* ok = Edited("Ok");
    ok->Platform = 0x80;
    // This path lacks Panel1, so it is the editor's filter and not the item's page. The filter
    // only hides the button: its pointer stays good, and the same item is found again once Android
    // is let through.
    Click(Editor("Platform::Mobile"));
    EXPECT_EQ(dialogs->FindItem(ok->Id), nullptr) << "only desktop platforms shown";
    Click(Editor("Platform::Android"));
    EXPECT_EQ(dialogs->FindItem(ok->Id), ok);
}

TEST_F(DialogEditorTest, TheDescriptionIsWrittenIntoTheGroupFileAndAnUnreadableOneIsLeftAlone) {
    OpenEdited();
    Click(Editor("ButtonsPanel::CB3"));
    // Both fields are filled because the save writes the entry from the page, file name included.
    static_cast<DialogTextField*>(Editor("Panel3::DialogInfo"))->SetTextFormat("%s", "Lost connection");
    static_cast<DialogTextField*>(Editor("Panel3::DialogFile"))->SetTextFormat("%s", "disconnect.xml");
    Click(Editor("Panel3::SaveSetting"));
    tinyxml2::XMLDocument group;
    ASSERT_EQ(group.LoadFile(folder.file("ui/dialogs/dialogs.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* entry = group.FirstChildElement("DialogsInfo")->FirstChildElement(kEdited);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->FirstChildElement("Info")->Attribute("Value"), "Lost connection");
    // The record in memory follows the file, with no reload needed.
    EXPECT_EQ(dialogs->GetDialogInfo(kEdited)->Info, "Lost connection");

    // Cut off inside a tag, so it cannot be parsed. The save must then leave the file byte for
    // byte as it was instead of replacing it with a new one.
    const std::string broken = "<DialogsInfo><Disconnect";
    folder.write("ui/dialogs/dialogs.xml", broken);
    Click(Editor("Panel3::SaveSetting"));
    EXPECT_EQ(testing_support::TempDir::read(folder.file("ui/dialogs/dialogs.xml")), broken);
}

TEST_F(DialogEditorTest, ClosingKeepsTheWindowOffsetAndTheRowsInTheSettings) {
    OpenEdited();
    // The move is relative, and the settings store the same offset, -30 and 12, rather than a
    // position on the screen.
    dialogs->GetDialogInfo("DialogEditor")->rootItem->Move(-30, 12, true);
    ASSERT_TRUE(dialogs->CloseDialog(kEdited));
    // Finishes the close before the settings are read.
    dialogs->RemoveDeletedItems();
    // The defaults given here and below differ from the expected values, so a setting that was
    // never written fails the check.
    EXPECT_EQ(settings->getInteger("DialogEditorX", 0), -30);
    EXPECT_EQ(settings->getInteger("DialogEditorY", 0), 12);
    EXPECT_EQ(settings->getInteger("DialogEditorSaveListGroup", -1), 0);
    EXPECT_GT(settings->getInteger("DialogEditorSaveList", -1), 0);
}

} // namespace
