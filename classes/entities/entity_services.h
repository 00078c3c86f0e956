#pragma once

#include "classes/entities/render_entity.h"
#include "classes/entities/trafaret_texture.h"

#include "engine/core/vec.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Clan;
class Entity;
class EntityPrototype;
class EntityWorld;
class Nation;
class Object;
struct GameEntrySettings;
struct RobotLabelLook;
struct RenderEntity;
struct SlotRecord;

// What the entity model uses of the client, the world manager, the interface
// and the render layer. Each owner installs its part when it is made; until
// then every call has a neutral answer (no entity, no resource, no sound,
// options at their defaults), which is also what headless tools and tests
// start from.

enum class ResourceKind { Models, Shaders, Sounds, Effects, Flares };

// A resource list entry: its name and handle (-1 when the load failed).
struct ResourceEntry {
    std::string name;
    std::int32_t handle = -1;
};

// The client options the entity code reads.
struct EntityClientOptions {
    std::int32_t graphicsQuality = 2;
    bool disableDetail = false;
    bool attackRadius = false;
    std::int32_t soundVolume = 100; // percent
    bool lodFrozen = false;         // the scene's level of detail is frozen
    bool lodAlwaysZero = false;     // every object stays at step 0
    float viewRange = 0.0f;         // used when the world sets none
    bool canShowEffect = true;
    bool audioAvailable = false;  // audio initialised and the sound system not paused
    std::string gameControl;      // "Game:Control": "WASD", "Arrows" or the mouse
    std::uint32_t mySetColor = 0; // "Game:Colors:MySet", the tint of the own group's robots
    bool disableColor = false;
};

// The interface's fields the entity code reads.
struct EntityInterfaceView {
    engine::Vec3 cameraPosition;
    engine::Vec3 listenerPosition;
    bool farClip = false;
    float farDistance = 0.0f;
    bool longView = false;
    float range = 0.0f;
    std::int32_t playerServerId = 0; // the player's hero
    std::int32_t holderServerId = 0; // the player's robot
    std::uint32_t selectedObjectId = 0;
    std::uint32_t aimTargetId = 0; // the entity under the mouse
    bool inGame = false;           // attached to the player's hero
    bool showHeadObjects = true;   // names and bars over the robots
    std::int32_t clientTimeMs = 0;
    float interfaceScale = 1.0f;
    // 4 while the player is inside a location with its screen open.
    std::int32_t screenMode = 0;
    // The floating labels of cities and deposits: on or off, their font
    // set and the scale of their icons.
    bool worldLabels = true;
    std::string worldLabelFont;
    float labelScale = 1.0f;
};

// One light of the frame: position x, y, z, 1, three floats the renderer
// keeps as they are, range, red, green, blue, 1, three attenuation terms.
inline constexpr std::size_t kFrameLightRecordFloats = 15;
using FrameLightRecord = std::array<float, kFrameLightRecordFloats>;

// The values a text's placeholders are filled from, by variable id.
using VarSource = std::function<std::int32_t(std::uint32_t varId)>;

struct EntityServices {
    // World manager.
    std::function<Entity*(std::uint32_t id)> getEntityById;
    std::function<Entity*(std::int32_t serverId)> getEntityByNetworkId;
    std::function<void(std::int32_t serverId)> forgetEntityNetworkId;
    // The world of the world manager's first entry (the world being loaded).
    std::function<EntityWorld*()> getFirstWorld;
    // The game-entry settings of the stay in the game (null before it).
    std::function<const GameEntrySettings*()> getGameEntrySettings;

    // Client.
    std::function<std::string(const EntityPrototype& prototype)> getPrototypeName;
    std::function<EntityClientOptions()> getOptions;
    std::function<bool()> isWinterSeason;
    std::function<bool()> isAprilFirst;
    // Seconds of the local day (h * 3600 + m * 60 + s).
    std::function<std::int32_t()> secondsOfDay;
    // The entry of a 1-based index, loaded on first use; null out of range.
    std::function<const ResourceEntry*(ResourceKind kind, std::int32_t index)> getResource;
    std::function<std::int32_t(ResourceKind kind)> resourceCount;
    std::function<void(const std::string& name, bool loop, float volume)> playSound;

