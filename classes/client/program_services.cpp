// Index:
//   1. the client's own answers: texts, commands, options, the dialogs' input
//   2. the entity model's calls into the client, the world and the render layer
//   3. the world's and the world view's calls
//   4. the render layer: models, scenes, particles, shaders, textures
//   5. the frame's calls and the visible system
//   6. leaving, in reverse order
//   7. the check that nothing was left unjoined

#include "classes/client/program_services.h"

#include "classes/client/background_render.h"
#include "classes/client/chat_commands.h"
#include "classes/client/client.h"
#include "classes/client/client_launcher_services.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/model_view_scene.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_debug.h"
#include "classes/client/dialogsystem/workfunctions/world_view/world_view_pass.h"
#include "classes/client/screenshot.h"
#include "classes/common/client_services.h"
#include "classes/common/game_camera.h"
#include "classes/common/sound_system.h"
#include "classes/entities/active.h"
#include "classes/entities/clan_dispatcher.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/nation.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_map.h"
#include "classes/platforms/crash_reporter.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/common_program.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "classes/vantor/renderer/surface_draw.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/world/model_services.h"
#include "classes/world/particle_services.h"
#include "classes/world/resource_list.h"
#include "classes/world/scene_services.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "classes/world/world_view.h"
#include "engine/core/event_keyboard.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/gl_view_impl.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The visibility of what no occlusion test covers: fully visible.
constexpr std::int32_t kNotTestedVisibility = 255;

// ----- 1. the client's own answers

void JoinClientTexts(Client& client) {
    // A null key is turned into an empty one first, since a std::string must not be built from a
    // null pointer. Both functions hold the client by reference, so they must be taken out again
    // before it goes; LeaveProgramServices does that.
    SetClientTextServices([&client](const char* key) { return client.GetText(key != nullptr ? key : ""); },
                          [&client](std::string& text) { client.ExpandText(text); });
    SetConsoleCommandLookup([&client](const std::string& name) { return client.FindConsoleCommand(name); });
    // The option is read at each call, so a changed volume counts without joining again.
    SetClientMusicVolumeSource([&client] { return client.GetOptions().musicVolume; });
}

// Builds the dialogs' set from an empty one and replaces the whole of it, unlike the joins that
// start from the set in place. A member not assigned here is therefore empty afterwards.
void JoinDialogClient(Client& client) {
    DialogClientServices services;
    services.getTimeMs = [] { return static_cast<std::int64_t>(GetClientTimeMs()); };
    services.getClientState = [&client] { return client.GetStartState(); };
    services.getCargoViewType = [&client] { return client.GetOptions().cargoInventoryType; };
    services.sendScriptAnswer = [&client](std::int32_t key, std::int32_t value, std::uint32_t dialogKey,
                                          std::int32_t state) {
        // The casts keep the bits and change only the reading: a key of -1 leaves as 4294967295.
        // The dialog key is unsigned already and passes as it is.
        client.SendScriptAnswer(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(value), dialogKey,
                                static_cast<std::uint32_t>(state));
    };
    services.getLanguageCode = [&client] { return client.GetOptions().languageCode; };
    services.setLanguageCode = [&client](const std::string& code) { client.GetOptions().languageCode = code; };
    services.getSoundVolume = [&client] { return client.GetOptions().soundVolume; };
    services.getMusicVolume = [&client] { return client.GetOptions().musicVolume; };
    services.isUiEditorMode = [] { return IsUiEditorMode(); };
    services.isWinterSeason = [] { return IsWinterSeasonOnce(); };
    services.getText = [&client](const std::string& key) { return client.GetText(key); };
    services.collectTextKeys = [&client](const std::string& key, std::set<std::uint32_t>& ids) {
        client.CollectTextKeys(key, ids);
    };
    services.isDebugEnabled = [&client] { return client.GetOptions().debugEnabled; };
    services.getServerAddress = [&client] { return client.GetServerAddress(); };
    services.switchOffLoadingBackground = [] {
        // Asks for an existing instance only, so switching off a loading background never creates
        // one, and an inactive one is left alone.
        BackgroundRender* background = BackgroundRender::getInstanceIfExists();
        if (background != nullptr && background->IsActive()) {
            background->SwitchOff();
        }
    };
    services.acceptingChatCommands = [](DialogText& text, std::int32_t run) {
        return AcceptingChatCommands(text, run);
    };
    // The dialog system must exist by now, because it is dereferenced here at once and not only
    // when a service is called.
    client.dialogSystem->SetClientServices(std::move(services));
}

// The model views of the windows look through the interface camera's lens:
// its vertical field of view, widened to the window's shape.
void JoinModelViews(Client& client) {
    constexpr float kRadiansPerDegree = 0.017453292f;
    ModelViewSceneSources sources;
    sources.fieldsOfView = [&client](float& horizontal, float& vertical) {
        // Both angles are in degrees; radians are used only inside the formula below.
        vertical = client.GetInterface().camera.fieldOfView;
        const std::int32_t width = client.GetWindowWidth();
        const std::int32_t height = client.GetWindowHeight();
        // A window without height would divide by zero, so it counts as square and the horizontal
        // angle then equals the vertical one.
        const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
        // The tangent of the half angle grows with the width, not the angle itself, so the aspect
        // is applied between tan and atan. For 60 degrees vertical in a 1920 by 1080 window:
        // tan(30) is 0.577, times 1.778 is 1.026, whose arc tangent is about 45.7 degrees, so the
        // horizontal angle is about 91.5 and not 106.7.
        horizontal = 2.0f * std::atan(std::tan(vertical * 0.5f * kRadiansPerDegree) * aspect) / kRadiansPerDegree;
    };
    sources.timeMs = [] { return GetClientTimeMs(); };
    SetModelViewSceneSources(std::move(sources));
}

