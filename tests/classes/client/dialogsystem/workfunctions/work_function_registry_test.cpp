/*
 * Fills a fresh DialogSystem through RegisterWorkFunctions and reads the result back by count, by
 * name and by calling what was found. Functions are kept by kind: a worker is found only by the
 * worker lookup and a show only by the show lookup, even though both go by name. The editor flag
 * chooses between two separate sets, so a name of one is absent from the other.
 */
#include "classes/client/dialogsystem/workfunctions/work_function_registry.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(WorkFunctionRegistryTest, TheGameRegistersEveryWindowAndTheEditorOnlyItself) {
    // These are exact totals, so a window added to or taken from the registration has to change
    // them here too. CountWorkFunctions takes the kind as a number: 0 for workers, 2 for shows,
    // while kind 1 stays empty in both modes.
    const struct {
        bool editor;
        std::size_t workers;
        std::size_t shows;
    } cases[] = {{false, 65, 6}, {true, 1, 0}};
    for (const auto& c : cases) {
        DialogSystem dialogs;
        RegisterWorkFunctions(dialogs, c.editor);
        EXPECT_EQ(dialogs.CountWorkFunctions(0), c.workers) << c.editor;
        EXPECT_EQ(dialogs.CountWorkFunctions(1), 0u) << c.editor;
        EXPECT_EQ(dialogs.CountWorkFunctions(2), c.shows) << c.editor;
        EXPECT_EQ(dialogs.FindWorkFunction("Menu_DialogEditor") != nullptr, c.editor);
        EXPECT_EQ(dialogs.FindWorkFunction("Menu_EditorGameClip") != nullptr, !c.editor);
        EXPECT_EQ(dialogs.FindWorkShowFunction("Item_WorldView_Show") != nullptr, !c.editor);
    }
}

TEST(WorkFunctionRegistryTest, NamesAreLookedUpExactlyWithinTheirKind) {
    DialogSystem dialogs;
    RegisterWorkFunctions(dialogs, false);
    EXPECT_NE(dialogs.FindWorkFunction("Menu_Game"), nullptr);
    EXPECT_EQ(dialogs.FindWorkShowFunction("Menu_Game"), nullptr);
    EXPECT_EQ(dialogs.FindWorkLoopFunction("Menu_Game"), nullptr);
    // Lookup is case-sensitive, and an unknown name gives null.
    EXPECT_EQ(dialogs.FindWorkFunction("menu_game"), nullptr);
    EXPECT_EQ(dialogs.FindWorkFunction("Menu_Login_Show"), nullptr);
    // Two names may share one function, so the same pointer does not mean the same window.
    EXPECT_EQ(dialogs.FindWorkFunction("Menu_ResearchSlotItem"), dialogs.FindWorkFunction("Menu_CraftSlotItem"));
    EXPECT_NE(dialogs.FindWorkFunction("Menu_Research"), dialogs.FindWorkFunction("Menu_Craft"));
}

// Until their menus land, the registered functions behave as the item's
// defaults: an unhandled message still climbs, and drawing draws nothing.
TEST(WorkFunctionRegistryTest, StandInsAnswerAsTheDefaultWorker) {
    DialogSystem dialogs;
    RegisterWorkFunctions(dialogs, false);
    DialogItem item;
    for (const char* name : {"Menu_Main", "Menu_Login", "Edit_Chat", "Menu_EditorGameClip"}) {
        const WorkFunction worker = dialogs.FindWorkFunction(name);
        ASSERT_NE(worker, nullptr) << name;
        // Create is sent to an item with no window around it, and the answer is compared with the
        // default worker's own and not with a fixed number.
        EXPECT_EQ(worker(&item, DialogMessage::Create, 0, 0),
                  DialogItem::DefaultWorker(&item, DialogMessage::Create, 0, 0))
            << name;
    }
    EXPECT_EQ(dialogs.FindWorkShowFunction("Item_WorldView_Show")(&item), 0);
}

TEST(WorkFunctionRegistryTest, ItemClassesDrawThroughTheirRegisteredShows) {
    DialogSystem dialogs;
    RegisterWorkFunctions(dialogs, false);
    // Compares function pointers: the show a newly built button carries must be the very one
    // registered under this name, so that layouts naming it and plain buttons draw alike.
    EXPECT_EQ(dialogs.FindWorkShowFunction("ButtonDefaultShow"), DialogButton(&dialogs).WorkerShow);
    EXPECT_EQ(dialogs.FindWorkShowFunction("ImageDefaultWorkShow"), DialogImage(&dialogs).WorkerShow);
}

} // namespace
