/*
 * Keeps the player's options: it reads them from the settings store, fills gaps with defaults that
 * depend on the machine, and writes them back. Load first collects the machine facts and derives a
 * GPU class, then runs its steps in a fixed order because later defaults depend on earlier values.
 * Several options exist twice, as the chosen value that Save writes and as a copy in effect taken
 * at load. The remembered login goes its own way, through a protected file instead of the
 * settings. Two functions installed from outside, one for the login keys and one for the particle
 * count, sit behind mutexes and are copied out before they are called. The last part decides on
 * effects and frame-buffer sizes from the loaded options.
 */
#include "classes/client/client_options.h"

#include "classes/common/client_services.h"
#include "classes/common/keyboard_tables.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "engine/platform/user_default.h"
#include "os/protected_store.h"
#include "os/screen.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>

// Sections: tables; machine facts; GPU class and defaults; key bindings;
// Load; Save; the remembered login; effects and frame buffers.

// ---- Tables

const std::array<KeyBinding, kKeyBindingCount> kKeyBindings = {{
    {"Keyboard:AutoAim", 124},
    {"Keyboard:AutoCollect", 139},
    {"Keyboard:AutoRepair", 148},
    {"Keyboard:AutoEnergy", 144},
    {"Keyboard:Map", 136},
    {"Keyboard:ParamsHero", 131},
    {"Keyboard:ParamsRobot", 141},
    {"Keyboard:Quests", 8},
    {"Keyboard:Help", 47},
    {"Keyboard:InvCargo", 132},
    {"Keyboard:InvInst", 138},
    {"Keyboard:Stop", 59},
    {"Keyboard:AttackRadius", 147},
    {"Keyboard:AttachContainer", 149},
    {"Keyboard:EditChat", 164},
    {"Keyboard:NextBullets1", 140},
    {"Keyboard:NextBullets2", 146},
    {"Keyboard:Action", 128},
    {"Keyboard:AttackPlayer", 123},
    {"Keyboard:HideNicks", 137},
    {"Keyboard:ChangeMovement", 143},
    {"Keyboard:UseWeapon1", 77},
    {"Keyboard:UseWeapon2", 78},
    {"Keyboard:ChangeWeapon34", 79},
    {"Keyboard:ChangeWeapon56", 81},
    {"Keyboard:AutoFire", 80},
    {"Keyboard:AutoAim_WASD", 82},
    {"Keyboard:NextBullets2_WASD", 129},
    {"Keyboard:ScreenShot", 3},
    {"Keyboard:ChangeWeapon78", 83},
    {"Keyboard:MotionDance", 134},
    {"Keyboard:MotionJump", 133},
}};

// ResolveKeyBindings refuses any set of bindings that touches one of these. The default codes
// above must stay clear of them and of one another, or even untouched bindings would count as a
// conflict.
const std::array<std::int32_t, kReservedKeyCount> kReservedKeyCodes = {12, 16, 14, 48, 26, 119, 27, 121, 6};

// A name's position here is its index in screenshotFlags, so the two arrays must keep the same
// length and order.
const std::array<const char*, ClientOptions::kScreenshotFlagCount> ClientOptions::kScreenshotFlagNames = {
    "ui",  "head", "terrain",  "skybox", "objects", "active", "msaa16", "msaa8", "msaa4",  "msaa2", "png",
    "jpg", "tga",  "tgaToPng", "x0",     "x2",      "x4",     "x8",     "x16",   "layers", "black",
};

