/*
 * Checks the dialog system's bookkeeping without drawing: ids, lookups, message order, deletion,
 * failing layouts, queued commands and items built from text. The fixture loads a dialog table
 * from the test folder, and a worker function that layouts name writes each message it receives
 * into a global journal, so a test opens or closes a dialog and then compares the order of names.
 * Script answers and console commands are caught in lists of the fixture. The last two groups do
 * without the fixture and cover the sample game's dialogs and the window's scale and offsets.
 */
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/command_buffer.h"
#include "classes/entities/var_id.h"
#include "engine/platform/file_utils.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// --- a work function that records what reaches it

struct Received {
    std::string name;
    std::uint32_t message;
};
std::vector<Received> journal;
// A name whose item deletes itself when it receives a message.
std::string deleteOnMessageName;
std::uint32_t deleteOnMessage = 0;

// Writes the message down before it may delete the item, so the journal also holds the message
// that caused the deletion. Handing the deleted item on to DefaultWorker works because DeleteItem
// only marks it; the object stays in the list until RemoveDeletedItems.
std::int32_t recordWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    journal.push_back({item->GetName(), message});
    if (message == deleteOnMessage && item->GetName() == deleteOnMessageName) {
        item->GetDialogSystem()->DeleteItem(item);
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

// Keeps the journal's order and its repeats, which the tests need: they compare who heard a
// message first and whether someone heard it twice.
std::vector<std::string> namesOf(std::uint32_t message) {
    std::vector<std::string> names;
    for (const Received& received : journal) {
        if (received.message == message) {
            names.push_back(received.name);
        }
    }
    return names;
}

std::vector<std::string> namesOf(const std::vector<DialogItem*>& items) {
    std::vector<std::string> names;
    for (const DialogItem* item : items) {
        names.push_back(item->GetName());
    }
    return names;
}

// The dialog system over tests/fixtures/ui, with the recording worker and a
// client that records its script answers.
class DialogSystemTest : public testing::Test {
protected:
    // The search path has to be in place before LoadDialogsInfo, since an AutoLoad entry parses
    // its layout right there, and Test_Record has to be known before a layout that names it is
    // built. The old path is kept because FileUtils is shared by the whole process.
    void SetUp() override {
        journal.clear();
        deleteOnMessageName.clear();
        deleteOnMessage = 0;
        savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
        engine::FileUtils::getInstance()->setSearchPaths({TARNHOLD_FIXTURES_DIR "/"});
        dialogs.SetDialogsRootDir("ui/");
        dialogs.AddWorkFunction("Test_Record", recordWorker);
        DialogClientServices client;
        client.getCargoViewType = [this] { return cargoViewType; };
        client.sendScriptAnswer = [this](std::int32_t key, std::int32_t value, std::uint32_t dialogKey,
                                         std::int32_t state) { answers.emplace_back(key, value, dialogKey, state); };
        dialogs.SetClientServices(client);
        tinyxml2::XMLDocument group;
        ASSERT_EQ(group.LoadFile(TARNHOLD_FIXTURES_DIR "/ui/dialogs.xml"), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(group.FirstChildElement("DialogsInfo"), 0);
        // Every command name runs the recorder, which keeps the line it ran.
        recordCommand = [this] { commands.push_back(cmd_Argc() > 1 ? cmd_Argv(0) + " " + cmd_Args() : cmd_Argv(0)); };
        // The lookup returns the address of a member, so TearDown has to take it out before the
        // fixture dies. Running the queue and then clearing the list drops whatever was queued
        // before the test began.
        SetConsoleCommandLookup([this](const std::string&) { return &recordCommand; });
        cmd_ExecuteQueued();
        commands.clear();
    }
    void TearDown() override {
        dialogs.CloseAllDialogs();
        cmd_ExecuteQueued();
        SetConsoleCommandLookup(nullptr);
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // Gives 0 when the path leads nowhere, which cannot be mistaken for an item because no item
    // gets id 0.
    std::int32_t idOf(const std::string& path) const {
        const DialogItem* item = dialogs.FindItemByPath(path);
        return item != nullptr ? item->Id : 0;
    }

    DialogSystem dialogs;
    std::int32_t cargoViewType = 3;
    // An answer is the listener's key and value, the dialog's key and a state: 0 for closed, 1 for
    // opened.
    std::vector<std::tuple<std::int32_t, std::int32_t, std::uint32_t, std::int32_t>> answers;
    std::vector<std::string> commands;
    ConsoleCommandHandler recordCommand;
    std::vector<std::string> savedSearchPaths;
};

// --- the dialog table

TEST_F(DialogSystemTest, DialogTableHoldsEntriesAndReservesTheirIds) {
    const DialogInfo* info = dialogs.GetDialogInfo("AutoLoaded");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Id, 9000);
    EXPECT_EQ(info->NameFileDialog, "order.xml");
    EXPECT_EQ(info->Info, "loaded at start");
    EXPECT_NE(info->rootElement, nullptr); // AutoLoad parsed it already
    EXPECT_EQ(dialogs.GetDialogInfo("Order")->rootElement, nullptr);
    EXPECT_EQ(dialogs.GetDialogInfo("NotThere"), nullptr);
    for (std::int32_t id : {1000, 1006, 2000, 9000}) {
        EXPECT_TRUE(dialogs.IsReservedId(id)) << id;
    }
    EXPECT_FALSE(dialogs.IsReservedId(1001));
}

TEST_F(DialogSystemTest, UnknownDialogNeitherOpensNorCloses) {
    EXPECT_FALSE(dialogs.OpenDialog("NotThere"));
    EXPECT_FALSE(dialogs.CloseDialog("NotThere"));
    EXPECT_FALSE(dialogs.IsDialogOpen("NotThere"));
    EXPECT_EQ(dialogs.FindItemByPath("NotThere"), nullptr);
}

// --- ids

TEST_F(DialogSystemTest, IdsAreFlatAcrossDepthsAndStepOverTakenAndReservedIds) {
    ASSERT_TRUE(dialogs.OpenDialog("Ids"));
    const struct {
        const char* path;
        std::int32_t id;
    } cases[] = {
        {"Ids", 1000},           {"Ids::A", 1001}, {"Ids::A::A1", 1002},
        {"Ids::Five", 1005},     {"Ids::B", 1003}, {"Ids::Taken", 1004}, // 1002 and 1003 are taken
        {"Ids::Reserved", 1007},                                         // 1006 is the root of another dialog
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idOf(c.path), c.id) << c.path;
    }
    // Ids 1000 to 1007 are all in use or reserved, so the search from 1000 ends at 1008; from 1006
    // it steps over the reserved root and the item at 1007 to the same number.
    EXPECT_EQ(dialogs.NewItemId(1000), 1008);
    EXPECT_EQ(dialogs.NewItemId(1006), 1008);
    // The root is found through the parents: 1002 lies under 1001, and that under 1000. An unknown
    // id gives 0.
    EXPECT_EQ(dialogs.GetRootId(1002), 1000);
    EXPECT_EQ(dialogs.GetRootId(1), 0);
    EXPECT_EQ(dialogs.GetMaxLeafId(1000), 1007);
    EXPECT_EQ(dialogs.GetMaxLeafId(1001), 1002);
}

TEST_F(DialogSystemTest, NoItemTakesIdZeroWhateverTheRootsId) {
    ASSERT_TRUE(dialogs.OpenDialog("Unreadable"));
    EXPECT_EQ(idOf("Unreadable"), -1);
    EXPECT_EQ(idOf("Unreadable::First"), 1); // -1 + 1 would be 0
    EXPECT_EQ(idOf("Unreadable::First::Inner"), 2);
    ASSERT_TRUE(dialogs.OpenDialog("Zero"));
    EXPECT_NE(idOf("Zero"), 0);
    EXPECT_NE(dialogs.FindItemByPath("Zero::First"), nullptr);
    // Parent id 0 stands for no parent, as the query for the roots below shows; an item with id 0
    // would make its children look like roots.
    EXPECT_EQ(dialogs.FindItem(0), nullptr);
    std::vector<DialogItem*> roots;
    dialogs.GetChildren(0, roots);
    EXPECT_EQ(roots.size(), 2u);
}

TEST_F(DialogSystemTest, NewIdsAvoidIdsOfOlderNamesakesThatLostTheirEntry) {
    DialogItem* older = dialogs.GetNewItem(DialogClass::Item);
    older->Id = 300;
    dialogs.RegisterItem(older, 0, 0, false);
    DialogItem* newer = dialogs.GetNewItem(DialogClass::Item);
    newer->Id = 300;
    dialogs.RegisterItem(newer, 0, 0, false);
    // The lookup holds one item per id, the last registered. Deleting that one empties the entry
    // though the older item still carries 300, so NewItemId cannot rely on the lookup alone.
    dialogs.DeleteItem(newer);
    EXPECT_EQ(dialogs.FindItem(300), nullptr);
    EXPECT_EQ(dialogs.NewItemId(300), 301); // the older one still carries 300
    dialogs.DeleteItem(older);
    // A deleted item gives up its id at once, even though RemoveDeletedItems has not run yet.
    EXPECT_EQ(dialogs.NewItemId(300), 300);
}

// --- order of Create, Loaded and descendants

TEST_F(DialogSystemTest, CreateReachesLeavesFirstAndLoadedChildrenFirst) {
    ASSERT_TRUE(dialogs.OpenDialog("Order", 0, 0));
    EXPECT_EQ(namesOf(DialogMessage::Create), (std::vector<std::string>{"A1", "A", "B1", "B", "R"}));
    EXPECT_EQ(namesOf(DialogMessage::Loaded), (std::vector<std::string>{"A1", "A", "B1", "B", "R"}));
    std::vector<DialogItem*> descendants;
    // Here the order differs from that of the messages: both children of the root come first, then
    // what lies under B and last what lies under A.
    dialogs.GetDescendants(2000, descendants);
    EXPECT_EQ(namesOf(descendants), (std::vector<std::string>{"A", "B", "B1", "A1"}));
    std::vector<DialogItem*> roots;
    dialogs.GetChildren(0, roots);
    EXPECT_EQ(namesOf(roots), (std::vector<std::string>{"R"}));
}

TEST_F(DialogSystemTest, ReopeningDestroysTheOldItemsBeforeCreatingAndTellsTheListeners) {
    dialogs.SetDialogListener(7, 70);
    ASSERT_TRUE(dialogs.OpenDialog("Order"));
    journal.clear();
    answers.clear();
    ASSERT_TRUE(dialogs.OpenDialog("Order"));
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front().message, DialogMessage::Destroy);
    // The building ends with Loaded; only the hover of the item under the
    // cursor (its mouse messages, and their notices to the parents) follows.
    std::size_t lastLoaded = 0;
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (journal[i].message == DialogMessage::Loaded) {
            lastLoaded = i;
        }
    }
    for (std::size_t i = lastLoaded + 1; i < journal.size(); ++i) {
        const std::uint32_t message = journal[i].message;
        EXPECT_TRUE(message == DialogMessage::MouseEnter || message == DialogMessage::MouseMove ||
                    message == DialogMessage::ChildNotify)
            << journal[i].name << " " << message;
    }
    const std::vector<std::string> destroyed = namesOf(DialogMessage::Destroy);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"A1", "A", "B1", "B", "R"}));
    // The two bounds show that no Create runs between the Destroys: the last Destroy must lie
    // before the first Create. The value journal.size() marks that no Create has been found yet.
    std::size_t lastDestroy = 0;
    std::size_t firstCreate = journal.size();
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (journal[i].message == DialogMessage::Destroy) {
            lastDestroy = i;
        }
        if (journal[i].message == DialogMessage::Create && firstCreate == journal.size()) {
            firstCreate = i;
        }
    }
    EXPECT_LT(lastDestroy, firstCreate);
    const std::uint32_t key = ComputeVarId("Order");
    using Answer = std::tuple<std::int32_t, std::int32_t, std::uint32_t, std::int32_t>;
    // The listener hears a reopening as a closing and an opening, in that order.
    EXPECT_EQ(answers, (std::vector<Answer>{{7, 70, key, 0}, {7, 70, key, 1}}));
    EXPECT_TRUE(dialogs.CloseDialog("Order"));
    EXPECT_FALSE(dialogs.CloseDialog("Order"));
    EXPECT_EQ(answers.back(), (Answer{7, 70, key, 0}));
}

