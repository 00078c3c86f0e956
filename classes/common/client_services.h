#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the shared helpers use of the network client. The texts and their
// template expansion belong to the client (`Client::GetText`,
// `Client::ExpandText`); the client installs them when it is made, and
// until then the helpers get the key itself and unexpanded text.

using ClientTextLookup = std::function<std::string(const char* key)>;
using ClientTextExpander = std::function<void(std::string& text)>;

// Installs (or, with empty functions, removes) the client's text services.
void SetClientTextServices(ClientTextLookup getText, ClientTextExpander expandText);

// `Client::GetText`: the localized text of a key; the key itself when there
// is no client or no such text.
std::string ClientGetText(const char* key);

// `Client::ExpandText`: replaces the text templates of a server string in
// place; nothing without a client.
void ClientExpandText(std::string& text);

// Sets "FullScreen" on and "DisableVSync" off in the settings store, and
// saves the store unless told not to (the launcher tells it not to).
void ApplyAfterSetupSettings(bool noFlush);

// The setting "LanguageCode", "ru" by default.
std::string GetLanguageCode();

// Name of the marker file in the working folder that skips the updater.
constexpr const char* kSkipUpdateFileName = ".skip-update";

// Whether a ".skip-update" file can be opened in `folder` (with or without a
// final "/").
bool HasSkipUpdateMarker(const std::string& folder);
// The same for the working folder, decided once per process.
bool IsUpdateSkipped();

// Names of the other marker files and switches.
constexpr const char* kSkipWaitFileName = ".skip-wait";
constexpr const char* kDxt5nmFileName = ".dxt5nm";
constexpr const char* kAssetScaleFileName = ".asset-scale";
constexpr const char* kUiEditorSwitch = "-uieditor";
constexpr const char* kSnowSwitch = "-snow";
// Where the data-folder markers are looked for when updates are skipped.
constexpr const char* kLocalGameFolder = "game/";

// Whether a file `name` can be opened in `folder` (with or without a final
// "/"; empty is the working folder).
bool HasMarkerFile(const std::string& folder, const char* name);
// A ".skip-wait" file in the working folder: uploads and world loads stop
// waiting for each other; decided once per process.
bool IsWaitSkipped();
// A data-folder marker: in the game data folder, or in "game/" when updates
// are skipped.
bool HasDataFolderMarker(const std::string& appDataFolder, bool updatesSkipped, const char* name);
// ".dxt5nm": normal maps are DXT5nm-packed. Once per process.
bool HasDxt5nmMarker();
bool UseDxt5nmNormals();
// ".asset-scale": detail assets are present. Once per process.
bool HasAssetScaleMarker();
// The whole argument "-uieditor"; once per process.
bool IsUiEditorMode();

// A local calendar date; month 1 to 12.
struct LocalDate {
    std::int32_t month = 1;
    std::int32_t day = 1;
};
// Where today's date comes from: the system's local time unless a test put
// another source (an empty one puts the system's back).
using LocalDateSource = std::function<LocalDate()>;
void SetLocalDateSource(LocalDateSource source);
LocalDate GetLocalDate();

// Winter runs from 9 December to 31 January.
bool IsWinterDate(const LocalDate& date);
// Snow not disabled, and a winter date or the "-snow" switch.
bool WinterSeasonFrom(bool snowDisabled, const LocalDate& date, bool snowSwitch);
// The same for today, the client's "DisableSnow" and the program's
// arguments; not cached.
bool IsWinterSeason();
// IsWinterSeason, evaluated once per process.
bool IsWinterSeasonOnce();
bool IsAprilFirst();

// What the loaded client options tell the queries here; until the client
// has loaded its options the settings store answers.
struct LoadedClientOptions {
    bool snowDisabled = false;
    std::int32_t targetFps = 0;
    bool useMinFps = false;
};
using LoadedClientOptionsSource = std::function<LoadedClientOptions()>;
// Installed at the end of the options' load, removed (empty) when they go.
void SetLoadedClientOptionsSource(LoadedClientOptionsSource source);
// The options-loaded flag.
bool AreClientOptionsLoaded();

// Frame rates of the store's settings.
constexpr float kMaxFps = 1000.0f;
constexpr float kMinTargetFps = 24.0f; // a chosen rate must be above this
constexpr float kLowFps = 30.0f;
constexpr float kDefaultFps = 60.0f;
// 1000 when "UseMaxFps" is set; else the chosen rate ("Render:FPS") when it
// is above 24; else 30 with "UseMinFps", 60 without.
float TargetFpsFromSettings(bool useMaxFps, float chosenFps, bool useMinFps);
// The same from the settings store; "UseMaxFps" is read once per process.
// The client's options take over the other two once they are loaded.
float GetTargetFps();

// "ResolutionWidth" and "ResolutionHeight" from the store; the values passed
// in are the defaults (the caller's desktop-derived window size).
void GetSavedResolution(std::int32_t& width, std::int32_t& height);

// The client option "MusicVolume" in percent (50 until the client installs
// its options).
using ClientMusicVolumeSource = std::function<std::int32_t()>;
void SetClientMusicVolumeSource(ClientMusicVolumeSource source);
std::int32_t ClientGetMusicVolume();

// The flag the teleport menu keeps while a teleport's world loads: the
// window cannot be closed meanwhile, and a minimised window keeps drawing.
void SetTeleportLoading(bool loading);
bool IsTeleportLoading();
