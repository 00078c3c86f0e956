// The program's entry: the game's entry steps (the update mutex, the
// launcher's switches, the settings store), then the game's application
// until the window closes.

#include "classes/app_delegate.h"
#include "classes/program_entry.h"

int main(int argc, char** argv) {
    return RunProgramEntry(argc, argv, [] {
        AppDelegate application;
        return application.run();
    });
}
