// libFuzzer target over the client's dispatch: one input is one message
// from the game server, queued and dispatched by a client whose world
// manager holds a loaded world and a few entities with server ids (1 a
// robot, 2 an item, 3 a location, 4 a watched robot). Whatever the message,
// the pass must end with every consumed message gone and nothing read
// outside the message.

#include "classes/client/client.h"
#include "classes/client/queued_packet.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace {

class FuzzActive : public Active {
public:
    explicit FuzzActive(std::uint32_t type) : type_(type) {}
    std::uint32_t GetType() const override { return type_; }

private:
    std::uint32_t type_;
};

class FuzzPrototype : public ActivePrototype {
public:
    explicit FuzzPrototype(std::int32_t id) { SetId(id); }
};

struct Fixture {
    Fixture() {
        SetEntityServices({});
        WorldLoadTasks tasks;
        tasks.enqueue = [](auto, auto, auto, void*) {}; // the world's files are never read
        manager().SetLoadTasks(std::move(tasks));
        for (std::size_t i = 0; i < kEntityCount; ++i) {
            prototypes.emplace_back(static_cast<std::int32_t>(i + 1));
        }
        Rebuild();
    }

    WorldManager& manager() { return *client.worldManager; }

    // A new world and new entities: what an input removed is gone for good
    // (its place is queued for deletion), so it is not brought back.
    void Rebuild() {
        manager().UnloadWorld();
        manager().entities.PurgeRemoved(0);
        manager().entities.Clear();
        manager().LoadWorld({"fuzz", 1});
        const std::uint32_t types[kEntityCount] = {class_code::kRobot, class_code::kItem, class_code::kLocation,
                                                   class_code::kRobot};
        auto prototype = prototypes.begin();
        for (std::size_t i = 0; i < kEntityCount; ++i, ++prototype) {
            auto entity = std::make_unique<FuzzActive>(types[i]);
            entities[i] = entity.get();
            entity->SetPrototype(&*prototype);
            ids[i] = manager().entities.Add(std::move(entity)) | World::kActiveIdBit;
            entities[i]->SetId(ids[i]);
        }
    }

    bool IsIntact() const {
        // By id: a freed entity must not be touched.
        for (std::size_t i = 0; i < kEntityCount; ++i) {
            if (client.worldManager->entities.Find(ids[i]) != entities[i]) {
                return false;
            }
        }
        return client.worldManager->GetCurrentWorld() != nullptr;
    }

    // Puts the fixture back as it was, so that no input leaves its mark on
    // the next: the entities with their server ids, the last one watched.
    void Reset() {
        client.packetQueue.clear();
        client.connectionState = Client::kNotConnected;
        if (!IsIntact()) {
            Rebuild();
        }
        for (std::size_t i = 0; i < kEntityCount; ++i) {
            const auto serverId = static_cast<std::int32_t>(i + 1);
            entities[i]->SetFlags(i + 1 == kEntityCount ? entity_flag::kWatched : 0);
            entities[i]->SetServerId(serverId);
            manager().SetEntityNetworkId(serverId, entities[i]);
        }
    }

    static constexpr std::size_t kEntityCount = 4;
    std::list<FuzzPrototype> prototypes;
    FuzzActive* entities[kEntityCount] = {};
    std::uint32_t ids[kEntityCount] = {};
    Client client;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    fixture.Reset();
    net::Packet packet;
    packet.data.assign(data, data + size);
    packet.bitSize = static_cast<std::uint32_t>(size * 8);
    fixture.client.packetQueue.push_back(QueuedPacket::Make(packet));
    fixture.client.DispatchPackets();
    // A second pass offers a kept message again, through its kept entity.
    fixture.client.DispatchPackets();
    if (fixture.client.packetQueue.size() > 1) {
        __builtin_trap();
    }
    return 0;
}
