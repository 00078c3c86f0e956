#pragma once

// A client whose current world holds the sample game population (hero in
// its robot, a second robot, two weapons, a crate), with the prototypes the
// update tests add: ammunition, scaled objects and the weapon's hit effect.

#include "classes/client/client.h"
#include "classes/common/game_random.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "tests/classes/client/entity_update_messages.h"
#include "tests/classes/client/shown_chat.h"
#include "tests/support/game_world_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace entity_update_testing {

using message_bytes::Bytes;
using testing_support::GameWorldPopulation;

// Prototypes the tests add to the sample table: an item of ammunition, a
// scaled object, and the object that stands for a weapon's hit effect.
constexpr std::int32_t kAmmunitionPrototype = 1700;
constexpr std::int32_t kScaledPrototype = 1701;
constexpr std::int32_t kFlatScalePrototype = 1702;
constexpr std::int32_t kHitEffectPrototype = 1360; // "sample_rock", a plain object
constexpr std::int32_t kWeaponKind = 4;

// Nothing recorded yet: the seams stand in for the windows still missing.
class RecordingSeams : public ClientSeams {};

// Remembers events of one subject.
class EventLog : public Observer {
public:
    explicit EventLog(Observers* subject) { Register(subject); }
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override {
        events.push_back({event, static_cast<std::int64_t>(object), static_cast<std::int64_t>(extra)});
    }
    struct Event {
        std::int32_t id;
        std::int64_t object;
        std::int64_t extra;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
};

class EntityUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEntityServices({});
        client.worldManager->Init();
        ASSERT_TRUE(testing_support::LoadSamplePrototypes(*client.worldManager, temp.path()));
        AddTestPrototypes();
        world = &testing_support::AddCurrentWorld(*client.worldManager);
        population = testing_support::PopulateGameWorld(*client.worldManager, *world);
        // Walking robots stand in the world's grid of actives.
        population.robot->EnterWorld();
        population.otherRobot->EnterWorld();
        client.SetSeams(&seams);
        client.GetLocalization().Set("chat_entity_changes_hero_free_re_sp", "Free points %d");
        client.startState.store(Client::kStarted);
        savedSeed = GameRandom::Shared().GetSeed();
    }
    void TearDown() override {
        // The seams go before the client, whose end still tells them.
        client.SetSeams(nullptr);
        GameRandom::Shared().Seed(savedSeed);
        client.packetQueue.clear();
        testing_support::UnloadSamplePrototypes();
        SetEntityServices({});
    }

    static void AddTestPrototypes() {
        auto ammunition = std::make_unique<ItemPrototype>();
        ammunition->SetId(kAmmunitionPrototype);
        ammunition->itemClass = item_class::kAmmunition;
        ammunition->block.weaponKind = kWeaponKind;
        ammunition->SetFlags(0x41);
        PrototypesManager::Instance().Store(std::move(ammunition));
        for (auto [id, scaleZ] : {std::pair{kScaledPrototype, 2.0f}, std::pair{kFlatScalePrototype, 0.0f}}) {
            auto scaled = std::make_unique<ObjectPrototype>();
            scaled->SetId(id);
            scaled->size = engine::Vec3(100.0f, 100.0f, 100.0f);
            scaled->scale = engine::Vec3(1.0f, 1.0f, scaleZ);
            PrototypesManager::Instance().Store(std::move(scaled));
        }
        auto* weapon = static_cast<ItemPrototype*>(GetPrototypeByIndex(GameWorldPopulation::kWeaponPrototype));
        weapon->block.weaponKind = kWeaponKind;
        weapon->block.hitEffect = kHitEffectPrototype;
    }

    // The player's hero is the population's hero (its robot its holder).
    void EnterAsPlayer() {
        client.player.heroServerId = GameWorldPopulation::kHeroServerId;
        client.player.heroEntityId = population.hero->GetId();
        client.player.inGameState = Interface::kInGame;
    }

    void Queue(const Bytes& bytes) {
        net::Packet packet;
        packet.data = bytes;
        packet.bitSize = static_cast<std::uint32_t>(bytes.size() * 8);
        client.packetQueue.push_back(QueuedPacket::Make(packet));
    }
    // Queues the messages and runs one dispatch pass.
    void Dispatch(std::initializer_list<Bytes> messages) {
        for (const Bytes& message : messages) {
            Queue(message);
        }
        client.DispatchPackets();
    }

    // The world manager's entity of a server id, or null.
    Entity* ByServerId(std::int32_t serverId) { return client.worldManager->GetEntityByNetworkId(serverId); }
    // The entities of a prototype in the current world's own table and the
    // manager's.
    std::vector<Object*> EntitiesOf(std::int32_t prototype) {
        std::vector<Object*> found;
        for (EntityStorage* storage : {&world->entities, &client.worldManager->entities}) {
            for (std::size_t i = 0; i < storage->Size(); ++i) {
                Entity* entity = storage->At(i);
                if (entity != nullptr && !entity->IsDeleted() && entity->GetPrototype() != nullptr &&
                    entity->GetPrototype()->GetId() == prototype) {
                    found.push_back(static_cast<Object*>(entity));
                }
            }
        }
        return found;
    }
    std::uint16_t CellBits(float x, float y) { return *world->passability.CellAt(x, y); }

    testing_support::TempDir temp;
    Client client;
    World* world = nullptr;
    GameWorldPopulation population;
    RecordingSeams seams;
    std::uint32_t savedSeed = 0;
};

} // namespace entity_update_testing
