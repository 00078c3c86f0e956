// What the server's entity updates cost the client: a pass of mixed
// changed-entity (103), robot-walk (104) and chat (106) messages, one about
// each robot of a world of 100, 1,000 or 10,000 robots with server ids,
// received from the network library into the client's queue (untimed, as the
// client's receipt does it: its records come from the client's pool) and
// dispatched by the client (timed).
//
// Beside it, raw programs over the same bytes:
// - BM_RawDecodeApplyAndShow does what the client does with them by hand:
//   plain robot records found by server id; a name and hit points set; a
//   walk's target cell and speed stored, the cells it leaves and enters
//   marked in a plain grid, the robot put on a watch list; a chat line
//   naming the sender by its own or its prototype's localised name (looked
//   up per line), formatted with the same colour markup, stamped with the
//   local time and kept in a history and a chat box of the client's lengths.
// - BM_RawDecodeAndApply applies the fields only: no cell marks, no watch
//   list, a plain "name: text" chat line kept in a list of 64.
// - BM_RawBitStreamDecodeOnly only decodes.
// Figures are per message (items_per_second).

#include "classes/client/client.h"
#include "classes/client/game_messages.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/world/world.h"
#include "net/peer.h"
#include "tools/scripted_world/fake_game_server.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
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
constexpr auto kConnectWait = std::chrono::seconds(10);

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

// A passability grid of one cell per robot place and a cell of margin all
// round, every cell free: walks mark the cells they leave and enter.
void LayOutGrid(CellGrid& grid, int robots) {
    grid.originX = -static_cast<std::int32_t>(kCellSize);
    grid.originY = -static_cast<std::int32_t>(kCellSize);
    grid.cellSize = static_cast<std::uint32_t>(kCellSize);
    grid.columns = kRowLength + 2;
    grid.rows = robots / kRowLength + 3;
    grid.cells.assign(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows),
                      cell_bit::kPassable);
}

