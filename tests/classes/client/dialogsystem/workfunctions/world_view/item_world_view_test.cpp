// The world view item on the process-wide client with a small in-memory
// world: its record's life, the mouse handed to the interface, the drop
// requests of the inventory menus and the watch on the interface's
// container.

#include "classes/client/dialogsystem/workfunctions/world_view/item_world_view.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/interface/container.h"
#include "classes/client/interface/interface_observers.h"
#include "classes/render/render_client_state.h"
#include "tests/classes/client/interface/interface_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr std::int32_t kHeroServerId = 1001;
constexpr std::int32_t kRobotServerId = 2001;
// The cell the robot stands in. Crates are placed relative to it, which decides whether they are
// in reach.
constexpr std::int32_t kColumn = 5;
constexpr std::int32_t kRow = 5;

// Builds the item by hand instead of from a layout and calls its worker directly, so a test sees
// the worker's own return value. The item's record exists between Create and Destroy only.
class ItemWorldViewTest : public testing::Test {
protected:
    void SetUp() override {
        // The factory has to be set before CreateClient, which uses it to make the process-wide
        // client.
        SetClientFactory([] { return new Client(); });
        client = CreateClient();
        ASSERT_NE(client, nullptr);
        world = std::make_unique<InterfaceWorld>(*client);
        robot = &world->AddPlayer(InterfaceWorld::CellCentre(kColumn, kRow), kHeroServerId, kRobotServerId);
        DialogSystem& dialogs = *client->dialogSystem;
        item = dialogs.GetNewItem(DialogClass::Item);
        item->Id = dialogs.NewItemId(1);
        item->Worker = &Item_WorldView;
        dialogs.RegisterItem(item, 0, 0, false);
        Item_WorldView(item, DialogMessage::Create, 0, 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at its assertion, and then there is no item. A
        // test may have sent Destroy already, so the worker has to accept a second one.
        if (item != nullptr) {
            Item_WorldView(item, DialogMessage::Destroy, 0, 0);
        }
        // The world was built on the client and goes before it; the item's Destroy comes earlier
        // still, while both exist. The empty factory at the end keeps this one from reaching later
        // tests.
        world.reset();
        ShutdownClient();
        SetClientFactory({});
    }

    std::int32_t Command(std::intptr_t code, std::intptr_t record) {
        return Item_WorldView(item, DialogMessage::Command, code, record);
    }
    // What the default worker answers to the same command. Tests compare with it where the item's
    // worker is expected to pass a command on.
    std::int32_t DefaultAnswer(std::intptr_t code, std::intptr_t record) {
        return DialogItem::DefaultWorker(item, DialogMessage::Command, code, record);
    }
    Interface& Ui() { return client->GetInterface(); }
    // Dereferences the lookup without a check, so it may only be called between Create and
    // Destroy.
    WorldViewState& State() { return *FindWorldViewState(item); }

    Client* client = nullptr;
    std::unique_ptr<InterfaceWorld> world;
    Robot* robot = nullptr;
    DialogItem* item = nullptr;
};

TEST_F(ItemWorldViewTest, LayoutsFindTheWorkerAndTheRenderPassByTheirNames) {
    DialogSystem& dialogs = *client->dialogSystem;
    // The fixture sets the worker by its address, so the names are registered only here.
    RegisterWorldViewWorkFunctions(dialogs);
    EXPECT_EQ(dialogs.FindWorkFunction("Item_WorldView"), &Item_WorldView);
    EXPECT_EQ(dialogs.FindWorkShowFunction("Item_WorldView_Show"), &Item_WorldView_Show);
}

TEST_F(ItemWorldViewTest, CreateKeepsTheSwitchesAsTheyAreAndAsksForTheNearCache) {
    RenderClientState& render = GetRenderClientState();
    // The render state is shared by the whole process. A copy is put back at the end, and the
    // checks between are EXPECTs, which do not leave the test early.
    const RenderClientState saved = render;
    render.freeCameraOn = true;
    render.setDebugFlag(RenderDebugFlag::ScreenshotMapMatrix, true);
    // Cleared first, so that finding it set afterwards can only come from the messages sent below.
    WorldViewDraw::GetPassState().nearCacheRedraw = false;
    // SetUp has already made a record with the earlier switches. It is destroyed so that Create
    // reads the ones just set.
    Item_WorldView(item, DialogMessage::Destroy, 0, 0);
    Item_WorldView(item, DialogMessage::Create, 0, 0);
    EXPECT_EQ(State().lastFreeCamera, 1);
    EXPECT_EQ(State().lastShadowFront, 0);
    EXPECT_EQ(State().lastMapMatrix, 1);
    EXPECT_TRUE(WorldViewDraw::GetPassState().nearCacheRedraw);
    render = saved;
}

TEST_F(ItemWorldViewTest, RecordLivesFromCreateToDestroyAndStartsAtZero) {
    const WorldViewState* state = FindWorldViewState(item);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->observer, nullptr);
    EXPECT_EQ(state->lastCamera.firstValue, 0.0f);
    EXPECT_EQ(state->lastCamera.fieldOfView, 0.0f);
    EXPECT_EQ(state->lastCamera.forward.length(), 0.0f);
    EXPECT_EQ(state->lastScaleIndex, 0);
    EXPECT_EQ(state->snapColumn, 0);
    Item_WorldView(item, DialogMessage::Destroy, 0, 0);
    EXPECT_EQ(FindWorldViewState(item), nullptr);
}

