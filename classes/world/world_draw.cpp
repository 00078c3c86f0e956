// The world's draw operations of a frame: passive objects in their passes,
// the actives and containers re-filtered a few times a second, the
// instanced batches, the labels of the actives, and the terrain's depth.

#include "classes/common/engine_helper.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/location.h"
#include "classes/entities/object.h"
#include "classes/entities/robot.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/world/world.h"

#include "engine/frame/director.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/renderer.h"

#include <cmath>

namespace {

// Objects farther than this from the eye go into the instanced batches.
constexpr std::int32_t kBatchedDistance = 10000;
// Shadow casters are taken within the shadow distance plus this margin.
constexpr float kShadowRangeMargin = 400.0f;
// Only on this world do robots outside the zones stay hidden from a player
// whose robot stands in one.
constexpr std::int32_t kZoneRuleWorldId = 2;

// A view service, when installed, decides alone; only without one is the GL capability asked.
bool OcclusionSupported() {
    const WorldViewServices& services = GetWorldViewServices();
    return services.occlusionSupported ? services.occlusionSupported() : gl_HasOcclusionQuery();
}

// Only x and y of the two corners are used. Truncation goes towards zero, not down: 3.7 becomes 3
// and -3.7 becomes -3.
ActivePositionDispatcher::Rect TruncatedRect(const std::array<engine::Vec3, 2>& rect) {
    return {std::trunc(rect[0].x), std::trunc(rect[0].y), std::trunc(rect[1].x), std::trunc(rect[1].y)};
}

// The class code is tested first, so the cast runs only on entities that claim to be robots. Null,
// another class, or an entity that is not a Robot object all give null, and callers need only that
// one test.
Robot* AsRobotEntity(Entity* entity) {
    if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kRobot)) {
        return nullptr;
    }
    return dynamic_cast<Robot*>(entity);
}

// A city is drawn even with the container flag.
bool IsContainerLocation(const Object& object) {
    // The order of the tests matters: the prototype is checked for null before its flag is read,
    // and LocationKindOf runs only on locations. A location without a prototype is no container.
    return class_code::IsKindOf(object.GetType(), class_code::kLocation) && object.GetPrototype() != nullptr &&
           object.GetPrototype()->HasFlag(prototype_flag::kPlainWhileFree) &&
           LocationKindOf(object) != location_kind::kCity;
}

} // namespace

// ---- passive objects

void World::DrawPassives() {
    // The distance is brought up to date before the draw, because it chooses the way the object is
    // drawn: 10000 is still drawn by itself, 10001 asks for a batch.
    for (auto& [key, object] : visiblePassives) {
        const std::int32_t distance = object->UpdateViewDistance(view.camera.eye, view.viewChanged != 0);
        object->Draw(view.viewChanged, distance > kBatchedDistance);
    }
    // Containers are drawn with the batch argument too, so they come before DrawRenderBatches and
    // go out in the same submit as the far passives.
    CollectAndDrawContainers();
    DrawRenderBatches();
    DrawPassiveBoxes();
}

// Every near passive asks for a batch whatever its distance, and the view distance is not updated
// here.
void World::DrawNearPassives() {
    for (auto& [key, object] : nearPassives) {
        object->Draw(view.viewChanged, true);
    }
    DrawRenderBatches();
}

// Goes through the same list as DrawPassives but leaves out objects flagged kNoShadow, asks for a
// batch for all the others, and draws no containers.
void World::DrawUnflaggedPassives() {
    for (auto& [key, object] : visiblePassives) {
        if (!object->HasFlag(entity_flag::kNoShadow)) {
            object->Draw(view.viewChanged, true);
        }
    }
    DrawRenderBatches();
}

// ---- actives and containers