TEST_F(DialogSystemTest, CloseAllDialogsFreesEverythingAndReportsNothing) {
    dialogs.SetDialogListener(7, 70);
    ASSERT_TRUE(dialogs.OpenDialog("Order"));
    ASSERT_TRUE(dialogs.OpenDialog("Ids"));
    // Makes the info panels' root, an item outside both dialogs, so that the check for an empty
    // list covers it as well.
    dialogs.GetInfoPanelRoot();
    answers.clear();
    journal.clear();
    dialogs.CloseAllDialogs();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(namesOf(DialogMessage::Destroy).size(), 5u); // every recording item heard it
    EXPECT_TRUE(dialogs.GetItems().empty());
    EXPECT_FALSE(dialogs.IsDialogOpen("Order"));
    EXPECT_EQ(dialogs.FindItem(1000), nullptr);
    // The listeners are gone too: a later opening reports nothing.
    ASSERT_TRUE(dialogs.OpenDialog("Order"));
    EXPECT_TRUE(answers.empty());
}

// --- filters

TEST_F(DialogSystemTest, PlatformAndCargoFiltersAndUnknownElementsLeaveWholeSubtreesOut) {
    ASSERT_TRUE(dialogs.OpenDialog("Filters"));
    const struct {
        const char* name;
        bool made;
    } cases[] = {
        {"Mobile", false}, {"UnderMobile", false}, {"Win32AndDesktop", true}, {"Desktop", true},
        {"Win32", false},  {"UnderWin32", false},  {"Linux", true},           {"Cargo3", true},
        {"Cargo2", false}, {"UnderCargo2", false}, {"NoClass", false},        {"UnderUnknown", false},
        {"Last", true},
    };
    std::vector<DialogItem*> all;
    dialogs.GetDescendants(3000, all);
    const std::vector<std::string> made = namesOf(all);
    for (const auto& c : cases) {
        EXPECT_EQ(std::find(made.begin(), made.end(), c.name) != made.end(), c.made) << c.name;
    }
    // Skipped elements take no running number.
    EXPECT_EQ(idOf("Filters::Win32AndDesktop"), 3001);
    // Five items are made and take 3001 to 3005: Win32AndDesktop, Desktop, Linux, Cargo3 and Last.
    // A skipped element that used up a number would push Last further. Cargo3 is made because the
    // fixture reports view type 3.
    EXPECT_EQ(idOf("Filters::Last"), 3005);
}