TEST_F(ItemWorldViewTest, MouseGoesToTheInterfaceInTheGame) {
    const DialogInputRecord press{123.0f, 45.0f};
    EXPECT_EQ(Item_WorldView(item, DialogMessage::LeftDown, reinterpret_cast<std::intptr_t>(&press), 0), 1);
    EXPECT_EQ(Ui().downX, 123.0f);
    EXPECT_EQ(Ui().downY, 45.0f);
    // Out of the game the interface declines and the default answers.
    Ui().player.inGameState = Interface::kNotInGame;
    // Both calls get the same record, so their answers differ only if the item's worker handles
    // the press itself.
    const auto pressWord = reinterpret_cast<std::intptr_t>(&press);
    EXPECT_EQ(Item_WorldView(item, DialogMessage::LeftDown, pressWord, 0),
              DialogItem::DefaultWorker(item, DialogMessage::LeftDown, pressWord, 0));
}

TEST_F(ItemWorldViewTest, DropRequestsFollowTheDraggedEntitysHolder) {
    Active& crate = world->AddCrate(InterfaceWorld::CellCentre(kColumn + 3, kRow), 3001);
    Item& onRobot = world->AddWeapon(*robot, 0, 4001);
    Item& inCrate = world->AddWeapon(*robot, 1, 4002);
    SlotRecord crateSlot;
    crateSlot.holder = crate.GetId();
    // The weapon is made on the robot and then moved by giving its slot the crate as holder; that
    // is what sets it apart from the first one.
    inCrate.SetSlot(crateSlot);
    const std::uint32_t missingId = 0x7FFFFF;
    const std::uint32_t robotItemId = onRobot.GetId();
    const std::uint32_t crateItemId = inCrate.GetId();
    // The weapon can stand: its state (its motion) can be 1.
    EntityPrototype* weaponPrototype =
        PrototypesManager::Instance().GetPrototypeByIndex(InterfaceWorld::kWeaponPrototype);
    // Without this motion SetMotion could not succeed for the case with state 1, and the assertion
    // in the loop would stop the test.
    static_cast<ActivePrototype*>(weaponPrototype)->motions.push_back(MotionRecord{kMotionStay, 0, 1, 1.0f, 0});

    // Where byDefault is set, the answer column is not used. Code 4 asks whether a drop is allowed
    // and needs a record; code 7 gives 2 even without one.
    const struct {
        const char* name;
        std::intptr_t code;
        const std::uint32_t* record;
        std::int32_t stateValue;
        bool ownRobotHeld;
        bool byDefault;
        std::int32_t answer;
    } cases[] = {
        {"may drop: no record", 4, nullptr, 0, false, false, 0},
        {"may drop: no entity of the id", 4, &missingId, 0, false, false, 0},
        {"may drop: on a robot", 4, &robotItemId, 0, false, false, 1},
        {"may drop: on a robot, state 1", 4, &robotItemId, 1, false, false, 0},
        {"may drop: on a robot, own robot held", 4, &robotItemId, 0, true, false, 0},
        {"may drop: in a crate", 4, &crateItemId, 0, false, true, 0},
        {"drop item", 6, &robotItemId, 0, false, false, 2},
        {"drop stack", 7, nullptr, 0, false, false, 2},
        {"another code", 12, &robotItemId, 0, false, true, 0},
    };
    for (const auto& c : cases) {
        // State and holder are set anew for each case, so state 1 or a held robot does not carry
        // over to the next.
        ASSERT_TRUE(onRobot.SetMotion(c.stateValue, 1)) << c.name;
        SlotRecord robotSlot;
        // Holder 0 leaves the robot free. With the crate's id the robot itself is held, and its
        // items may not be dropped.
        robotSlot.holder = c.ownRobotHeld ? crate.GetId() : 0;
        robot->SetSlot(robotSlot);
        const auto record = reinterpret_cast<std::intptr_t>(c.record);
        const std::int32_t expected = c.byDefault ? DefaultAnswer(c.code, record) : c.answer;
        EXPECT_EQ(Command(c.code, record), expected) << c.name;
    }
}