void JoinCameraDistance(Client& client) {
    CameraDistanceServices cameraDistance;
    // Both limits are read from the world manager at each call, so limits that change later hold
    // without a new join; the chosen distance goes into the client's options.
    cameraDistance.minimum = [&client] { return client.worldManager->cameraRangeMin; };
    cameraDistance.maximum = [&client] { return client.worldManager->cameraRangeMax; };
    cameraDistance.store = [&client](float distance) { client.GetOptions().cameraDistance = distance; };
    SetCameraDistanceServices(std::move(cameraDistance));
}

// ----- 2. the entity model

EntityClientOptions EntityOptionsOf(ClientOptions& options) {
    // A copy of the values as they are now. The getOptions service builds a new one at each call,
    // so a caller that keeps an old copy does not see later changes of the options.
    EntityClientOptions entity;
    entity.graphicsQuality = options.graphicsQualityInEffect;
    entity.disableDetail = options.detailDisabled;
    entity.attackRadius = options.showAttackRadius;
    entity.soundVolume = options.soundVolume;
    entity.viewRange = options.renderRange;
    entity.canShowEffect = options.CanShowEffect();
    entity.audioAvailable = SoundSystem::getInstance()->audioAvailable;
    // The scheme's number is the index into the name table, so the order of the names must follow
    // the order of the schemes, and a new scheme needs a name there.
    entity.gameControl = ClientOptions::kControlNames[static_cast<std::size_t>(options.controlScheme)];
    entity.mySetColor = static_cast<std::uint32_t>(options.ownColorSet);
    entity.disableColor = options.colorDisabled;
    return entity;
}

// A text whose placeholders read the variables of `vars`: the ids the text
// depends on are read once into a map of their own.
std::string TextWithVars(Client& client, const char* key, const VarSource& vars) {
    const std::string name = key != nullptr ? key : "";
    std::set<std::uint32_t> ids;
    // The braces make the key itself a placeholder: for "HELLO" the keys are collected from
    // "{HELLO}", and so from the text it stands for. The set holds an id once however often the
    // text uses it, so each variable is read from the source a single time.
    client.CollectTextKeys("{" + name + "}", ids);
    VarMap values;
    for (const std::uint32_t id : ids) {
        values.Set(id, vars(id));
    }
    // The text is expanded with the collected values in `values`, so the source is no longer asked
    // at this point.
    return client.GetText(name, &values);
}