namespace {

// Settings keys, in the order Load reads them.
constexpr const char* kShowFpsKey = "ShowFps";
constexpr const char* kFrameBufferScaleKey = "Render:FrameBufferScale";
constexpr const char* kMusicVolumeKey = "MusicVolume";
constexpr const char* kSoundVolumeKey = "SoundVolume";
constexpr const char* kAntialiasingKey = "AntialiasingLevel";
constexpr const char* kMonitorKey = "Window:MonitorNum";
constexpr const char* kAnisotropyKey = "AnisotropyLevel";
constexpr const char* kResolutionWidthKey = "ResolutionWidth";
constexpr const char* kResolutionHeightKey = "ResolutionHeight";
constexpr const char* kShowHeadObjectsKey = "ShowHeadObjects";
constexpr const char* kAttackRadiusKey = "AttackRadius";
constexpr const char* kDisableSnowKey = "DisableSnow";
// Written by Save but not read by Load, which starts with the panel shown.
constexpr const char* kControlsPanelKey = "Game:ControlsPanel";
constexpr const char* kMoveTypeKey = "MoveType";
constexpr const char* kEnableDebugKey = "EnableDebug";
constexpr const char* kDisableSoundKey = "DisableSound";
constexpr const char* kDisableColorKey = "DisableColor";
constexpr const char* kDisableEffectKey = "DisableEffect";
// Written by Save for the record; Load derives the option from the asset marker instead.
constexpr const char* kDisableDetailKey = "DisableDetail";
constexpr const char* kFullScreenKey = "FullScreen";
constexpr const char* kDisableVSyncKey = "DisableVSync";
constexpr const char* kDisableLightKey = "Render:DisableLight";
constexpr const char* kUseMinFpsKey = "UseMinFps";
constexpr const char* kFpsKey = "Render:FPS";
constexpr const char* kSystemNotificationKey = "Chat:SystemNotification";
constexpr const char* kAutoSaveKey = "Chat:AutoSaveTimeSeconds";
constexpr const char* kRenderRangeKey = "RenderRange";
constexpr const char* kRenderRangeActiveKey = "RenderRangeActive";
constexpr const char* kCameraZKey = "CameraZ";
constexpr const char* kGammaKey = "Render:Shader:Gamma";
constexpr const char* kLightScaleKey = "Render:LightScale";
constexpr const char* kLastEmailKey = "LastEmail";
// The place of a login kept in clear: loadLogin accepts a value found here, and saving or
// forgetting the login deletes it.
constexpr const char* kLicenseKeyKey = "LicenseKey";
constexpr const char* kControlKey = "Game:Control";
constexpr const char* kLanguageCodeKey = "LanguageCode";
constexpr const char* kQualityKey = "Render:QualityGraphics";
constexpr const char* kCargoTypeKey = "Game:InvCargoType";
// The spelling is part of the stored settings; changing it would cut off the values already saved
// under it.
constexpr const char* kGpuCacheKey = "Render:CahedMemoryGPUMax2";
constexpr const char* kAllEffectKey = "Render:AllEffect";
constexpr const char* kDisableNormal2Key = "Render:DisableNormal2";
constexpr const char* kTerrainLayersKey = "Render:Terrain:Layers";
constexpr const char* kTerrainNormalKey = "Render:Terrain:Normal";
constexpr const char* kTerrainPbrKey = "Render:Terrain:Pbr";
constexpr const char* kShadowQualityKey = "Render:QualityShadow";
constexpr const char* kColorSetKey = "Game:Colors:MySet";
constexpr const char* kWindowXKey = "WinPosX";
constexpr const char* kWindowYKey = "WinPosY";
// Only read here, by saveWindowPosition, where 0 makes the position fall back to the reset one.
constexpr const char* kBorderKey = "Window:Border";
constexpr const char* kAssetsAsOriginalKey = "Network:AssetsAsOriginal";

// Used when no control scheme is stored; loadLogin compares it with kControlNames like a stored
// name.
constexpr const char* kDefaultControlName = "WASD";
constexpr const char* kMonitorsFileName = ".monitors";
constexpr const char* kUnnamedMonitor = "ERROR";

// Defaults and repairs.
constexpr std::int32_t kDefaultVolumePercent = 50;
constexpr std::int32_t kDefaultAntialiasing = 4;
constexpr std::int32_t kDefaultAnisotropy = 8;
constexpr std::int32_t kStrongGpuAnisotropy = 16;
constexpr std::int32_t kDefaultAutoSaveSeconds = 600;
// Positive intervals below this are raised to it; 0 and negative values are left alone.
constexpr std::int32_t kMinAutoSaveSeconds = 60;
constexpr float kDefaultRenderRange = 0.25f;
constexpr float kStrongGpuRenderRange = 0.6f;
constexpr float kDefaultRenderRangeActive = 1.0f;
constexpr float kDefaultCameraDistance = 1000.0f;
constexpr float kDefaultGamma = 0.7f;
// The default gamma when lighting is disabled; a stored gamma takes precedence over both defaults.
constexpr float kUnlitGamma = 0.4f;
constexpr float kDefaultLightScale = 1.0f;
constexpr std::int32_t kDefaultQuality = 2;
constexpr std::int32_t kStrongGpuQuality = 4;
// From this graphics quality up, all effects default to on: the ordinary default of 2 leaves them
// off, the strong default of 4 turns them on.
constexpr std::int32_t kAllEffectsQuality = 3;
constexpr std::int32_t kCargoTypeMax = 3;
// Shadow defaults by GPU class; a graphics quality of 0 overrides them with 0.
constexpr std::int32_t kShadowQualityOrdinary = 5;
constexpr std::int32_t kShadowQualityStrong = 6;
constexpr std::int32_t kShadowQualityVeryStrong = 7;
constexpr std::int32_t kDefaultColorSet = 0x4600FF00;
// Shadows need GL 3.0 (compared against 2.9 so that a version parsed as
// 2.99999 still counts).
constexpr float kShadowMinGlVersion = 2.9f;
// Written for both x and y when the window position is to be reset.
constexpr std::int32_t kResetWindowPosition = 40;
// Video memory is reported in KiB, and 1024 * 1024 of them make one GiB.
constexpr float kKibPerGib = 1024.0f * 1024.0f;
constexpr float kStrongGpuMinGib = 2.0f;     // strong above this
constexpr float kVeryStrongGpuMinGib = 3.0f; // very strong from this
// Looked for anywhere in the renderer's name; a match makes the GPU ordinary whatever memory it
// reports.
constexpr const char* kSharedMemoryRenderer = "Intel";
// Desktop widths of the window size defaults.
constexpr std::int32_t kSmallDesktopWidth = 1280;
constexpr std::int32_t kLargeDesktopWidth = 1920;
constexpr std::int32_t kMediumWindowWidth = 1280;
constexpr std::int32_t kMediumWindowHeight = 720;
constexpr std::int32_t kLargeWindowWidth = 1920;
constexpr std::int32_t kLargeWindowHeight = 1080;
// Frame-buffer scales: 1 the window's size, 2 two thirds, 3 to 7 a divisor
// of scale - 1, 8 to 11 a multiple of 2^(scale - 7).
constexpr std::int32_t kScaleSame = 1;
constexpr std::int32_t kScaleTwoThirds = 2;
constexpr std::int32_t kScaleDivideFirst = 3;
constexpr std::int32_t kScaleDivideLast = 7;
constexpr std::int32_t kScaleMultiplyLast = 11;
constexpr float kTwoThirdsDivisor = 1.5f;
// GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT.
constexpr GLenum kMaxAnisotropyName = 0x84FF;
// Three-dimensional textures are part of OpenGL from 1.2; below that the extension must be
// present.
constexpr float kTexture3DMinGlVersion = 1.2f;

// Answers every read with its default and drops every write, so that the
// options still get their defaults when there is no settings store (no
// writable folder).
class DefaultsOnlySettings final : public engine::UserDefault {
public:
    bool getBool(const char*, bool value) override { return value; }
    std::int32_t getInteger(const char*, std::int32_t value) override { return value; }
    float getFloat(const char*, float value) override { return value; }
    double getDouble(const char*, double value) override { return value; }
    std::string getString(const char*, const std::string& value) override { return value; }
    engine::Data getData(const char*, const engine::Data& value) override { return value; }
    void setBool(const char*, bool) override {}
    void setInteger(const char*, std::int32_t) override {}
    void setFloat(const char*, float) override {}
    void setDouble(const char*, double) override {}
    void setString(const char*, const std::string&) override {}
    void setData(const char*, const engine::Data&) override {}
    void flush() override {}
    void deleteValue(const char*) override {}
};

engine::UserDefault& settings() {
    // Asked anew at each call, so a store that appears later is picked up; until then reads give
    // defaults and writes are dropped.
    if (engine::UserDefault* store = engine::UserDefault::getInstance()) {
        return *store;
    }
    static DefaultsOnlySettings defaultsOnly;
    return defaultsOnly;
}

// Gives the table's size for an unknown name. The callers here index screenshotFlags with the
// result unchecked, so they must pass only names from the table.
std::size_t screenshotFlagIndex(const char* name) {
    const auto& names = ClientOptions::kScreenshotFlagNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The std::string makes this a comparison of text; two plain pointers would compare
        // addresses.
        if (std::string(names[i]) == name) {
            return i;
        }
    }
    return names.size();
}

