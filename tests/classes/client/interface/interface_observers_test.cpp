// The observers of the interface layer and the container's observer on the
// attached entity, driven by plain subjects.

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/interface/container.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/entities/entity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One recorded notification. The defaulted comparison lets a test check a whole vector of them at
// once, so an extra, missing or reordered event fails as surely as a wrong word.
struct Seen {
    std::int32_t event = 0;
    NotifyWord object = 0;
    NotifyWord extra = 0;
    bool operator==(const Seen&) const = default;
};

class Recorder : public Observer {
public:
    // Registers while being constructed, so only notifications sent after this point are recorded.
    explicit Recorder(Observers* subject) { Register(subject); }
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override {
        seen.push_back({event, object, extra});
    }
    std::vector<Seen> seen;
};

// What the test item's worker was handed, copied during the call (the
// record lives only then).
struct ItemCall {
    std::uint32_t message = 0;
    std::intptr_t event = 0;
    ObserverEventArgs record;
};
// The worker is a plain function with no link to the fixture, so it reaches the running test's
// list through this pointer. SetUp points it at the fixture's calls.
std::vector<ItemCall>* itemCalls = nullptr;

// For an observed event param1 is the event number and param2 the address of the record, which is
// copied by value here. Other messages go on to the default worker, so the item otherwise behaves
// as usual.
std::int32_t RecordingWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::ObservedEvent) {
        itemCalls->push_back({message, param1, *reinterpret_cast<const ObserverEventArgs*>(param2)});
        return 1;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

class ObserverDialogTest : public testing::Test {
protected:
    void SetUp() override { itemCalls = &calls; }
    void TearDown() override { itemCalls = nullptr; }

    DialogItem* AddItem() {
        DialogItem* item = dialogs.GetNewItem(DialogClass::Item);
        item->Id = dialogs.NewItemId(1);
        // Set before RegisterItem, so that messages sent from registration onwards reach the
        // recording worker.
        item->Worker = RecordingWorker;
        dialogs.RegisterItem(item, 0, 0, false);
        return item;
    }

    std::vector<ItemCall> calls;
    DialogSystem dialogs;
    Entity subject;
};

// The object word is carried as a plain number: 0x1234 is no entity's address and still arrives
// unchanged.
TEST_F(ObserverDialogTest, HandsEveryEventToItsItemAsMessage36WithTheThreeWordRecord) {
    const DialogItem* item = AddItem();
    ObserverDialog observer(&subject, item->Id, &dialogs);

    subject.Notify(kEventMoved, 0x1234, 77);
    subject.Notify(42, 0, 0);

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, DialogMessage::ObservedEvent);
    EXPECT_EQ(calls[0].event, kEventMoved);
    EXPECT_EQ(calls[0].record.observer, &observer);
    EXPECT_EQ(calls[0].record.object, 0x1234u);
    EXPECT_EQ(calls[0].record.extra, 77u);
    EXPECT_EQ(calls[1].event, 42);
}

// The observer is given the item's id and the dialog system, not the item's address, so it can
// outlive the item.
TEST_F(ObserverDialogTest, AnItemThatIsGoneHearsNothingAndTheObserverStaysRegistered) {
    DialogItem* item = AddItem();
    ObserverDialog observer(&subject, item->Id, &dialogs);
    dialogs.DeleteItem(item);
    dialogs.RemoveDeletedItems();

    subject.Notify(kEventMoved, 0, 0);

    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(subject.ObserverCount(), 1u);
}

// The container's observer on the attached entity forwards the entity's
// events, and its destruction becomes the container's detachment.
class AttachedEntityTest : public testing::Test {
protected:
    // Attaching already tells the container's observers event 42. The recorder is a member and is
    // registered by then, so each expected list below starts with {42, 0, 0}.
    void SetUp() override { container.NotifyAttached(entity); }

    Container container;
    Recorder containerWatch{&container};
    Entity entity;
};

TEST_F(AttachedEntityTest, EventsOfTheEntityReachTheContainersObserversUnchanged) {
    entity.Notify(kEventParamsChanged, 0x10, 0x20);

    const std::vector<Seen> expected = {{42, 0, 0}, {kEventParamsChanged, 0x10, 0x20}};
    EXPECT_EQ(containerWatch.seen, expected);
}

// The event is sent by hand and the entity stays alive, so its observer count can still be read
// afterwards. The entity's address goes in as the object word, yet event 43 carries two zeros.
TEST_F(AttachedEntityTest, DestructionDetachesWithEvent43AndNeverForwardsEvent0) {
    entity.Notify(kEventDestroyed, ToNotifyWord(&entity), 0);

    const std::vector<Seen> expected = {{42, 0, 0}, {43, 0, 0}};
    EXPECT_EQ(containerWatch.seen, expected);
    EXPECT_EQ(container.GetState(), Container::kIdle);
    EXPECT_FALSE(container.HasEntityObserver());
    EXPECT_EQ(entity.ObserverCount(), 0u);
}

// The container's observer was registered first, in SetUp, and removes itself in the middle of the
// notification. The recorder behind it must still be called exactly once, and the count falls from
// 2 to 1.
TEST_F(AttachedEntityTest, AnObserverThatDeletesItselfInItsNotificationDoesNotSkipTheNext) {
    Recorder next(&entity);
    ASSERT_EQ(entity.ObserverCount(), 2u);

    entity.Notify(kEventDestroyed, 0, 0);

    ASSERT_EQ(next.seen.size(), 1u);
    EXPECT_EQ(next.seen[0].event, kEventDestroyed);
    EXPECT_EQ(entity.ObserverCount(), 1u);
}

// Each confirmation tells event 42, but a second observer must not pile up on the entity: it would
// forward the one later event twice.
TEST_F(AttachedEntityTest, ASecondConfirmationLeavesOneObserverOnTheEntity) {
    container.NotifyAttached(entity);
    entity.Notify(kEventParamsChanged, 0, 0);

    EXPECT_EQ(entity.ObserverCount(), 1u);
    const std::vector<Seen> expected = {{42, 0, 0}, {42, 0, 0}, {kEventParamsChanged, 0, 0}};
    EXPECT_EQ(containerWatch.seen, expected);
}

TEST(ContainerLifeTest, DestroyingTheContainerFreesItsEntityObserverAndTellsEvent0WithItself) {
    Entity entity;
    auto container = std::make_unique<Container>();
    Recorder watch(container.get());
    container->NotifyAttached(entity);
    // Kept for comparison only; it is not dereferenced once the container is gone.
    const Container* address = container.get();

    container.reset();

    EXPECT_EQ(entity.ObserverCount(), 0u);
    ASSERT_EQ(watch.seen.size(), 2u);
    // The first entry is event 42 from attaching, so the destruction is the second and last.
    EXPECT_EQ(watch.seen[1], (Seen{kEventDestroyed, ToNotifyWord(address), 0}));
    EXPECT_EQ(watch.GetSubject(), nullptr);
}

} // namespace
