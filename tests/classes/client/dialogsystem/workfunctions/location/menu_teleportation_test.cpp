// The teleportation screen on the sample layout, opened by the server's
// teleport update (119) to a client in the game: its three flush steps on
// three frames before any readiness test, the world's load last, and the
// game entry (200) only once the world is ready and the wait, drawn from the
// shared generator and timed by the client's clock, is over.

#include "classes/client/dialogsystem/workfunctions/location/menu_teleportation.h"

#include "classes/common/client_services.h"
#include "classes/common/game_random.h"
#include "classes/world/resource_list.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"
#include "tests/classes/client/entity_update_messages.h"

namespace {

using inventory_testing::InventoryTest;
using testing_support::FakeGameServer;
using testing_support::GameWorldPopulation;

// The neighbours at both ends pin the rounding: draws 0 and 1 both give 2858 ms, 32766 still gives
// 3124, and only the largest draw reaches 3125.
TEST(TeleportWaitTest, SpansTheDrawsFromShortestToLongest) {
    const struct {
        std::int32_t draw;
        std::int32_t waitMs;
    } cases[] = {{0, 2858}, {1, 2858}, {16384, 2991}, {32766, 3124}, {GameRandom::kMaxDraw, 3125}};
    for (const auto& c : cases) {
        EXPECT_EQ(TeleportWaitMs(c.draw), c.waitMs) << c.draw;
    }
}

// Replaces the resource flushes with log entries and holds the world's load back until
// FinishWorldLoad runs it, so a test can count what each frame did and keep the world loading as
// long as it needs.
class TeleportationTest : public InventoryTest {
public:
    static constexpr std::uint32_t kSeed = 12345u;

    void SetUp() override {
        // A fatal failure in the base returns from here while loadersReplaced is still false, so
        // TearDown knows there is nothing to put back.
        ASSERT_NO_FATAL_FAILURE(InventoryTest::SetUp());
        if (IsWaitSkipped()) {
            // GTEST_SKIP returns from SetUp at once. The deadline checks below rest on a real
            // wait.
            GTEST_SKIP() << "\".skip-wait\" in the working folder";
        }
        keptLoaders = GetResourceLoaders();
        // TearDown also runs after a skip or a failed SetUp. Without this flag it would install
        // the empty keptLoaders and seed the shared generator with 0.
        loadersReplaced = true;
        ResourceLoaders loaders;
        loaders.freeAllModels = [this] { log.push_back("models"); };
        loaders.freeAllParticleSystems = [this] { log.push_back("particles"); };
        loaders.clearShaderRegistrations = [this] { log.push_back("shaders"); };
        loaders.freeAllTextures = [this] { log.push_back("textures"); };
        SetResourceLoaders(loaders);
        WorldLoadTasks tasks;
        // Nothing is loaded at this point: the task and its completion are only stored, and the
        // log records which world stood first in the manager's list when the load was queued.
        tasks.enqueue = [this](auto, auto task, auto completion, void* parameter) {
            log.push_back("load " + client->worldManager->worlds.front().name);
            worldTask = std::move(task);
            // Completion and parameter are bound together so that FinishWorldLoad can call them
            // later without arguments.
            worldCompletion = [completion, parameter] { completion(parameter); };
        };
        tasks.loadAsync = [](const std::string&, World&) {};
        tasks.finishLoad = [](World& world) { world.loading = false; };
        client->worldManager->SetLoadTasks(std::move(tasks));
        // The generator is shared by the whole process, so its seed is kept and restored for the
        // tests that follow.
        keptSeed = GameRandom::Shared().GetSeed();
        GameRandom::Shared().Seed(kSeed);
    }
    void TearDown() override {
        if (loadersReplaced) {
            SetResourceLoaders(keptLoaders);
            GameRandom::Shared().Seed(keptSeed);
        }
        InventoryTest::TearDown();
    }

