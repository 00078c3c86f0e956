/*
 * Loads models in the background and gives out their handles at once. r_LoadModel enters a record
 * in the table and queues a task; readModelFile fills the record on a worker, and onModelFileRead
 * puts it in the pending list. r_ProcessLoadedModels then uploads from that list while the frame's
 * budget lasts. The record's state shows how far it has come, and its shared pointer keeps it
 * alive for whoever still works on it. A flush raises the generation, by which older loads are
 * recognised and dropped.
 */
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/common_program.h"

#include "classes/common/client_services.h"
#include "classes/common/file_helper.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/model_reader.h"
#include "classes/vantor/renderer/model_upload.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/shader_scripts.h"
#include "classes/vantor/renderer/texture_loader.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/core/log.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <unordered_map>

// Sections: the cache's state; the worker's read; completion and upload;
// freeing; the public entries.

namespace {

using TaskKind = engine::WorkerTaskPool::TaskKind;

constexpr const char* kModelSuffix = ".mdl";

// --- the cache's state ---

struct ModelTableEntry {
    std::string name; // at most kModelNameField - 1 characters
    SharedModelRecord record;
};

struct PendingModel {
    // The amount added to the account, kept so that exactly the same is subtracted later.
    std::uint64_t bytes = 0;
    SharedModelRecord record;
    std::int32_t handle = 0;
};

struct ModelCache {
    std::vector<ModelTableEntry> table; // its size is the capacity
    // The next handle to give out. Freeing a model does not lower it, so freed entries remain as
    // gaps until a flush.
    std::int32_t used = 0;
    std::unordered_map<std::string, std::int32_t> names;
    std::deque<PendingModel> pending;
    // A load is counted once when registered and taken off once: in onModelFileRead if its model
    // was freed, otherwise in settle. A flush sets the count to 0 instead.
    std::atomic<std::int32_t> inFlight{0};
    // Read by workers to give up a load that a flush made stale.
    std::atomic<std::int32_t> generation{0};
    ModelLoadTasks tasks;
    std::function<void()> flushListener;
};

// Built at first use. Workers reach it too, through stale(), which reads just the atomic
// generation.
ModelCache& cache() {
    static ModelCache instance;
    return instance;
}

// Only differences between two readings are used, so the clock's starting point does not matter.
std::int64_t nowMicroseconds() {
    if (cache().tasks.clockMicroseconds)
        return cache().tasks.clockMicroseconds();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool validHandle(std::int32_t handle) {
    return handle >= 1 && handle < cache().used && cache().table[static_cast<std::size_t>(handle)].record != nullptr;
}

// A record is still the model of its handle: not freed, not flushed.
bool stillInTable(const SharedModelRecord& record, std::int32_t handle) {
    // The handle alone is not enough: after a flush numbering starts again at 1, so the same
    // handle can belong to another record.
    return validHandle(handle) && cache().table[static_cast<std::size_t>(handle)].record == record;
}

void recomputeLoadingAllowed() {
    GetUploadAccount().RecomputeLoadingAllowed(GetRenderClientState().loadingBackgroundShown);
}

ModelReadSettings readSettingsNow() {
    const RenderClientState& client = GetRenderClientState();
    ModelReadSettings settings;
    settings.lightingDisabled = client.lightingDisabled;
    const bool clientReady = client.clientExists && client.clientState == 3;
    // Tangents are left out only when the client exists, is in state 3 and has normal maps or
    // lighting off. Before that the settings are not relied on and tangents are wanted.
    settings.tangentsWanted = !(clientReady && (client.normalMapsDisabled || client.lightingDisabled));
    return settings;
}

// --- the worker's read ---

std::optional<std::vector<std::uint8_t>> readFromSearchPaths(const std::string& fileName) {
    if (FindFileInSearchPaths(fileName).empty())
        return std::nullopt;
    FileReader reader;
    if (!reader.Open(fileName))
        return std::nullopt;
    // A negative size would turn into a huge unsigned one. An empty file gives an empty vector,
    // not nullopt, and so reaches the parser.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(reader.GetSize(), 0)));
    if (!bytes.empty() && !reader.Read(bytes.data(), static_cast<std::int32_t>(bytes.size())))
        return std::nullopt;
    return bytes;
}

bool stale(std::int32_t generation) {
    return cache().generation.load() != generation;
}

// Holds the worker back until the account allows loading. The predicate lets a load from before a
// flush leave the wait, which is why r_FreeAllModels wakes the waiters.
void waitForRoom(std::int32_t generation) {
    if (IsWaitSkipped())
        return;
    GetUploadAccount().WaitUntilAllowed([generation] { return stale(generation); });
}

// Worker body: it touches only its own record (which the table may have
// dropped meanwhile; the task keeps it alive) and the account's flag.
void readModelFile(const std::string& name, ModelRecord& record, const ModelLoadOptions& options,
                   const ModelReadSettings& settings,
                   const std::function<std::optional<std::vector<std::uint8_t>>(const std::string&)>& readFile) {
    record.SetState(model_state::kLoading);
    const std::string fileName = name + kModelSuffix;
    waitForRoom(record.generation);
    // The wait may have ended because of a flush; reading the file would then be wasted work.
    if (stale(record.generation))
        return;
    const std::optional<std::vector<std::uint8_t>> file = readFile ? readFile(fileName) : readFromSearchPaths(fileName);
    if (!file) {
        record.SetState(model_state::kFailed);
        return;
    }
    std::string fault;
    if (ParseModelFile(*file, record, options, settings, fault)) {
        // Set after parsing is complete: the release store pairs with the acquire load in State(),
        // so a thread that sees kRead also sees the parsed data.
        record.SetState(model_state::kRead);
        return;
    }
    // A file whose version comes back as 0 fails too, but without a log line.
    if (ModelFileVersion(*file) != 0)
        engine::log("r_ReadModelFile: %s is malformed: %s", fileName.c_str(), fault.c_str());
    record.SetState(model_state::kFailed);
}

// --- completion and upload ---

void onModelFileRead(const SharedModelRecord& record, std::int32_t handle) {
    ModelCache& c = cache();
    // The flush has already set the count to 0; subtracting here would take away from loads
    // registered since.
    if (record->generation != c.generation.load())
        return;
    // The model was freed but no flush took place, so its load is still counted.
    if (!stillInTable(record, handle)) {
        c.inFlight.fetch_sub(1);
        return;
    }
    const std::uint64_t bytes = ModelUploadBytes(*record);
    c.pending.push_back({bytes, record, handle});
    GetUploadAccount().AddPending(bytes);
    recomputeLoadingAllowed();
}

void uploadModel(ModelRecord& record) {
    // A record whose read failed arrives here as well and ends as failed.
    if (record.State() != model_state::kRead) {
        record.SetState(model_state::kFailed);
        return;
    }
    const bool keepNormals = GetRenderClientState().debugFlag(RenderDebugFlag::Normal);
    for (ModelLod& lod : record.lods) {
        for (ModelSurface& surface : lod.surfaces) {
            r_UploadSurface(surface, keepNormals);
            surface.shader = r_RegisterShaderOrTexture(surface.shaderName);
        }
    }
    // Set last, because r_GetModelShaders reads the surface shaders and freeRecord deletes the
    // buffers on the strength of this state.
    record.SetState(model_state::kReady);
}

// A model freed while it waited is not uploaded, but its bytes and its place in the count are
// still given back.
void settle(const PendingModel& entry) {
    ModelCache& c = cache();
    if (stillInTable(entry.record, entry.handle))
        uploadModel(*entry.record);
    GetUploadAccount().SubtractPending(entry.bytes);
    recomputeLoadingAllowed();
    c.inFlight.fetch_sub(1);
}

// --- freeing ---

// Only an uploaded model has buffers; any other may still be in a worker's
// hands, which the main thread leaves alone.
void freeRecord(ModelRecord& record) {
    // Two models can borrow each other's skeleton and so keep each other alive; dropping the link
    // breaks that ring.
    record.skeletonOwner.reset();
    if (record.State() != model_state::kReady)
        return;
    for (ModelLod& lod : record.lods) {
        for (ModelSurface& surface : lod.surfaces)
            r_DeleteSurfaceBuffers(surface);
    }
}

// Other models animated with this record's bones take their own back.
void detachSkeletonUsers(const ModelRecord& freed) {
    // A user that kept the link would hold the freed record in memory and go on using its bones.
    for (ModelTableEntry& entry : cache().table) {
        if (entry.record != nullptr && entry.record->skeletonOwner.get() == &freed)
            entry.record->skeletonOwner.reset();
    }
}

// Leaves the in-flight count alone; the flush that calls this has already set it to 0.
void clearPending() {
    ModelCache& c = cache();
    for (const PendingModel& entry : c.pending)
        GetUploadAccount().SubtractPending(entry.bytes);
    c.pending.clear();
    recomputeLoadingAllowed();
}

void enqueue(engine::WorkerTaskPool::Task task, engine::WorkerTaskPool::Completion done) {
    ModelCache& c = cache();
    if (c.tasks.enqueue)
        c.tasks.enqueue(TaskKind::MODEL, std::move(task), std::move(done));
    else
        engine::WorkerTaskPool::getInstance()->enqueue(TaskKind::MODEL, std::move(task), std::move(done), nullptr);
}

void clearQueuedLoads() {
    ModelCache& c = cache();
    if (c.tasks.clear)
        c.tasks.clear(TaskKind::MODEL);
    else
        engine::WorkerTaskPool::getInstance()->clearTasks(TaskKind::MODEL);
}

} // namespace

// --- the public entries ---

std::int32_t r_FindModel(const std::string& name) {
    const auto found = cache().names.find(name);
    return found == cache().names.end() ? 0 : found->second;
}

void r_GrowModelCache() {
    ModelCache& c = cache();
    if (c.used < static_cast<std::int32_t>(c.table.size()))
        return;
    // Growing may move the entries, so a reference into the table must not be kept across a load.
    // The records themselves stay where they are. The first growth gives 256 entries, of which 1
    // to 255 can be handed out.
    c.table.resize(c.table.size() + kModelTableGrowth);
    if (c.used == 0)
        c.used = 1; // handle 0 stays no model
}

std::int32_t r_LoadModel(const std::string& name, const ModelLoadOptions& options) {
    if (name.empty())
        return 0;
    ModelCache& c = cache();
    r_GrowModelCache();
    // The name is not looked up first: loading it again makes a second model, and the name then
    // leads to the newer one. Callers who want to share a model ask r_FindModel before.
    const std::int32_t handle = c.used++;
    auto record = std::make_shared<ModelRecord>();
    record->generation = c.generation.load();
    c.table[static_cast<std::size_t>(handle)] = {name.substr(0, kModelNameField - 1), record};
    c.names[name] = handle;
    // Counted before queuing, since an installed enqueue may run the completion at once, which can
    // subtract again.
    c.inFlight.fetch_add(1);
    const ModelReadSettings settings = readSettingsNow();
    auto readFile = c.tasks.readFile;
    // Both closures share the record with the table, so a flush or a free
    // while the worker fills it leaves the worker a live record.
    engine::WorkerTaskPool::Task task = [name, record, options, settings, readFile] {
        readModelFile(name, *record, options, settings, readFile);
    };
    engine::WorkerTaskPool::Completion done = [record, handle](void*) { onModelFileRead(record, handle); };
    enqueue(std::move(task), std::move(done));
    return handle;
}

void r_ProcessLoadedModels(std::int32_t& uploadsThisFrame) {
    ModelCache& c = cache();
    UploadAccount& account = GetUploadAccount();
    float budget = account.FrameBudget();
    // Written as a negated comparison so that a NaN budget stops here too.
    if (!(budget > 0.0f) || c.pending.empty())
        return;
    std::int64_t last = nowMicroseconds();
    while (!c.pending.empty()) {
        // Tested while the entry is still in the list, so a model that does not fit keeps its
        // place at the front.
        if (account.OverBudget(budget, c.pending.front().bytes, uploadsThisFrame))
            break;
        ++uploadsThisFrame;
        const PendingModel entry = std::move(c.pending.front());
        c.pending.pop_front();
        settle(entry);
        const std::int64_t now = nowMicroseconds();
        // Time runs from the end of the previous upload, so the work between two uploads is
        // charged as well.
        budget = UploadAccount::SpendBudget(budget, now - last);
        last = now;
        if (!(budget > 0.0f))
            break;
    }
    // What is left goes back to the account, so later users of the same frame's budget see what
    // was spent here.
    account.SetFrameBudget(budget);
}

bool r_IsModelLoaded(std::int32_t handle) {
    const ModelRecord* model = r_GetModel(handle);
    if (model == nullptr)
        return false;
    const std::int32_t state = model->State();
    // A failed model counts as loaded, so a caller waiting for it does not wait for ever.
    if (state != model_state::kReady && state != model_state::kFailed)
        return false;
    for (const ModelLod& lod : model->lods) {
        for (const ModelSurface& surface : lod.surfaces) {
            if (shader_GetLoadState(surface.shader) == texture_state::kLoading)
                return false;
        }
    }
    return true;
}

// With three levels, index 5 becomes 2 and -1 becomes 0; with fewer than two levels any index
// becomes 0.
const ModelLod* r_ModelLod(const ModelRecord& model, std::int8_t& levelIndex) {
    if (model.lodCount < 2 || levelIndex < 0)
        levelIndex = 0;
    else if (levelIndex > model.lodCount - 1)
        levelIndex = static_cast<std::int8_t>(model.lodCount - 1);
    // lodCount is stored apart from the vector, so the corrected index is checked against the real
    // size too.
    if (levelIndex >= static_cast<std::int32_t>(model.lods.size()))
        return nullptr;
    return &model.lods[static_cast<std::size_t>(levelIndex)];
}

void r_GetModelShaders(std::int8_t& levelIndex, std::int32_t handle, std::vector<ShaderRef>& shaders) {
    const ModelRecord* model = r_GetModel(handle);
    if (model == nullptr || model->State() != model_state::kReady)
        return;
    if (const ModelLod* lod = r_ModelLod(*model, levelIndex)) {
        for (const ModelSurface& surface : lod->surfaces)
            shaders.push_back(surface.shader);
    }
}

void r_GetModelShaders(std::int8_t& levelIndex, std::int32_t handle, std::vector<std::int32_t>& shaders) {
    std::vector<ShaderRef> refs;
    r_GetModelShaders(levelIndex, handle, refs);
    for (const ShaderRef& ref : refs)
        shaders.push_back(ref.handle());
}

void r_FreeModel(std::int32_t handle) {
    if (!validHandle(handle))
        return;
    ModelCache& c = cache();
    ModelTableEntry& entry = c.table[static_cast<std::size_t>(handle)];
    // The name may have been registered again since; it then names the newer model.
    const auto named = c.names.find(entry.name);
    if (named != c.names.end() && named->second == handle)
        c.names.erase(named);
    // Taken out of the table first, so the record outlives the reset of its entry and can still be
    // freed and compared below.
    SharedModelRecord record = std::move(entry.record);
    entry = {};
    freeRecord(*record);
    detachSkeletonUsers(*record);
}

void r_FreeAllModels() {
    ModelCache& c = cache();
    // Raised before the queue is cleared, so a load already running finds itself stale and its
    // completion returns without touching the counts.
    c.generation.fetch_add(1);
    if (c.inFlight.exchange(0) != 0)
        clearQueuedLoads();
    clearPending();
    for (ModelTableEntry& entry : c.table) {
        if (entry.record != nullptr)
            freeRecord(*entry.record);
    }
    // Drops the table's share of the records; one that a worker still holds lives until its task
    // is gone. With used at 0, the next growth reserves entry 0 again.
    c.table.clear();
    c.used = 0;
    c.names.clear();
    // Runs when the table is already empty, so the listener can no longer reach a model through
    // its handle.
    if (c.flushListener)
        c.flushListener();
    // Workers waiting for room see the new generation and give up.
    GetUploadAccount().Wake();
}

ModelRecord* r_GetModel(std::int32_t handle) {
    // The pointer does not keep the record alive; it must not be held across r_FreeModel or a
    // flush.
    return validHandle(handle) ? cache().table[static_cast<std::size_t>(handle)].record.get() : nullptr;
}

std::string r_ModelTableName(std::int32_t handle) {
    // Checks the range alone: a freed entry is still there, with an empty name.
    if (handle < 1 || handle >= cache().used)
        return {};
    return cache().table[static_cast<std::size_t>(handle)].name;
}

std::int32_t r_ModelTableUsed() {
    return cache().used;
}

std::int32_t r_ModelCacheGeneration() {
    return cache().generation.load();
}

std::int32_t r_ModelsInFlight() {
    return cache().inFlight.load();
}

std::size_t r_PendingModelUploads() {
    return cache().pending.size();
}

void r_SetModelSkeleton(std::int32_t handle, std::int32_t skeletonHandle) {
    ModelRecord* model = r_GetModel(handle);
    if (model == nullptr)
        return;
    // The model's own handle, 0 or a freed one all lead back to its own skeleton. Pointing a
    // record at itself would keep it alive through its own pointer.
    if (skeletonHandle == handle || !validHandle(skeletonHandle)) {
        model->skeletonOwner.reset();
        return;
    }
    model->skeletonOwner = cache().table[static_cast<std::size_t>(skeletonHandle)].record;
}

void r_SetModelLoadTasks(ModelLoadTasks tasks) {
    // A queued load carries its own copy of readFile, so a new reader applies to loads registered
    // afterwards; the clock and the queue functions change at once.
    cache().tasks = std::move(tasks);
}

void r_SetModelFlushListener(std::function<void()> listener) {
    cache().flushListener = std::move(listener);
}
