#pragma once

#include "classes/entities/active.h"
#include "classes/entities/robot_label.h"

#include <cstdint>
#include <string>
#include <vector>

// The kinds of places a hero enters, by the name the prototype record
// carries (compared exactly, case included).
namespace location_kind {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kCity = 1;
inline constexpr std::int32_t kShop = 2;
inline constexpr std::int32_t kEmpty = 3;
inline constexpr std::int32_t kGovernment = 4;
inline constexpr std::int32_t kShopBody = 5;
inline constexpr std::int32_t kTeleport = 6;
inline constexpr std::int32_t kOutOfGame = 7;
inline constexpr std::int32_t kOther = 8;

// The kind of a name; kOther for any name not in the list.
std::int32_t OfName(const std::string& name);
} // namespace location_kind

class LocationPrototype : public ActivePrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kLocation); }
    // The active record, then the kind's name as a string.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;

    std::int32_t locationKind = location_kind::kNone;
};

// A city, shop, government, teleport or the state of being out of the game.
class Location : public Active {
public:
    static constexpr std::uint32_t kValueParam = 512;
    static constexpr std::uint32_t kHighValueParam = 0x80000000u;
    // The pending bit of a city's text.
    static constexpr std::uint32_t kTextParam = 0x8000000;
    static constexpr std::int32_t kInitialFlags = 1024;

    std::uint32_t GetType() const override { return class_code::kLocation; }
    // What a city, a teleport or the out-of-game place holds counts as
    // inside it.
    bool TestHolderChain() const override;
    float GetParam(std::uint32_t id) const override;
    void SetParam(std::uint32_t id, float value, std::uint8_t notify) override;
    // The active update; a city's text (expanded) for a city only; then
    // int32 values of parameters 512 and 0x80000000, and int32 flags.
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;
    void CopyTo(Entity& target) const override;
    // A city's floating name with its nation's emblem: built in the draw
    // pass, submitted in the label update.
    void DrawLabel(std::intptr_t placement) override;
    void UpdateLabel() override;
    bool IsLabelShown() const { return labelShown_; }
    bool IsEmblemShown() const { return emblemShown_; }

    std::int32_t GetLocationKind() const;
    const std::string& GetText() const { return locationText_; }
    void SetText(std::string text) { locationText_ = std::move(text); }
    std::int32_t GetLocationFlags() const { return locationFlags_; }

    // Filled by no code of the client; carried by copies.
    std::vector<std::int32_t> locationValues;

private:
    std::int32_t value512_ = 0;
    std::int32_t valueHigh_ = 0;
    std::string locationText_;
    std::int32_t locationFlags_ = kInitialFlags;
    LabelHandle nameLabel_;
    LabelQuad emblemQuad_;
    bool labelShown_ = false;
    bool emblemShown_ = false;
};

// The kind of a location entity; kNone for anything else.
std::int32_t LocationKindOf(const Entity& entity);
