/*
 * Tests built on this fixture put server messages into a client's packet queue and let the client
 * dispatch them, with no network involved. Register places entities in the client's world under
 * both a local and a server id, and the entity services installed in SetUp look them up in that
 * same world. The derived entity, item and client classes answer chosen queries from plain fields,
 * so a test sets a value instead of building the state behind it.
 */
#pragma once

// A ready client with a small localisation, entities with server ids and
// seams that record what the chat, notice and clan handlers call.

#include "classes/client/client.h"
#include "classes/client/game_messages.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/hero.h"
#include "classes/entities/item.h"
#include "tests/classes/client/message_bytes.h"
#include "tests/classes/client/shown_chat.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace server_update_fixture {

// Answers for one parameter at a time: any id other than paramId reads as 0, without asking
// Active.
class UpdateActive : public Active {
public:
    explicit UpdateActive(std::uint32_t type) : type_(type) {}
    std::uint32_t GetType() const override { return type_; }
    float GetParam(std::uint32_t id) const override { return id == paramId ? paramValue : 0.0f; }

    std::uint32_t paramId = 0;
    float paramValue = 0.0f;

private:
    std::uint32_t type_;
};

// The player's hero with a level of the test's choosing.
class UpdateHero : public Hero {
public:
    float GetParam(std::uint32_t id) const override { return id == param_id::kLevel ? level : Hero::GetParam(id); }
    float level = 0.0f;
};

// A weapon item whose reload time the test chooses.
class UpdateItem : public Item {
public:
    // Only stat 51 comes from the field, and add and withEffects don't change it; other stats go
    // on to Item.
    float GetStat(std::int32_t stat, float add, bool withEffects) override {
        return stat == 51 ? reloadMs : Item::GetStat(stat, add, withEffects);
    }
    float reloadMs = 0.0f;
};

class UpdatePrototype : public ActivePrototype {
public:
    UpdatePrototype(std::int32_t id, std::uint32_t flags) {
        SetId(id);
        SetFlags(flags);
    }
};

class UpdateClient : public Client {
public:
    std::int32_t GetAveragePingMs() const override { return pingMs; }
    std::int32_t pingMs = 0;
};

class RecordingSeams : public ClientSeams {};

class ServerUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lookups capture this fixture, so TearDown has to replace them before it is
        // destroyed.
        EntityServices services;
        services.getEntityById = [this](std::uint32_t id) {
            return client.worldManager->GetEntityById(static_cast<std::int32_t>(id));
        };
        services.getEntityByNetworkId = [this](std::int32_t id) {
            return client.worldManager->GetEntityByNetworkId(id);
        };
        SetEntityServices(std::move(services));
        client.SetSeams(&seams);
        client.startState.store(Client::kStarted);
    }
    void TearDown() override {
        client.packetQueue.clear();
        // The seams are declared after the client and so destroyed before it; the client must let
        // go of them first.
        client.SetSeams(nullptr);
        SetEntityServices({});
    }

    void Queue(const NetBitStream& stream) {
        net::Packet packet;
        packet.data = message_bytes::Of(stream);
        // The exact bit count is kept because a stream may end inside a byte.
        packet.bitSize = static_cast<std::uint32_t>(stream.GetNumberOfBitsUsed());
        client.packetQueue.push_back(QueuedPacket::Make(packet));
    }
    // Queues the message and runs one dispatch pass.
    void Dispatch(const NetBitStream& stream) {
        Queue(stream);
        client.DispatchPackets();
    }

    template <typename T>
    T& Register(std::unique_ptr<T> object, std::int32_t serverId, std::uint32_t prototypeFlags = 0) {
        // Prototype ids run 1, 2, 3 in order of registration.
        prototypes.emplace_back(static_cast<std::int32_t>(prototypes.size() + 1), prototypeFlags);
        // The plain pointer is taken before the move below empties the unique_ptr; the world owns
        // the entity from then on.
        T* raw = object.get();
        raw->SetPrototype(&prototypes.back());
        // The local id is the one Add returns with the active bit set, so it exists only after the
        // entity is in the world.
        raw->SetId(client.worldManager->entities.Add(std::move(object)) | World::kActiveIdBit);
        raw->SetServerId(serverId);
        client.worldManager->SetEntityNetworkId(serverId, raw);
        return *raw;
    }
    UpdateActive& AddActive(std::uint32_t type, std::int32_t serverId, std::uint32_t prototypeFlags = 0) {
        return Register(std::make_unique<UpdateActive>(type), serverId, prototypeFlags);
    }
    // The player's hero (server id 1) in its robot (server id 2).
    UpdateHero& AddPlayer() {
        // Server ids 1 and 2 are taken after this call. The hero's slot names the robot by its
        // local id, not its server id.
        UpdateHero& hero = Register(std::make_unique<UpdateHero>(), 1);
        UpdateActive& robot = AddActive(class_code::kRobot, 2);
        SlotRecord slot;
        slot.holder = robot.GetId();
        hero.SetSlot(slot);
        client.player.heroEntityId = hero.GetId();
        playerRobot = &robot;
        return hero;
    }

    UpdateClient client;
    RecordingSeams seams;
    // A list, because entities keep pointers to their prototypes and a list doesn't move its
    // elements as it grows.
    std::list<UpdatePrototype> prototypes;
    UpdateActive* playerRobot = nullptr;
};

} // namespace server_update_fixture
