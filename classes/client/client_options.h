#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The player's options (render quality, sound, chat, controls, window) and
// the 32 key bindings, read from the settings store when the client is made
// and written back when it shuts down after a full start. Many options keep
// two copies: the selected value, which the options menu changes and which
// is saved, and the value in effect, fixed at start, which the renderer uses
// until the next start. Defaults depend on the machine, which comes in as
// one record (MachineFacts) so that tests can stand in any machine.
//
// Sections: machine facts; GPU class; key bindings; ClientOptions; the
// remembered login.

// ---- Machine facts

// The game window as it is now.
struct WindowFacts {
    bool hasWindow = false;
    // Frame-buffer size in pixels.
    std::int32_t pixelWidth = 0;
    std::int32_t pixelHeight = 0;
    // Top-left corner on the desktop.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Minimised (the window library's iconified attribute).
    bool iconified = false;
};

struct MachineFacts {
    // Whether the driver tells the video memory, and how much in KiB.
    bool hasVideoMemoryInfo = false;
    std::int64_t videoMemoryKilobytes = 0;
    // GL_RENDERER.
    std::string rendererName;
    // The driver's maximum texture anisotropy; 0 when it offers none.
    float maxAnisotropy = 0.0f;
    // Three-dimensional textures (terrain texture layers need them).
    bool hasTexture3D = false;
    // GL version as major.minor.
    float glVersion = 0.0f;
    // The primary desktop's size in pixels; 0 when unknown.
    std::int32_t desktopWidth = 0;
    std::int32_t desktopHeight = 0;
    // The window library's monitors in its order; nothing for one that has
    // no name.
    std::vector<std::optional<std::string>> monitorNames;
    // The window now; no window when empty.
    std::function<WindowFacts()> window;
    // The data folder holds ".asset-scale" (detail assets present).
    bool hasAssetScaleMarker = false;
    // Updates are skipped (".skip-update"): the monitor list is written.
    bool updatesSkipped = false;
};

// The facts as the engine's configuration and the platform know them (the
// GL ones once the director has a GL view).
MachineFacts MachineFactsFromEngine();

// ---- GPU class

enum class GpuClass { kOrdinary, kStrong, kVeryStrong };

// More than 2 GiB of video memory is strong unless the renderer's name holds
// "Intel" (whose figure is shared system memory); strong with 3 GiB or more
// is very strong. Without a memory figure: ordinary.
GpuClass ClassifyGpu(const MachineFacts& facts);

// The window size defaults from the desktop width: the desktop itself below
// 1280 pixels, 1280 x 720 up to 1920, 1920 x 1080 above.
void DefaultResolutionForDesktop(std::int32_t desktopWidth, std::int32_t desktopHeight, std::int32_t& width,
                                 std::int32_t& height);

// ---- Key bindings

constexpr std::size_t kKeyBindingCount = 32;
constexpr std::size_t kReservedKeyCount = 9;

// The settings key and default engine key code of each binding, in the
// fixed order the rest of the game indexes them by.
struct KeyBinding {
    const char* settingsKey;
    std::int32_t defaultCode;
};
extern const std::array<KeyBinding, kKeyBindingCount> kKeyBindings;
// Keys no binding may take: shift, alt, ctrl, f2, left, "[", right, "]",
// escape.
extern const std::array<std::int32_t, kReservedKeyCount> kReservedKeyCodes;

// Binding indices (0-based into kKeyBindings) that other code names.
enum KeyBindingIndex : std::size_t {
    kKeyAutoAim = 0,
    kKeyMap = 4,
    kKeyParamsHero = 5,
    kKeyParamsRobot = 6,
    kKeyQuests = 7,
    kKeyHelp = 8,
    kKeyInvCargo = 9,
    kKeyInvInst = 10,
    kKeyStop = 11,
    kKeyAttachContainer = 13,
    kKeyEditChat = 14,
    kKeyNextBullets1 = 15,
    kKeyNextBullets2 = 16,
    kKeyAction = 17,
    kKeyUseWeapon1 = 21,
    kKeyUseWeapon2 = 22,
    kKeyNextBullets2Wasd = 27,
    kKeyScreenShot = 28,
};

// Turns the stored names into codes: a name that is not a key keeps that
// binding's current code; a reserved key or two bindings on one key keep
// all 32 current codes. `names[i]` empty means "not set".
std::array<std::int32_t, kKeyBindingCount> ResolveKeyBindings(const std::array<std::int32_t, kKeyBindingCount>& current,
                                                              const std::array<std::string, kKeyBindingCount>& names);

// ---- ClientOptions

class ClientOptions {
public:
    static constexpr std::size_t kDebugToggleCount = 16;
    // Debug toggle that turns the terrain's texture layers off.
    static constexpr std::size_t kDebugTerrainLayersOff = 13;
    static constexpr std::size_t kScreenshotFlagCount = 21;
    // Names of the screenshot flags, in order (the screenshot command sets
    // them by name).
    static const std::array<const char*, kScreenshotFlagCount> kScreenshotFlagNames;

    enum ControlScheme : std::int32_t { kControlMouse = 0, kControlWasd = 1, kControlArrows = 2 };
    // "Game:Control" as stored, by scheme.
    static constexpr std::array<const char*, 3> kControlNames = {"Mouse", "WASD", "Arrows"};

    // Effects allowed at once unless every effect is allowed.
    static constexpr std::int32_t kEffectLimitLowestQuality = 20;
    static constexpr std::int32_t kEffectLimit = 80;

    // Zeroes everything, sets the screenshot defaults and the default keys.
    ClientOptions();
    // Clears the options-loaded flag.
    ~ClientOptions();
    ClientOptions(const ClientOptions&) = delete;
    ClientOptions& operator=(const ClientOptions&) = delete;