// The mutex guards the function object, not the call: CanShowEffect copies it under the lock and
// calls the copy after releasing it.
struct LiveParticleState {
    std::mutex mutex;
    LiveParticleSystemCount count;
};

LiveParticleState& liveParticles() {
    // Built on first use, so a count may be installed during another file's static initialisation.
    static LiveParticleState state;
    return state;
}

struct LoginKeysState {
    std::mutex mutex;
    RememberedLoginKeysSource source;
};

// Holds the installed source of the login keys, built on first use like the particle state.
LoginKeysState& loginKeys() {
    static LoginKeysState state;
    return state;
}

os::ProtectedStore rememberedLoginStore() {
    RememberedLoginKeysSource source;
    {
        // The lock covers only the copy. Calling the source while holding it would deadlock if the
        // source installed another one.
        std::lock_guard<std::mutex> lock(loginKeys().mutex);
        source = loginKeys().source;
    }
    // An installed source names the path and both ids of the store. Without one, the file lies in
    // the writable folder and the store is made for the current user.
    if (source) {
        RememberedLoginKeys keys = source();
        return os::ProtectedStore(keys.path, keys.machineId, keys.userId);
    }
    std::string folder = engine::FileUtils::getInstance()->getWritablePath();
    // A separator is added only when the folder lacks one; an empty folder stays empty and gives a
    // bare file name.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return os::ProtectedStore::forCurrentUser(folder + kRememberedLoginFileName);
}

} // namespace

// ---- Machine facts

namespace {

// Gives 0 when neither extension is present, because the query below is an error in OpenGL without
// them. It needs a current context.
float driverMaxAnisotropy(const engine::Configuration& configuration) {
    if (!configuration.hasGLExtension("GL_EXT_texture_filter_anisotropic") &&
        !configuration.hasGLExtension("GL_ARB_texture_filter_anisotropic")) {
        return 0.0f;
    }
    // Starts at 0 so that a query that writes nothing reads as "unknown", which loadDisplay
    // answers with the GPU class's default.
    GLfloat maximum = 0.0f;
    glGetFloatv(kMaxAnisotropyName, &maximum);
    return maximum;
}

engine::GLViewImpl* desktopView() {
    // Does not create a director just to ask for its window. The cast gives null for a missing
    // view or one of another kind.
    engine::Director* director = engine::Director::getInstanceIfExists();
    return director != nullptr ? dynamic_cast<engine::GLViewImpl*>(director->getOpenGLView()) : nullptr;
}

std::vector<std::optional<std::string>> windowLibraryMonitors() {
    std::vector<std::optional<std::string>> names;
    // GLFW answers monitor queries only after its initialisation; before it the list is empty, and
    // writeMonitorList then writes nothing.
    if (!engine::GLViewImpl::isGlfwInitialized()) {
        return names;
    }
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
        const char* name = glfwGetMonitorName(monitors[i]);
        // A monitor without a name still takes its place, so that each index in the list stays the
        // monitor's number.
        names.push_back(name != nullptr ? std::optional<std::string>(name) : std::nullopt);
    }
    return names;
}

WindowFacts desktopWindowFacts() {
    WindowFacts facts;
    engine::GLViewImpl* view = desktopView();
    GLFWwindow* window = view != nullptr ? view->getWindow() : nullptr;
    // Without a window the facts keep their initial values, and hasWindow tells callers not to use
    // the position.
    if (window == nullptr) {
        return facts;
    }
    facts.hasWindow = true;
    // The frame buffer's size is in pixels and can differ from the window's size on scaled
    // displays; GetFrameBufferSize starts from it.
    glfwGetFramebufferSize(window, &facts.pixelWidth, &facts.pixelHeight);
    glfwGetWindowPos(window, &facts.x, &facts.y);
    facts.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0;
    return facts;
}

} // namespace