void JoinEntityModel(Client& client) {
    // The world manager's lookups and the interface's part (its view, the
    // holder, selection, the route) install themselves with their owners.
    client.worldManager->Init();
    client.GetInterface().InstallEntityServices();
    // Taken after the two installers above, so that the copy holds what they put in. Starting from
    // an empty EntityServices would drop their members when the set is written back at the end.
    EntityServices services = GetEntityServices();
    services.getGameEntrySettings = [&client]() -> const GameEntrySettings* {
        // Outside a game the answer is null, which callers must expect. Inside one it points at
        // the world manager's own rules and not at a copy, so it must not be kept beyond the
        // manager.
        return client.IsInGame() ? &client.worldManager->rules : nullptr;
    };
    services.getPrototypeName = [&client](const EntityPrototype& prototype) {
        return client.GetPrototypeName(prototype);
    };
    services.getOptions = [&client] { return EntityOptionsOf(client.GetOptions()); };
    services.isWinterSeason = [] { return IsWinterSeasonOnce(); };
    services.isAprilFirst = [] { return IsAprilFirst(); };
    services.getResource = [&client](ResourceKind kind, std::int32_t index) -> const ResourceEntry* {
        return client.GetResourceLists().ListOf(kind).Get(index);
    };
    services.resourceCount = [&client](ResourceKind kind) { return client.GetResourceLists().ListOf(kind).Count(); };
    services.playSound = [](const std::string& name, bool loop, float volume) {
        SoundSystem::getInstance()->Play(name, loop, volume);
    };
    services.setSkyBox = [&client](bool enabled, std::int32_t skyBox) {
        client.GetInterface().SetSkyBox(enabled, static_cast<std::uint32_t>(skyBox));
    };
    // The robot has arrived: no walk request waits any more.
    services.clearMoveFlag = [&client] { client.GetInterface().moveRequestPending = 0; };
    // The result tells whether a dialog was there to refresh: an unknown name, or a dialog without
    // a root item, gives false and sends nothing.
    services.refreshDialog = [&client](const std::string& dialog) {
        DialogInfo* info = client.dialogSystem->GetDialogInfo(dialog.c_str());
        if (info == nullptr || info->rootItem == nullptr) {
            return false;
        }
        // The refresh goes to the root item's worker as a message without parameters.
        client.dialogSystem->CallWorker(info->rootItem->Id, DialogMessage::Refresh, 0, 0);
        return true;
    };
    // The trafaret's alpha limit and colour factors are the outline
    // settings of "RobotTrafaret".
    services.trafaretCorrection = [&client] {
        // The outline colour is read at each call, so changed settings take effect without a new
        // join. Alpha comes first in the correction, ahead of the three colour factors.
        const ColorRGBA colour = client.visibleSystem->settings.outlineColour;
        return trafaret::Correction{colour.a, colour.r, colour.g, colour.b};
    };
    // The robots' labels read the render settings once they are in.
    services.getRobotLabelLook = [&client]() -> const RobotLabelLook* {
        // Until the visible system and its dialog system are there the answer is null and nothing
        // is marked as filled, so a later call tries again.
        if (client.visibleSystem == nullptr || client.visibleSystem->dialogSystem == nullptr) {
            return nullptr;
        }
        // Filled once and then kept in the client: changes of the settings after the first
        // successful call do not reach the labels until robotLabelLookFilled is cleared.
        if (!client.robotLabelLookFilled) {
            client.visibleSystem->FillRobotLabelLook(client.robotLabelLook);
            client.robotLabelLookFilled = true;
        }
        return &client.robotLabelLook;
    };
    services.reserveScreenRect = [&client](std::int32_t& x, std::int32_t& y, std::int32_t& width,
                                           std::int32_t& height) {
        return client.visibleSystem->ReserveScreenRect(x, y, width, height);
    };
    services.shaderName = [](std::int32_t handle) {
        const ShaderScript* shader = shader_GetShader(handle);
        // A handle without a shader gives an empty name instead of a null access.
        return shader != nullptr ? shader->name : std::string();
    };
    services.getTextWithVars = [&client](const char* key, const VarSource& vars) {
        return TextWithVars(client, key, vars);
    };
    services.getPrototypeDescription = [&client](const EntityPrototype& prototype, std::string& text) {
        std::optional<std::string> description = client.GetPrototypeDescription(prototype.GetId());
        // The description is optional: without one the caller's text stays untouched and the
        // result is false, so the result has to be checked before the text is used.
        if (!description) {
            return false;
        }
        text = std::move(*description);
        return true;
    };
    services.sendReplaceItem = [&client](std::uint32_t itemId, std::int32_t amount, const SlotRecord& from,
                                         const SlotRecord& to) {
        // Narrows a slot record to the form that is sent: the kind must fit in 8 bits and the
        // index in 16, since an index of 65536 would arrive as 0.
        const auto slotOf = [](const SlotRecord& record) {
            ItemSlot slot;
            slot.holderId = static_cast<std::int32_t>(record.holder);
            slot.kind = static_cast<std::uint8_t>(record.kind);
            slot.index = static_cast<std::uint16_t>(record.index);
            return slot;
        };
        // The order differs from the service's own: the two slots come first, then the item and
        // the amount. The signedness of those two is swapped as well, hence the casts.
        client.SendReplaceItem(slotOf(from), slotOf(to), static_cast<std::int32_t>(itemId),
                               static_cast<std::uint32_t>(amount));
    };
    SetEntityServices(std::move(services));
}

// ----- 3. the world and the world view

