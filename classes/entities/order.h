#pragma once

#include "engine/core/vec.h"

#include <cstdint>
#include <memory>
#include <vector>

class FileReader;
class Person;

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

// Order kinds as the prototype table and the entity files number them.
enum OrderKind : std::int32_t {
    kOrderPlain = 0,
    kOrderStayAnim = 2,
    kOrderMonster = 3,
    kOrderTurret = 4,
    kOrderRocket = 5,
    kOrderMigrate = 6,
    kOrderMine = 7,
    kOrderExtract = 8,
};

// The server's change of a rocket's flight, handed to Person::UpdateOrder.
struct RocketOrderUpdate {
    static constexpr std::uint8_t kTarget = 0x1;
    static constexpr std::uint8_t kDirection = 0x2;
    static constexpr std::uint8_t kPrototype = 0x4;

    std::uint8_t flags = 0;
    engine::Vec3 target;
    engine::Vec3 direction;
    std::int32_t prototype = 0;
};

// The standing behaviour of a person. Only the stand-and-animate and the
// rocket kinds act here; the server runs the others, which the client only
// loads, copies and keeps.
class Order {
public:
    explicit Order(std::int32_t kind = kOrderPlain) : kind_(kind) {}
    Order(const Order&) = delete;
    Order& operator=(const Order&) = delete;
    virtual ~Order() = default;

    // Copies `state` always, the kind's own fields only from the same kind.
    virtual void CopyFrom(const Order& source);
    virtual void Execute(Person& person);
    // The record after the kind; a short read leaves the rest unchanged.
    virtual void Load(FileReader& reader);
    // Missing attributes and children read as 0.
    virtual void LoadXml(const tinyxml2::XMLElement& element);
    virtual void Reset(std::int32_t kind);

    // An order of any kind (a plain one of kind 0 for unknown kinds); null
    // only when memory ran out.
    static std::unique_ptr<Order> Create(std::int32_t kind);

    std::int32_t GetKind() const { return kind_; }
    std::int32_t state = 0;

protected:
    std::int32_t kind_ = kOrderPlain;
    std::int32_t runtime_ = 0;
};

class OrderStayAnim : public Order {
public:
    OrderStayAnim() : Order(kOrderStayAnim) {}
    void CopyFrom(const Order& source) override;
    void Execute(Person& person) override;
    void Load(FileReader& reader) override;
    void LoadXml(const tinyxml2::XMLElement& element) override;
    void Reset(std::int32_t kind) override;

    std::int32_t nextAnimStep = 0;
    std::int32_t pauseMin = 0;
    std::int32_t pauseMax = 0;
};

class OrderTurret : public Order {
public:
    static constexpr std::int32_t kDefaultAttackRadius = 2000;

    OrderTurret() : Order(kOrderTurret) {}
    void CopyFrom(const Order& source) override;
    void Load(FileReader& reader) override;
    void LoadXml(const tinyxml2::XMLElement& element) override;
    void Reset(std::int32_t kind) override;

    std::int32_t runtimeA = 0;
    std::uint8_t runtimeB = 0;
    std::int32_t runtimeC = 0;
    std::int32_t runtimeD = 0;
    std::int32_t attackRadius = kDefaultAttackRadius;
    std::int32_t runtimeE = 0;
};

class OrderRocket : public Order {
public:
    OrderRocket() : Order(kOrderRocket) {}
    void CopyFrom(const Order& source) override;
    void Execute(Person& person) override;
    void Load(FileReader& reader) override;
    void LoadXml(const tinyxml2::XMLElement& element) override;
    void Reset(std::int32_t kind) override;
    void ApplyUpdate(const RocketOrderUpdate& update);

    engine::Vec3 target;
    engine::Vec3 impactDirection;
    std::int32_t impactPrototype = 0;
    float accel = 0.0f;
};

// The roaming monster; the migrating kind shares its fields but for the
// range radius and the trailing word.
class OrderMonster : public Order {
public:
    static constexpr std::int32_t kRuntimeWord = 4;
    // A binary record's counter is replaced by this.
    static constexpr std::int32_t kLoadedCounter = 10;
    static constexpr float kDefaultStayToWalk = 0.5f;
    static constexpr std::int32_t kDefaultRadius = 2000;

    OrderMonster() : OrderMonster(kOrderMonster) {}
    void CopyFrom(const Order& source) override;
    void Load(FileReader& reader) override;
    void LoadXml(const tinyxml2::XMLElement& element) override;
    void Reset(std::int32_t kind) override;

    std::int32_t counter = 0;
    std::uint8_t runtimeA = 0;
    std::uint8_t runtimeB = 0;
    std::int32_t targetIndex = 0;
    std::int32_t runtimeC = 0;
    float stayToWalk = kDefaultStayToWalk;
    std::int32_t radiusStayToAttack = kDefaultRadius;
    std::int32_t radiusAttackToStay = kDefaultRadius;
    engine::Vec3 centerRange;
    std::int32_t radiusRange = 0;
    std::vector<std::int32_t> runtimeList;
    std::int32_t runtimeD = 0;

protected:
    explicit OrderMonster(std::int32_t kind);
    bool HasRangeRadius() const { return kind_ == kOrderMonster; }
};

class OrderMigrate : public OrderMonster {
public:
    OrderMigrate() : OrderMonster(kOrderMigrate) {}
};

class OrderMine : public Order {
public:
    static constexpr std::int32_t kDefaultA = 375;
    static constexpr std::int32_t kDefaultB = 200;

    OrderMine() : Order(kOrderMine) {}
    void CopyFrom(const Order& source) override;
    void Reset(std::int32_t kind) override;

    std::int32_t runtimeA = kDefaultA;
    std::int32_t runtimeB = kDefaultB;
};

class OrderExtract : public Order {
public:
    static constexpr std::int32_t kDefaultCounter = 25;

    OrderExtract() : Order(kOrderExtract) {}
    void CopyFrom(const Order& source) override;
    void Load(FileReader& reader) override;
    void LoadXml(const tinyxml2::XMLElement& element) override;
    void Reset(std::int32_t kind) override;

    std::int32_t counter = kDefaultCounter;
    std::int32_t runtimeA = 0;
};