// --- lookups

TEST_F(DialogSystemTest, PathsWalkDirectChildrenOfAnOpenDialog) {
    ASSERT_TRUE(dialogs.OpenDialog("Paths"));
    const struct {
        const char* path;
        const char* name; // null: not found
    } cases[] = {
        {"Paths", ""},
        {"Paths::Panel::Ok", "Ok"},
        {"Paths::Panel::Inner", "Inner"},
        {"Paths::Deep", nullptr},
        {"Paths::Panel::Deep", nullptr},
        {"Paths::Panel::Inner::Deep", "Deep"},
        {"PathsOk", "Ok"},
        {"Paths::panel", nullptr},
        {"Ids::A", nullptr}, // closed dialog
    };
    for (const auto& c : cases) {
        const DialogItem* item = dialogs.FindItemByPath(c.path);
        if (c.name == nullptr) {
            EXPECT_EQ(item, nullptr) << c.path;
        } else {
            ASSERT_NE(item, nullptr) << c.path;
            EXPECT_EQ(item->GetName(), c.name) << c.path;
        }
    }
    // PathsOk is a global name, so it reaches the same item as the full path Paths::Ok, while the
    // Ok under Panel is a different item with its own id.
    EXPECT_EQ(idOf("PathsOk"), idOf("Paths::Ok"));
    EXPECT_NE(idOf("Paths::Ok"), idOf("Paths::Panel::Ok"));
}