void JoinWorld(Client& client) {
    // Starts from the set in place, so members that this function does not assign keep their
    // values.
    WorldServices services = GetWorldServices();
    services.refreshDialogTexts = [&client](std::uint32_t id) { client.dialogSystem->RefreshTextsForVariable(id); };
    services.invalidateWorldVariable = [&client](std::uint32_t id) {
        client.GetInterface().InvalidateWorldVariable(id);
    };
    services.freeParticleSystem = [](Object& effect) {
        RenderEntity& render = effect.GetRenderEntity();
        // The system is freed first and the entity's handle is emptied right after. Without the
        // second step the entity would go on naming a freed system and could free or draw it
        // again.
        ps_FreeParticleSystem(render.particleSystem);
        render.particleSystem = {};
    };
    // The overlay's count of world-own entities: set by a world's load,
    // raised by each creation.
    services.openChatHistory = [&client](const std::string& name) { client.GetInterface().chatHistory.Open(name); };
    // Raises the same counter that setWorldEntityCount below overwrites, so a count set by a load
    // has to come before the creations that are to be added to it.
    services.countWorldEntity = [&client] { ++client.renderCounters.worldEntities; };
    services.setWorldEntityCount = [&client](std::int32_t count) { client.renderCounters.worldEntities = count; };
    SetWorldServices(std::move(services));

    // The world clears the labels' screen occupancy before it places each
    // frame's labels, and its active pass puts robots into the near shadow
    // map only while the shadow quality uses the added low map.
    WorldViewServices worldView = GetWorldViewServices();
    worldView.clearLabelOccupancy = [&client] { client.visibleSystem->GetLabelOccupancy().Clear(); };
    worldView.useAddedLowMap = [] { return CurrentShadowQuality().useAddedLowMap; };
    SetWorldViewServices(std::move(worldView));

    // The world view's own shots (request 2) are saved at once, inside its
    // pass; its flag picks background saving.
    WorldViewDraw::PassServices pass = WorldViewDraw::GetPassServices();
    pass.takeScreenshot = [](bool saveInBackground, const std::string& suffix) {
        // The two arguments change places: the service gets the flag first, TakeScreenshot the
        // suffix.
        TakeScreenshot(suffix, saveInBackground, false);
    };
    // The interface's own objects and the environments join the scene.
    pass.drawSkyObject = [&client](bool viewChanged) { client.GetInterface().DrawSkyObject(viewChanged); };
    pass.drawRouteObjects = [&client](bool viewChanged) { client.GetInterface().DrawRouteObjects(viewChanged); };
    pass.drawSnowAndMarkers = [&client](bool viewChanged) {
        client.GetInterface().DrawSnowAndCameraObjects(viewChanged);
    };
    pass.drawMarkers = [&client](bool viewChanged) { client.GetInterface().DrawMarkers(viewChanged); };
    pass.drawEnvironments = [&client] { client.worldManager->DrawEnvironments(); };
    // What the pass reads of the interface: the sky's light fade, the
    // camera clip's unlocked flag, the keys held and the debug views'
    // movement and points.
    pass.transitionProgress = [&client] { return client.GetInterface().lightFade.Progress(); };
    pass.farCameraRange = [&client] { return client.GetInterface().cameraClip.IsUnlocked(); };
    pass.digitHeld = [&client](char digit) {
        const bool isDigit = digit >= '0' && digit <= '9';
        // Relies on the digit key codes following one another from KEY_0: '7' minus '0' is 7, so
        // the key is KEY_0 + 7. For another character the number is meaningless, but isDigit is
        // tested first in the return, so it is never looked up.
        const auto key = static_cast<std::int32_t>(engine::EventKeyboard::KeyCode::KEY_0) + (digit - '0');
        return isDigit && client.dialogSystem != nullptr && client.dialogSystem->IsKeyDown(key);
    };
    pass.drawMoveDirection = [&client](const RenderView& view) {
        // The lines are drawn under the debug model view made from this view's matrix, and their
        // points are asked of the interface at each call.
        WorldViewDraw::DrawWhiteLines(WorldViewDraw::DebugModelView(view.viewMatrix),
                                      client.GetInterface().MoveDirectionLines());
    };
    pass.moveVector = [&client] { return client.GetInterface().MoveVector(); };
    pass.aimPoints = [&client] { return client.GetInterface().AimPoints(); };
    WorldViewDraw::SetPassServices(std::move(pass));
}

// ----- 4. the render layer

void JoinRenderLayer(Client& client) {
    // The model cache and the scene back-end answer the resource lists and
    // the entities; the particle layer answers r_Init, the lists and the
    // scene.
    InstallModelServices();
    InstallSceneServices();
    InstallParticleServices();
    // Read after the three installers, so that loaders they have set stay in the copy; only the
    // three members below are replaced.
    ResourceLoaders loaders = GetResourceLoaders();
    loaders.registerShaderOrTexture = [](const std::string& name) { return r_RegisterShaderOrTexture(name).handle(); };
    loaders.clearShaderRegistrations = [] { shader_UnregisterAll(); };
    loaders.freeAllTextures = [] { r_FreeAllTextures(); };
    SetResourceLoaders(std::move(loaders));
    SetLiveParticleSystemCount([] { return static_cast<std::int32_t>(ps_LiveSystemCount()); });
    // The particle layer has two hooks of its own in this set, so it is read and written back and
    // not built anew.
    SceneBackendHooks hooks = r_GetSceneBackendHooks();
    hooks.terrainLayerCount = [] { return GetTerrainLayerCountForRender(); };
    r_SetSceneBackendHooks(std::move(hooks));
    JoinModelViews(client);
}

// Who counts as friend or foe for the click marker and the target choice:
// the nation table's friend lists, the player's clan's war list, the zones
// and the party mark.
void JoinMarkerRelations(Client& client, MarkerRelations& relations) {
    relations.friendlyNations = [&client](std::int32_t own, std::int32_t other) {
        // Judged from the own nation's side alone: what the other nation thinks of it is not
        // asked. An unknown own nation has no friends.
        const Nation* nation = client.worldManager->nations.GetNation(own);
        return nation != nullptr && nation->GetRelation(other) == Nation::kRelationFriend;
    };
    relations.clansHostile = [&client](std::int32_t ownClan, std::int32_t otherClan) {
        // Only the own clan's list counts. With 4 and 9 in it, clan 9 is hostile and clan 5 is
        // not, even if clan 5 lists the own clan; an unknown own clan has no enemies.
        const Clan* clan = client.worldManager->clans.GetClan(ownClan);
        return clan != nullptr && std::ranges::find(clan->firstRelations, otherClan) != clan->firstRelations.end();
    };
    relations.hasPartyMark = [](const Entity& entity) {
        // Anything but a robot has no party mark; the mark itself is the robot's hide flag.
        const Robot* robot = AsRobot(&entity);
        return robot != nullptr && robot->GetHideFlag();
    };
    relations.isInZone = [](Active& active) {
        Robot* robot = AsRobot(&active);
        return robot != nullptr && robot->IsInZone();
    };
}

