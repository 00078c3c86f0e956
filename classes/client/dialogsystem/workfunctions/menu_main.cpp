/*
 * Serves as the worker of the main menu dialog: Menu_Main receives its messages and, except for
 * tooltip requests, ends by handing them to DialogItem::DefaultWorker. On Create it looks up the
 * named children, writes the version line and starts the music; on Destroy it stops the music and
 * drops the lookups. Between the two, hover notices from children are relayed to the "ToolTips"
 * child. The lookups sit in one file-wide record, so it describes just the menu whose children
 * were searched last.
 */
#include "classes/client/dialogsystem/workfunctions/menu_main.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/common/program_version.h"
#include "classes/common/sound_system.h"
#include "classes/common/string_helper.h"
#include "engine/audio/audio_engine.h"

namespace {

// The menu's music: the fifth sound of the dialog system's list.
constexpr std::int32_t kMainMenuMusic = 5;
// A server address with a port is a test server's.
constexpr char kTestServerMark = ':';

// What MainMenuFindItems keeps while the menu is open.
struct MainMenuItems {
    DialogItem* root = nullptr;
    DialogSystem* system = nullptr;
    DialogItem* toolTips = nullptr;
    DialogItem* version = nullptr;
    DialogItem* info = nullptr;
};
MainMenuItems mainMenu;

// With no getText service the key itself is shown, so the label reads "version" or "test_mode".
std::string textOf(DialogSystem& system, const char* key) {
    const DialogClientServices& client = system.GetClientServices();
    return client.getText ? client.getText(key) : std::string(key);
}

bool againstTestServer(DialogSystem& system) {
    const DialogClientServices& client = system.GetClientServices();
    return client.getServerAddress && client.getServerAddress().find(kTestServerMark) != std::string::npos;
}

void showVersion(DialogSystem& system) {
    DialogText* text = mainMenu.version != nullptr ? mainMenu.version->AsText() : nullptr;
    if (text == nullptr) {
        return;
    }
    const std::string label = textOf(system, againstTestServer(system) ? "test_mode" : "version");
    const std::string line = MainMenuVersionText(label);
    text->SetText(line.c_str(), line.size());
    text->RebuildText(false);
}

void startMusic(DialogItem* root, DialogSystem& system) {
    // The result of PlayMusic doubles as the mark that this root started music: stopMusic acts
    // only on a value above zero.
    root->UserData = system.PlayMusic(kMainMenuMusic);
    const DialogClientServices& client = system.GetClientServices();
    if (client.switchOffLoadingBackground) {
        client.switchOffLoadingBackground();
    }
}

void stopMusic(DialogItem* root) {
    if (root->UserData <= 0) {
        return;
    }
    SoundSystem* sound = SoundSystem::getInstance();
    // What gets stopped is the sound system's current track, not an id taken from UserData.
    // Clearing both values makes a second call return early.
    if (sound->currentMusic != SoundSystem::kNoMusic) {
        engine::experimental::AudioEngine::stop(sound->currentMusic);
        sound->currentMusic = SoundSystem::kNoMusic;
    }
    root->UserData = 0;
}

void onCreate(DialogItem* root) {
    // Has to come before showVersion, which reads the version item from the record filled here.
    MainMenuFindItems(root);
    DialogSystem* system = root->GetDialogSystem();
    if (system == nullptr) {
        return;
    }
    showVersion(*system);
    startMusic(root, *system);
}

void onDestroy(DialogItem* root) {
    stopMusic(root);
    // If another menu has since filled the record, it stays intact when this older root goes.
    if (mainMenu.root == root) {
        mainMenu = MainMenuItems{};
    }
}

// A "ToolTips" child that is no tooltip item hands the notice back to its
// parent, this menu: it is passed on once, not round again.
bool passingToToolTips = false;

void passToToolTips(std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (mainMenu.toolTips == nullptr || mainMenu.toolTips->Worker == nullptr || passingToToolTips) {
        return;
    }
    passingToToolTips = true;
    mainMenu.toolTips->Worker(mainMenu.toolTips, message, param1, param2);
    passingToToolTips = false;
}

} // namespace

std::string MainMenuVersionText(const std::string& label) {
    std::string line = label;
    // "%.2d" pads to two digits: 1, 4 and 12 print as <1.04.12>.
    StringAppendFormat(line, " \\c<200 200 200><%d.%.2d.%.2d>\\b", kProgramVersionMajor, kProgramVersionMinor,
                       kProgramVersionBuild);
    return line;
}

void MainMenuFindItems(DialogItem* root) {
    mainMenu = MainMenuItems{};
    mainMenu.root = root;
    mainMenu.system = root->GetDialogSystem();
    mainMenu.toolTips = root->FindChild("ToolTips");
    mainMenu.version = root->FindChild("Version");
    mainMenu.info = root->FindChild("Info");
    // This child is optional; when present it is suspended on every search.
    if (DialogItem* needUpdate = root->FindChild("NeedUpdate")) {
        needUpdate->Suspend();
    }
}

std::int32_t Menu_Main(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    switch (message) {
    case DialogMessage::Create:
        onCreate(item);
        break;
    case DialogMessage::Destroy:
        onDestroy(item);
        break;
    case DialogMessage::ChildNotify:
        // For a ChildNotify, param1 holds the child's own message. The relay doesn't replace the
        // default handling, which still follows, also when the guard in passToToolTips cuts a
        // nested call short.
        if (param1 == DialogMessage::MouseEnter || param1 == DialogMessage::MouseLeave) {
            passToToolTips(message, param1, param2);
        }
        break;
    case DialogMessage::ToolTipsRequest:
        // Answered with 0 here, so DefaultWorker never sees the request.
        return 0;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}