// Takes a snapshot of the machine, all but the window, and so must run once the OpenGL context and
// configuration are ready.
MachineFacts MachineFactsFromEngine() {
    MachineFacts facts;
    const engine::Configuration& configuration = *engine::Configuration::getInstance();
    facts.videoMemoryKilobytes = configuration.getVideoMemoryKilobytes();
    // Zero or less means that the driver told nothing, and ClassifyGpu then assumes an ordinary
    // GPU.
    facts.hasVideoMemoryInfo = facts.videoMemoryKilobytes > 0;
    facts.rendererName = configuration.getValue("gl.renderer", engine::Value("")).asString();
    facts.glVersion = configuration.getValue("gl.version.float", engine::Value(0.0f)).asFloat();
    facts.hasTexture3D = facts.glVersion >= kTexture3DMinGlVersion || configuration.hasGLExtension("GL_EXT_texture3D");
    facts.maxAnisotropy = driverMaxAnisotropy(configuration);
    // A failed query sets both sides to 0, so that no half-filled size reaches the window
    // defaults.
    if (!os::primaryScreenSize(&facts.desktopWidth, &facts.desktopHeight)) {
        facts.desktopWidth = 0;
        facts.desktopHeight = 0;
    }
    facts.monitorNames = windowLibraryMonitors();
    facts.hasAssetScaleMarker = HasAssetScaleMarker();
    facts.updatesSkipped = IsUpdateSkipped();
    // The function itself is stored, not its result: the window moves and changes size, so
    // saveWindowPosition and GetFrameBufferSize ask again each time.
    facts.window = desktopWindowFacts;
    return facts;
}

// ---- GPU class and defaults

GpuClass ClassifyGpu(const MachineFacts& facts) {
    if (!facts.hasVideoMemoryInfo) {
        return GpuClass::kOrdinary;
    }
    const float gib = static_cast<float>(facts.videoMemoryKilobytes) / kKibPerGib;
    // Exactly 2 GiB (2097152 KiB) is still ordinary. 2.5 GiB is strong and exactly 3 GiB (3145728
    // KiB) is very strong, unless the renderer's name marks shared memory.
    if (gib <= kStrongGpuMinGib || facts.rendererName.find(kSharedMemoryRenderer) != std::string::npos) {
        return GpuClass::kOrdinary;
    }
    return gib >= kVeryStrongGpuMinGib ? GpuClass::kVeryStrong : GpuClass::kStrong;
}

void DefaultResolutionForDesktop(std::int32_t desktopWidth, std::int32_t desktopHeight, std::int32_t& width,
                                 std::int32_t& height) {
    // A 1024x768 desktop gives its own size; widths from 1280 to 1920, both included, give
    // 1280x720; a width of 2560 gives 1920x1080. Only the width decides, and an unknown desktop of
    // 0 by 0 gives 0 by 0.
    if (desktopWidth < kSmallDesktopWidth) {
        width = desktopWidth;
        height = desktopHeight;
    } else if (desktopWidth <= kLargeDesktopWidth) {
        width = kMediumWindowWidth;
        height = kMediumWindowHeight;
    } else {
        width = kLargeWindowWidth;
        height = kLargeWindowHeight;
    }
}

// ---- Key bindings

std::array<std::int32_t, kKeyBindingCount> ResolveKeyBindings(const std::array<std::int32_t, kKeyBindingCount>& current,
                                                              const std::array<std::string, kKeyBindingCount>& names) {
    std::array<std::int32_t, kKeyBindingCount> wanted = current;
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        // An empty name or one that KeyCodeFromName turns into 0 leaves the action on its current
        // key.
        const std::int32_t code = names[i].empty() ? 0 : KeyCodeFromName(names[i]);
        if (code != 0) {
            wanted[i] = code;
        }
    }
    // One set of the reserved keys and the wanted ones: any overlap means a
    // reserved key or a key taken twice, and then none of the choices hold.
    std::set<std::int32_t> taken(kReservedKeyCodes.begin(), kReservedKeyCodes.end());
    // The whole set is tested after all the choices are applied, so two actions may swap keys. If
    // AutoAim asks for 139 while AutoCollect still holds it, the second insertion fails and the
    // current bindings come back unchanged.
    for (std::int32_t code : wanted) {
        if (!taken.insert(code).second) {
            return current;
        }
    }
    return wanted;
}

// ---- ClientOptions: construction and Load

ClientOptions::ClientOptions() {
    // The parts a screenshot shows and the PNG format are on from the start; loadDisplay adds the
    // flag for the antialiasing level.
    for (const char* name : {"ui", "head", "terrain", "skybox", "objects", "active", "png"}) {
        screenshotFlags[screenshotFlagIndex(name)] = 1;
    }
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        // The defaults must be in place before Load, since loadKeyBindings falls back on the codes
        // held here.
        keyCodes[i] = kKeyBindings[i].defaultCode;
    }
}

ClientOptions::~ClientOptions() {
    // loadLogin installed a function that holds this object's address; it must be withdrawn before
    // the object goes. An object that was never loaded installed none and must not remove
    // another's.
    if (loaded_) {
        SetLoadedClientOptionsSource(nullptr);
    }
}

void ClientOptions::Load() {
    Load(MachineFactsFromEngine());
}

