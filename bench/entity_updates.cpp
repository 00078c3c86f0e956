// What the server's entity updates cost the client: a pass of 5,000 mixed
// changed-entity (103), robot-walk (104) and chat (106) messages dispatched
// against 2,000 robots with server ids. Beside it, the raw bit stream: the
// same messages decoded field by field, with nothing applied.

#include "classes/client/client.h"
#include "classes/client/game_messages.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMessagesPerPass = 5000;
constexpr int kActives = 2000;
constexpr std::int32_t kFirstServerId = 10000;
constexpr std::int32_t kRobotPrototype = 1653;
// Robots stand on a square of cells, one cell apart.
constexpr int kRowLength = 50;
constexpr float kCellSize = 200.0f;
constexpr std::int32_t kWorldId = 7;

std::vector<std::uint8_t> BytesOf(const NetBitStream& stream) {
    return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

// Message i of a pass: a change of hit points and a name, a walk, or a
// chat line, each about the next robot.
std::vector<std::uint8_t> PassMessage(int i) {
    const std::int32_t serverId = kFirstServerId + i % kActives;
    NetBitStream stream;
    switch (i % 3) {
    case 0:
        stream.WriteUInt8(MsgEntityChanged);
        stream.WriteInt32(serverId);
        stream.WriteUInt8(0x01);
        stream.WriteInt32(0x1 | 0x2);
        stream.WriteString("Robot " + std::to_string(i));
        stream.WriteUInt32(static_cast<std::uint32_t>(100 + i % 50));
        break;
    case 1:
        stream.WriteUInt8(MsgRobotWalk);
        stream.WriteInt32(serverId);
        stream.WriteUInt8(static_cast<std::uint8_t>(i % 8));
        stream.WriteUInt8(2);
        stream.WriteUInt8(128);
        break;
    default:
        stream.WriteUInt8(MsgChatMessage);
        stream.WriteInt32(serverId);
        stream.WriteUInt8(0);
        stream.WriteUInt8(1);
        stream.WriteBit(false);
        stream.WriteString("hello from the field");
        break;
    }
    return BytesOf(stream);
}

std::vector<net::Packet> PassPackets() {
    std::vector<net::Packet> packets(kMessagesPerPass);
    for (int i = 0; i < kMessagesPerPass; ++i) {
        packets[i].data = PassMessage(i);
        packets[i].bitSize = static_cast<std::uint32_t>(packets[i].data.size() * 8);
    }
    return packets;
}

// A client with a current world and 2,000 robots in it.
class PopulatedClient {
public:
    PopulatedClient() {
        client.worldManager->Init();
        auto prototype = std::make_unique<RobotPrototype>();
        prototype->SetId(kRobotPrototype);
        prototype->SetFlags(prototype_flag::kGlobal | prototype_flag::kObject);
        PrototypesManager::Instance().Store(std::move(prototype));
        WorldListEntry entry;
        entry.name = "Bench";
        entry.world = std::make_shared<World>(kWorldId, client.worldManager->entities);
        client.worldManager->worlds.insert(client.worldManager->worlds.begin(), std::move(entry));
        World& world = *client.worldManager->GetCurrentWorld();
        EntityPrototype& robotPrototype = *GetPrototypeByIndex(kRobotPrototype);
        for (int i = 0; i < kActives; ++i) {
            auto* robot = static_cast<Robot*>(world.CreateEntity(robotPrototype, 0));
            robot->SetPosition(engine::Vec3(static_cast<float>(i % kRowLength) * kCellSize,
                                            static_cast<float>(i / kRowLength) * kCellSize, 0.0f),
                               true);
            robot->EnterWorld();
            robot->SetServerId(kFirstServerId + i);
            client.worldManager->SetEntityNetworkId(kFirstServerId + i, robot);
            robots.push_back(robot);
        }
    }
    ~PopulatedClient() {
        client.packetQueue.clear();
        client.worldManager->Release();
        PrototypesManager::Instance().Clear();
    }

    // Robots set walking are watched; the next pass finds them at rest.
    void Rest() {
        client.GetInterface().watchList.clear();
        for (Robot* robot : robots) {
            robot->ClearFlags(entity_flag::kWatched);
        }
        client.packetQueue.clear();
    }

    Client client;
    std::vector<Robot*> robots;
};

void BM_ClientEntityUpdates(benchmark::State& state) {
    PopulatedClient populated;
    Client& client = populated.client;
    const std::vector<net::Packet> packets = PassPackets();
    for (auto _ : state) {
        state.PauseTiming();
        populated.Rest();
        for (const net::Packet& packet : packets) {
            client.packetQueue.push_back(QueuedPacket::Make(packet));
        }
        state.ResumeTiming();
        client.DispatchPackets();
    }
    state.counters["kept"] = static_cast<double>(client.packetQueue.size());
    state.SetItemsProcessed(state.iterations() * kMessagesPerPass);
}
BENCHMARK(BM_ClientEntityUpdates)->Unit(benchmark::kMillisecond);

// The same fields read from the same bytes with the bit stream alone.
void BM_RawBitStreamDecode(benchmark::State& state) {
    const std::vector<net::Packet> packets = PassPackets();
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (const net::Packet& packet : packets) {
            NetBitStream stream(packet);
            std::uint8_t id = 0;
            std::int32_t serverId = 0;
            stream.ReadUInt8(id);
            stream.ReadInt32(serverId);
            std::string text;
            if (id == MsgEntityChanged) {
                std::uint8_t flags = 0;
                std::int32_t mask = 0;
                std::uint32_t hitPoints = 0;
                stream.ReadUInt8(flags);
                stream.ReadInt32(mask);
                stream.ReadString(text);
                stream.ReadUInt32(hitPoints);
                sum += hitPoints;
            } else if (id == MsgRobotWalk) {
                std::uint8_t direction = 0;
                std::uint8_t units = 0;
                std::uint8_t fraction = 0;
                stream.ReadUInt8(direction);
                stream.ReadUInt8(units);
                stream.ReadUInt8(fraction);
                sum += direction + units + fraction;
            } else {
                std::uint8_t type = 0;
                std::uint8_t channel = 0;
                stream.ReadUInt8(type);
                stream.ReadUInt8(channel);
                const bool variables = stream.ReadBit();
                stream.ReadString(text);
                sum += variables ? 1 : 0;
            }
            sum += serverId + static_cast<std::int64_t>(text.size());
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kMessagesPerPass);
}
BENCHMARK(BM_RawBitStreamDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