// What the interface hands the render layer and the window, and reads of
// them.
void JoinInterface(Client& client) {
    // A copy of the interface's present set, written back at the end, so members that are not
    // assigned here, such as the two login ones that FindUnjoinedServices checks, keep what they
    // hold.
    InterfaceServices services = client.GetInterface().GetServices();
    services.renderViewSize = [](std::int32_t& width, std::int32_t& height) {
        width = r_GetViewWidth();
        height = r_GetViewHeight();
    };
    services.occlusionVisibility = [](const Entity& entity) {
        // The kind is tested before the cast below, because casting an entity that is no Object
        // and reading its render entity would be undefined behaviour.
        if (!class_code::IsKindOf(entity.GetType(), class_code::kObject)) {
            return kNotTestedVisibility;
        }
        const RenderInstance* instance = static_cast<const Object&>(entity).GetRenderEntity().OwnInstance();
        // An object without an instance of its own has nothing the test could answer for, so it
        // counts as fully visible, like the entities of other kinds.
        return instance != nullptr ? r_OcclusionVisibility(*instance) : kNotTestedVisibility;
    };
    services.setLightDirection = [](const engine::Vec3& direction) {
        WorldViewDraw::GetPassState().environment.lightDirection = direction;
    };
    // The sky's six light values: its colour (the fog's and the sky
    // shader's) and the light's; the sky shader blends its two pictures by
    // the time since the switch.
    services.setLights = [&client](const float(&values)[LightFade::kLightValues], float) {
        // Values 0 to 2 are the sky's colour and 3 to 5 the light's: from 0.1, 0.2, 0.3, 1.0, 0.9,
        // 0.8 the sky gets 0.1, 0.2, 0.3 and the light 1.0, 0.9, 0.8. The unnamed last parameter
        // is not used; the time since the switch comes from the interface's light fade.
        SkyColourState& sky = r_SkyColour();
        for (std::size_t i = 0; i < 3; ++i) {
            sky.colour[i] = values[i];
            // The colour is kept in two places, the renderer's sky state and the render client
            // state, and both must be written together or they would show different skies.
            GetRenderClientState().skyColour[i] = values[i];
        }
        WorldViewDraw::GetPassState().environment.lightColour = engine::Vec3(values[3], values[4], values[5]);
        sky.secondsSinceSwitch = client.GetInterface().lightFade.timer;
    };
    services.setWindowTitle = [](const std::string& title) { engine::setWindowTitle(title); };
    services.addCrashUserInfo = [](const std::string& text) { CrashReporter::AddConfigurationInfo(text.c_str()); };
    // The window as it is now, in pixels; the size the client started with
    // while there is no view.
    services.windowSize = [&client](std::int32_t& width, std::int32_t& height) {
        // The client's own size is written first and replaced only when there is a view, so both
        // outputs are set in any case. Asking for an existing director keeps this from creating
        // one while the program starts or leaves.
        width = client.GetWindowWidth();
        height = client.GetWindowHeight();
        const engine::Director* director = engine::Director::getInstanceIfExists();
        if (const engine::GLView* view = director != nullptr ? director->getOpenGLView() : nullptr) {
            width = static_cast<std::int32_t>(view->getFrameSize().width);
            height = static_cast<std::int32_t>(view->getFrameSize().height);
        }
    };
    services.cursorPosition = [&client](float& x, float& y) {
        x = static_cast<float>(client.dialogSystem->cursorX);
        y = static_cast<float>(client.dialogSystem->cursorY);
    };
    JoinMarkerRelations(client, services.markerRelations);
    // A scout's robot case lets the player see across the hidden cells.
    services.robotKind = [](const Robot& robot) {
        const RobotPrototype* prototype = robot.GetRobotPrototype();
        // A robot without a prototype answers 0.
        return prototype != nullptr ? prototype->robotCase : 0;
    };
    client.GetInterface().SetServices(std::move(services));
}

// ----- 5. the frame and the visible system

void JoinFrame(Client& client) {
    // A reference to the client's own hooks, not a copy: an assignment holds at once and no
    // writing back follows.
    ClientFrameHooks& hooks = client.GetFrameHooks();
    hooks.dialogSystemUpdate = [&client] { client.dialogSystem->Update(); };
    hooks.dialogSystemDraw = [&client] { client.dialogSystem->Draw(); };
    hooks.purgeWatchList = [&client] { client.GetInterface().DropRestingWatchedEntities(); };
    hooks.tickInterfaceObjects = [&client] { client.GetInterface().TickObjects(); };
    hooks.purgeSkinCache = [&client] {
        // The purge runs first, so the statistics line describes the cache as it is after it.
        r_PurgeSkinCache();
        client.textLines[Client::kSkinCacheLine] = r_SkinCacheStatistics();
    };
    // The counter is handed on by reference, here and for the textures, so uploads counted by one
    // step are seen by the next when the caller passes the same variable.
    hooks.processLoadedModels = [](std::int32_t& uploadsThisFrame) { r_ProcessLoadedModels(uploadsThisFrame); };
    hooks.processLoadedTextures = [](std::int32_t& uploadsThisFrame) { r_ProcessLoadedTextures(uploadsThisFrame); };
    client.visibleSystem->SetServices(client.MakeVisibleSystemServices());
    // Notices skip a game in front only while the client exists.
    SetNotifyClientPresence([] { return GetClient() != nullptr; });
}

} // namespace