// The order of the steps matters: the GPU class comes before the defaults that use it, and
// loadFlags before loadFloats and loadQuality, whose gamma, terrain and shadow values depend on
// whether lighting is disabled.
void ClientOptions::Load(MachineFacts facts) {
    facts_ = std::move(facts);
    IsUiEditorMode(); // fixed for the process from here on
    overlayMode = settings().getInteger(kShowFpsKey, 0);
    frameBufferScale = settings().getInteger(kFrameBufferScaleKey, 0);
    gpuClass_ = ClassifyGpu(facts_);
    loadDisplay();
    loadFlags();
    loadFloats();
    loadLogin();
    loadQuality();
    loadKeyBindings();
}

void ClientOptions::loadDisplay() {
    const bool strong = gpuClass_ != GpuClass::kOrdinary;
    musicVolume = settings().getInteger(kMusicVolumeKey, kDefaultVolumePercent);
    soundVolume = settings().getInteger(kSoundVolumeKey, kDefaultVolumePercent);
    antialiasingLevel = settings().getInteger(kAntialiasingKey, kDefaultAntialiasing);
    // Only 2, 4, 8 and 16 have a screenshot flag; any other stored level sets none but stays the
    // antialiasing level.
    const char* msaaFlag = antialiasingLevel == 2    ? "msaa2"
                           : antialiasingLevel == 4  ? "msaa4"
                           : antialiasingLevel == 8  ? "msaa8"
                           : antialiasingLevel == 16 ? "msaa16"
                                                     : nullptr;
    if (msaaFlag != nullptr) {
        screenshotFlags[screenshotFlagIndex(msaaFlag)] = 1;
    }
    monitorNumber = settings().getInteger(kMonitorKey, 0);
    // The class default, 16 or 8, holds only while the driver's maximum is unknown. A known
    // maximum becomes the default itself, cut at 1024 so that the conversion to an integer stays
    // in range.
    std::int32_t anisotropy = strong ? kStrongGpuAnisotropy : kDefaultAnisotropy;
    if (facts_.maxAnisotropy > 0.0f) {
        anisotropy = static_cast<std::int32_t>(std::min(facts_.maxAnisotropy, 1024.0f));
    }
    anisotropyLevel = settings().getInteger(kAnisotropyKey, anisotropy);
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Computed even when a size is stored, as the settings need a default at hand; width and
    // height are stored and replaced separately.
    DefaultResolutionForDesktop(facts_.desktopWidth, facts_.desktopHeight, width, height);
    windowWidth = settings().getInteger(kResolutionWidthKey, width);
    windowHeight = settings().getInteger(kResolutionHeightKey, height);
}

void ClientOptions::loadFlags() {
    showHeadObjects = settings().getBool(kShowHeadObjectsKey, true);
    showAttackRadius = settings().getBool(kAttackRadiusKey, true);
    snowDisabled = settings().getBool(kDisableSnowKey, false);
    // Set without asking the settings, so each load starts with the panel shown whatever was
    // saved.
    controlsPanelShown = true;
    moveType = settings().getBool(kMoveTypeKey, true);
    debugEnabled = settings().getBool(kEnableDebugKey, false);
    soundDisabled = settings().getBool(kDisableSoundKey, false);
    colorDisabled = settings().getBool(kDisableColorKey, false);
    effectsDisabled = settings().getBool(kDisableEffectKey, false);
    // Follows from the asset marker among the machine facts; the stored setting has no say.
    detailDisabled = !facts_.hasAssetScaleMarker;
    fullScreen = settings().getBool(kFullScreenKey, false);
    vsyncDisabled = settings().getBool(kDisableVSyncKey, true);
    lightingDisabled = settings().getBool(kDisableLightKey, false);
    // The copy in effect is fixed at load. Save writes the chosen value, so a later change to that
    // one can wait for the next load.
    lightingDisabledInEffect = lightingDisabled;
    useMinFps = settings().getBool(kUseMinFpsKey, false);
    targetFps = settings().getInteger(kFpsKey, 0);
    systemNotifications = settings().getBool(kSystemNotificationKey, true);
    chatAutoSaveSeconds = settings().getInteger(kAutoSaveKey, kDefaultAutoSaveSeconds);
    // A stored 30 becomes 60, while 0 or a negative value passes through unchanged.
    if (chatAutoSaveSeconds > 0 && chatAutoSaveSeconds < kMinAutoSaveSeconds) {
        chatAutoSaveSeconds = kMinAutoSaveSeconds;
    }
}

void ClientOptions::loadFloats() {
    const bool strong = gpuClass_ != GpuClass::kOrdinary;
    renderRange = settings().getFloat(kRenderRangeKey, strong ? kStrongGpuRenderRange : kDefaultRenderRange);
    renderRangeActive = settings().getFloat(kRenderRangeActiveKey, kDefaultRenderRangeActive);
    cameraDistance = settings().getFloat(kCameraZKey, kDefaultCameraDistance);
    // Reads lightingDisabled, which loadFlags must have set by now: the default is 0.4 without
    // lighting and 0.7 with it.
    shaderGamma = settings().getFloat(kGammaKey, lightingDisabled ? kUnlitGamma : kDefaultGamma);
    lightScale = settings().getFloat(kLightScaleKey, kDefaultLightScale);
    // NaN fails both tests and becomes the default.
    if (!(lightScale >= 0.0f && lightScale <= 1.0f)) {
        // So 1.7 becomes 1 and -0.2 becomes 0.
        lightScale = lightScale > 1.0f ? 1.0f : (lightScale < 0.0f ? 0.0f : kDefaultLightScale);
    }
}

