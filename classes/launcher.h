#pragma once

#include <functional>
#include <string>
#include <vector>

// The launcher: the command-line switches that make the executable do one
// job (reset the settings, uninstall, open a page) instead of starting the
// game. A switch is a whole argument after the program path; "-config:" is
// looked at first and, when present, no other switch is; otherwise the
// first switch of the table order that is present decides.

// What a switch does.
enum class LauncherAction {
    StartGame,       // no switch
    UseConfig,       // "-config:" + name
    ResetSettings,   // "-reset-setting"
    RemoveBin,       // "-removeBin"
    Uninstall,       // "-uninstall"
    Exit,            // "-exit"
    OpenScreenshots, // "-screenshots"
    AfterSetup,      // "-afterSetup"
    OpenWebsite,     // "-website"
    OpenBuyRegls,    // "-buy-regls"
    OpenWiki,        // "-wiki"
};

// The answer of the launcher's Yes/No warning box.
enum class ConfirmAnswer {
    Yes,
    No,       // No or closed
    CannotAsk // no box could be shown (no display, no desktop helper)
};

// Everything the switches do to the world, so that tests can record it.
struct LauncherServices {
    // Opens an address or folder with the desktop; true when started.
    std::function<bool(const std::string& target)> openWithShell;
    // A Yes/No warning box.
    std::function<ConfirmAnswer(const std::string& text, const std::string& caption)> confirm;
    // `ApplyAfterSetupSettings` (no flush).
    std::function<void()> applyAfterSetupSettings;
    // The two stages of the uninstaller; the first is false when it could
    // not ask for its confirmation.
    std::function<bool()> uninstallFirstStage;
    std::function<void()> uninstallSecondStage;
    // `GetScreenshotsFolder`.
    std::function<std::string()> screenshotsFolder;
};

// The services of the real program.
LauncherServices DefaultLauncherServices();

struct LauncherOutcome {
    LauncherAction action = LauncherAction::StartGame;
    // The settings file name in the writable folder that the start goes on
    // with: the current one, or "User-" + name + ".xml" for "-config:".
    std::string settingsFileName;
    // Whether the process ends (ExitLauncher) instead of starting the game.
    bool endsProcess = false;
    // The exit status it ends with: not 0 when the switch could not do its
    // job (a reset or an uninstall that could not be confirmed, a reset with
    // no folder to work in).
    int exitCode = 0;
};

constexpr const char* kConfigSwitch = "-config:";

// Reads the switches of `arguments` (program path first), does what the
// deciding one asks through `services`, and tells how the start goes on.
// `settingsFileName` is the settings file name before any switch.
LauncherOutcome RunLauncherSwitches(const std::vector<std::string>& arguments, const LauncherServices& services,
                                    const std::string& settingsFileName);

// The launcher of the program entry, over the recorded program arguments:
// returns only when the program is to start as the game, with the settings
// file name applied and the setup log closed; every other switch ends the
// process through ExitLauncher, or through EndProcess with the outcome's exit
// code when the switch failed.
void RunLauncher();

// The name "-config:" gives the settings file, or empty when the name is
// refused: a name must pass the login-name check (letters, digits, "_", at
// most 12), so it can never reach outside the writable folder.
std::string ConfigSettingsFileName(const std::string& name);