    // Interface.
    std::function<EntityInterfaceView()> getInterfaceView;
    // The entity holding the player's hero (the player's robot), or null.
    std::function<Entity*()> getPlayerHolder;
    // A world point on the screen, in top-left pixels; false behind the
    // camera.
    std::function<bool(const engine::Vec3& point, float& x, float& y)> worldToScreen;
    std::function<void(Object* object)> selectObject;
    std::function<void(Entity& entity)> unwatchEntity;
    std::function<void(Entity& entity, EntityPrototype* prototype, float delaySeconds)> schedulePrototypeChange;
    // The sky box the server chose: on or off, and the entry (taken modulo
    // the number of entries by the interface).
    std::function<void(bool enabled, std::int32_t skyBox)> setSkyBox;
    // The walk of the player's robot: whether it stands on the cell it was
    // sent to, rebuilding the route markers, and the move mark.
    std::function<bool()> isOnMoveTargetCell;
    std::function<void(std::int32_t mode)> updateRoute;
    std::function<void()> clearMoveFlag;
    std::function<bool(Entity& entity)> isEntityAtRest;
    std::function<void(const std::string& text)> addRobotMessage;
    // Sends the refresh message to an open dialog's work function; false
    // when the dialog is not open.
    std::function<bool(const std::string& dialog)> refreshDialog;

    // Render layer.
    std::function<void(RenderEntity& render, std::int32_t mode, const engine::Vec3& position)> updateOcclusion;
    std::function<void(RenderEntity& render)> addModelToScene;
    std::function<void(RenderEntity& render)> addToWorldBatch;
    std::function<void(std::int32_t modelHandle, std::vector<std::int32_t>& shaders)> getModelShaders;
    // The model's number of levels of detail (0 when unknown).
    std::function<std::int32_t(std::int32_t modelHandle)> modelLevelCount;
    // Whether a model handle names a loaded model (state 3 or 4).
    std::function<bool(std::int32_t modelHandle)> isModelLoaded;
    // The name of a shader handle (or a texture's cached file path).
    std::function<std::string(std::int32_t shaderHandle)> shaderName;
    // The particle systems of effects: start one from a particle script slot
    // (none when it does not start), advance it by some milliseconds with
    // the emitter moved to (x, y, z, stop word) when given (false once it
    // has ended), free it.
    std::function<ParticleSystemHandle(std::int32_t slot, const Object* effect)> startParticleSystem;
    std::function<bool(ParticleSystemHandle handle, std::int32_t elapsedMs, const float* emitter, bool stop)>
        updateParticleSystem;
    std::function<void(ParticleSystemHandle handle)> freeParticleSystem;
    // Whether the texture of a particle script slot's shader is still
    // loading; false for a slot without one.
    std::function<bool(std::int32_t slot)> isParticleTextureLoading;
    // Appends a light to the frame's light list; false when the list is
    // full.
    std::function<bool(const FrameLightRecord& record)> addFrameLight;
    // The robot trafaret: a picture made into a texture under a name (0 when
    // it cannot be), and one let go.
    std::function<std::intptr_t(const std::string& name, const std::uint8_t* pixels)> createTrafaretTexture;
    std::function<void(std::intptr_t texture)> releaseTrafaretTexture;

    // World.
    // An icon's 32-bit RGBA picture through the world's image cache; false
    // when it is missing or has no alpha.
    std::function<bool(const std::string& path, trafaret::Icon& icon)> loadTrafaretIcon;

    // Client.
    // The render settings' correction of the finished trafaret.
    std::function<trafaret::Correction()> trafaretCorrection;
    // How robot labels look (null before the render settings are read),
    // and a label's screen rectangle kept apart from those placed before it
    // in the frame (false when it cannot be).
    std::function<const RobotLabelLook*()> getRobotLabelLook;
    std::function<bool(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height)> reserveScreenRect;