void ClientOptions::loadLogin() {
    lastLoginName = settings().getString(kLastEmailKey, "");
    // Loaded into a local first, so that anything but kFound leaves rememberedLoginProof as it
    // was.
    std::string proof;
    if (rememberedLoginStore().load(proof) == os::ProtectedLoad::kFound) {
        rememberedLoginProof = proof;
    }
    // A login remembered by an older build sits in the settings in clear.
    // It is still accepted (when the protected file has none) and moves to
    // the protected file at the next save.
    const std::string legacy = settings().getString(kLicenseKeyKey, "");
    // Noted even when the protected file already gave a proof; saveLogin reads this flag to decide
    // on the move to the protected file.
    legacyLoginFound_ = !legacy.empty();
    if (legacyLoginFound_ && rememberedLoginProof.empty()) {
        rememberedLoginProof = legacy;
    }
    if (!legacyLoginFound_) {
        settings().deleteValue(kLicenseKeyKey); // the getter stored its default
    }
    const std::string control = settings().getString(kControlKey, kDefaultControlName);
    // Only the two keyboard schemes are matched by name; any other text, unknown ones included,
    // means the mouse.
    controlScheme = control == kControlNames[kControlWasd]     ? kControlWasd
                    : control == kControlNames[kControlArrows] ? kControlArrows
                                                               : kControlMouse;
    languageCode = GetLanguageCode();
    windowPositionReset = false;
    loaded_ = true;
    // The function reads the three fields at the time of the call, so it reports later changes
    // too. loadFlags has already filled them, and the destructor withdraws the function.
    SetLoadedClientOptionsSource([this]() { return LoadedClientOptions{snowDisabled, targetFps, useMinFps}; });
}

void ClientOptions::loadQuality() {
    const bool strong = gpuClass_ != GpuClass::kOrdinary;
    graphicsQuality = settings().getInteger(kQualityKey, strong ? kStrongGpuQuality : kDefaultQuality);
    graphicsQualityInEffect = graphicsQuality;
    lowestQuality = graphicsQualityInEffect == 0;
    // Types run from 0 to 3; a stored value outside that range falls back to 0.
    cargoInventoryType = settings().getInteger(kCargoTypeKey, 0);
    if (cargoInventoryType < 0 || cargoInventoryType > kCargoTypeMax) {
        cargoInventoryType = 0;
    }
    gpuMemoryCacheLimit = settings().getBool(kGpuCacheKey, true);
    // The default follows the quality just read, not the GPU class, so a strong GPU set to quality
    // 1 starts without all effects.
    allEffects = settings().getBool(kAllEffectKey, graphicsQuality >= kAllEffectsQuality);
    normal2Disabled = settings().getBool(kDisableNormal2Key, false);
    // Disabled lighting switches normal maps off as well, without touching the option that Save
    // writes.
    normalMapsOffInEffect = normal2Disabled || lightingDisabledInEffect;
    // Terrain layers default to on only where three-dimensional textures exist; a stored choice is
    // taken as it is.
    terrainLayers = settings().getBool(kTerrainLayersKey, facts_.hasTexture3D);
    terrainLayersInEffect = terrainLayers;
    terrainNormal = settings().getBool(kTerrainNormalKey, !lightingDisabled);
    terrainNormalInEffect = terrainNormal;
    terrainPbr = settings().getBool(kTerrainPbrKey, !lightingDisabled);
    terrainPbrInEffect = terrainPbr;
    // With a graphics quality above 0 the default is 5, 6 or 7 by GPU class; quality 0 gives 0
    // even on a very strong GPU.
    std::int32_t shadowDefault = kShadowQualityOrdinary;
    if (graphicsQuality == 0) {
        shadowDefault = 0;
    } else if (gpuClass_ == GpuClass::kVeryStrong) {
        shadowDefault = kShadowQualityVeryStrong;
    } else if (gpuClass_ == GpuClass::kStrong) {
        shadowDefault = kShadowQualityStrong;
    }
    shadowQuality = settings().getInteger(kShadowQualityKey, shadowDefault);
    shadowQualityInEffect = shadowQuality;
    ownColorSet = settings().getInteger(kColorSetKey, kDefaultColorSet);
    // Any one cause is enough: with OpenGL 2.1 shadows are off even at quality 7. The stored
    // quality stays untouched, so it counts again on a machine that can show them.
    shadowsOff = facts_.glVersion < kShadowMinGlVersion || lightingDisabledInEffect || shadowQualityInEffect == 0;
}

void ClientOptions::loadKeyBindings() {
    std::array<std::string, kKeyBindingCount> names;
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        // The default is the name of the current key, so an action with nothing stored resolves to
        // the key it already has.
        names[i] = settings().getString(kKeyBindings[i].settingsKey, KeyNameFromCode(keyCodes[i]));
    }
    keyCodes = ResolveKeyBindings(keyCodes, names);
}

// ---- Save

