// A teleport is a whole world change inside the running program: the real
// client in a window, in the game on the generated sample world, travels to
// a second world and back twice through the teleportation screen (the
// server's 119, the flush steps, the load, 200 and the server's 100). A
// texture and a model the first world left in the render layer are gone in
// the next; after the second round trip the caches hold what they held after
// the first, in either world, no entity of the other world stays, and the
// heap has not grown from the first round to the second beyond a stated
// bound.

#include "classes/client/dialogsystem/workfunctions/location/menu_teleportation.h"

#include "classes/common/client_services.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "engine/frame/director.h"
#include "engine/renderer/texture_cache.h"
#include "tests/classes/client/dialogsystem/workfunctions/login/game_entry_fixture.h"
#include "tests/classes/client/entity_update_messages.h"
#include "tests/support/sanitizer_build.h"

#include <algorithm>
#include <functional>
#include <ostream>

#if defined(TARNHOLD_ADDRESS_SANITIZER)
// The sanitizer runtime's count of live heap bytes (its allocator
// interface; GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using testing_support::FakeGameServer;
using testing_support::GameWorldPopulation;

// The heap may grow this much from one round trip to the next: room for
// the allocator's own growth and the interface's text caches, far below a
// world's worth of entities, terrain and textures.
constexpr std::size_t kRoundGrowthBoundBytes = 2u << 20;
// The client's clock advances this much a frame, so that the screen's wait
// (at most 3125 ms) passes in a few dozen frames.
constexpr std::int32_t kFrameClockMs = 100;
constexpr std::int32_t kToOther = -2;
constexpr std::int32_t kToSample = -1;

// Bytes the program holds on the heap now (the sanitizer's quarantine of
// freed blocks not counted).
std::size_t LiveHeapBytes() {
#if defined(TARNHOLD_ADDRESS_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// What a world leaves behind in the caches and the world manager.
struct Level {
    std::size_t textures = 0;
    std::int32_t models = 0;
    std::size_t particleSystems = 0;
    std::size_t entities = 0;
    friend bool operator==(const Level&, const Level&) = default;
};

void PrintTo(const Level& level, std::ostream* out) {
    *out << "{textures " << level.textures << ", models " << level.models << ", particle systems "
         << level.particleSystems << ", entities " << level.entities << "}";
}

class TeleportRoundTripTest : public game_entry::GameEntryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GameEntryTest::SetUp());
        // The server answers a chosen destination with the teleport into its
        // world; the game entry (200) is answered as at the login.
        server->OnMessage(MsgRequestTeleportToLocation, [](const FakeGameServer::Message& request) {
            NetBitStream stream(request.data(), request.size(), true);
            std::uint8_t id = 0;
            std::int32_t destination = 0;
            stream.ReadByte(id);
            stream.ReadInt32(destination);
            const bool other = destination == kToOther;
            return std::vector<FakeGameServer::Message>{update_messages::Teleportation(
                other ? "Other" : "Sample", other ? 9 : 7, GameWorldPopulation::kHeroServerId,
                GameWorldPopulation::kRobotServerId, 0.0f, 0.0f)};
        });
    }

    // Travels and runs until the game is entered in the new world.
    bool Travel(std::int32_t destination, const char* world) {
        NetBitStream stream;
        stream.WriteUInt8(MsgRequestTeleportToLocation);
        stream.WriteInt32(destination);
        stream.WriteBit(false);
        client->Send(stream);
        const auto ticking = [&](const std::function<bool()>& done) {
            return RunUntil([&] {
                clockMs += kFrameClockMs;
                return done();
            });
        };
        return ticking([&] { return client->dialogSystem->IsDialogOpen(kTeleportationDialog); }) && ticking([&] {
                   return client->GetConnectionState() == Client::kInGame && client->player.worldName == world &&
                          client->dialogSystem->IsDialogOpen("Game");
               });
    }

    Level Now() const {
        Level level;
        level.textures = engine::Director::getInstance()->getTextureCache()->getTextureCount();
        level.models = r_ModelTableUsed();
        level.particleSystems = ps_LiveSystemCount();
        level.entities = client->worldManager->entities.Size();
        return level;
    }

    std::int32_t clockMs = 0;
};

TEST_F(TeleportRoundTripTest, TwoRoundTripsLeaveTheCachesAndTheHeapWhereTheFirstLeftThem) {
    ASSERT_TRUE(EnterGame());
    clockMs = client->NowMs();
    client->SetClientClock([this] { return clockMs; });

    std::vector<Level> inOther;
    std::vector<Level> inSample;
    std::vector<std::size_t> heap;
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kPixelTextureEdge * kPixelTextureEdge * 4), 128);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // What the world left in the render layer's caches goes with it.
        const Level before = Now();
        ASSERT_NE(r_CreateTextureFromPixels("teleport_probe", pixels.data()), nullptr);
        ASSERT_NE(r_LoadModel("models/robot_scout.mdl", {}), 0);
        EXPECT_EQ(Now().textures, before.textures + 1);
        EXPECT_EQ(Now().models, std::max(before.models, 1) + 1);
        ASSERT_TRUE(Travel(kToOther, "Other"));
        EXPECT_EQ(client->worldManager->worlds.size(), 1u);
        inOther.push_back(Now());
        EXPECT_EQ(inOther.back().textures, before.textures) << "the probe texture is gone";
        EXPECT_LE(inOther.back().models, std::max(before.models, 1)) << "the probe model is gone";
        ASSERT_TRUE(Travel(kToSample, "Sample"));
        inSample.push_back(Now());
        heap.push_back(LiveHeapBytes());
    }
    EXPECT_EQ(inOther[1], inOther[0]);
    EXPECT_EQ(inSample[1], inSample[0]);
    // The hero, its robot, the other robot, two weapons and the crate of the
    // world just entered; nothing of the worlds before it.
    EXPECT_EQ(inSample[1].entities, 6u);
    EXPECT_FALSE(IsTeleportLoading());
    EXPECT_LE(heap[1], heap[0] + kRoundGrowthBoundBytes) << "grew by " << (heap[1] - heap[0]) << " bytes";
}

} // namespace