// --- tree operations

TEST_F(DialogSystemTest, BringToFrontMovesTheSubtreeToTheEndParentsFirst) {
    ASSERT_TRUE(dialogs.OpenDialog("Order"));
    ASSERT_TRUE(dialogs.OpenDialog("Ids"));
    dialogs.BringToFront(2000);
    std::vector<std::string> order;
    for (const auto& item : dialogs.GetItems()) {
        order.push_back(item->GetName());
    }
    // The list's order is the drawing order, so the moved subtree ends up in front; a parent has
    // to come before its children or it would be drawn over them.
    const std::vector<std::string> tail(order.end() - 5, order.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"R", "A", "A1", "B", "B1"}));
    EXPECT_EQ(order.front(), ""); // the Ids root, now drawn first
}

TEST_F(DialogSystemTest, HideItemClearsEnabledAndVisibleOfTheItemOrTheWholeSubtree) {
    ASSERT_TRUE(dialogs.OpenDialog("Ids"));
    const std::uint32_t shown = DialogItemFlag::Enabled | DialogItemFlag::Visible;
    dialogs.HideItem(idOf("Ids::A"), false);
    EXPECT_EQ(dialogs.FindItemByPath("Ids::A")->Flags & shown, 0u);
    EXPECT_EQ(dialogs.FindItemByPath("Ids::A::A1")->Flags & shown, shown);
    dialogs.HideItem(1000, true);
    for (const char* path : {"Ids", "Ids::A::A1", "Ids::B", "Ids::Reserved"}) {
        EXPECT_EQ(dialogs.FindItemByPath(path)->Flags & shown, 0u) << path;
    }
    EXPECT_EQ(dialogs.CallWorker(424242, DialogMessage::Refresh, 0, 0), -1);
}

// --- deletion

TEST_F(DialogSystemTest, ItemDeletedByItsOwnWorkerStaysValidUntilRemoveDeletedItems) {
    // B1 deletes itself in the middle of the Loaded round, which still has to visit B and R.
    // Lookups stop finding it at once, but the object stays readable in the list with its Deleted
    // flag.
    deleteOnMessageName = "B1";
    deleteOnMessage = DialogMessage::Loaded;
    ASSERT_TRUE(dialogs.OpenDialog("Order"));
    EXPECT_EQ(dialogs.FindItemByPath("Order::B::B1"), nullptr);
    const auto& items = dialogs.GetItems();
    auto b1 = std::find_if(items.begin(), items.end(), [](const auto& item) { return item->GetName() == "B1"; });
    ASSERT_NE(b1, items.end());
    EXPECT_TRUE((*b1)->HasFlag(DialogItemFlag::Deleted));
    EXPECT_FALSE((*b1)->HasFlag(DialogItemFlag::Visible));
    // Loaded went on to its parent and the root after the deletion.
    EXPECT_EQ(namesOf(DialogMessage::Loaded), (std::vector<std::string>{"A1", "A", "B1", "B", "R"}));
    const std::size_t before = items.size();
    dialogs.RemoveDeletedItems();
    EXPECT_EQ(dialogs.GetItems().size(), before - 1);
    std::vector<DialogItem*> children;
    dialogs.GetChildren(dialogs.FindItemByPath("Order::B")->Id, children);
    EXPECT_TRUE(children.empty());
}

TEST_F(DialogSystemTest, DialogWhoseRootWasDeletedDirectlyIsClosedOnceTheRootIsFreed) {
    ASSERT_TRUE(dialogs.OpenDialog("Order"));
    DialogItem* panelRoot = dialogs.GetInfoPanelRoot();
    // This goes round CloseDialog, so the dialog's state has to follow from the root being freed.
    // The remembered panel root has to be forgotten in the same way, or the later calls would work
    // with freed items.
    dialogs.DeleteItem(dialogs.FindItem(2000));
    dialogs.DeleteItem(panelRoot);
    dialogs.RemoveDeletedItems();
    EXPECT_TRUE(dialogs.GetItems().empty());
    EXPECT_FALSE(dialogs.IsDialogOpen("Order"));
    EXPECT_FALSE(dialogs.CloseDialog("Order"));
    EXPECT_NE(dialogs.GetInfoPanelRoot(), nullptr); // made again, not the freed one
    ASSERT_TRUE(dialogs.OpenDialog("Order"));
    EXPECT_EQ(idOf("Order"), 2000);
}