void ClientOptions::Save(bool rememberLogin) {
    // The chosen values are written, not the copies in effect, so a change made during the session
    // is what the next Load finds.
    engine::UserDefault& store = settings();
    store.setInteger(kShowFpsKey, overlayMode);
    store.setInteger(kFrameBufferScaleKey, frameBufferScale);
    store.setInteger(kMusicVolumeKey, musicVolume);
    store.setInteger(kSoundVolumeKey, soundVolume);
    store.setInteger(kAntialiasingKey, antialiasingLevel);
    store.setInteger(kMonitorKey, monitorNumber);
    store.setInteger(kAnisotropyKey, anisotropyLevel);
    store.setInteger(kResolutionWidthKey, windowWidth);
    store.setInteger(kResolutionHeightKey, windowHeight);
    store.setBool(kShowHeadObjectsKey, showHeadObjects);
    store.setBool(kAttackRadiusKey, showAttackRadius);
    store.setBool(kDisableSnowKey, snowDisabled);
    store.setBool(kControlsPanelKey, controlsPanelShown);
    store.setBool(kMoveTypeKey, moveType);
    store.setBool(kEnableDebugKey, debugEnabled);
    store.setBool(kDisableSoundKey, soundDisabled);
    store.setBool(kDisableColorKey, colorDisabled);
    store.setBool(kDisableEffectKey, effectsDisabled);
    store.setBool(kDisableDetailKey, detailDisabled);
    store.setBool(kFullScreenKey, fullScreen);
    store.setBool(kDisableVSyncKey, vsyncDisabled);
    store.setBool(kDisableLightKey, lightingDisabled);
    store.setBool(kUseMinFpsKey, useMinFps);
    store.setInteger(kFpsKey, targetFps);
    store.setBool(kSystemNotificationKey, systemNotifications);
    store.setInteger(kAutoSaveKey, chatAutoSaveSeconds);
    store.setFloat(kRenderRangeKey, renderRange);
    store.setFloat(kRenderRangeActiveKey, renderRangeActive);
    store.setFloat(kCameraZKey, cameraDistance);
    store.setFloat(kGammaKey, shaderGamma);
    store.setFloat(kLightScaleKey, lightScale);
    // Must come before the flush below, because it deletes the clear login and may write the login
    // name in the same store.
    saveLogin(rememberLogin);
    const std::int32_t scheme =
        controlScheme >= kControlMouse && controlScheme <= kControlArrows ? controlScheme : kControlMouse;
    store.setString(kControlKey, kControlNames[scheme]);
    store.setString(kLanguageCodeKey, languageCode);
    store.setInteger(kQualityKey, graphicsQuality);
    store.setInteger(kCargoTypeKey, cargoInventoryType);
    store.setBool(kGpuCacheKey, gpuMemoryCacheLimit);
    store.setBool(kAllEffectKey, allEffects);
    store.setBool(kDisableNormal2Key, normal2Disabled);
    store.setBool(kTerrainLayersKey, terrainLayers);
    store.setBool(kTerrainNormalKey, terrainNormal);
    store.setBool(kTerrainPbrKey, terrainPbr);
    store.setInteger(kShadowQualityKey, shadowQuality);
    store.setInteger(kColorSetKey, ownColorSet);
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        // Keys are stored by name, the form that loadKeyBindings turns back into codes.
        store.setString(kKeyBindings[i].settingsKey, KeyNameFromCode(keyCodes[i]));
    }
    saveWindowPosition();
    store.deleteValue(kAssetsAsOriginalKey);
    // One flush after all the writes and deletions, the window position included.
    store.flush();
    // The monitor list is written only in full-screen mode or when updates are skipped.
    if (fullScreen || facts_.updatesSkipped) {
        writeMonitorList();
    }
}

void ClientOptions::saveWindowPosition() {
    engine::UserDefault& store = settings();
    // A requested reset or a stored border value of 0 writes 40 and 40 in place of the real
    // position. A missing border setting counts as 1.
    if (windowPositionReset || store.getInteger(kBorderKey, 1) == 0) {
        store.setInteger(kWindowXKey, kResetWindowPosition);
        store.setInteger(kWindowYKey, kResetWindowPosition);
        return;
    }
    // The facts may come without a window function; the default WindowFacts then leaves the stored
    // position alone.
    const WindowFacts window = facts_.window ? facts_.window() : WindowFacts{};
    // A minimised window's position is no place to open again.
    if (window.hasWindow && !window.iconified) {
        store.setInteger(kWindowXKey, window.x);
        store.setInteger(kWindowYKey, window.y);
    }
}