    // The teleport update arrives; the client's next frame opens the screen.
    void Teleport() {
        ASSERT_TRUE(server.Send(update_messages::Teleportation("Other", 9, GameWorldPopulation::kHeroServerId,
                                                               GameWorldPopulation::kRobotServerId, 0.0f, 0.0f)));
        ASSERT_TRUE(client_testing::RunClientUntil(
            *client, [&] { return dialogs().IsDialogOpen(kTeleportationDialog); }, inventory_testing::kPollSlice, 0.0f,
            inventory_testing::kWaitLimit));
    }
    // The world's files read and the load finished, as the worker and the
    // main thread would.
    void FinishWorldLoad() {
        // Fails when no frame has queued a load yet, which takes the three flush frames first.
        ASSERT_TRUE(worldTask != nullptr);
        worldTask();
        worldCompletion();
        // Cleared so that a second call fails the assertion above instead of running the same load
        // twice.
        worldTask = nullptr;
    }
    // Counts every request the server holds and also expects each to be the single byte of the
    // game entry, so a stray request fails the test as well as raising the count.
    std::size_t GameEntries() {
        std::size_t count = 0;
        for (const FakeGameServer::Message& message : Requests()) {
            EXPECT_EQ(message, FakeGameServer::Message{MsgRequestGameEnter});
            ++count;
        }
        return count;
    }

    ResourceLoaders keptLoaders;
    bool loadersReplaced = false;
    std::uint32_t keptSeed = 0;
    std::vector<std::string> log;
    std::function<void()> worldTask;
    std::function<void()> worldCompletion;
};

TEST_F(TeleportationTest, FlushesOnThreeFramesThenLoadsTheWorldTheUpdateNamed) {
    ASSERT_NO_FATAL_FAILURE(Teleport());
    EXPECT_TRUE(IsTeleportLoading());
    EXPECT_TRUE(log.empty()) << "nothing runs before the screen's first frame";
    // The log is cumulative: the first frame adds the models, the second the other three flushes
    // together, and the third the world's load.
    const std::vector<std::vector<std::string>> frames = {
        {"models"},
        {"models", "particles", "shaders", "textures"},
        {"models", "particles", "shaders", "textures", "load Other"},
    };
    for (const std::vector<std::string>& expected : frames) {
        Frame();
        EXPECT_EQ(log, expected);
    }
    EXPECT_TRUE(GetTeleportationState().steps.empty());
}

TEST_F(TeleportationTest, EntersTheGameOnceTheWorldIsReadyAndTheClockIsPastTheWait) {
    // A second generator with the same seed predicts the screen's draw. This holds only while
    // nothing else draws from the shared one between SetUp and the opening.
    GameRandom expected;
    expected.Seed(kSeed);
    const std::int32_t openedMs = nowMs;
    const std::int32_t deadline = openedMs + TeleportWaitMs(expected.NextDraw());
    ASSERT_NO_FATAL_FAILURE(Teleport());
    EXPECT_EQ(GetTeleportationState().deadlineMs, deadline);
    for (int step = 0; step < 3; ++step) {
        Frame();
    }
    // Time alone must not be enough: the clock is past the deadline while the load is still held
    // back.
    nowMs = deadline + 1;
    Frame();
    EXPECT_EQ(GameEntries(), 0u) << "the world is still loading";

    ASSERT_NO_FATAL_FAILURE(FinishWorldLoad());
    // The clock goes back to exactly the deadline. The comparison is strict, so entry needs at
    // least one millisecond more.
    nowMs = deadline;
    Frame();
    EXPECT_EQ(GameEntries(), 0u) << "the wait is not over";
    nowMs = deadline + 1;
    Frame();
    // A further frame after the entry shows that the request is not repeated.
    Frame();
    EXPECT_EQ(GameEntries(), 1u) << "once";
    EXPECT_TRUE(GetTeleportationState().done);
    EXPECT_FALSE(IsTeleportLoading());
    dialogs().CloseDialog(kTeleportationDialog);
    EXPECT_FALSE(IsTeleportLoading());
}

} // namespace