TEST_F(DialogSystemTest, DeletingTheOlderOfTwoItemsWithOneIdKeepsTheNewer) {
    DialogItem* older = dialogs.GetNewItem(DialogClass::Item);
    older->Id = 100;
    dialogs.RegisterItem(older, 0, 0, false);
    DialogItem* newer = dialogs.GetNewItem(DialogClass::Item);
    newer->Id = 100;
    dialogs.RegisterItem(newer, 0, 0, false);
    EXPECT_EQ(dialogs.FindItem(100), newer);
    // The older item no longer holds the lookup entry, so deleting it must leave the entry alone;
    // clearing by id without comparing the item would lose the newer one.
    dialogs.DeleteItem(older);
    EXPECT_EQ(dialogs.FindItem(100), newer);
    dialogs.DeleteItem(newer);
    EXPECT_EQ(dialogs.FindItem(100), nullptr);
}

TEST_F(DialogSystemTest, GlobalNameStaysWithTheFirstItemAndSurvivesTheOthersDeletion) {
    ASSERT_TRUE(dialogs.OpenDialog("Names"));
    DialogItem* first = dialogs.FindItemByPath("Names::First");
    DialogItem* second = dialogs.FindItemByPath("Names::Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both items ask for the same global name and the first keeps it, so deleting the second must
    // not take it away.
    EXPECT_EQ(dialogs.FindItemByPath("Shared"), first);
    dialogs.DeleteItem(second);
    EXPECT_EQ(dialogs.FindItemByPath("Shared"), first);
    dialogs.DeleteItem(first);
    EXPECT_EQ(dialogs.FindItemByPath("Shared"), nullptr);
}

// --- layouts that do not load

TEST_F(DialogSystemTest, LayoutThatDoesNotLoadOpensNothingAndIsReadAgainNextTime) {
    for (const char* name : {"Broken", "Missing", "WrongRoot"}) {
        // The second try has to fail like the first and leave no half-built state: nothing is
        // open, no parsed element is kept and no item exists.
        EXPECT_FALSE(dialogs.OpenDialog(name)) << name;
        EXPECT_FALSE(dialogs.OpenDialog(name)) << name;
        EXPECT_FALSE(dialogs.IsDialogOpen(name)) << name;
        EXPECT_TRUE(dialogs.GetDialogInfo(name)->loadFailureLogged) << name;
        EXPECT_EQ(dialogs.GetDialogInfo(name)->rootElement, nullptr) << name;
    }
    EXPECT_TRUE(dialogs.GetItems().empty());
    // A layout that appears later is read at the next opening.
    dialogs.GetDialogInfo("WrongRoot")->NameFileDialog = "paths.xml";
    dialogs.GetDialogInfo("WrongRoot")->Id = 0;
    EXPECT_FALSE(dialogs.OpenDialog("WrongRoot")); // still no element of that name
    dialogs.GetDialogInfo("Missing")->NameFileDialog = "command.xml";
    EXPECT_FALSE(dialogs.OpenDialog("Missing"));
}

// --- commands

TEST_F(DialogSystemTest, RootCommandIsQueuedAndTheLayoutsTextsAreLoaded) {
    ASSERT_TRUE(dialogs.OpenDialog("Command"));
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("command_dialog_title"), "Commands");
    // Opening only queues the root's command text, which may hold several commands; they run here,
    // in order.
    cmd_ExecuteQueued();
    EXPECT_EQ(commands, (std::vector<std::string>{"first_command", "second_command"}));
}

TEST_F(DialogSystemTest, CommandLongerThanTheRoomLeftIsDroppedWholeAndTheDialogStillOpens) {
    constexpr std::size_t kConsoleBufferBytes = kCommandBufferMaxChars + 1;
    constexpr std::size_t kLongCommandBytes = 300;
    // The filler takes kCommandBufferMaxChars - 299 characters, which leaves room for 299 at most,
    // one fewer than the long command needs.
    const std::string filler(kConsoleBufferBytes - kLongCommandBytes, 'f');
    cmd_QueueText(filler);
    ASSERT_TRUE(dialogs.OpenDialog("LongCommand"));
    EXPECT_NE(dialogs.FindItemByPath("LongCommand::Child"), nullptr);
    cmd_ExecuteQueued();
    // Only the filler ran (cut to a command name's length); nothing of the
    // long command was queued.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], std::string(kCommandTokenMaxChars, 'f'));
    // With room enough it runs.
    ASSERT_TRUE(dialogs.OpenDialog("LongCommand"));
    cmd_ExecuteQueued();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].size(), kLongCommandBytes);
}