// Connects the client with the layers that know it only through sets of functions. The dialog
// system, the world manager and the visible system must already exist, since the steps call them
// directly. Nearly all the functions hold the client by reference, so LeaveProgramServices has to
// run before the client is destroyed.
void JoinProgramServices(Client& client) {
    JoinClientTexts(client);
    JoinDialogClient(client);
    client.InstallDialogInputServices();
    JoinCameraDistance(client);
    JoinRenderLayer(client);
    JoinEntityModel(client);
    JoinInterface(client);
    JoinWorld(client);
    JoinFrame(client);
}

// ----- 6. leaving

void LeaveProgramServices(Client& client) {
    // The frame's hooks go first, so that no frame step calls into the layers while their services
    // are taken out below. The client must still be whole here, since its interface is used too.
    client.GetFrameHooks() = ClientFrameHooks{};
    SetNotifyClientPresence(nullptr);
    client.GetInterface().SetServices({});
    // Only the two members that JoinWorld set are emptied; the rest of this set belongs to other
    // owners and stays.
    WorldViewServices worldView = GetWorldViewServices();
    worldView.clearLabelOccupancy = nullptr;
    worldView.useAddedLowMap = nullptr;
    SetWorldViewServices(std::move(worldView));
    // The same for the pass: exactly the members JoinWorld assigned, each of which would otherwise
    // keep a function that refers to the client.
    WorldViewDraw::PassServices pass = WorldViewDraw::GetPassServices();
    pass.takeScreenshot = nullptr;
    pass.drawSkyObject = nullptr;
    pass.drawRouteObjects = nullptr;
    pass.drawSnowAndMarkers = nullptr;
    pass.drawMarkers = nullptr;
    pass.drawEnvironments = nullptr;
    pass.transitionProgress = nullptr;
    pass.farCameraRange = nullptr;
    pass.digitHeld = nullptr;
    pass.drawMoveDirection = nullptr;
    pass.moveVector = nullptr;
    pass.aimPoints = nullptr;
    WorldViewDraw::SetPassServices(std::move(pass));
    // This set and the entities' set go as a whole, including what the world manager and the
    // interface installed themselves.
    SetWorldServices({});
    SetEntityServices({});
    SetModelViewSceneSources({});
    SetCurrentShadowQualitySource(nullptr);
    SetLiveParticleSystemCount(nullptr);
    // Only the terrain's hook is taken out by hand, since it is the one JoinRenderLayer set by
    // hand.
    SceneBackendHooks hooks = r_GetSceneBackendHooks();
    hooks.terrainLayerCount = nullptr;
    r_SetSceneBackendHooks(std::move(hooks));
    // The reverse of the installing order, which was models, scene, particles.
    RemoveParticleServices();
    RemoveSceneServices();
    RemoveModelServices();
    SetResourceLoaders({});
    SetCameraDistanceServices({});
    SetClientMusicVolumeSource(nullptr);
    SetConsoleCommandLookup(nullptr);
    SetClientTextServices(nullptr, nullptr);
}

// ----- 7. the check

namespace {

// Collects the names of empty members in the order in which they are checked.
class Unjoined {
public:
    // A template, so that one check serves functions of any signature: it only asks whether the
    // member is empty and never calls it.
    template <typename Member>
    void Check(const char* name, const Member& member) {
        if (!member) {
            names.emplace_back(name);
        }
    }
    std::vector<std::string> names;
};

} // namespace

