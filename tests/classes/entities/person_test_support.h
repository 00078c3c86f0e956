#pragma once

#include "classes/common/game_random.h"
#include "classes/entities/person.h"
#include "tests/classes/entities/entity_test_support.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

// A person that answers as a robot, for the robot branches of the person
// code.
class RobotDouble : public Person {
public:
    std::uint32_t GetType() const override { return class_code::kRobot; }
    void MarkStatsStale() override { ++staleMarks; }
    int staleMarks = 0;
};

inline std::uint32_t FloatBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// A person prototype record with the motions a person plays.
inline entity_fixtures::PrototypeSpec PersonSpec(std::int32_t id, float speed = 5.0f) {
    entity_fixtures::PrototypeSpec spec;
    spec.classCode = 0x11110000u;
    spec.id = id;
    spec.name = "person_" + std::to_string(id);
    spec.flags = prototype_flag::kObject;
    spec.size[0] = 100.0f;
    spec.size[1] = 100.0f;
    spec.size[2] = 200.0f;
    spec.speed = speed;
    spec.motions = {{"Stay", 0, 10, 1.0f, 0},    {"Walk", 11, 20, 1.0f, 0},      {"Run", 21, 30, 1.0f, 0},
                    {"Shoot", 31, 33, 1.0f, 0},  {"Death", 40, 44, 1.0f, 0},     {"Dyn.Stay", 50, 60, 1.0f, 0},
                    {"Attack", 61, 63, 1.0f, 0}, {"ShootRight", 64, 66, 1.0f, 0}};
    return spec;
}

// The recording world with persons made from prototypes of the table; the
// fixture owns every entity it makes, the ones the world creates included.
class PersonTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        GameRandom::Shared().Seed(12345);
        world.createEntity = [this](std::int32_t index) -> Entity* {
            EntityPrototype* prototype = GetPrototypeByIndex(index);
            return prototype != nullptr ? Own(*prototype, nextId++) : nullptr;
        };
        InstallInterface();
    }
    void TearDown() override {
        owned.clear();
        EntityTest::TearDown();
    }

    // Makes, registers and initialises an entity of the prototype; the
    // creation hook runs as the world runs it.
    Entity* Own(EntityPrototype& prototype, std::uint32_t id) {
        std::unique_ptr<Entity> entity(prototype.CreateEntity());
        Entity* raw = entity.get();
        raw->SetId(id);
        raw->SetWorld(&world);
        prototype.InitEntity(*raw, 0);
        owned.push_back(std::move(entity));
        world.entitiesById.push_back({id, raw});
        if ((id & 0x80000000u) == 0) {
            world.ownEntities.push_back({id, raw}); // made in the world's own table
        }
        raw->OnCreated();
        return raw;
    }
    Person* MakePerson(std::int32_t prototypeId) {
        return static_cast<Person*>(Own(*GetPrototypeByIndex(prototypeId), nextId++));
    }
    // A robot double over a person prototype.
    RobotDouble* MakeRobot(std::int32_t prototypeId) {
        auto robot = std::make_unique<RobotDouble>();
        RobotDouble* raw = robot.get();
        raw->SetId(nextId++);
        raw->SetWorld(&world);
        GetPrototypeByIndex(prototypeId)->InitEntity(*raw, 0);
        world.entitiesById.push_back({raw->GetId(), raw});
        owned.push_back(std::move(robot));
        return raw;
    }
    // Steps of 40 ms of the world: every person ticks once.
    void Step(Person& person, int steps) {
        for (int i = 0; i < steps; ++i) {
            person.Tick();
        }
    }
    void InstallInterface() {
        InstallServices([this](EntityServices& services) {
            services.getInterfaceView = [this] { return view; };
            services.getOptions = [this] { return options; };
            services.getPlayerHolder = [this] { return playerRobot; };
            services.isOnMoveTargetCell = [this] { return onMoveTargetCell; };
            services.updateRoute = [this](std::int32_t mode) {
                interfaceCalls.push_back("UpdateRoute " + std::to_string(mode));
            };
            services.clearMoveFlag = [this] { interfaceCalls.push_back("ClearMoveFlag"); };
            services.isEntityAtRest = [this](Entity&) { return atRest; };
            services.unwatchEntity = [this](Entity&) { interfaceCalls.push_back("Unwatch"); };
            services.addRobotMessage = [this](const std::string& text) { robotMessages.push_back(text); };
            services.refreshDialog = [this](const std::string& name) {
                interfaceCalls.push_back("Refresh " + name);
                return true;
            };
        });
    }

    EntityInterfaceView view;
    EntityClientOptions options;
    Entity* playerRobot = nullptr;
    bool onMoveTargetCell = true;
    bool atRest = false;
    std::vector<std::string> interfaceCalls;
    std::vector<std::string> robotMessages;
    std::vector<std::unique_ptr<Entity>> owned;
    std::uint32_t nextId = 0x80000001u;
};
