/*
 * Answers a robot card's questions from a live robot, or from whatever source an installed lookup
 * supplies. An entity id goes to that lookup if there is one, otherwise to the client's entities,
 * where the type is checked before the entity is wrapped. The wrapper stores no copies: it asks
 * the robot anew on each call, and falls back to neutral values when the prototype is missing or
 * of another kind.
 */
#include "classes/client/dialogsystem/dialogitems/robot_card_source.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/robot.h"

#include <utility>

namespace {

// The card's view of a live robot of the client's world.
class EntityRobotCardSource : public RobotCardSource {
public:
    // Keeps a reference without owning the robot, so the source must be dropped before the robot
    // is destroyed.
    explicit EntityRobotCardSource(Robot& robot) : robot_(robot) {}

    std::string GetPrototypeName() override {
        const EntityPrototype* prototype = robot_.GetPrototype();
        return prototype != nullptr ? entity_services::GetPrototypeName(*prototype) : std::string();
    }
    std::uint32_t GetPrototypeFlags() override {
        const EntityPrototype* prototype = robot_.GetPrototype();
        return prototype != nullptr ? prototype->GetFlags() : 0;
    }
    std::int32_t GetRobotKind() override {
        const RobotPrototype* prototype = RobotPrototypeOf();
        return prototype != nullptr ? prototype->robotCase : 0;
    }
    // The level is the first byte of the robot record.
    std::int32_t GetLevel() override {
        const RobotPrototype* prototype = RobotPrototypeOf();
        return prototype != nullptr ? prototype->byteA : 0;
    }
    float GetStat(std::int32_t key, bool withEffects) override { return robot_.GetStat(key, 0.0f, withEffects); }
    void AppendEffectTexts(std::string& text, std::int32_t key) override { robot_.AppendEffectTexts(text, key); }
    std::int32_t GetModelIndex() override {
        const ObjectPrototype* prototype = robot_.GetObjectPrototype();
        return prototype != nullptr ? prototype->model : 0;
    }
    std::int32_t GetShaderIndex() override { return robot_.GetShaderIndex(); }
    std::intptr_t GetPaintedTexture() override {
        // Zero stands for no texture yet. Composing happens only then, and the handle is read
        // again afterwards because the first reading is out of date.
        if (robot_.GetTrafaretTexture() == 0) {
            robot_.ComposeTexture(true);
        }
        return robot_.GetTrafaretTexture();
    }
    void ApplyColors() override { robot_.ApplyColors(); }
    void CopyAppearance(ModelViewInstance& out) override {
        const RenderEntity& render = robot_.GetRenderEntity();
        out.color = render.color;
        // The count comes from the destination's array, so the render entity must have at least as
        // many slots.
        for (std::size_t i = 0; i < std::size(out.colorSlots); ++i) {
            out.colorSlots[i] = render.colorSlots[i];
        }
        const RenderInstance* own = render.OwnInstance();
        // Copied by value, so later changes to the robot do not reach the card. With no instance
        // of its own, the robot resets the field, so nothing from an earlier robot stays in a
        // reused output.
        out.model = own != nullptr ? *own : RenderInstance{};
    }
    engine::Vec3 GetPrototypeScale() override {
        const ObjectPrototype* prototype = robot_.GetObjectPrototype();
        // A scale of 1 on each axis leaves the model's size unchanged.
        return prototype != nullptr ? prototype->scale : engine::Vec3(1.0f, 1.0f, 1.0f);
    }

private:
    // The type code is tested before the downcast, since a static_cast checks nothing at run time.
    // Callers must handle null, which covers both a missing prototype and one of another kind.
    const RobotPrototype* RobotPrototypeOf() const {
        EntityPrototype* prototype = robot_.GetPrototype();
        if (prototype == nullptr ||
            !class_code::IsKindOf(prototype->GetType(), class_code::PrototypeCodeOf(class_code::kRobot))) {
            return nullptr;
        }
        return static_cast<const RobotPrototype*>(prototype);
    }

    Robot& robot_;
};

std::unique_ptr<RobotCardSource> findInWorld(std::uint32_t entityId) {
    Entity* entity = entity_services::GetEntityById(entityId);
    // Robots and nothing below them: the low 12 bits are cleared.
    constexpr std::uint32_t kRobotLevelMask = 0xFFFFF000u;
    // Null is tested first, as GetType needs an entity. A type that differs from kRobot in any of
    // the upper 20 bits is refused; this test is what permits the cast to Robot below.
    if (entity == nullptr || (entity->GetType() & kRobotLevelMask) != class_code::kRobot) {
        return nullptr;
    }
    return std::make_unique<EntityRobotCardSource>(static_cast<Robot&>(*entity));
}

RobotCardLookup& installedLookup() {
    static RobotCardLookup lookup;
    return lookup;
}

} // namespace

void SetRobotCardLookup(RobotCardLookup lookup) {
    installedLookup() = std::move(lookup);
}

std::unique_ptr<RobotCardSource> FindRobotCardSource(std::uint32_t entityId) {
    const RobotCardLookup& lookup = installedLookup();
    // An empty std::function tests false, which selects the world search. The lookup runs through
    // a reference to the installed object, so it must not replace itself while running.
    return lookup ? lookup(entityId) : findInWorld(entityId);
}