// Not counted: the members whose empty form is the real behaviour (the
// entity model's local clock and April date, the world's fatal report of a
// damaged entity file, the world view's engine label layers and GL
// occlusion answer, and every member of the
// skin cache's, the scene back-end's and the particle buffers' hooks but the
// particle layer's two and the terrain's layers), and the members whose owners the program does not
// have yet: the interface's chat lines (the log until the chat box lands),
// the hero's status, the robot heads, the view of the render layer, and the
// clan and party relations of the markers.
std::vector<std::string> FindUnjoinedServices() {
    // The checks below are written out by hand, so a member without a line here is never reported,
    // and the name given is plain text that must be kept in step with the member beside it.
    Unjoined u;
    // The sets are read as they are at this moment, so the check means something only after
    // JoinProgramServices; after LeaveProgramServices it would list the members emptied there.
    const EntityServices& e = GetEntityServices();
    u.Check("EntityServices.getEntityById", e.getEntityById);
    u.Check("EntityServices.getEntityByNetworkId", e.getEntityByNetworkId);
    u.Check("EntityServices.forgetEntityNetworkId", e.forgetEntityNetworkId);
    u.Check("EntityServices.getFirstWorld", e.getFirstWorld);
    u.Check("EntityServices.getGameEntrySettings", e.getGameEntrySettings);
    u.Check("EntityServices.getPrototypeName", e.getPrototypeName);
    u.Check("EntityServices.getOptions", e.getOptions);
    u.Check("EntityServices.isWinterSeason", e.isWinterSeason);
    u.Check("EntityServices.getResource", e.getResource);
    u.Check("EntityServices.resourceCount", e.resourceCount);
    u.Check("EntityServices.playSound", e.playSound);
    u.Check("EntityServices.getInterfaceView", e.getInterfaceView);
    u.Check("EntityServices.getPlayerHolder", e.getPlayerHolder);
    u.Check("EntityServices.selectObject", e.selectObject);
    u.Check("EntityServices.unwatchEntity", e.unwatchEntity);
    u.Check("EntityServices.schedulePrototypeChange", e.schedulePrototypeChange);
    u.Check("EntityServices.setSkyBox", e.setSkyBox);
    u.Check("EntityServices.isOnMoveTargetCell", e.isOnMoveTargetCell);
    u.Check("EntityServices.updateRoute", e.updateRoute);
    u.Check("EntityServices.clearMoveFlag", e.clearMoveFlag);
    u.Check("EntityServices.isEntityAtRest", e.isEntityAtRest);
    u.Check("EntityServices.addRobotMessage", e.addRobotMessage);
    u.Check("EntityServices.refreshDialog", e.refreshDialog);
    u.Check("EntityServices.updateOcclusion", e.updateOcclusion);
    u.Check("EntityServices.addModelToScene", e.addModelToScene);
    u.Check("EntityServices.addToWorldBatch", e.addToWorldBatch);
    u.Check("EntityServices.getModelShaders", e.getModelShaders);
    u.Check("EntityServices.modelLevelCount", e.modelLevelCount);
    u.Check("EntityServices.isModelLoaded", e.isModelLoaded);
    u.Check("EntityServices.shaderName", e.shaderName);
    u.Check("EntityServices.startParticleSystem", e.startParticleSystem);
    u.Check("EntityServices.updateParticleSystem", e.updateParticleSystem);
    u.Check("EntityServices.freeParticleSystem", e.freeParticleSystem);
    u.Check("EntityServices.isParticleTextureLoading", e.isParticleTextureLoading);
    u.Check("EntityServices.addFrameLight", e.addFrameLight);
    u.Check("EntityServices.createTrafaretTexture", e.createTrafaretTexture);
    u.Check("EntityServices.releaseTrafaretTexture", e.releaseTrafaretTexture);
    u.Check("EntityServices.loadTrafaretIcon", e.loadTrafaretIcon);
    u.Check("EntityServices.trafaretCorrection", e.trafaretCorrection);
    u.Check("EntityServices.worldToScreen", e.worldToScreen);
    u.Check("EntityServices.getRobotLabelLook", e.getRobotLabelLook);
    u.Check("EntityServices.reserveScreenRect", e.reserveScreenRect);
    u.Check("EntityServices.getNation", e.getNation);
    u.Check("EntityServices.getClan", e.getClan);
    u.Check("EntityServices.getTextWithVars", e.getTextWithVars);
    u.Check("EntityServices.getPrototypeDescription", e.getPrototypeDescription);
    u.Check("EntityServices.sendReplaceItem", e.sendReplaceItem);

    const WorldServices& w = GetWorldServices();
    u.Check("WorldServices.refreshDialogTexts", w.refreshDialogTexts);
    u.Check("WorldServices.invalidateWorldVariable", w.invalidateWorldVariable);
    u.Check("WorldServices.freeParticleSystem", w.freeParticleSystem);
    u.Check("WorldServices.openChatHistory", w.openChatHistory);
    u.Check("WorldServices.countWorldEntity", w.countWorldEntity);
    u.Check("WorldServices.setWorldEntityCount", w.setWorldEntityCount);

    // Only the two members joined here are checked, because the engine label layers and the
    // occlusion answer work in their empty form.
    const WorldViewServices& v = GetWorldViewServices();
    u.Check("WorldViewServices.clearLabelOccupancy", v.clearLabelOccupancy);
    u.Check("WorldViewServices.useAddedLowMap", v.useAddedLowMap);
    const WorldViewDraw::PassServices& pass = WorldViewDraw::GetPassServices();
    u.Check("PassServices.takeScreenshot", pass.takeScreenshot);
    u.Check("PassServices.drawSkyObject", pass.drawSkyObject);
    u.Check("PassServices.drawRouteObjects", pass.drawRouteObjects);
    u.Check("PassServices.drawSnowAndMarkers", pass.drawSnowAndMarkers);
    u.Check("PassServices.drawMarkers", pass.drawMarkers);
    u.Check("PassServices.drawEnvironments", pass.drawEnvironments);
    u.Check("PassServices.transitionProgress", pass.transitionProgress);
    u.Check("PassServices.farCameraRange", pass.farCameraRange);
    u.Check("PassServices.digitHeld", pass.digitHeld);
    u.Check("PassServices.drawMoveDirection", pass.drawMoveDirection);
    u.Check("PassServices.moveVector", pass.moveVector);
    u.Check("PassServices.aimPoints", pass.aimPoints);

    // Covers the three loaders that JoinRenderLayer assigns and also the ones for models and
    // particles, so a missing installer shows up here too.
    const ResourceLoaders& r = GetResourceLoaders();
    u.Check("ResourceLoaders.renderStarted", r.renderStarted);
    u.Check("ResourceLoaders.findModel", r.findModel);
    u.Check("ResourceLoaders.loadModel", r.loadModel);
    u.Check("ResourceLoaders.registerShaderOrTexture", r.registerShaderOrTexture);
    u.Check("ResourceLoaders.registerParticleScript", r.registerParticleScript);
    u.Check("ResourceLoaders.freeAllModels", r.freeAllModels);
    u.Check("ResourceLoaders.freeAllParticleSystems", r.freeAllParticleSystems);
    u.Check("ResourceLoaders.clearShaderRegistrations", r.clearShaderRegistrations);
    u.Check("ResourceLoaders.freeAllTextures", r.freeAllTextures);

    // Without a client its interface, dialog and frame members are skipped and not reported, so an
    // empty result then says nothing about them.
    if (Client* client = GetClient()) {
        const InterfaceServices& i = client->GetInterface().GetServices();
        u.Check("InterfaceServices.renderViewSize", i.renderViewSize);
        u.Check("InterfaceServices.occlusionVisibility", i.occlusionVisibility);
        u.Check("InterfaceServices.setLightDirection", i.setLightDirection);
        u.Check("InterfaceServices.setLights", i.setLights);
        u.Check("InterfaceServices.loginConsolePrintNoConnect", i.loginConsolePrintNoConnect);
        u.Check("InterfaceServices.loginAnswerShowText", i.loginAnswerShowText);
        u.Check("InterfaceServices.setWindowTitle", i.setWindowTitle);
        u.Check("InterfaceServices.addCrashUserInfo", i.addCrashUserInfo);
        u.Check("InterfaceServices.cursorPosition", i.cursorPosition);
        u.Check("InterfaceServices.windowSize", i.windowSize);
        u.Check("InterfaceServices.markerRelations.friendlyNations", i.markerRelations.friendlyNations);
        u.Check("InterfaceServices.markerRelations.clansHostile", i.markerRelations.clansHostile);
        u.Check("InterfaceServices.markerRelations.hasPartyMark", i.markerRelations.hasPartyMark);
        u.Check("InterfaceServices.markerRelations.isInZone", i.markerRelations.isInZone);
        u.Check("InterfaceServices.robotKind", i.robotKind);

        // The dialog system may be absent even when the client exists. Of its services only the
        // chat command one is checked.
        if (client->dialogSystem != nullptr) {
            const DialogClientServices& d = client->dialogSystem->GetClientServices();
            u.Check("DialogClientServices.acceptingChatCommands", d.acceptingChatCommands);
        }

        const ClientFrameHooks& f = client->GetFrameHooks();
        u.Check("ClientFrameHooks.dialogSystemUpdate", f.dialogSystemUpdate);
        u.Check("ClientFrameHooks.dialogSystemDraw", f.dialogSystemDraw);
        u.Check("ClientFrameHooks.purgeWatchList", f.purgeWatchList);
        u.Check("ClientFrameHooks.tickInterfaceObjects", f.tickInterfaceObjects);
        u.Check("ClientFrameHooks.purgeSkinCache", f.purgeSkinCache);
        u.Check("ClientFrameHooks.processLoadedModels", f.processLoadedModels);
        u.Check("ClientFrameHooks.processLoadedTextures", f.processLoadedTextures);
    }

    // Just the particle layer's two hooks and the terrain's; the others in this set may stay
    // empty.
    const SceneBackendHooks& s = r_GetSceneBackendHooks();
    u.Check("SceneBackendHooks.drawParticleSystem", s.drawParticleSystem);
    u.Check("SceneBackendHooks.particleShader", s.particleShader);
    u.Check("SceneBackendHooks.terrainLayerCount", s.terrainLayerCount);

    // A single function and not a set, so the getter's result is checked directly.
    u.Check("NotifyClientPresence", GetNotifyClientPresence());

    const CameraDistanceServices& c = GetCameraDistanceServices();
    u.Check("CameraDistanceServices.minimum", c.minimum);
    u.Check("CameraDistanceServices.maximum", c.maximum);
    u.Check("CameraDistanceServices.store", c.store);

    // The launcher at the top of the game installs it.
    u.Check("ClientLauncherServices.CreateHeroShortcut", GetClientLauncherServices().CreateHeroShortcut);
    // This member and the one above are set outside JoinProgramServices, so both are listed when
    // the check runs before the launcher has installed them.
    u.Check("ClientLauncherServices.pendingDownloadInfo", GetClientLauncherServices().pendingDownloadInfo);

    return u.names;
}

// Logs one line for each empty member and returns their number: with two members missing it writes
// two lines and returns 2, and 0 means that nothing checked was empty. It only reports; the caller
// decides what follows.
std::size_t ReportUnjoinedServices() {
    const std::vector<std::string> names = FindUnjoinedServices();
    for (const std::string& name : names) {
        engine::log("unjoined service: %s", name.c_str());
    }
    return names.size();
}
