/*
 * Keeps one record for the process behind get and set functions; it is created on first use, with
 * no live scene and both texts empty.
 */
#include "classes/update/update_state.h"

namespace {

struct UpdateState {
    bool alive = false;
    std::string setupManifestText;
    std::string pendingDownloadInfo;
};

UpdateState& updateState() {
    static UpdateState state;
    return state;
}

} // namespace

bool UpdateScreenAlive() {
    return updateState().alive;
}

void SetUpdateScreenAlive(bool alive) {
    updateState().alive = alive;
}

// The reference leads into the shared record, so a later set changes what it shows.
const std::string& SetupManifestText() {
    return updateState().setupManifestText;
}

void SetSetupManifestText(std::string text) {
    updateState().setupManifestText = std::move(text);
}

const std::string& PendingDownloadInfo() {
    return updateState().pendingDownloadInfo;
}

void SetPendingDownloadInfo(std::string text) {
    updateState().pendingDownloadInfo = std::move(text);
}