    // Reads every option from the settings store (once, when the client is
    // made). The first form asks the engine for the machine's facts.
    void Load();
    void Load(MachineFacts facts);
    // Writes every option and flushes the store. `rememberLogin` is the
    // client's login flag (the player asked to keep the login): only then
    // are the login name and the remembered login written, or the
    // remembered login deleted when it was cleared. A clear value an older
    // build left in the settings moves to the protected file either way.
    void Save(bool rememberLogin);

    // Whether a new visual effect may be made, given the live particle
    // systems (see SetLiveParticleSystemCount).
    bool CanShowEffect();
    // The frame buffer's size for the window's size now; false when the
    // scale asks for no frame buffer of its own (the size is the window's).
    bool GetFrameBufferSize(std::int32_t& width, std::int32_t& height) const;
    // The same for a given window size.
    static bool FrameBufferSizeFor(std::int32_t scale, std::int32_t& width, std::int32_t& height);

    // The remembered login proof, for the login menu after the login
    // answer. It never goes into the settings file: RememberLogin keeps it
    // and writes the protected file at once (an empty proof forgets);
    // ForgetLogin deletes that file and any clear value an older build left
    // in the settings, and saves the settings.
    void RememberLogin(const std::string& proof);
    void ForgetLogin();

    const MachineFacts& GetMachineFacts() const { return facts_; }
    GpuClass GetGpuClass() const { return gpuClass_; }

    // Debug toggles (console command) and screenshot flags.
    std::array<std::uint8_t, kDebugToggleCount> debugToggles{};
    std::array<std::uint8_t, kScreenshotFlagCount> screenshotFlags{};
    // Shift with the screenshot key: the next screenshot is a debug one.
    bool debugScreenshot = false;
    // The screenshot flag of a name (exact bytes); null for no such name.
    std::uint8_t* FindScreenshotFlag(std::string_view name);
    bool IsScreenshotFlagSet(std::string_view name) const;

    std::int32_t overlayMode = 0;
    bool showHeadObjects = false;
    bool showAttackRadius = false;
    bool snowDisabled = false;
    bool moveType = false;
    bool debugEnabled = false;
    bool soundDisabled = false;
    bool colorDisabled = false;
    bool detailDisabled = false;
    bool useMinFps = false;
    std::int32_t targetFps = 0;
    bool vsyncDisabled = false;
    std::int32_t cargoInventoryType = 0;

    std::int32_t graphicsQuality = 0;
    std::int32_t graphicsQualityInEffect = 0;
    bool lowestQuality = false;
    bool lightingDisabled = false;
    bool lightingDisabledInEffect = false;
    bool normal2Disabled = false;
    bool normalMapsOffInEffect = false;
    bool terrainLayers = false;
    bool terrainLayersInEffect = false;
    bool terrainNormal = false;
    bool terrainNormalInEffect = false;
    bool terrainPbr = false;
    bool terrainPbrInEffect = false;
    bool controlsPanelShown = false;
    std::int32_t controlScheme = kControlMouse;
    std::int32_t shadowQuality = 0;
    std::int32_t shadowQualityInEffect = 0;
    bool shadowsOff = false;
    std::int32_t ownColorSet = 0;

    std::int32_t musicVolume = 0;
    std::int32_t soundVolume = 0;
    float renderRange = 0.0f;
    float renderRangeActive = 0.0f;
    float lightScale = 0.0f;
    float cameraDistance = 0.0f;
    float shaderGamma = 0.0f;
    bool gpuMemoryCacheLimit = false;

    std::string lastLoginName;
    // Empty when no login is remembered.
    std::string rememberedLoginProof;

    bool systemNotifications = false;
    std::int32_t chatAutoSaveSeconds = 0;
    // The unmount action is offered for any selected robot, near or not.
    bool freeUnmount = false;

    std::array<std::int32_t, kKeyBindingCount> keyCodes{};

    bool effectsDisabled = false;
    bool allEffects = false;
    std::int32_t frameBufferScale = 0;
    std::int32_t antialiasingLevel = 0;
    std::int32_t anisotropyLevel = 0;
    std::int32_t monitorNumber = 0;
    bool fullScreen = false;
    // Set by the options menu when the display mode changes.
    bool windowPositionReset = false;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    std::string languageCode;

private:
    void loadDisplay();
    void loadFlags();
    void loadFloats();
    void loadLogin();
    void loadQuality();
    void loadKeyBindings();
    void saveWindowPosition();
    void saveLogin(bool rememberLogin);
    void writeMonitorList() const;

    MachineFacts facts_;
    bool loaded_ = false;
    GpuClass gpuClass_ = GpuClass::kOrdinary;
    // A clear "LicenseKey" found in the store, moved to the protected file
    // at the next save.
    bool legacyLoginFound_ = false;
    // Fixed at the first CanShowEffect.
    std::int32_t effectLimit_ = 0;
};

// The number of live particle systems that CanShowEffect counts against;
// the particle layer installs it (0 without).
using LiveParticleSystemCount = std::function<std::int32_t()>;
void SetLiveParticleSystemCount(LiveParticleSystemCount count);

// ---- The remembered login

// The file of the remembered login in the writable folder.
constexpr const char* kRememberedLoginFileName = "remembered-login.bin";

// Where the remembered login is kept; tests put a store of their own (a
// machine and user id of their choosing). Without one, the current user's
// store on the writable folder's file.
struct RememberedLoginKeys {
    std::string path;
    std::string machineId;
    std::string userId;
};
using RememberedLoginKeysSource = std::function<RememberedLoginKeys()>;
void SetRememberedLoginKeysSource(RememberedLoginKeysSource source);
