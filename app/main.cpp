// The program's entry: the game's entry steps (the update mutex, the
// launcher's switches, the settings store), then the game's application
// until the window closes.

#include "classes/app_delegate.h"
#include "classes/main_screen.h"
#include "classes/platforms/crash_reporter.h"
#include "classes/program_entry.h"
#include "classes/update/ui_texts.h"
#include "classes/update/update_launch.h"
#include "classes/update/update_screen.h"

#include <new>

int main(int argc, char** argv) {
    // Crash reports cover everything from here on.
    StartCrashReporter();
    // The launcher looks texts up before anything else runs.
    InstallUiTexts();
    SetUpdateSceneFactory([]() -> engine::Scene* { return new (std::nothrow) UpdateScreen(); });
    SetGameSceneFactory([]() -> engine::Scene* { return new (std::nothrow) MainScreen(); });
    return RunProgramEntry(argc, argv, [] {
        AppDelegate application;
        return application.run();
    });
}