// A client connected to the fake game server on loopback, with a current
// world and `count` robots in it.
class PopulatedClient {
public:
    explicit PopulatedClient(int count) {
        connected = Connect();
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
        LayOutGrid(world.passability, count);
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

    // The pass's messages from the network library into the packet queue.
    void Receive(const std::vector<net::Packet>& packets) {
        net::Peer& peer = *client.GetPeer();
        for (const net::Packet& packet : packets) {
            peer.PushBackPacket(std::make_unique<net::Packet>(packet), false);
        }
        client.ReceivePackets();
    }

    testing_support::FakeGameServer server;
    Client client;
    std::vector<Robot*> robots;
    bool connected = false;

private:
    bool Connect() {
        if (!server.Start()) {
            return false;
        }
        client.SetServerAddress("127.0.0.1:" + std::to_string(server.Port()));
        if (!client.Connect() || !client.GetPeer()->WaitForPackets(1, kConnectWait)) {
            return false;
        }
        client.ReceivePackets();
        client.DispatchPackets();
        client.connectionState = Client::kConnectionAccepted;
        return true;
    }
};

void BM_ClientEntityUpdates(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PopulatedClient populated(count);
    if (!populated.connected) {
        state.SkipWithError("no connection to the fake game server");
        return;
    }
    Client& client = populated.client;
    const std::vector<net::Packet> packets = PassPackets(count);
    for (auto _ : state) {
        state.PauseTiming();
        populated.Rest();
        populated.Receive(packets);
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

// Places the records as the client's robots stand, a row of kRowLength after
// another, and indexes them by server id.
template <typename Record>
void PlaceRawRobots(std::vector<Record>& robots, std::unordered_map<std::int32_t, Record*>& byServerId) {
    for (std::size_t i = 0; i < robots.size(); ++i) {
        Record& robot = robots[i];
        const int index = static_cast<int>(i);
        robot.serverId = kFirstServerId + index;
        robot.position[0] = static_cast<float>(index % kRowLength) * kCellSize;
        robot.position[1] = static_cast<float>(index / kRowLength) * kCellSize;
        byServerId[robot.serverId] = &robot;
    }
}

// Reads a message's id and server id: the record it names, null for none.
template <typename Record>
Record* ReadRawTarget(NetBitStream& stream, const std::unordered_map<std::int32_t, Record*>& byServerId,
                      std::uint8_t& id) {
    std::int32_t serverId = 0;
    stream.ReadUInt8(id);
    stream.ReadInt32(serverId);
    const auto found = byServerId.find(serverId);
    return found == byServerId.end() ? nullptr : found->second;
}

// The same messages decoded and applied to plain records found by server id.
void BM_RawDecodeAndApply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<net::Packet> packets = PassPackets(count);
    std::vector<RawRobot> robots(static_cast<std::size_t>(count));
    std::unordered_map<std::int32_t, RawRobot*> byServerId;
    PlaceRawRobots(robots, byServerId);
    std::vector<std::string> chatLines;
    std::string text;
    for (auto _ : state) {
        for (const net::Packet& packet : packets) {
            NetBitStream stream(packet);
            std::uint8_t id = 0;
            RawRobot* robot = ReadRawTarget(stream, byServerId, id);
            if (robot == nullptr) {
                continue;
            }
            if (id == MsgEntityChanged) {
                ApplyRawChange(stream, *robot, text);
            } else if (id == MsgRobotWalk) {
                ApplyRawWalk(stream, *robot);
            } else if (id == MsgChatMessage) {
                ApplyRawChat(stream, *robot, text, chatLines);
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

// ----- the raw side doing the client's work by hand

// The chat's colours as the client's render settings hold them: alpha, red,
// green, blue in 0..1.
using RawColour = std::array<float, 4>;
constexpr RawColour kRawSeparatorColour = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr RawColour kRawChannelColour = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kRawChannelScale = 255.0f;
// Lines the client's chat history and chat box keep: one fewer than their
// limit of 1,000.
constexpr std::size_t kRawKeptLines = 999;
constexpr std::uint16_t kRawNoObject = 0x0200;
constexpr std::size_t kRawColourBytes = 64;

struct RawShownRobot : RawRobot {
    std::string prototypeName;
    bool watched = false;
};

// A kept chat line: its text and the local time it came.
struct RawStampedLine {
    std::string text;
    std::tm local{};
    std::int64_t milliseconds = 0;
};

struct RawShownWorld {
    std::vector<RawShownRobot> robots;
    std::unordered_map<std::int32_t, RawShownRobot*> byServerId;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::uint16_t> cells;
    std::vector<RawShownRobot*> watchList;
    // Rings of the chat history's channel and of the chat box.
    std::vector<RawStampedLine> history = std::vector<RawStampedLine>(kRawKeptLines);
    std::vector<std::string> box = std::vector<std::string>(kRawKeptLines);
    std::size_t nextLine = 0;
    // The localised texts: none for the robots' prototype.
    std::unordered_map<std::string, std::string> texts;
    std::string text;
    std::string line;

    explicit RawShownWorld(int count) : robots(static_cast<std::size_t>(count)) {
        columns = kRowLength + 2;
        rows = count / kRowLength + 3;
        cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0x0201);
        PlaceRawRobots(robots, byServerId);
    }

    // The cell under a point, with the grid's margin of one cell; null outside.
    std::uint16_t* CellAt(float x, float y) {
        const int column = static_cast<int>(x / kCellSize) + 1;
        const int row = static_cast<int>(y / kCellSize) + 1;
        if (x < -kCellSize || y < -kCellSize || column >= columns || row >= rows) {
            return nullptr;
        }
        return &cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(column)];
    }

    void Mark(float x, float y, bool free) {
        if (std::uint16_t* cell = CellAt(x, y)) {
            *cell = free ? static_cast<std::uint16_t>(*cell | kRawNoObject)
                         : static_cast<std::uint16_t>(*cell & ~kRawNoObject);
        }
    }

    void Walk(NetBitStream& stream, RawShownRobot& robot) {
        if (robot.watched) {
            return; // busy: the client keeps the message for later
        }
        ApplyRawWalk(stream, robot);
        if (!robot.walking) {
            return;
        }
        Mark(robot.position[0], robot.position[1], true);
        Mark(robot.target[0], robot.target[1], false);
        robot.watched = true;
        watchList.push_back(&robot);
    }

    static void AppendColour(const RawColour& argb, std::string& out) {
        char buffer[kRawColourBytes];
        char* at = buffer;
        *at++ = '\\';
        *at++ = 'c';
        *at++ = '<';
        for (std::size_t i = 1; i < argb.size(); ++i) {
            at = std::to_chars(at, buffer + sizeof buffer, static_cast<double>(argb[i] * kRawChannelScale),
                               std::chars_format::fixed, 0)
                     .ptr;
            *at++ = i + 1 < argb.size() ? ' ' : '>';
        }
        out.append(buffer, static_cast<std::size_t>(at - buffer));
    }

    // The prototype's localised name, else its own, looked up per line as
    // the client does.
    std::string PrototypeDisplayName(const RawShownRobot& robot) const {
        const auto found = texts.find("entity_name_" + std::to_string(kRobotPrototype));
        return found != texts.end() ? found->second : robot.prototypeName;
    }

    void Chat(NetBitStream& stream, const RawShownRobot& robot) {
        std::uint8_t type = 0;
        std::uint8_t channel = 0;
        stream.ReadUInt8(type);
        stream.ReadUInt8(channel);
        const bool variables = stream.ReadBit();
        if (variables || !stream.ReadString(text)) {
            return;
        }
        const std::string shownName = robot.name.empty() ? PrototypeDisplayName(robot) : std::string();
        const std::string& name = robot.name.empty() ? shownName : robot.name;
        line.clear();
        if (!name.empty()) {
            AppendColour(kRawChannelColour, line);
            line += name;
            line += "\\b";
        }
        AppendColour(kRawSeparatorColour, line);
        line += "> \\b";
        AppendColour(kRawChannelColour, line);
        line += text;
        line += "\\b";
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        RawStampedLine& kept = history[nextLine];
        localtime_r(&now.tv_sec, &kept.local);
        kept.milliseconds = now.tv_nsec / 1000000;
        kept.text = line;
        box[nextLine] = line;
        nextLine = (nextLine + 1) % kRawKeptLines;
    }

    void Dispatch(const net::Packet& packet) {
        NetBitStream stream(packet);
        std::uint8_t id = 0;
        RawShownRobot* robot = ReadRawTarget(stream, byServerId, id);
        if (robot == nullptr) {
            return;
        }
        if (id == MsgEntityChanged) {
            ApplyRawChange(stream, *robot, text);
        } else if (id == MsgRobotWalk) {
            Walk(stream, *robot);
        } else if (id == MsgChatMessage) {
            Chat(stream, *robot);
        }
    }

    void Rest() {
        for (RawShownRobot* robot : watchList) {
            robot->watched = false;
            robot->walking = false;
        }
        watchList.clear();
    }
};

void BM_RawDecodeApplyAndShow(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<net::Packet> packets = PassPackets(count);
    RawShownWorld world(count);
    for (auto _ : state) {
        state.PauseTiming();
        world.Rest();
        state.ResumeTiming();
        for (const net::Packet& packet : packets) {
            world.Dispatch(packet);
        }
    }
    benchmark::DoNotOptimize(world.box.data());
    benchmark::DoNotOptimize(world.cells.data());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawDecodeApplyAndShow)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
