/*
 * Draws one world object as a set of parts, each another prototype's model repeated at fixed
 * placements. Load fills the prototype's part list, BuildParts gives the entity one render entity
 * per part and one instance per placement, and the two lists are matched by index from then on.
 * Draw drives the rest in order: wait until the models are ready, set the parts up, rebuild the
 * instance matrices after a change, test the parts against the far distance and queue the visible
 * ones. The setUp and hidden marks, and the moved and rotated flags from Object, carry state
 * between frames.
 */
#include "classes/entities/object_composite.h"

#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "classes/entities/prototypes_manager.h"

#include <cmath>
#include <new>
#include <unordered_set>

namespace {

// Nine floats for the three axis rows and three for the position, so a placement takes 12 * 4 = 48
// bytes in the record.
constexpr std::int32_t kPlacementFloats = 12;
// Bytes of a part without placements: the prototype id and the count.
constexpr std::int32_t kMinPartBytes = 8;
// The hidden-object test's mode that takes the position it is given.
constexpr std::int32_t kOcclusionPositionMode = 2;
// Parts may be composites, and the table may have them name each other: a
// readiness walk checks each composite once and goes no deeper than this.
constexpr std::int32_t kMaxPartDepth = 8;
// Counts the IsReady calls open on this thread. Zero marks the outermost call, which empties the
// visited set; being thread-local, walks on different threads do not mix.
thread_local std::int32_t readyDepth = 0;
thread_local std::unordered_set<const ObjectCompositePrototype*> readyWalk;

} // namespace

void ObjectCompositePrototype::Load(FileReader& reader) {
    ObjectPrototype::Load(reader);
    parts.clear();
    std::int32_t count = 0;
    ReadLe(reader, count);
    count = CapCountByRemaining(reader, count, kMinPartBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        CompositePart part;
        ReadLe(reader, part.prototypeId);
        std::int32_t placements = 0;
        ReadLe(reader, placements);
        // The count sizes an allocation in the next statement, so it is capped first, at 48 bytes
        // a placement.
        placements = CapCountByRemaining(reader, placements, kPlacementFloats * 4);
        part.placements.resize(static_cast<std::size_t>(placements));
        for (PartPlacement& placement : part.placements) {
            for (float& value : placement) {
                ReadLe(reader, value);
            }
        }
        parts.push_back(std::move(part));
    }
}

// Null when the allocation fails. The new entity has no parts yet: they come from OnCreated or,
// failing that, from the first Draw that finds the list empty.
Entity* ObjectCompositePrototype::CreateEntity() {
    return new (std::nothrow) ObjectComposite();
}

// Looks the prototype up anew on each call. The type test must come before the static_cast, since
// an id may name a prototype that is not an object; callers get null for that and for an unknown
// id, and pass over the part.
ObjectPrototype* ObjectCompositePrototype::PartPrototype(const CompositePart& part) {
    EntityPrototype* prototype = PrototypesManager::Instance().GetPrototypeForRecord(part.prototypeId);
    if (prototype == nullptr || !class_code::IsKindOf(prototype->GetType(), 0x11000000u)) {
        return nullptr;
    }
    return static_cast<ObjectPrototype*>(prototype);
}

// Checks the composite's own model first, then its parts depth-first. If A holds B and B holds A,
// the walk enters A, then B, then meets A again, whose insert fails and returns true, so the loop
// ends. The outermost call has depth 0, so eight nested levels have their parts checked and a
// ninth has just its own model checked.
bool ObjectCompositePrototype::IsReady(std::int32_t shaderIndex) {
    if (!ObjectPrototype::IsReady(shaderIndex)) {
        return false;
    }
    if (readyDepth == 0) {
        readyWalk.clear();
    }
    // A composite met again in one walk was either ready or is one that its
    // own parts lead back to: it is not waited for again.
    if (readyDepth >= kMaxPartDepth || !readyWalk.insert(this).second) {
        return true;
    }
    ++readyDepth;
    bool ready = true;
    for (const CompositePart& part : parts) {
        ObjectPrototype* prototype = PartPrototype(part);
        // A composite never waits for itself.
        if (prototype != nullptr && prototype != this && !prototype->IsReady(0)) {
            // Leaves by break rather than return so that the depth is lowered again. A depth left
            // above 0 would keep later walks from clearing the visited set.
            ready = false;
            break;
        }
    }
    --readyDepth;
    return ready;
}