TEST_F(DialogSystemTest, ServerTextCommandIsNeverQueued) {
    ASSERT_TRUE(dialogs.OpenDialog("Menu"));
    DialogItem* anchor = dialogs.FindItemByPath("Menu::Anchor");
    ASSERT_NE(anchor, nullptr);
    const char* text = "<Item Name=\"DynamicMenu\" Command=\"quit\"><Item Name=\"Entry\"/></Item>";
    // Text from the server builds its items like any other, but its Command stays out of the
    // queue; the same text with a local origin queues it. The argument true asks for a menu, which
    // is placed directly under the Menu root, beside the anchor and not inside it.
    EXPECT_TRUE(dialogs.OpenDialogFromText(anchor, text, true, DialogTextOrigin::Server));
    EXPECT_NE(dialogs.FindItemByPath("Menu::DynamicMenu::Entry"), nullptr);
    cmd_ExecuteQueued();
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(dialogs.OpenDialogFromText(anchor, text, true, DialogTextOrigin::Local));
    cmd_ExecuteQueued();
    EXPECT_EQ(commands, (std::vector<std::string>{"quit"}));
}

// --- what openers hand their windows

// An object reaches a window only with its opening and by its type; the
// opening's numbers stay numbers and carry none.
TEST_F(DialogSystemTest, AnOpeningsRecordReachesItsCreateByTypeAndNothingElse) {
    // Statics, since the lambda below captures nothing and can reach only them; they are set anew
    // on each run because they outlive the test.
    static DialogSystem* system = nullptr;
    static std::vector<std::string> seen;
    system = &dialogs;
    seen.clear();
    dialogs.AddWorkFunction(
        "Test_Record", [](DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
            if (message == DialogMessage::Create && item->GetName() == "R") {
                const std::string* text = system->OpeningRecord<const std::string>();
                const bool changeable = system->OpeningRecord<std::string>() != nullptr;
                const std::int32_t* number = system->OpeningRecord<std::int32_t>();
                // One line per opening: the text, an exclamation mark if it may be changed, the
                // number record and param1. The first opening gives "lost - 7", since 7 arrives as
                // param1 and is not found as a record.
                seen.push_back((text != nullptr ? *text : "-") + (changeable ? "!" : "") + " " +
                               (number != nullptr ? std::to_string(*number) : "-") + " " + std::to_string(param1));
            }
            return DialogItem::DefaultWorker(item, message, param1, param2);
        });
    const std::string reason = "lost";
    ASSERT_TRUE(dialogs.OpenDialogWith("Order", reason, 7));
    dialogs.CloseDialog("Order");
    ASSERT_TRUE(dialogs.OpenDialog("Order", 5));
    dialogs.CloseDialog("Order");
    std::string changeable = "other";
    ASSERT_TRUE(dialogs.OpenDialogWith("Order", changeable));
    // A reader of a const record finds a changeable one too, not the other
    // way round.
    EXPECT_EQ(seen, (std::vector<std::string>{"lost - 7", "- - 5", "other! - 0"}));
    // The record is lent only for the opening. The strings belong to the test, so a pointer kept
    // longer could outlive them.
    EXPECT_EQ(dialogs.OpeningRecord<const std::string>(), nullptr);
    EXPECT_EQ(dialogs.OpeningRecord<std::string>(), nullptr);
}

// --- items from text

TEST_F(DialogSystemTest, SecondContextMenuReplacesTheFirstAndIdsFollowTheLargestLeaf) {
    ASSERT_TRUE(dialogs.OpenDialog("Menu"));
    DialogItem* anchor = dialogs.FindItemByPath("Menu::Anchor");
    ASSERT_NE(anchor, nullptr);
    // The largest id in use under the root decides where the text's items start: 7040 + 1 for the
    // menu, then 7042 and 7043 for its entries.
    EXPECT_EQ(dialogs.GetMaxLeafId(7000), 7040);
    // Two top-level elements stand side by side: the item tree and a Localization block, whose
    // text goes into the system's table. Only the menu names a Worker, so One and Two do not
    // appear in the journal.
    const char* text = "<?xml version=\"1.0\"?><Item Name=\"DynamicMenu\" Worker=\"Test_Record\">"
                       "<Item Name=\"One\"/><Item Name=\"Two\"/></Item>"
                       "<Localization><Text Key=\"menu_entry\" Value=\"Entry\"/></Localization>";
    journal.clear();
    ASSERT_TRUE(dialogs.OpenDialogFromText(anchor, text, true));
    EXPECT_EQ(idOf("Menu::DynamicMenu"), 7041);
    EXPECT_EQ(idOf("Menu::DynamicMenu::One"), 7042);
    EXPECT_EQ(idOf("Menu::DynamicMenu::Two"), 7043);
    EXPECT_EQ(dialogs.GetLocalizationTable().Find("menu_entry"), "Entry");
    // The menu hears Create twice (once built, once as the new menu), then Loaded.
    EXPECT_EQ(namesOf(DialogMessage::Create), (std::vector<std::string>{"DynamicMenu", "DynamicMenu"}));
    EXPECT_EQ(namesOf(DialogMessage::Loaded), (std::vector<std::string>{"DynamicMenu"}));
    journal.clear();
    ASSERT_TRUE(dialogs.OpenDialogFromText(anchor, text, true));
    EXPECT_EQ(namesOf(DialogMessage::Destroy), (std::vector<std::string>{"DynamicMenu"}));
    std::vector<DialogItem*> children;
    dialogs.GetChildren(7000, children);
    EXPECT_EQ(namesOf(children), (std::vector<std::string>{"Anchor", "DynamicMenu"}));
    // The deleted menu's ids are free again: the new one follows the
    // largest live leaf.
    EXPECT_EQ(idOf("Menu::DynamicMenu"), 7041);
    for (DialogItem* item :
         {dialogs.FindItemByPath("Menu::DynamicMenu"), dialogs.FindItemByPath("Menu::DynamicMenu::One")}) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetLayoutElement(), nullptr); // the text's document is gone
    }
}

