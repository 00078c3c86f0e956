// The version check and the application's own update. Until they are built
// each step records that it was asked for.
#include "classes/update/update_screen.h"

#include "classes/update/update_state.h"
#include "engine/network/downloader.h"

void UpdateScreen::StartVersionCheck() {
    RecordStep("StartVersionCheck");
}

void UpdateScreen::OnDataTaskDone(const engine::network::DownloadTask& task, std::vector<unsigned char>& /*data*/) {
    if (UpdateScreenAlive()) {
        RecordStep("OnDataTaskDone " + task.identifier);
    }
}

void UpdateScreen::OnTaskError(const engine::network::DownloadTask& task, std::int32_t /*errorCode*/,
                               std::int32_t /*errorCodeInternal*/, const std::string& /*errorMessage*/) {
    if (UpdateScreenAlive()) {
        RecordStep("OnTaskError " + task.identifier);
    }
}

void UpdateScreen::OnTaskProgress(std::int64_t /*totalExpected*/, std::int64_t /*totalReceived*/,
                                  const std::string& /*identifier*/) {}

void UpdateScreen::OnCheckVersionApp(std::int32_t /*status*/, std::int32_t /*errorCode*/,
                                     std::int32_t /*errorCodeInternal*/, const std::string& /*errorMessage*/,
                                     const std::vector<unsigned char>* /*data*/) {
    RecordStep("OnCheckVersionApp");
}

void UpdateScreen::StartAppUpdateDownload() {
    RecordStep("StartAppUpdateDownload");
}

void UpdateScreen::OnAppUpdateWin32(std::int32_t /*status*/, std::int32_t /*errorCode*/,
                                    std::int32_t /*errorCodeInternal*/, const std::string& /*errorMessage*/,
                                    const std::vector<unsigned char>* /*data*/) {
    RecordStep("OnAppUpdateWin32");
}

void UpdateScreen::OnAppUpdateAndroid(std::int32_t /*status*/, std::int32_t /*errorCode*/,
                                      std::int32_t /*errorCodeInternal*/, const std::string& /*errorMessage*/,
                                      const std::vector<unsigned char>* /*data*/) {
    RecordStep("OnAppUpdateAndroid");
}

void UpdateScreen::StartSavedInstaller() {
    RecordStep("StartSavedInstaller");
    installerSavedTime_ = 0;
}
