#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_model.h"
#include "engine/core/vec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the robot card reads of a robot and its prototype, behind one seam:
// the card's layout rules stay apart from the entity model, and a card can
// be filled from a stand-in robot.
class RobotCardSource {
public:
    virtual ~RobotCardSource() = default;

    // The prototype's display name and flags.
    virtual std::string GetPrototypeName() = 0;
    virtual std::uint32_t GetPrototypeFlags() = 0;
    // The prototype's robot kind and level.
    virtual std::int32_t GetRobotKind() = 0;
    virtual std::int32_t GetLevel() = 0;
    // The robot's parameter, without or with the effects of its items.
    virtual float GetStat(std::int32_t key, bool withEffects) = 0;
    // The effect texts of the installed items for the parameter.
    virtual void AppendEffectTexts(std::string& text, std::int32_t key) = 0;

    // The prototype's model index, the robot's paint index, its painted
    // texture (composed first when it has none yet), its colours applied,
    // its appearance and the prototype's scale.
    virtual std::int32_t GetModelIndex() = 0;
    virtual std::int32_t GetShaderIndex() = 0;
    virtual std::intptr_t GetPaintedTexture() = 0;
    virtual void ApplyColors() = 0;
    virtual void CopyAppearance(ModelViewInstance& out) = 0;
    virtual engine::Vec3 GetPrototypeScale() = 0;
};

// The robot of an entity id; null when the id names no live robot.
using RobotCardLookup = std::function<std::unique_ptr<RobotCardSource>(std::uint32_t entityId)>;

// Installs the lookup (an empty one puts back the default, which reads the
// client's entities).
void SetRobotCardLookup(RobotCardLookup lookup);
std::unique_ptr<RobotCardSource> FindRobotCardSource(std::uint32_t entityId);
