#pragma once

#include <string>

// What the update scene keeps for the whole process, beyond its own life:
// whether a scene is live (callbacks that the downloader delivers after the
// hand-over to the game must do nothing), the local manifest text made from
// the asset-pack choice, and the version file's text for the game's
// "DownloadInfo" panel. Main thread only.

bool UpdateScreenAlive();
void SetUpdateScreenAlive(bool alive);

const std::string& SetupManifestText();
void SetSetupManifestText(std::string text);

// Server text kept exactly as it came; the client shows it after its start.
const std::string& PendingDownloadInfo();
void SetPendingDownloadInfo(std::string text);
