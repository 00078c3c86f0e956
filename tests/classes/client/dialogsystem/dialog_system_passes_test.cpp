/*
 * Checks the dialog system's Update and Draw passes against an item list that changes while the
 * pass runs. Items are made in code and share a tick and a show function, which log names through
 * a global pointer and, for an item named in that log, add or delete an item on the way. Each test
 * fills the list, runs a pass and compares the log, then runs a second pass to see when the change
 * took effect.
 */
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "tests/classes/client/dialogsystem/item_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using dialog_system_testing::Names;

// What the items' ticks, Update messages and drawing did, and what a tick
// does to the item list on the way.
struct PassLog {
    Names ticks;
    Names shown;
    // The item whose tick makes a new item, and the item whose tick deletes
    // another.
    std::string maker;
    std::string killer;
    std::string victim;
    // An item answers 2 to Update while this is set.
    bool stopping = true;
};
PassLog* passLog = nullptr;

DialogItem* addItem(DialogSystem& dialogs, const std::string& name);

std::int32_t tick(DialogItem* item) {
    passLog->ticks.push_back(item->GetName());
    DialogSystem& dialogs = *item->GetDialogSystem();
    if (item->GetName() == passLog->maker) {
        addItem(dialogs, "Made");
    }
    if (item->GetName() == passLog->killer) {
        // The loop goes on over the live list after DeleteItem, which works because deleting only
        // marks the item; it leaves the list at the end of the pass.
        for (const auto& candidate : dialogs.GetItems()) {
            if (candidate->GetName() == passLog->victim) {
                dialogs.DeleteItem(candidate.get());
            }
        }
    }
    return 0;
}

// Serves an item that has no tick function: kWorkStopUpdate ends the whole Update pass, and with
// stopping off the message goes on to the default worker.
std::int32_t updateWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::Update) {
        passLog->ticks.push_back(item->GetName() + " (update)");
        if (passLog->stopping) {
            return kWorkStopUpdate;
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t show(DialogItem* item) {
    passLog->shown.push_back(item->GetName());
    // Drawing may make items; they wait for the next frame.
    if (item->GetName() == passLog->maker) {
        addItem(*item->GetDialogSystem(), "Made");
    }
    return 0;
}

// The item belongs to the dialog system, so callers must not delete the pointer. Registering puts
// it at the end of the list, which fixes its place in both passes. New items start visible, so a
// test has to clear the flag to hide one.
DialogItem* addItem(DialogSystem& dialogs, const std::string& name) {
    DialogItem* item = dialogs.GetNewItem(DialogClass::Item);
    item->Id = dialogs.NewItemId(1);
    item->SetName(name.c_str());
    item->WorkerLoop = tick;
    item->WorkerShow = show;
    dialogs.RegisterItem(item, 0, 0, false);
    return item;
}

bool listed(const DialogSystem& dialogs, const std::string& name) {
    const auto& items = dialogs.GetItems();
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item->GetName() == name; });
}

class DialogPassesTest : public testing::Test {
protected:
    void SetUp() override {
        passLog = &log;
        DialogInputServices input;
        input.getWorldTimeMs = [] { return 52000; };
        input.releaseIdleLabels = [this](std::int64_t worldTimeMs) { releasedAt.push_back(worldTimeMs); };
        dialogs.SetInputServices(input);
    }
    void TearDown() override {
        dialogs.CloseAllDialogs();
        passLog = nullptr;
    }

    PassLog log;
    DialogSystem dialogs;
    std::vector<std::int64_t> releasedAt;
};

TEST_F(DialogPassesTest, UpdateTicksASnapshotOfTheItemList) {
    for (const char* name : {"Early", "Maker", "Killer", "Victim"}) {
        addItem(dialogs, name);
    }
    log.maker = "Maker";
    log.killer = "Killer";
    log.victim = "Victim";

    EXPECT_TRUE(dialogs.Update());
    // The deleted item ticks once more in the pass it was deleted in; the
    // new one waits for the next pass.
    EXPECT_EQ(log.ticks, (Names{"Early", "Maker", "Killer", "Victim"}));
    EXPECT_FALSE(listed(dialogs, "Victim")) << "freed at the end of the pass";
    EXPECT_EQ(releasedAt, std::vector<std::int64_t>{52000});

    log.ticks.clear();
    // The killer stays set but finds no Victim any more, and with the maker cleared no second Made
    // appears.
    log.maker.clear();
    EXPECT_TRUE(dialogs.Update());
    EXPECT_EQ(log.ticks, (Names{"Early", "Maker", "Killer", "Made"}));
}

TEST_F(DialogPassesTest, ItemWithoutTickGetsUpdateAndTwoStopsThePass) {
    addItem(dialogs, "First");
    DialogItem* stopper = addItem(dialogs, "Stopper");
    stopper->WorkerLoop = nullptr;
    stopper->Worker = updateWorker;
    addItem(dialogs, "Later");
    // Deleted before the pass begins, so it is not in the snapshot and does not tick, unlike
    // Victim above, which was deleted after its pass had started. Only a pass that runs to its end
    // frees it.
    dialogs.DeleteItem(addItem(dialogs, "Gone"));

    EXPECT_FALSE(dialogs.Update());
    EXPECT_EQ(log.ticks, (Names{"First", "Stopper (update)"}));
    EXPECT_TRUE(listed(dialogs, "Gone")) << "no freeing after a stopped pass";
    EXPECT_TRUE(releasedAt.empty()) << "no label trimming after a stopped pass";

    log.ticks.clear();
    log.stopping = false;
    EXPECT_TRUE(dialogs.Update());
    EXPECT_EQ(log.ticks, (Names{"First", "Stopper (update)", "Later"}));
    EXPECT_FALSE(listed(dialogs, "Gone"));
    EXPECT_EQ(releasedAt.size(), 1u);
}

TEST_F(DialogPassesTest, DrawingShowsVisibleItemsThereWhenThePassStarted) {
    addItem(dialogs, "Shown");
    addItem(dialogs, "Hidden")->Flags &= ~DialogItemFlag::Visible;
    addItem(dialogs, "NoShow")->WorkerShow = nullptr;
    addItem(dialogs, "Maker");
    dialogs.DeleteItem(addItem(dialogs, "Deleted"));
    addItem(dialogs, "Last");
    log.maker = "Maker";

    dialogs.Draw();
    // Hidden, NoShow and Deleted are passed over without ending the pass. Made is already in the
    // list when Last is drawn, yet has to wait.
    EXPECT_EQ(log.shown, (Names{"Shown", "Maker", "Last"}));
    log.shown.clear();
    log.maker.clear();
    dialogs.Draw();
    EXPECT_EQ(log.shown, (Names{"Shown", "Maker", "Last", "Made"}));
}

} // namespace