void World::CollectAndDrawActives(bool& rebuilt, bool shadowPass, float shadowX, float shadowY, float shadowDistance) {
    // The timer is ticked on every call, shadow pass or not, so whichever call finds it due
    // rebuilds the lists for both kinds of pass.
    const bool timerDue = activeTimer_.Tick(kActiveStepsPerSecond, GetRenderClientState().clientTimeMs);
    if (timerDue || view.viewChanged || visibleActives.empty()) {
        // The flag is only ever raised here; a caller that wants to know about one call must clear
        // it first.
        rebuilt = true;
        // A changed view alone only tests the old candidates again. The grid is read anew when the
        // focus cell changed, the timer is due or nothing was visible; the last case repeats on
        // each call until something is.
        const bool refill = view.focusCellChanged || timerDue || visibleActives.empty();
        CollectActives(refill, shadowX, shadowY, shadowDistance);
    }
    // The shadow pass draws its own list, with 0 for the view change and without batching, and
    // returns before the visible actives are touched.
    if (shadowPass) {
        for (Object* object : shadowActives) {
            if (!object->HasFlag(entity_flag::kNoShadow)) {
                object->Draw(0, false);
            }
        }
        return;
    }
    for (auto& [key, object] : visibleActives) {
        object->Draw(view.viewChanged, false);
    }
}

// True only if every condition holds: the player's entity exists and is not deleted, the world is
// the one with the rule, the status service is absent or answers 0, and the player's holder is a
// robot standing in a zone. CollectActives asks once per rebuild, not per object.
bool World::ZoneRuleApplies() const {
    const std::int32_t heroId = entity_services::GetInterfaceView().playerServerId;
    Entity* hero = entity_services::GetEntityByNetworkId(heroId);
    if (hero == nullptr || hero->IsDeleted() || worldId != kZoneRuleWorldId) {
        return false;
    }
    const WorldViewServices& services = GetWorldViewServices();
    if (services.heroStatus && services.heroStatus(*hero) != 0) {
        return false;
    }
    Robot* holder = AsRobotEntity(entity_services::GetPlayerHolder());
    return holder != nullptr && holder->IsInZone();
}

void World::CollectActives(bool refill, float shadowX, float shadowY, float shadowDistance) {
    RenderClientState& client = GetRenderClientState();
    if (refill) {
        view.activeCandidates.clear();
        activeGrid.GetViewActives(TruncatedRect(view.volume.activeRect), view.activeCandidates);
    }
    // Both result lists are rebuilt from nothing, while the candidates outlive the call so that a
    // later one without refill can filter them again.
    visibleActives.clear();
    shadowActives.clear();
    client.culledActives = 0;
    client.activeCandidates = static_cast<std::int32_t>(view.activeCandidates.size());

    const bool zoneRule = ZoneRuleApplies();
    const float shadowReach = shadowDistance + kShadowRangeMargin;
    // The range is squared so that no root is needed per object. With a shadow distance of 600 the
    // reach is 1000 and the range 1000000; an object at dx 600, dy 800 gives exactly 1000000 and
    // is left out, since the test is strict.
    const float shadowRange = shadowReach * shadowReach;
    const WorldViewServices& services = GetWorldViewServices();
    // When this is false the shadow list stays empty and the shadow pass draws nothing.
    const bool lowMapShadows = !client.shadowsOff && services.useAddedLowMap && services.useAddedLowMap();
    for (Object* object : view.activeCandidates) {
        const engine::Vec3 position = object->GetPosition();
        const EntityPrototype* prototype = object->GetPrototype();
        // This test comes before the shadow test, so an object outside the view volume is not
        // taken as a caster either.
        if (!view.IsSphereVisible(object->GetRadius(), position) ||
            (prototype != nullptr && prototype->HasFlag(prototype_flag::kNeverDead)) || IsContainerLocation(*object)) {
            ++client.culledActives;
            continue;
        }
        if (Robot* robot = AsRobotEntity(object)) {
            // Robots hidden by these rules are skipped without counting as culled, so the culled
            // and visible counts need not add up to the candidates.
            if ((zoneRule && !robot->IsInZone()) || robot->IsHiddenFromPlayer()) {
                continue;
            }
        }
        const std::int32_t key = object->UpdateViewDistance(view.camera.eye, view.viewChanged != 0);
        // Appended unsorted under the view distance; the order is made once by SortByKey after the
        // loop.
        visibleActives.Append(key, object);
        const float dx = shadowX - position.x;
        const float dy = shadowY - position.y;
        // The height difference is ignored: the reach is a circle on the ground around the shadow
        // centre. Effects are never taken.
        if (lowMapShadows && !class_code::IsKindOf(object->GetType(), class_code::kEffect) &&
            dx * dx + dy * dy < shadowRange) {
            shadowActives.push_back(object);
        }
    }
    visibleActives.SortByKey();
    client.visibleActives = static_cast<std::int32_t>(visibleActives.size());
    client.shadowActives = static_cast<std::int32_t>(shadowActives.size());
}