ObjectCompositePrototype* ObjectComposite::GetCompositePrototype() const {
    return PrototypeAs<ObjectCompositePrototype>(*this, class_code::PrototypeCodeOf(class_code::kObjectComposite));
}

// Makes an entry for each part, even one whose prototype cannot be found, so that index p means
// the same part here and in the prototype. Models and shaders are left to SetUpPart.
void ObjectComposite::BuildParts(const ObjectCompositePrototype& prototype) {
    partEntities_.clear();
    for (const CompositePart& part : prototype.parts) {
        auto entity = std::make_unique<PartEntity>();
        entity->render.Clear();
        entity->render.visible = 1;
        for (std::size_t i = 0; i < part.placements.size(); ++i) {
            entity->instances.push_back(std::make_unique<RenderInstance>());
            entity->instances.back()->owner = this;
            // The render entity keeps a raw pointer. Each instance is its own heap object, so the
            // pointer stays valid while the vector of owners grows.
            entity->render.instances.push_back(entity->instances.back().get());
        }
        partEntities_.push_back(std::move(entity));
    }
}

void ObjectComposite::OnCreated() {
    if (const ObjectCompositePrototype* prototype = GetCompositePrototype()) {
        BuildParts(*prototype);
    }
}

// Resolves the resource handles once and keeps them until Draw clears setUp. A resource that is
// not found leaves its handle 0.
bool ObjectComposite::SetUpPart(PartEntity& part, const ObjectPrototype& partPrototype) {
    if (part.setUp) {
        return false;
    }
    RenderEntity& render = part.render;
    const ResourceEntry* model =
        partPrototype.model != 0 ? entity_services::GetResource(ResourceKind::Models, partPrototype.model) : nullptr;
    render.modelHandle = model != nullptr ? model->handle : 0;
    const ResourceEntry* shader = entity_services::GetResource(ResourceKind::Shaders, partPrototype.shader);
    render.shaderHandle = shader != nullptr ? shader->handle : 0;
    render.shaderIndex = partPrototype.shader;
    if (partPrototype.detailShader != 0 && !entity_services::GetOptions().disableDetail) {
        const ResourceEntry* detail = entity_services::GetResource(ResourceKind::Shaders, partPrototype.detailShader);
        render.detailShaderHandle = detail != nullptr ? detail->handle : 0;
        render.detailParam = partPrototype.detailParam;
    }
    if (partPrototype.winterShader != 0 && entity_services::IsWinterSeason()) {
        const ResourceEntry* winter = entity_services::GetResource(ResourceKind::Shaders, partPrototype.winterShader);
        render.winterShaderHandle = winter != nullptr ? winter->handle : 0;
    }
    // The composite's scale multiplies the part's axis by axis: 2 and 1.5 give 3. It goes to the
    // render entity, while the matrices and the placement offsets stay unscaled.
    const engine::Vec3 own = GetRenderScale();
    render.scale = {own.x * partPrototype.scale.x, own.y * partPrototype.scale.y, own.z * partPrototype.scale.z};
    render.active = 1;
    render.built = 1;
    part.setUp = true;
    return true;
}

// Turns the placement's offset by the composite's basis and adds the stored position. With forward
// (0, 1, 0), position (100, 50, 0) and offset (10, 0, 0), the result is (100, 60, 0) before
// terrain.
engine::Vec3 ObjectComposite::PlacedPosition(const PartPlacement& placement) {
    const float px = placement[9];
    const float py = placement[10];
    const float pz = placement[11];
    engine::Vec3 placed(position_.x + basis_[0].x * px + basis_[1].x * py + basis_[2].x * pz,
                        position_.y + basis_[0].y * px + basis_[1].y * py + basis_[2].y * pz,
                        position_.z + basis_[0].z * px + basis_[1].z * py + basis_[2].z * pz);
    // The terrain is sampled under the placement itself, not under the composite's centre, so on a
    // slope each placement follows the ground below it.
    if (world_ != nullptr && !HasFlag(entity_flag::kAbsoluteHeight)) {
        placed.z += world_->GetTerrainHeight(placed.x, placed.y);
    }
    return placed;
}