void ClientOptions::writeMonitorList() const {
    if (facts_.monitorNames.empty()) {
        return;
    }
    std::string text;
    for (std::size_t i = 0; i < facts_.monitorNames.size(); ++i) {
        const std::optional<std::string>& name = facts_.monitorNames[i];
        // One line per monitor, such as "#0 " and its name; a monitor without a name is listed as
        // "ERROR" so that the numbers still match.
        text += "#" + std::to_string(i) + " " + (name ? *name : kUnnamedMonitor) + "\r\n";
    }
    std::string path = engine::FileUtils::getInstance()->getWritablePath();
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += kMonitorsFileName;
    // Binary mode, because the text already ends its lines with \r\n and Windows would add a
    // second \r in text mode.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        engine::log("ClientOptions: cannot write %s", path.c_str());
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// ---- The remembered login

void SetRememberedLoginKeysSource(RememberedLoginKeysSource source) {
    // The new source counts from the next time a store is made, as rememberedLoginStore makes a
    // fresh one at each call. An empty source brings back the store in the writable folder.
    std::lock_guard<std::mutex> lock(loginKeys().mutex);
    loginKeys().source = std::move(source);
}

// The proof never goes into the settings file: a clear value left by an
// older build is deleted at every save, after it moved to the protected
// file.
void ClientOptions::saveLogin(bool rememberLogin) {
    settings().deleteValue(kLicenseKeyKey);
    // A login found in clear is moved even when the caller does not want the login remembered at
    // this save; only the login name is then left unwritten.
    const bool migrate = legacyLoginFound_ && !rememberedLoginProof.empty();
    if (rememberLogin) {
        settings().setString(kLastEmailKey, lastLoginName);
    }
    if (!rememberLogin && !migrate) {
        return;
    }
    const os::ProtectedStore store = rememberedLoginStore();
    // An empty proof clears the protected file, so that an earlier login does not outlast a save
    // that has none.
    const bool ok = rememberedLoginProof.empty() ? store.clear() : store.save(rememberedLoginProof);
    if (!ok) {
        engine::log("ClientOptions: the remembered login could not be written to %s", store.path().c_str());
    }
    legacyLoginFound_ = false;
}

// Writes the protected file at once instead of waiting for Save; an empty proof means the same as
// ForgetLogin.
void ClientOptions::RememberLogin(const std::string& proof) {
    rememberedLoginProof = proof;
    if (proof.empty()) {
        ForgetLogin();
        return;
    }
    const os::ProtectedStore store = rememberedLoginStore();
    if (!store.save(proof)) {
        engine::log("ClientOptions: the remembered login could not be written to %s", store.path().c_str());
    }
}

// Removes the proof from memory, the protected file and the settings, and flushes at once so that
// the deletion does not depend on a later Save. Resetting legacyLoginFound_ keeps that Save from
// treating the login as one to move.
void ClientOptions::ForgetLogin() {
    rememberedLoginProof.clear();
    legacyLoginFound_ = false;
    rememberedLoginStore().clear();
    settings().deleteValue(kLicenseKeyKey);
    settings().flush();
}

// ---- Effects and frame buffers

void SetLiveParticleSystemCount(LiveParticleSystemCount count) {
    // Guards against CanShowEffect copying the function while it is being replaced.
    std::lock_guard<std::mutex> lock(liveParticles().mutex);
    liveParticles().count = std::move(count);
}

// The pointer leads into this object's own array, so a caller can set the flag through it while
// the object lives. Null means that no flag has this name.
std::uint8_t* ClientOptions::FindScreenshotFlag(std::string_view name) {
    const auto& names = kScreenshotFlagNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i]) {
            return &screenshotFlags[i];
        }
    }
    return nullptr;
}

// An unknown name reads as not set, where FindScreenshotFlag would give null.
bool ClientOptions::IsScreenshotFlagSet(std::string_view name) const {
    const auto& names = kScreenshotFlagNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i]) {
            return screenshotFlags[i] != 0;
        }
    }
    return false;
}

bool ClientOptions::CanShowEffect() {
    // The order gives the switches their rank: disabled effects win over allEffects, and only when
    // neither decides are the live particle systems counted.
    if (effectsDisabled) {
        return false;
    }
    if (allEffects) {
        return true;
    }
    // Zero means not yet chosen. The limit is picked at the first call that gets this far and then
    // kept, so a later change of lowestQuality has no influence on it.
    if (effectLimit_ == 0) {
        effectLimit_ = lowestQuality ? kEffectLimitLowestQuality : kEffectLimit;
    }
    LiveParticleSystemCount count;
    {
        // Only the copy is made under the lock; the count runs outside it and may take its time or
        // install another function.
        std::lock_guard<std::mutex> lock(liveParticles().mutex);
        count = liveParticles().count;
    }
    // Without an installed count the number is taken as 0. A count equal to the limit still allows
    // one more effect.
    return (count ? count() : 0) <= effectLimit_;
}

// Width and height go in as the window's size and come out scaled. False means that the scale is
// not one of 1 to 11, and then both are left as they were.
bool ClientOptions::FrameBufferSizeFor(std::int32_t scale, std::int32_t& width, std::int32_t& height) {
    const auto scaled = [](std::int64_t value) {
        // Limits a 64-bit product to the largest 32-bit value, since a plain conversion would not
        // keep it.
        return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
    };
    if (scale == kScaleSame) {
        return true;
    }
    if (scale == kScaleTwoThirds) {
        // The fraction is dropped: 1920 becomes 1280 and 1000 becomes 666.
        width = static_cast<std::int32_t>(static_cast<float>(width) / kTwoThirdsDivisor);
        height = static_cast<std::int32_t>(static_cast<float>(height) / kTwoThirdsDivisor);
        return true;
    }
    if (scale >= kScaleDivideFirst && scale <= kScaleDivideLast) {
        // Scale 3 halves the size and scale 7 divides it by 6, so 1920x1080 becomes 960x540 or
        // 320x180. The range test keeps the divisor from being 0.
        width /= scale - 1;
        height /= scale - 1;
        return true;
    }
    if (scale > kScaleDivideLast && scale <= kScaleMultiplyLast) {
        // Scale 8 doubles and scale 11 multiplies by 16, which turns 1920 into 30720. The 64-bit
        // factor makes the products 64-bit before they are limited.
        const std::int64_t factor = std::int64_t{1} << (scale - kScaleDivideLast);
        width = scaled(width * factor);
        height = scaled(height * factor);
        return true;
    }
    return false;
}

bool ClientOptions::GetFrameBufferSize(std::int32_t& width, std::int32_t& height) const {
    // Asked at each call, so the result follows a resized window.
    const WindowFacts window = facts_.window ? facts_.window() : WindowFacts{};
    width = window.pixelWidth;
    height = window.pixelHeight;
    // With the default scale of 0 this gives false, yet width and height already hold the window's
    // pixel size.
    return FrameBufferSizeFor(frameBufferScale, width, height);
}