TEST_F(ItemWorldViewTest, OfferingAContainerTwiceKeepsOneObserver) {
    Active& crate = world->AddCrate(InterfaceWorld::CellCentre(kColumn, kRow), 3001);
    Container& container = Ui().container;

    // The crate lies in the robot's own cell, so the offer is in reach and starts an attach with
    // one observer.
    Command(19, reinterpret_cast<std::intptr_t>(&crate));
    EXPECT_EQ(container.GetState(), Container::kAttachAsked);
    EXPECT_EQ(container.ObserverCount(), 1u);
    ASSERT_NE(State().observer, nullptr);

    // The container went back to idle without a word to its observers.
    container.Reset();
    // The item still has its observer from the first offer. The second must replace it; merely
    // adding one would bring the count to 2 and report each event twice.
    Command(19, reinterpret_cast<std::intptr_t>(&crate));
    EXPECT_EQ(container.ObserverCount(), 1u);
    ASSERT_NE(State().observer, nullptr);
    EXPECT_EQ(State().observer->GetSubject(), &container);
}

TEST_F(ItemWorldViewTest, OfferingIsIgnoredOutOfReachOrWhileBusy) {
    Active& far = world->AddCrate(InterfaceWorld::CellCentre(kColumn + 10, kRow), 3001);
    Active& near = world->AddCrate(InterfaceWorld::CellCentre(kColumn, kRow), 3002);
    Container& container = Ui().container;
    // Each case has one reason to be declined: the far crate meets an idle container, and the near
    // crate is in reach but meets a busy one.
    const struct {
        const char* name;
        Active* crate;
        std::int32_t state;
    } cases[] = {
        {"out of reach", &far, Container::kIdle},
        {"attach under way", &near, Container::kAttachAsked},
        {"attached", &near, Container::kAttached},
    };
    for (const auto& c : cases) {
        container.Reset();
        // The state is forced without an attach, so the container has no observer beforehand and a
        // count above 0 could only come from the offer.
        container.SetState(c.state);
        const std::intptr_t word = reinterpret_cast<std::intptr_t>(c.crate);
        EXPECT_EQ(Command(19, word), DefaultAnswer(19, word)) << c.name;
        EXPECT_EQ(container.ObserverCount(), 0u) << c.name;
        EXPECT_EQ(State().observer, nullptr) << c.name;
    }
}

TEST_F(ItemWorldViewTest, ContainerEventsEndTheWatch) {
    Active& crate = world->AddCrate(InterfaceWorld::CellCentre(kColumn, kRow), 3001);
    Container& container = Ui().container;
    const struct {
        const char* name;
        std::int32_t event;
        bool ended;
    } cases[] = {
        {"destroyed", kEventDestroyed, true},           {"attach rejected", Container::kEventAttachRejected, true},
        {"attached", Container::kEventAttached, true},  {"moved", kEventMoved, false},
        {"detached", Container::kEventDetached, false},
    };
    for (const auto& c : cases) {
        container.Reset();
        // The cases that do not end the watch leave an observer behind. It is dropped here so that
        // the new offer starts from none.
        State().observer.reset();
        Command(19, reinterpret_cast<std::intptr_t>(&crate));
        ASSERT_EQ(container.ObserverCount(), 1u) << c.name;
        // The container reports the event itself, so it travels through the observer to the item's
        // worker as it would in the game.
        container.Notify(c.event, 0, 0);
        EXPECT_EQ(State().observer == nullptr, c.ended) << c.name;
        // The item's pointer and the container's count must agree: an ended watch is gone on both
        // sides, a continuing one remains on both.
        EXPECT_EQ(container.ObserverCount(), c.ended ? 0u : 1u) << c.name;
    }
}

TEST_F(ItemWorldViewTest, EventsOfAnotherObserverAreNotTaken) {
    Active& crate = world->AddCrate(InterfaceWorld::CellCentre(kColumn, kRow), 3001);
    Command(19, reinterpret_cast<std::intptr_t>(&crate));
    ASSERT_NE(State().observer, nullptr);
    // This observer names the same item and the same dialog system, so only its identity tells it
    // from the item's own.
    ObserverDialog stranger(nullptr, item->Id, client->dialogSystem.get());
    ObserverEventArgs record{&stranger, 0, 0};
    const auto word = reinterpret_cast<std::intptr_t>(&record);
    // The same event from the item's own observer would end the watch. From the stranger it must
    // get the default answer and leave the watch in place.
    EXPECT_EQ(Item_WorldView(item, DialogMessage::ObservedEvent, kEventDestroyed, word),
              DialogItem::DefaultWorker(item, DialogMessage::ObservedEvent, kEventDestroyed, word));
    EXPECT_NE(State().observer, nullptr);
}

} // namespace
