#pragma once

// What the client asks of the launcher at the top of the game, which the
// client's folder cannot include: the program installs it where it joins
// its parts, and an empty member means the launcher's part is missing.

#include <functional>
#include <string>

struct ClientLauncherServices {
    // Creates the desktop shortcut that starts the program for a hero
    // ("-hero:" + name; with `withConfig` also " -config:" + name); true
    // when it was written.
    std::function<bool(const std::string& heroName, bool withConfig)> CreateHeroShortcut;
    // The text the update left for the game's "DownloadInfo" panel; empty
    // when the update brought none.
    std::function<std::string()> pendingDownloadInfo;
};

void SetClientLauncherServices(ClientLauncherServices services);
const ClientLauncherServices& GetClientLauncherServices();
