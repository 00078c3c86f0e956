/*
 * Turns the command line into one decision: go on to the game, or do a single job and end the
 * process. RunLauncher stores the writable folder first, because the settings reset reads it back,
 * then hands the arguments to RunLauncherSwitches. That picks one action and reaches the desktop,
 * the question box and the uninstaller through the LauncherServices it is given. The outcome it
 * returns carries the exit code and the settings file name, and RunLauncher acts on them.
 */
#include "classes/launcher.h"

#include "classes/common/client_services.h"
#include "classes/common/launcher_state.h"
#include "classes/common/setup_log.h"
#include "classes/common/string_helper.h"
#include "classes/platforms/platform.h"
#include "classes/uninstaller.h"
#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/user_default.h"
#include "os/question_box.h"
#include "os/shell.h"

#include <algorithm>

namespace {

struct SwitchRule {
    const char* text;
    LauncherAction action;
};

// The order decides when several switches are given.
constexpr SwitchRule kSwitchOrder[] = {
    {"-reset-setting", LauncherAction::ResetSettings},
    {"-removeBin", LauncherAction::RemoveBin},
    {"-uninstall", LauncherAction::Uninstall},
    {"-exit", LauncherAction::Exit},
    {"-screenshots", LauncherAction::OpenScreenshots},
    {"-afterSetup", LauncherAction::AfterSetup},
    {"-website", LauncherAction::OpenWebsite},
    {"-buy-regls", LauncherAction::OpenBuyRegls},
    {"-wiki", LauncherAction::OpenWiki},
};

// The exit status of a switch that could not do its job.
constexpr int kLauncherFailedExitCode = 1;

constexpr const char* kConfigFilePrefix = "User-";
constexpr const char* kConfigFileSuffix = ".xml";

// Compares whole arguments, case included, and skips entry 0, the program path. With an empty
// vector the offset is 0, since begin() + 1 would step past the end.
bool hasArgument(const std::vector<std::string>& arguments, const std::string& text) {
    return std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), text) != arguments.end();
}

// The first argument that begins with the switch wins; rfind with position 0 can match only at the
// start. The pointer leads into the caller's vector, so it holds only while that vector lives
// unchanged.
const std::string* configArgument(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].rfind(kConfigSwitch, 0) == 0) {
            return &arguments[i];
        }
    }
    return nullptr;
}

// The outer loop walks the table, not the arguments, so the order typed does not matter: "-wiki
// -exit" gives Exit because "-exit" stands earlier in the table.
LauncherAction decidingAction(const std::vector<std::string>& arguments) {
    for (const SwitchRule& rule : kSwitchOrder) {
        if (hasArgument(arguments, rule.text)) {
            return rule.action;
        }
    }
    return LauncherAction::StartGame;
}

// Success is judged by the file being gone afterwards, not by what removeFile reports.
bool removeSettingsFile(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->removeFile(path);
    return !files->fileExists(path);
}

// Declined and Failed both end the process, but Declined leaves exit code 0 while Failed sets
// kLauncherFailedExitCode.
enum class ResetResult { Done, Declined, Failed };

// The reset of the settings. Unless it is done the process ends; a reset
// nobody could confirm is a failure the caller must hear of, not a "No".
ResetResult resetSettings(const LauncherServices& services, const std::string& settingsFileName) {
    std::string folder = GetLauncherPaths().writableFolder;
    // Checked before the question, so nobody confirms a reset that has no folder to work in. An
    // empty folder would also turn the path below into one relative to the working directory.
    if (folder.empty()) {
        engine::log("Launcher: -reset-setting failed: there is no writable folder holding the settings");
        return ResetResult::Failed;
    }
    switch (services.confirm(GetSetupText(kSetupTextResetQuestion), GetSetupText(kSetupTextResetCaption))) {
    case ConfirmAnswer::Yes:
        break;
    case ConfirmAnswer::No:
        return ResetResult::Declined;
    case ConfirmAnswer::CannotAsk:
        engine::log("Launcher: -reset-setting failed: no question box can be shown to confirm it, nothing was reset");
        return ResetResult::Failed;
    }
    SetupLog::Write(kSetupLevelInfo, kSetupTextResetStarted);
    // Joined without a separator: the folder has to bring its own trailing one.
    std::string path = folder + settingsFileName;
    if (engine::FileUtils::getInstance()->fileExists(path)) {
        SetupLog::Write(SetupResultLevel(removeSettingsFile(path)), kSetupTextSettingsRemoved, path);
    } else {
        // A file that is not there counts as a reset that is done, so the start goes on as after a
        // removal.
        SetupLog::Write(kSetupLevelOk, kSetupTextSettingsAlreadyRemoved);
    }
    return ResetResult::Done;
}

void openWebPage(const LauncherServices& services, SetupWebPage page) {
    services.openWithShell(GetSetupText(page));
}