void ObjectComposite::RebuildInstances(const ObjectCompositePrototype& prototype) {
    // The part entities were built earlier and the prototype's list may have another length by
    // now, so the loop stops at the shorter one.
    for (std::size_t p = 0; p < partEntities_.size() && p < prototype.parts.size(); ++p) {
        const CompositePart& part = prototype.parts[p];
        PartEntity& entity = *partEntities_[p];
        for (std::size_t i = 0; i < part.placements.size() && i < entity.instances.size(); ++i) {
            const PartPlacement& placement = part.placements[i];
            engine::Mat4& m = entity.instances[i]->transform;
            // The placement's axes turned by the composite's.
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    const float* axis = &placement[static_cast<std::size_t>(row * 3)];
                    // Each row is a mix of the composite's axes, weighted by the placement's row:
                    // a row of (0, 1, 0) becomes the composite's side axis. The three rows fill
                    // elements 0-2, 4-6 and 8-10, and the position goes to 12-14.
                    const float value = axis[0] * (&basis_[0].x)[column] + axis[1] * (&basis_[1].x)[column] +
                                        axis[2] * (&basis_[2].x)[column];
                    m.m[row * 4 + column] = value;
                }
                m.m[row * 4 + 3] = 0.0f;
            }
            const engine::Vec3 placed = PlacedPosition(placement);
            m.m[12] = placed.x;
            m.m[13] = placed.y;
            m.m[14] = placed.z;
            m.m[15] = 1.0f;
        }
    }
}

// Adds the part's radius to the camera distance and hides the part when the sum passes the far
// distance: 95 + 10 against 100 hides it. With far clipping off, a part that has placements is
// shown.
void ObjectComposite::UpdateHidden(const ObjectCompositePrototype& prototype) {
    const EntityInterfaceView view = entity_services::GetInterfaceView();
    for (std::size_t p = 0; p < partEntities_.size() && p < prototype.parts.size(); ++p) {
        const CompositePart& part = prototype.parts[p];
        const ObjectPrototype* partPrototype = ObjectCompositePrototype::PartPrototype(part);
        const float radius = partPrototype != nullptr ? partPrototype->radius : 0.0f;
        PartEntity& entity = *partEntities_[p];
        // The last placement decides.
        for (const PartPlacement& placement : part.placements) {
            if (!view.farClip) {
                entity.hidden = false;
                continue;
            }
            const engine::Vec3 placed = PlacedPosition(placement);
            const float dx = view.cameraPosition.x - placed.x;
            const float dy = view.cameraPosition.y - placed.y;
            const float dz = view.cameraPosition.z - placed.z;
            entity.hidden = std::sqrt(dx * dx + dy * dy + dz * dz) + radius > view.farDistance;
        }
    }
}

void ObjectComposite::Draw(std::intptr_t recull, std::intptr_t) {
    ObjectCompositePrototype* prototype = GetCompositePrototype();
    if (!render_.visible || prototype == nullptr) {
        return;
    }
    if (!render_.built) {
        // Until everything is loaded nothing is drawn, and the next Draw asks again.
        if (!prototype->IsReady(GetShaderIndex())) {
            return;
        }
        render_.built = 1;
        // A new scale or prototype: every part takes its values again.
        for (const auto& part : partEntities_) {
            part->setUp = false;
        }
    }
    if (partEntities_.empty()) {
        BuildParts(*prototype);
    }
    bool setUpNow = false;
    for (std::size_t p = 0; p < partEntities_.size() && p < prototype->parts.size(); ++p) {
        if (const ObjectPrototype* partPrototype = ObjectCompositePrototype::PartPrototype(prototype->parts[p])) {
            // SetUpPart stands on the left of the || so that it runs for every part. The other way
            // round, the first part set up would keep the rest from being set up in this frame.
            setUpNow = SetUpPart(*partEntities_[p], *partPrototype) || setUpNow;
        }
    }
    // The parts join the frame's hidden-object test as the object's own
    // model would (the given-position mode).
    const engine::Vec3 position = GetPosition();
    for (const auto& part : partEntities_) {
        entity_services::UpdateOcclusion(part->render, kOcclusionPositionMode, position);
    }
    // Kept aside because the flag is cleared just below, before the hidden test needs it.
    const bool wasMoved = moved_ != 0;
    if (setUpNow || moved_ || rotated_) {
        moved_ = 0;
        rotated_ = 0;
        RebuildInstances(*prototype);
    }
    // The hidden marks last from frame to frame. While the object stands still, a nonzero recull
    // is what has them measured against the camera again.
    if (setUpNow || wasMoved || recull != 0) {
        UpdateHidden(*prototype);
    }
    for (const auto& part : partEntities_) {
        // A part whose prototype was not found has not been set up and has no model to draw.
        if (part->setUp && !part->hidden) {
            entity_services::AddModelToScene(part->render);
        }
    }
}