    // World manager.
    // A nation of the nation list and a clan of the clan table; null for
    // none.
    std::function<Nation*(std::int32_t index)> getNation;
    std::function<Clan*(std::int32_t clanId)> getClan;

    // Items and robots.
    // Client::GetText with a source of variable values for its placeholders.
    std::function<std::string(const char* key, const VarSource& vars)> getTextWithVars;
    // The prototype's description text; false when it has none.
    std::function<bool(const EntityPrototype& prototype, std::string& text)> getPrototypeDescription;
    // The request to move an amount of an item from one place to another.
    std::function<void(std::uint32_t itemId, std::int32_t amount, const SlotRecord& from, const SlotRecord& to)>
        sendReplaceItem;
};

// Installs the services (replacing all of them).
void SetEntityServices(EntityServices services);
const EntityServices& GetEntityServices();

// The calls with their neutral answers.
namespace entity_services {

Entity* GetEntityById(std::uint32_t id);
Entity* GetEntityByNetworkId(std::int32_t serverId);
void ForgetEntityNetworkId(std::int32_t serverId);
EntityWorld* GetFirstWorld();
const GameEntrySettings* GetGameEntrySettings();
std::string GetPrototypeName(const EntityPrototype& prototype);
EntityClientOptions GetOptions();
bool IsWinterSeason();
bool IsAprilFirst();
std::int32_t SecondsOfDay();
const ResourceEntry* GetResource(ResourceKind kind, std::int32_t index);
std::int32_t ResourceCount(ResourceKind kind);
void PlaySound(const std::string& name, bool loop, float volume);
EntityInterfaceView GetInterfaceView();
Entity* GetPlayerHolder();
bool WorldToScreen(const engine::Vec3& point, float& x, float& y);
void SelectObject(Object* object);
void UnwatchEntity(Entity& entity);
void SchedulePrototypeChange(Entity& entity, EntityPrototype* prototype, float delaySeconds);
void SetSkyBox(bool enabled, std::int32_t skyBox);
bool IsOnMoveTargetCell();
void UpdateRoute(std::int32_t mode);
void ClearMoveFlag();
bool IsEntityAtRest(Entity& entity);
void AddRobotMessage(const std::string& text);
bool RefreshDialog(const std::string& dialog);
void UpdateOcclusion(RenderEntity& render, std::int32_t mode, const engine::Vec3& position);
void AddModelToScene(RenderEntity& render);
void AddToWorldBatch(RenderEntity& render);
void GetModelShaders(std::int32_t modelHandle, std::vector<std::int32_t>& shaders);
std::int32_t ModelLevelCount(std::int32_t modelHandle);
bool IsModelLoaded(std::int32_t modelHandle);
std::string ShaderName(std::int32_t shaderHandle);
// Without a render layer no system starts and an advance reports the end.
ParticleSystemHandle StartParticleSystem(std::int32_t slot, const Object* effect);
bool IsParticleTextureLoading(std::int32_t slot);
bool UpdateParticleSystem(ParticleSystemHandle handle, std::int32_t elapsedMs, const float* emitter, bool stop);
void FreeParticleSystem(ParticleSystemHandle handle);
bool AddFrameLight(const FrameLightRecord& record);
std::intptr_t CreateTrafaretTexture(const std::string& name, const std::uint8_t* pixels);
void ReleaseTrafaretTexture(std::intptr_t texture);
bool LoadTrafaretIcon(const std::string& path, trafaret::Icon& icon);
// The defaults without a client.
trafaret::Correction TrafaretCorrection();
const RobotLabelLook* GetRobotLabelLook();
// Without a client every rectangle is free.
bool ReserveScreenRect(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height);
Nation* GetNation(std::int32_t index);
Clan* GetClan(std::int32_t clanId);
// Without a client: the text of the key alone (the key when there is none).
std::string GetTextWithVars(const char* key, const VarSource& vars);
bool GetPrototypeDescription(const EntityPrototype& prototype, std::string& text);
void SendReplaceItem(std::uint32_t itemId, std::int32_t amount, const SlotRecord& from, const SlotRecord& to);

} // namespace entity_services
