#pragma once

#include "classes/entities/object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A placement of a part relative to its composite: three axis rows, then
// the position row.
using PartPlacement = std::array<float, 12>;

struct CompositePart {
    std::int32_t prototypeId = 0;
    std::vector<PartPlacement> placements;
};

// One world object made of object prototypes drawn at fixed placements.
class ObjectCompositePrototype : public ObjectPrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kObjectComposite); }
    // The object record, int32 part count, and per part int32 prototype id,
    // int32 placement count and 12 floats per placement.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    // Ready when the object is and every part's prototype is.
    bool IsReady(std::int32_t shaderIndex) override;

    // The part's prototype; id 0 stands for the default prototype.
    static ObjectPrototype* PartPrototype(const CompositePart& part);

    std::vector<CompositePart> parts;
};

class ObjectComposite : public Object {
public:
    // One render entity per part, one instance per placement.
    struct PartEntity {
        RenderEntity render;
        std::vector<std::unique_ptr<RenderInstance>> instances;
        bool setUp = false;
        bool hidden = false;
    };

    std::uint32_t GetType() const override { return class_code::kObjectComposite; }
    void Draw(std::intptr_t recull, std::intptr_t toWorldBatch) override;
    void OnCreated() override;

    ObjectCompositePrototype* GetCompositePrototype() const;
    const std::vector<std::unique_ptr<PartEntity>>& GetPartEntities() const { return partEntities_; }

private:
    void BuildParts(const ObjectCompositePrototype& prototype);
    // Sets the part's render entity up from its prototype; false when it
    // already was.
    bool SetUpPart(PartEntity& part, const ObjectPrototype& partPrototype);
    engine::Vec3 PlacedPosition(const PartPlacement& placement);
    void RebuildInstances(const ObjectCompositePrototype& prototype);
    void UpdateHidden(const ObjectCompositePrototype& prototype);

    std::vector<std::unique_ptr<PartEntity>> partEntities_;
};
