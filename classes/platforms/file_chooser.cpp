/*
 * Shows the system's open, save and folder dialogs without blocking the main thread. A Start
 * function claims the busy flag of its kind, copies the request into a shared state and queues the
 * matching Run function on the worker pool; the result returns through the same state to the
 * caller's callback on the main thread. A false return means that a chooser of that kind is still
 * busy, and the callback is not called for that request. The Run functions wait for the user, so
 * they belong on the worker.
 */
#include "classes/platforms/file_chooser.h"

#include "engine/core/worker_task_pool.h"
#include "engine/platform/file_utils.h"
#include "os/file_chooser.h"

#include <atomic>
#include <memory>

namespace Tarnhold {

namespace {

// Choosers wait for the user: they go to the worker of "other" tasks, never
// to the file worker.
constexpr engine::WorkerTaskPool::TaskKind kChooserTaskKind = engine::WorkerTaskPool::TaskKind::OTHER;

os::FileChooserRequest osRequest(os::FileChooserRequest::Kind kind, const std::string& initialFolder,
                                 const std::string& title) {
    os::FileChooserRequest request;
    request.kind = kind;
    request.initialFolder = initialFolder;
    request.title = title;
    return request;
}

// Runs `work` on the chooser worker and `completion` on the main thread
// after it, keeping `state` alive until then.
template <typename State>
void runChooser(std::shared_ptr<State> state, std::function<void(State&)> work,
                std::function<void(State&)> completion) {
    // Both closures share the state, so it outlives the function that started it and goes when the
    // pool has destroyed the last of them.
    engine::WorkerTaskPool::getInstance()->enqueue(
        kChooserTaskKind, [state, work] { work(*state); }, [state, completion](void*) { completion(*state); }, nullptr);
}

// The last value is the number of kinds and sizes the flag array.
enum BusyFlag { kBusyOpen, kBusySave, kBusyFolder, kBusyFlagCount };

// One flag for each kind in the whole process: an open and a save dialog may be up together, two
// open dialogs may not.
std::atomic<bool>& busyFlag(BusyFlag which) {
    static std::atomic<bool> flags[kBusyFlagCount] = {false, false, false};
    return flags[which];
}

// Holds a chooser kind busy. The completion frees the kind once the callback
// has returned; when the pool drops the task unrun, the state that owns the
// hold goes with it and frees the kind then.
class BusyHold {
public:
    explicit BusyHold(std::atomic<bool>& flag) : flag_(&flag) {}
    ~BusyHold() { free(); }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    void free() {
        // The pointer is dropped at the first call. Were it kept, the destructor could later clear
        // a flag that a newer chooser of the same kind has already claimed.
        if (flag_ != nullptr) {
            flag_->store(false);
            flag_ = nullptr;
        }
    }

private:
    std::atomic<bool>* flag_;
};

// The hold cannot be copied, so the state is built in place behind a shared pointer and the flag
// has a single owner.
struct FileChooserState {
    explicit FileChooserState(std::atomic<bool>& flag) : hold(flag) {}
    BusyHold hold;
    Platform::GetFileOpenDataIn request;
    Platform::GetFileOpenDataOut result;
};

struct FolderChooserState {
    explicit FolderChooserState(std::atomic<bool>& flag) : hold(flag) {}
    BusyHold hold;
    FolderDialogRequest request;
    Platform::GetFolderOpenDataOut result;
};

} // namespace

Platform::GetFileOpenDataOut RunFileChooser(ChooserKind kind, const Platform::GetFileOpenDataIn& request) {
    auto osKind = kind == ChooserKind::Open ? os::FileChooserRequest::Kind::Open : os::FileChooserRequest::Kind::Save;
    os::FileChooserRequest chooser = osRequest(osKind, request.initialFolder, request.title);
    for (const Platform::FileFilter& filter : request.filters) {
        chooser.filters.emplace_back(filter.description, filter.mask);
    }
    Platform::GetFileOpenDataOut result;
    result.path = os::chooseFile(chooser);
    // A save path is returned as chosen, since the file need not exist yet and there is nothing to
    // read. An empty path means that no file was chosen.
    if (kind == ChooserKind::Save || result.path.empty()) {
        return result;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    result.path = files->fullPathForFilename(result.path);
    // Tested again because the lookup above may have replaced the path with an empty one.
    if (!result.path.empty() && request.readContents) {
        result.data = files->getDataFromFile(result.path);
    }
    return result;
}

Platform::GetFolderOpenDataOut RunFolderChooser(const FolderDialogRequest& request, bool supported) {
    Platform::GetFolderOpenDataOut result;
    // Without support no dialog opens and the result keeps its empty path.
    if (!supported) {
        return result;
    }
    result.path = os::chooseFile(osRequest(os::FileChooserRequest::Kind::Folder, request.initialFolder, request.title));
    // Callers can append a file name directly: "/srv/maps" becomes "/srv/maps/", while "/" stays
    // as it is and an empty path stays empty.
    if (!result.path.empty() && result.path.back() != '/') {
        result.path += '/';
    }
    return result;
}

bool StartFileChooser(ChooserKind kind, const Platform::GetFileOpenDataIn& request) {
    std::atomic<bool>& busy = busyFlag(kind == ChooserKind::Open ? kBusyOpen : kBusySave);
    // Tests and claims in one step, so two callers at the same moment cannot both go on.
    if (busy.exchange(true)) {
        return false;
    }
    // From here the state owns the claim and gives it back even if the task is dropped.
    auto state = std::make_shared<FileChooserState>(busy);
    state->request = request;
    runChooser<FileChooserState>(
        state, [kind](FileChooserState& s) { s.result = RunFileChooser(kind, s.request); },
        [](FileChooserState& s) {
            if (s.request.callback) {
                s.request.callback(s.result);
            }
            // Freed after the callback, so a callback that starts another chooser of the same kind
            // gets false.
            s.hold.free();
        });
    return true;
}

bool StartFolderChooser(const FolderDialogRequest& request, bool supported) {
    std::atomic<bool>& busy = busyFlag(kBusyFolder);
    if (busy.exchange(true)) {
        return false;
    }
    auto state = std::make_shared<FolderChooserState>(busy);
    state->request = request;
    // An unsupported request takes the same way through the worker, so its completion also comes
    // later on the main thread and not inside this call.
    runChooser<FolderChooserState>(
        state, [supported](FolderChooserState& s) { s.result = RunFolderChooser(s.request, supported); },
        [](FolderChooserState& s) {
            if (s.request.completion) {
                s.request.completion(s.result);
            }
            s.hold.free();
        });
    return true;
}

} // namespace Tarnhold