void World::CollectAndDrawContainers() {
    const bool timerDue = containerTimer_.Tick(kContainerStepsPerSecond, GetRenderClientState().clientTimeMs);
    if (timerDue || view.viewChanged || visibleContainers.empty()) {
        // Unlike the actives, an empty visible list alone does not read the grid again; it only
        // repeats the sphere test on the candidates already held.
        if (view.focusCellChanged || timerDue) {
            view.containerCandidates.clear();
            activeGrid.GetPlainActivesInRect(TruncatedRect(view.volume.containerRect), view.containerCandidates);
        }
        visibleContainers.clear();
        for (Object* object : view.containerCandidates) {
            if (view.IsSphereVisible(object->GetRadius(), object->GetPosition())) {
                visibleContainers.push_back(object);
            }
        }
    }
    for (Object* object : visibleContainers) {
        object->Draw(view.viewChanged, true);
    }
}

// ---- instanced batches

void World::AddToRenderBatch(RenderEntity& entity) {
    const RenderInstance* own = entity.OwnInstance();
    // An entity without an instance of its own, or one whose state is kExempt, goes into a batch
    // whatever its visibility counter says.
    if (own != nullptr && OcclusionSupported() && own->occlusionState != occlusion_state::kExempt &&
        own->visibilityCounter <= 0) {
        // A hidden object is drawn alone, so that its own query can find it
        // visible again.
        entity_services::AddModelToScene(entity);
        return;
    }
    renderBatches.Add(entity);
}

void World::DrawRenderBatches() {
    renderBatches.Submit([](RenderEntity& batch) { entity_services::AddModelToScene(batch); });
}

void World::ResetRenderBatches() {
    renderBatches.Reset(GetRenderClientState().clientTimeMs);
}

// ---- labels

void World::DrawActiveLabels() {
    const WorldViewServices& services = GetWorldViewServices();
    // At the lowest quality labels are placed without the overlap test.
    if (GetRenderClientState().graphicsQuality != 0 && services.clearLabelOccupancy) {
        // Cleared before the first label is placed, so that the places taken in an earlier pass do
        // not count against this one.
        services.clearLabelOccupancy();
    }
    for (auto& [key, object] : visibleActives) {
        object->DrawLabel(true);
    }
}

void World::UpdateActiveLabels() {
    for (auto& [key, object] : visibleActives) {
        // All labels are updated before either way of rendering starts, so both see the current
        // state.
        object->UpdateLabel();
    }
    const WorldViewServices& services = GetWorldViewServices();
    if (services.renderLabelGroups) {
        services.renderLabelGroups();
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    if (director == nullptr || director->getRenderer() == nullptr) {
        return;
    }
    // The scene before them left texture units and programs bound behind
    // the engine's back: the labels must bind their own atlases again.
    engine::GLStateCache::invalidateStateCache();
    // The group commands are added before render(), which closes the step.
    EngineHelper::getInstance()->AddGroupCommands();
    director->getRenderer()->render();
}

// ---- terrain

void World::DrawDepthPrepass(const RenderView& renderView) {
    terrain.DrawDepthPrepass(renderView);
}
