#pragma once

#include "classes/entities/active.h"

#include <cstdint>
#include <string>
#include <vector>

class QuestPrototype : public ActivePrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kQuest); }
    // The active record, then int32 kind.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;

    std::int32_t questKind = 0;
};

// A task whose two texts the server sends and the quest log shows.
class Quest : public Active {
public:
    // The pending bit of the quest's texts.
    static constexpr std::uint32_t kTextParam = 0x4000000;

    std::uint32_t GetType() const override { return class_code::kQuest; }
    float GetParam(std::uint32_t id) const override;
    // The active update, then the two texts as they stand.
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;
    void CopyTo(Entity& target) const override;

    const std::string& GetText() const { return text_; }
    const std::string& GetDescription() const { return description_; }
    void SetDescription(std::string text) { description_ = std::move(text); }

    std::int32_t questValueA = 0;
    std::int32_t questValueB = 0;
    std::vector<std::int32_t> questValues;

private:
    std::string text_;
    std::string description_;
};