TEST_F(DialogSystemTest, ItemsBuiltFromTextOutsideAMenuForgetTheTextsElementsToo) {
    ASSERT_TRUE(dialogs.OpenDialog("Menu"));
    DialogItem* anchor = dialogs.FindItemByPath("Menu::Anchor");
    // With false the items go under the given item itself, hence the path through Anchor, and not
    // beside it as a menu does.
    ASSERT_TRUE(dialogs.OpenDialogFromText(anchor, "<Item Name=\"Panel\"><Item Name=\"Row\"/></Item>", false));
    DialogItem* panel = dialogs.FindItemByPath("Menu::Anchor::Panel");
    ASSERT_NE(panel, nullptr);
    // The text's document does not outlast the call, so a pointer left in one of its items, nested
    // ones included, would dangle.
    EXPECT_EQ(panel->GetLayoutElement(), nullptr);
    EXPECT_EQ(panel->FindChild("Row")->GetLayoutElement(), nullptr);
    // Items of the layout file keep theirs.
    EXPECT_NE(anchor->GetLayoutElement(), nullptr);
}

TEST_F(DialogSystemTest, IdsAtTheEndOfTheRangeWrapInsteadOfOverflowing) {
    ASSERT_TRUE(dialogs.OpenDialog("Menu"));
    DialogItem* anchor = dialogs.FindItemByPath("Menu::Anchor");
    // 2147483647 is the largest signed 32-bit value: adding to it, be it the root's 7000 or the
    // step to Next, would overflow. The test asks only that both items exist and that the menu is
    // found under the id it got, not which id that is.
    const char* text = "<Item Name=\"DynamicMenu\" Id=\"2147483647\"><Item Name=\"Next\"/></Item>";
    ASSERT_TRUE(dialogs.OpenDialogFromText(anchor, text, true));
    DialogItem* menu = dialogs.FindItemByPath("Menu::DynamicMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(dialogs.FindItemByPath("Menu::DynamicMenu::Next"), nullptr);
    EXPECT_EQ(dialogs.FindItem(menu->Id), menu);
}

TEST_F(DialogSystemTest, TextNestingStopsAtItsLimit) {
    ASSERT_TRUE(dialogs.OpenDialog("Menu"));
    static DialogSystem* system = nullptr;
    static std::int32_t depth = 0;
    system = &dialogs;
    depth = 0;
    // A worker that builds a text again from its own Create, as a text item
    // whose "Text" is a layout does.
    dialogs.AddWorkFunction("Test_Nest", [](DialogItem* item, std::uint32_t message, std::intptr_t, std::intptr_t) {
        if (message == DialogMessage::Create && item->GetName() == "Nest") {
            // Counts each Nest that hears Create; the innermost one counts too, and its own call
            // is the one refused. Without the limit this recursion would not end.
            ++depth;
            system->OpenDialogFromText(item, "<Item Name=\"Nest\" Worker=\"Test_Nest\"/>", false);
        }
        return -1;
    });
    DialogItem* anchor = dialogs.FindItemByPath("Menu::Anchor");
    EXPECT_TRUE(dialogs.OpenDialogFromText(anchor, "<Item Name=\"Nest\" Worker=\"Test_Nest\"/>", false));
    EXPECT_EQ(depth, DialogSystem::kMaxTextNesting);
}

TEST_F(DialogSystemTest, TextThatDoesNotParseOrHasNoRootBuildsNothing) {
    ASSERT_TRUE(dialogs.OpenDialog("Menu"));
    DialogItem* anchor = dialogs.FindItemByPath("Menu::Anchor");
    const std::size_t before = dialogs.GetItems().size();
    // An unclosed tag, an empty text and a text without an element: each is refused without an
    // item being made.
    EXPECT_FALSE(dialogs.OpenDialogFromText(anchor, "<Item Name=\"DynamicMenu\"", true));
    EXPECT_FALSE(dialogs.OpenDialogFromText(anchor, "", true));
    EXPECT_FALSE(dialogs.OpenDialogFromText(anchor, "just text", true));
    EXPECT_EQ(dialogs.GetItems().size(), before);
    // An item of no dialog: nothing built, but a local command still runs.
    DialogItem* loose = dialogs.GetNewItem(DialogClass::Item);
    loose->Id = 123;
    dialogs.RegisterItem(loose, 0, 0, false);
    // Deleting cuts the item off from the dialogs while the object stays valid until it is freed,
    // so the call below gets an anchor without a root. Its command still runs, as the origin left
    // out there does not count as the server's.
    dialogs.DeleteItem(loose);
    EXPECT_FALSE(dialogs.OpenDialogFromText(loose, "<Item Name=\"DynamicMenu\" Command=\"ping\"/>", true));
    cmd_ExecuteQueued();
    EXPECT_EQ(commands, (std::vector<std::string>{"ping"}));
}

TEST_F(DialogSystemTest, InfoPanelsReplaceTheirNamesake) {
    const char* text = "<Item Name=\"Body\"/>";
    EXPECT_TRUE(dialogs.ShowInfoPanel("Stats", text));
    DialogItem* panelRoot = dialogs.GetInfoPanelRoot();
    EXPECT_EQ(panelRoot->Id, DialogSystem::kInfoPanelFirstId);
    std::vector<DialogItem*> panels;
    dialogs.GetChildren(panelRoot->Id, panels);
    ASSERT_EQ(namesOf(panels), (std::vector<std::string>{"Stats"}));
    EXPECT_TRUE(panels[0]->FindChild("Body") != nullptr);
    // An empty text builds nothing, hence false, but the old panel is removed all the same, so
    // this call also serves to take a panel away.
    EXPECT_FALSE(dialogs.ShowInfoPanel("Stats", ""));
    panels.clear();
    dialogs.GetChildren(panelRoot->Id, panels);
    EXPECT_TRUE(panels.empty());
}

// --- the sample game folder's dialogs

TEST(SampleDialogsTest, EveryDialogOpensAndTheGamesWorldViewFollowsItsRoot) {
    const std::vector<std::string> saved = engine::FileUtils::getInstance()->getGivenSearchPaths();
    engine::FileUtils::getInstance()->setSearchPaths({TARNHOLD_DATA_DIR "/game/"});
    {
        // The inner block ends the dialog system's life before the old search paths are put back,
        // so it works with the sample folder throughout.
        DialogSystem dialogs;
        tinyxml2::XMLDocument group;
        ASSERT_EQ(group.LoadFile(TARNHOLD_DATA_DIR "/game/ui/dialogs/dialogs.xml"), tinyxml2::XML_SUCCESS);
        dialogs.LoadDialogsInfo(group.FirstChildElement("DialogsInfo"), 0);
        for (const char* name : {"StartMenu", "Game", "InGame", "Disconnect"}) {
            EXPECT_TRUE(dialogs.OpenDialog(name)) << name;
            EXPECT_TRUE(dialogs.IsDialogOpen(name)) << name;
            EXPECT_FALSE(dialogs.GetDialogInfo(name)->loadFailureLogged) << name;
        }
        const DialogItem* game = dialogs.FindItemByPath("Game");
        ASSERT_NE(game, nullptr);
        // The world view is looked up by number, the root's id plus one, so the layout has to keep
        // that id for it.
        const DialogItem* worldView = dialogs.FindItem(game->Id + 1);
        ASSERT_NE(worldView, nullptr);
        EXPECT_EQ(worldView->GetName(), "WorldView");
        EXPECT_EQ(worldView->ParentId, game->Id);
    }
    engine::FileUtils::getInstance()->setSearchPaths(saved);
}

// --- geometry

TEST(DialogSystemGeometryTest, CanvasIsCentredOnTheLongerAxis) {
    const struct {
        // The scale is the smaller of width / 800 and height / 600, and what is left on the longer
        // axis is split in two. For 1920 x 1080 that is min(2.4, 1.8) = 1.8; the canvas is 800 *
        // 1.8 = 1440 wide, and (1920 - 1440) / 2 = 240. For 800 x 1200 the scale is 1 and (1200 -
        // 600) / 2 = 300.
        float width, height, scale, offsetX, offsetY;
    } cases[] = {
        {800, 600, 1.0f, 0, 0},
        {1024, 768, 1.28f, 0, 0},
        {1920, 1080, 1.8f, 240, 0},
        {800, 1200, 1.0f, 0, 300},
    };
    for (const auto& c : cases) {
        // A new system on each round: while it lives it is the current dialog services, and its
        // end puts the defaults back, which the check after the loop relies on.
        DialogSystem dialogs;
        dialogs.SetWindowSize(c.width, c.height);
        EXPECT_FLOAT_EQ(dialogs.GetInterfaceScale(), c.scale) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(dialogs.GetInterfaceOffsetX(), c.offsetX) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(dialogs.GetInterfaceOffsetY(), c.offsetY) << c.width << "x" << c.height;
        EXPECT_EQ(&GetDialogServices(), &dialogs);
    }
    EXPECT_FLOAT_EQ(GetDialogServices().GetInterfaceScale(), 1.0f); // the defaults again
}

} // namespace
