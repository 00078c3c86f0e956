// What the server's entity updates cost the client: a pass of mixed
// changed-entity (103), robot-walk (104) and chat (106) messages, one about
// each robot of a world of 100, 1,000 or 10,000 robots with server ids,
// dispatched by the client. Beside it, two raw programs over the same bytes:
// one decodes and applies the fields to plain robot records (looked up by
// server id; a name and hit points set, a walk's target cell and speed
// stored, a chat line kept), the other only decodes. Neither raw side drives
// reflexes, the watch list or the chat box's markup, as the client does.
// Figures are per message (items_per_second).

#include "classes/client/client.h"
#include "classes/client/game_messages.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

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
std::vector<std::uint8_t> PassMessage(int i, int robots) {
    const std::int32_t serverId = kFirstServerId + i % robots;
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

std::vector<net::Packet> PassPackets(int count) {
    std::vector<net::Packet> packets(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        packets[i].data = PassMessage(i, count);
        packets[i].bitSize = static_cast<std::uint32_t>(packets[i].data.size() * 8);
    }
    return packets;
}

// A client with a current world and `count` robots in it.
class PopulatedClient {
public:
    explicit PopulatedClient(int count) {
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
        for (int i = 0; i < count; ++i) {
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
    const int count = static_cast<int>(state.range(0));
    PopulatedClient populated(count);
    Client& client = populated.client;
    const std::vector<net::Packet> packets = PassPackets(count);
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
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ClientEntityUpdates)->Arg(100)->Arg(1000)->Arg(10000);

// ----- the raw side -----

struct RawRobot {
    std::int32_t serverId = 0;
    std::string name;
    std::uint32_t hitPoints = 0;
    std::uint32_t changed = 0;
    float position[3] = {};
    float target[3] = {};
    float speed = 0.0f;
    bool walking = false;
};

// The eight directions of a walk, as cell steps.
constexpr int kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kStepY[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr float kSpeedFractionSteps = 255.0f;
constexpr std::size_t kKeptChatLines = 64;

void ApplyRawChange(NetBitStream& stream, RawRobot& robot, std::string& text) {
    std::uint8_t flags = 0;
    std::int32_t mask = 0;
    std::uint32_t hitPoints = 0;
    stream.ReadUInt8(flags);
    stream.ReadInt32(mask);
    stream.ReadString(text);
    stream.ReadUInt32(hitPoints);
    if (stream.IsFailed()) {
        return;
    }
    if (text != robot.name) {
        robot.name = text;
        robot.changed |= 0x1;
    }
    if (hitPoints != robot.hitPoints) {
        robot.hitPoints = hitPoints;
        robot.changed |= 0x2;
    }
}

void ApplyRawWalk(NetBitStream& stream, RawRobot& robot) {
    std::uint8_t direction = 0;
    std::uint8_t units = 0;
    std::uint8_t fraction = 0;
    stream.ReadUInt8(direction);
    stream.ReadUInt8(units);
    stream.ReadUInt8(fraction);
    if (stream.IsFailed()) {
        return;
    }
    int column = static_cast<int>(robot.position[0] / kCellSize);
    int row = static_cast<int>(robot.position[1] / kCellSize);
    if (direction < 8) {
        column += kStepX[direction];
        row += kStepY[direction];
    }
    robot.target[0] = (static_cast<float>(column) + 0.5f) * kCellSize;
    robot.target[1] = (static_cast<float>(row) + 0.5f) * kCellSize;
    robot.target[2] = robot.position[2];
    robot.speed = static_cast<float>(units) + static_cast<float>(fraction) / kSpeedFractionSteps;
    robot.walking = true;
}

void ApplyRawChat(NetBitStream& stream, const RawRobot& robot, std::string& text, std::vector<std::string>& lines) {
    std::uint8_t type = 0;
    std::uint8_t channel = 0;
    stream.ReadUInt8(type);
    stream.ReadUInt8(channel);
    const bool variables = stream.ReadBit();
    if (variables || !stream.ReadString(text)) {
        return;
    }
    if (lines.size() == kKeptChatLines) {
        lines.erase(lines.begin());
    }
    lines.push_back(robot.name + ": " + text);
}

// The same messages decoded and applied to plain records found by server id.
void BM_RawDecodeAndApply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<net::Packet> packets = PassPackets(count);
    std::vector<RawRobot> robots(static_cast<std::size_t>(count));
    std::unordered_map<std::int32_t, RawRobot*> byServerId;
    for (int i = 0; i < count; ++i) {
        RawRobot& robot = robots[static_cast<std::size_t>(i)];
        robot.serverId = kFirstServerId + i;
        robot.position[0] = static_cast<float>(i % kRowLength) * kCellSize;
        robot.position[1] = static_cast<float>(i / kRowLength) * kCellSize;
        byServerId[robot.serverId] = &robot;
    }
    std::vector<std::string> chatLines;
    std::string text;
    for (auto _ : state) {
        for (const net::Packet& packet : packets) {
            NetBitStream stream(packet);
            std::uint8_t id = 0;
            std::int32_t serverId = 0;
            stream.ReadUInt8(id);
            stream.ReadInt32(serverId);
            const auto found = byServerId.find(serverId);
            if (found == byServerId.end()) {
                continue;
            }
            RawRobot& robot = *found->second;
            if (id == MsgEntityChanged) {
                ApplyRawChange(stream, robot, text);
            } else if (id == MsgRobotWalk) {
                ApplyRawWalk(stream, robot);
            } else if (id == MsgChatMessage) {
                ApplyRawChat(stream, robot, text, chatLines);
            }
        }
        state.PauseTiming();
        for (RawRobot& robot : robots) {
            robot.walking = false;
        }
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(chatLines.data());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawDecodeAndApply)->Arg(100)->Arg(1000)->Arg(10000);

// The same fields read from the same bytes with the bit stream alone,
// applied to nothing.
void BM_RawBitStreamDecodeOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<net::Packet> packets = PassPackets(count);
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
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawBitStreamDecodeOnly)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