// Does what the action asks; true when the process ends afterwards.
bool performAction(LauncherAction action, const LauncherServices& services, const std::string& settingsFileName,
                   int* exitCode) {
    switch (action) {
    case LauncherAction::ResetSettings: {
        ResetResult result = resetSettings(services, settingsFileName);
        *exitCode = result == ResetResult::Failed ? kLauncherFailedExitCode : 0;
        // Only a finished reset lets the game start.
        return result != ResetResult::Done;
    }
    case LauncherAction::RemoveBin:
        // The second stage reports nothing back, so the exit code stays as the caller set it.
        services.uninstallSecondStage();
        return true;
    case LauncherAction::Uninstall:
        *exitCode = services.uninstallFirstStage() ? 0 : kLauncherFailedExitCode;
        return true;
    case LauncherAction::OpenScreenshots:
        services.openWithShell(services.screenshotsFolder());
        return true;
    case LauncherAction::AfterSetup:
        // Unlike the jobs around it, this one returns false: the settings are applied and the game
        // then starts.
        services.applyAfterSetupSettings();
        return false;
    case LauncherAction::OpenWebsite:
        openWebPage(services, kWebPageSite);
        return true;
    case LauncherAction::OpenBuyRegls:
        openWebPage(services, kWebPageBuyRegls);
        return true;
    case LauncherAction::OpenWiki:
        openWebPage(services, kWebPageWiki);
        return true;
    case LauncherAction::Exit:
        return true;
    case LauncherAction::StartGame:
    // RunLauncherSwitches returns before performAction when it finds "-config:", so this case is
    // here only to complete the switch.
    case LauncherAction::UseConfig:
        break;
    }
    return false;
}

} // namespace

// "Anna_1" becomes "User-Anna_1.xml"; an empty or refused name gives an empty string, which the
// caller takes as "keep the current file".
std::string ConfigSettingsFileName(const std::string& name) {
    if (name.empty() || !IsValidLoginName(name.c_str())) {
        return {};
    }
    return kConfigFilePrefix + name + kConfigFileSuffix;
}

LauncherServices DefaultLauncherServices() {
    LauncherServices services;
    services.openWithShell = [](const std::string& target) { return os::openWithDesktop(target); };
    services.confirm = [](const std::string& text, const std::string& caption) {
        os::MessageBoxRequest request;
        request.message = text;
        request.title = caption;
        switch (os::askQuestion(request)) {
        case os::QuestionAnswer::Yes:
            return ConfirmAnswer::Yes;
        case os::QuestionAnswer::No:
            return ConfirmAnswer::No;
        // Leaves the switch for the CannotAsk below, so an unanswered question is never taken for
        // a "No".
        case os::QuestionAnswer::Unavailable:
            break;
        }
        return ConfirmAnswer::CannotAsk;
    };
    services.applyAfterSetupSettings = [] { ApplyAfterSetupSettings(true); };
    // The uninstaller's services are made when the lambda is called. Making them while this
    // function fills its own would recurse without end.
    services.uninstallFirstStage = [] { return UninstallFirstStage(DefaultLauncherServices()); };
    services.uninstallSecondStage = [] { UninstallSecondStage(DefaultLauncherServices()); };
    services.screenshotsFolder = GetScreenshotsFolder;
    return services;
}

LauncherOutcome RunLauncherSwitches(const std::vector<std::string>& arguments, const LauncherServices& services,
                                    const std::string& settingsFileName) {
    LauncherOutcome outcome;
    outcome.settingsFileName = settingsFileName;
    // This branch returns with endsProcess still false, so the game starts whether or not the name
    // is accepted.
    if (const std::string* config = configArgument(arguments)) {
        outcome.action = LauncherAction::UseConfig;
        // Cuts off the switch itself: "-config:bob" leaves "bob".
        std::string name = config->substr(std::char_traits<char>::length(kConfigSwitch));
        std::string fileName = ConfigSettingsFileName(name);
        if (!fileName.empty()) {
            outcome.settingsFileName = fileName;
        } else if (!name.empty()) {
            // Only a name that was given and refused is logged; a bare "-config:" quietly keeps
            // the current settings file.
            engine::log("Launcher: refused the settings name \"%s\" (letters, digits and _ only, at most %d)",
                        name.c_str(), static_cast<int>(kMaxLoginNameChars));
        }
        return outcome;
    }
    outcome.action = decidingAction(arguments);
    outcome.endsProcess = performAction(outcome.action, services, settingsFileName, &outcome.exitCode);
    return outcome;
}

void RunLauncher() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Has to come before the switches run, because resetSettings takes its folder from
    // GetLauncherPaths.
    SetLauncherPaths(files != nullptr ? files->getWritablePath() : std::string());
    LauncherOutcome outcome = RunLauncherSwitches(GetProgramArguments(), DefaultLauncherServices(),
                                                  engine::UserDefault::getUserDefaultFileName());
    // The failed case is taken first because ExitLauncher is given no exit code.
    if (outcome.endsProcess && outcome.exitCode != 0) {
        EndProcess(outcome.exitCode);
    }
    if (outcome.endsProcess) {
        ExitLauncher();
    }
    // Reached only when the game is to start.
    engine::UserDefault::setUserDefaultFileName(outcome.settingsFileName);
    SetupLog::Close();
}
