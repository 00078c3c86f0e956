#pragma once

#include "classes/common/file_helper.h"
#include "classes/entities/abstract_factory.h"
#include "classes/entities/active.h"
#include "classes/entities/entity.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/prototypes_manager.h"
#include "tests/support/recording_entity_world.h"
#include "tools/entity_fixtures/entity_fixtures.h"

#include "engine/core/data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A reader over bytes built in memory.
inline void SetReaderBytes(FileReader& reader, const std::vector<std::uint8_t>& bytes) {
    engine::Data data;
    if (!bytes.empty()) {
        data.copy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    reader.SetData(std::move(data));
}

// The bytes of a prototype record of its class, loaded into a new prototype.
inline std::unique_ptr<EntityPrototype> LoadPrototype(const entity_fixtures::PrototypeSpec& spec,
                                                      std::size_t cutTo = SIZE_MAX) {
    entity_fixtures::ByteWriter writer;
    entity_fixtures::WritePrototypeRecord(writer, spec);
    std::vector<std::uint8_t> bytes = writer.Bytes();
    if (cutTo < bytes.size()) {
        bytes.resize(cutTo);
    }
    FileReader reader;
    SetReaderBytes(reader, bytes);
    std::unique_ptr<EntityPrototype> prototype = AbstractFactory::Instance().CreateEntityPrototype(spec.classCode);
    if (prototype) {
        prototype->Load(reader);
    }
    return prototype;
}

// A pilot: a hero-class active whose parameters the test sets.
class FakePilot : public Active {
public:
    std::uint32_t GetType() const override { return class_code::kHero; }
    float GetParam(std::uint32_t id) const override {
        for (const auto& [key, value] : params) {
            if (key == id) {
                return value;
            }
        }
        return Active::GetParam(id);
    }
    std::vector<std::pair<std::uint32_t, float>> params;
};

// Installs the recording world as the first world and world manager, and
// clears the prototype table around each test.
class EntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrototypesManager::Instance().Clear();
        SetEntityServices(world.MakeServices());
    }
    void TearDown() override {
        SetEntityServices({});
        PrototypesManager::Instance().Clear();
    }
    // Loads a prototype from its record and stores it in the table.
    EntityPrototype* AddPrototype(const entity_fixtures::PrototypeSpec& spec) {
        std::unique_ptr<EntityPrototype> prototype = LoadPrototype(spec);
        EntityPrototype* raw = prototype.get();
        EXPECT_TRUE(PrototypesManager::Instance().Store(std::move(prototype)));
        return raw;
    }
    void InstallServices(const std::function<void(EntityServices&)>& change) {
        EntityServices services = world.MakeServices();
        change(services);
        SetEntityServices(std::move(services));
    }

    RecordingEntityWorld world;
};
