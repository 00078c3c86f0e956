/*
 * Forwards calls from the entity code to functions the client installs, so entities need no direct
 * link to the interface, renderer, sound or network. One shared EntityServices holds the
 * functions, and SetEntityServices replaces it whole. Each wrapper tests its function first and
 * otherwise does nothing or returns a fallback, so entities also work with no client behind them.
 * No lock guards the set, so install it before other threads call in.
 */
#include "classes/entities/entity_services.h"

#include "classes/common/client_services.h"

#include "classes/entities/entity.h"

#include <ctime>
#include <utility>

namespace {

// A function-local static is built on first use, so a call made during the start-up of another
// source file still finds a valid, empty set.
EntityServices& Installed() {
    static EntityServices services;
    return services;
}

// localtime_r fills the caller's own buffer, so threads don't share a result as they would with
// localtime.
std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

// Nothing is merged with the previous set: a function left empty in the new one goes back to its
// fallback.
void SetEntityServices(EntityServices services) {
    Installed() = std::move(services);
}

// The reference is to the shared set itself, so it shows later installs too.
const EntityServices& GetEntityServices() {
    return Installed();
}

namespace entity_services {

Entity* GetEntityById(std::uint32_t id) {
    return Installed().getEntityById ? Installed().getEntityById(id) : nullptr;
}

Entity* GetEntityByNetworkId(std::int32_t serverId) {
    return Installed().getEntityByNetworkId ? Installed().getEntityByNetworkId(serverId) : nullptr;
}

void ForgetEntityNetworkId(std::int32_t serverId) {
    if (Installed().forgetEntityNetworkId) {
        Installed().forgetEntityNetworkId(serverId);
    }
}

EntityWorld* GetFirstWorld() {
    return Installed().getFirstWorld ? Installed().getFirstWorld() : nullptr;
}

const GameEntrySettings* GetGameEntrySettings() {
    return Installed().getGameEntrySettings ? Installed().getGameEntrySettings() : nullptr;
}

bool IsOnMoveTargetCell() {
    // Without an interface nothing is on the move: count as arrived.
    return Installed().isOnMoveTargetCell ? Installed().isOnMoveTargetCell() : true;
}

void UpdateRoute(std::int32_t mode) {
    if (Installed().updateRoute) {
        Installed().updateRoute(mode);
    }
}

void ClearMoveFlag() {
    if (Installed().clearMoveFlag) {
        Installed().clearMoveFlag();
    }
}

// The fallback is false: without a client no entity counts as at rest.
bool IsEntityAtRest(Entity& entity) {
    return Installed().isEntityAtRest ? Installed().isEntityAtRest(entity) : false;
}

void AddRobotMessage(const std::string& text) {
    if (Installed().addRobotMessage) {
        Installed().addRobotMessage(text);
    }
}

bool RefreshDialog(const std::string& dialog) {
    return Installed().refreshDialog ? Installed().refreshDialog(dialog) : false;
}

// Entity::GetDisplayName ends here for an entity without a name of its own. The fallback is the
// name read from the prototype's record.
std::string GetPrototypeName(const EntityPrototype& prototype) {
    return Installed().getPrototypeName ? Installed().getPrototypeName(prototype) : prototype.GetName();
}

EntityClientOptions GetOptions() {
    return Installed().getOptions ? Installed().getOptions() : EntityClientOptions{};
}

bool IsWinterSeason() {
    return Installed().isWinterSeason ? Installed().isWinterSeason() : false;
}

// The installed answer wins over the clock, so a client can decide the day itself.
bool IsAprilFirst() {
    if (Installed().isAprilFirst) {
        return Installed().isAprilFirst();
    }
    const std::tm local = LocalNow();
    // tm_mon counts from 0, so 3 is April, while tm_mday counts from 1.
    return local.tm_mon == 3 && local.tm_mday == 1;
}

std::int32_t SecondsOfDay() {
    if (Installed().secondsOfDay) {
        return Installed().secondsOfDay();
    }
    const std::tm local = LocalNow();
    // Local time, not UTC: 13:05:09 gives 46800 + 300 + 9 = 47109.
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

const ResourceEntry* GetResource(ResourceKind kind, std::int32_t index) {
    return Installed().getResource ? Installed().getResource(kind, index) : nullptr;
}

// The fallback of 0 agrees with the null from GetResource: a loop over the count makes no lookups.
std::int32_t ResourceCount(ResourceKind kind) {
    return Installed().resourceCount ? Installed().resourceCount(kind) : 0;
}

void PlaySound(const std::string& name, bool loop, float volume) {
    if (Installed().playSound) {
        Installed().playSound(name, loop, volume);
    }
}

EntityInterfaceView GetInterfaceView() {
    return Installed().getInterfaceView ? Installed().getInterfaceView() : EntityInterfaceView{};
}

Entity* GetPlayerHolder() {
    return Installed().getPlayerHolder ? Installed().getPlayerHolder() : nullptr;
}

// On the fallback x and y keep what the caller put there, so they mean nothing unless the result
// is true.
bool WorldToScreen(const engine::Vec3& point, float& x, float& y) {
    return Installed().worldToScreen ? Installed().worldToScreen(point, x, y) : false;
}

const RobotLabelLook* GetRobotLabelLook() {
    return Installed().getRobotLabelLook ? Installed().getRobotLabelLook() : nullptr;
}

// Without a client every rectangle is granted just where it was asked for. The four values are
// passed by reference, so an installed function may change them; read them again after the call.
bool ReserveScreenRect(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height) {
    return Installed().reserveScreenRect ? Installed().reserveScreenRect(x, y, width, height) : true;
}

Nation* GetNation(std::int32_t index) {
    return Installed().getNation ? Installed().getNation(index) : nullptr;
}

Clan* GetClan(std::int32_t clanId) {
    return Installed().getClan ? Installed().getClan(clanId) : nullptr;
}

void SetSkyBox(bool enabled, std::int32_t skyBox) {
    if (Installed().setSkyBox) {
        Installed().setSkyBox(enabled, skyBox);
    }
}

void SelectObject(Object* object) {
    if (Installed().selectObject) {
        Installed().selectObject(object);
    }
}

void UnwatchEntity(Entity& entity) {
    if (Installed().unwatchEntity) {
        Installed().unwatchEntity(entity);
    }
}

// Without an installed function the change is dropped, not made at once, so the entity keeps its
// prototype.
void SchedulePrototypeChange(Entity& entity, EntityPrototype* prototype, float delaySeconds) {
    if (Installed().schedulePrototypeChange) {
        Installed().schedulePrototypeChange(entity, prototype, delaySeconds);
    }
}

void UpdateOcclusion(RenderEntity& render, std::int32_t mode, const engine::Vec3& position) {
    if (Installed().updateOcclusion) {
        Installed().updateOcclusion(render, mode, position);
    }
}

void AddModelToScene(RenderEntity& render) {
    if (Installed().addModelToScene) {
        Installed().addModelToScene(render);
    }
}

void AddToWorldBatch(RenderEntity& render) {
    if (Installed().addToWorldBatch) {
        Installed().addToWorldBatch(render);
    }
}

// The fallback leaves the list as passed and doesn't empty it, so a reused vector would still hold
// its earlier handles.
void GetModelShaders(std::int32_t modelHandle, std::vector<std::int32_t>& shaders) {
    if (Installed().getModelShaders) {
        Installed().getModelShaders(modelHandle, shaders);
    }
}

std::int32_t ModelLevelCount(std::int32_t modelHandle) {
    return Installed().modelLevelCount ? Installed().modelLevelCount(modelHandle) : 0;
}

// The fallback is true, so that code waiting for a model doesn't wait forever when nothing loads
// models.
bool IsModelLoaded(std::int32_t modelHandle) {
    return Installed().isModelLoaded ? Installed().isModelLoaded(modelHandle) : true;
}

std::string ShaderName(std::int32_t shaderHandle) {
    return Installed().shaderName ? Installed().shaderName(shaderHandle) : std::string();
}

// The fallback looks up the plain text by key and leaves vars unused.
std::string GetTextWithVars(const char* key, const VarSource& vars) {
    return Installed().getTextWithVars ? Installed().getTextWithVars(key, vars) : ClientGetText(key);
}

// False means that text was not touched by the fallback, so check the result before showing it.
bool GetPrototypeDescription(const EntityPrototype& prototype, std::string& text) {
    return Installed().getPrototypeDescription ? Installed().getPrototypeDescription(prototype, text) : false;
}

// The fallback is false for the same reason as the true of IsModelLoaded: nobody is held up by a
// load that will never finish.
bool IsParticleTextureLoading(std::int32_t slot) {
    return Installed().isParticleTextureLoading ? Installed().isParticleTextureLoading(slot) : false;
}

// The fallback is a default-made handle. An effect tells whether it has particles by asking its
// handle IsNone, so test the handle before relying on it.
ParticleSystemHandle StartParticleSystem(std::int32_t slot, const Object* effect) {
    return Installed().startParticleSystem ? Installed().startParticleSystem(slot, effect) : ParticleSystemHandle{};
}

// The fallback false comes back for any handle, so with no particle service an update never
// reports success.
bool UpdateParticleSystem(ParticleSystemHandle handle, std::int32_t elapsedMs, const float* emitter, bool stop) {
    return Installed().updateParticleSystem ? Installed().updateParticleSystem(handle, elapsedMs, emitter, stop)
                                            : false;
}

void FreeParticleSystem(ParticleSystemHandle handle) {
    if (Installed().freeParticleSystem) {
        Installed().freeParticleSystem(handle);
    }
}

bool AddFrameLight(const FrameLightRecord& record) {
    return Installed().addFrameLight ? Installed().addFrameLight(record) : false;
}

// The fallback 0 stands for no texture. The result is a plain integer with no owner attached, so a
// texture has to be given back through ReleaseTrafaretTexture.
std::intptr_t CreateTrafaretTexture(const std::string& name, const std::uint8_t* pixels) {
    return Installed().createTrafaretTexture ? Installed().createTrafaretTexture(name, pixels) : 0;
}

void ReleaseTrafaretTexture(std::intptr_t texture) {
    if (Installed().releaseTrafaretTexture) {
        Installed().releaseTrafaretTexture(texture);
    }
}

// Icon is filled only by an installed function; on the fallback it stays as the caller made it.
bool LoadTrafaretIcon(const std::string& path, trafaret::Icon& icon) {
    return Installed().loadTrafaretIcon ? Installed().loadTrafaretIcon(path, icon) : false;
}

trafaret::Correction TrafaretCorrection() {
    return Installed().trafaretCorrection ? Installed().trafaretCorrection() : trafaret::Correction{};
}

// Only passes the request on and returns nothing, so the caller can't learn here whether the item
// was moved or even whether anything was sent.
void SendReplaceItem(std::uint32_t itemId, std::int32_t amount, const SlotRecord& from, const SlotRecord& to) {
    if (Installed().sendReplaceItem) {
        Installed().sendReplaceItem(itemId, amount, from, to);
    }
}

} // namespace entity_services
