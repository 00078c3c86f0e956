// Screenshots. Sections: module state and the series tables; names; the
// capture and the save; TakeScreenshot and the series.

#include "classes/client/screenshot.h"

#include "classes/client/client.h"
#include "classes/client/client_options.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/command_buffer.h"
#include "classes/common/image_helper.h"
#include "classes/common/string_helper.h"
#include "classes/platforms/platform.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/core/event_custom.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/log.h"
#include "engine/core/mat4.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view.h"
#include "engine/renderer/custom_command.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/event_dispatcher.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* kAfterDrawEvent = "director_after_draw";
constexpr std::int32_t kAfterDrawPriority = 1;
constexpr std::int32_t kBytesPerPixel = 4;
constexpr std::int32_t kNoSeries = 0;
constexpr std::int32_t kFirstSeriesStep = 1;

// Either pointer may be null: step 1 needs no command and step 9 has no suffix, so users test
// both.
struct SeriesEntry {
    std::int32_t step;
    const char* suffix;
    const char* command;
};
// The shots of a debug series, one per render channel, and the command that
// switches to each channel before its shot; the last step restores the
// standard shading and carries no shot.
constexpr std::array<SeriesEntry, 9> kSeries = {{
    {1, "all", nullptr},
    {2, "texture", "renderer shader texture"},
    {3, "diffuse", "renderer shader diffuse"},
    {4, "specular", "renderer shader specular"},
    {5, "shadow;", "renderer shader shadowall"},
    {6, "normal", "renderer shader normal"},
    {7, "normalMap", "renderer shader normalm"},
    {8, "emission", "renderer shader emission"},
    {9, nullptr, "renderer shader standart"},
}};

// The MSAA options in the order their sample counts are tested.
struct MsaaOption {
    const char* name;
    std::int32_t samples;
};
constexpr std::array<MsaaOption, 4> kMsaaOptions = {{{"msaa16", 16}, {"msaa8", 8}, {"msaa4", 4}, {"msaa2", 2}}};

// The one state that requests, capture and save share. pendingCapture covers the wait for the
// after-draw event, saving the time from the read back to the end of the save; TakeScreenshot
// starts nothing while either is set.
struct ScreenshotState {
    ScreenshotEnvironment environment;
    engine::EventListenerCustom* pendingCapture = nullptr;
    // A shot of a series lowers this before its file is written, so it does not count the saves
    // under way.
    bool saving = false;
    std::int32_t seriesStep = kNoSeries;
    // The step whose shot a series has already asked for: a series on
    // request 1 takes each step's shot once and then waits for the step to
    // move on, instead of shooting the same step every frame.
    std::int32_t seriesShotStep = kNoSeries;
    // The time written into file names; TakeScreenshot decides when it is renewed, and 0 in
    // stampFrame forces a renewal.
    std::tm stamp{};
    std::uint32_t stampFrame = 0;
    // Kept here because the renderer is handed its address and runs it after the requesting call
    // has returned.
    engine::CustomCommand captureCommand;
    bool lastSaveResult = false;
    std::atomic<std::int32_t> conversions{0};
};

ScreenshotState& state() {
    static ScreenshotState instance;
    return instance;
}

// localtime_r fills the caller's own buffer, where localtime would share a static one between
// threads.
std::tm systemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::tm localTime() {
    const ScreenshotEnvironment& environment = state().environment;
    return environment.localTime ? environment.localTime() : systemLocalTime();
}

// The file name is appended directly to this text, so the folder must bring its closing separator.
std::string screenshotsFolder() {
    const ScreenshotEnvironment& environment = state().environment;
    return environment.folder ? environment.folder() : GetScreenshotsFolder();
}

DialogSystem* dialogs() {
    Client* client = GetClient();
    return client != nullptr ? client->dialogSystem.get() : nullptr;
}

// A missing client or dialog system reads as no request, which makes TakeScreenshot leave early.
std::int32_t request() {
    const DialogSystem* system = dialogs();
    return system != nullptr ? system->screenshotRequest : kNoScreenshotRequest;
}

void clearRequest() {
    if (DialogSystem* system = dialogs()) {
        system->screenshotRequest = kNoScreenshotRequest;
    }
}

// Null for a step outside the table, kNoSeries included, so callers need no range test.
const SeriesEntry* seriesEntry(std::int32_t step) {
    for (const SeriesEntry& entry : kSeries) {
        if (entry.step == step) {
            return &entry;
        }
    }
    return nullptr;
}

// Holds x, y, width and height in that order; needs a current GL context.
std::array<GLint, 4> viewport() {
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_VIEWPORT, box.data());
    return box;
}

// ---- names

struct ShotNames {
    std::string file;
    // The PNG a TGA becomes in the background; empty for none.
    std::string converted;
};

// The size is tested first, since the unsigned subtraction would wrap for a text shorter than the
// ending. Case counts: ".TGA" does not match ".tga".
bool endsWith(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Joins folder, stamp, viewport size, flags, series suffix and the caller's suffix. A 1920x1080
// viewport with "msaa8" set at step 2 ends the name in " 1920x1080 msaa x8_texture.png" when no
// format flag and no further suffix are given.
ShotNames shotNames(const ClientOptions& options, const std::string& suffix) {
    const std::tm& stamp = state().stamp;
    std::string name = screenshotsFolder();
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 4 is written as 05.
    StringAppendFormat(name, "%4d.%02d.%02d %02d-%02d-%02d", stamp.tm_year + 1900, stamp.tm_mon + 1, stamp.tm_mday,
                       stamp.tm_hour, stamp.tm_min, stamp.tm_sec);
    const std::array<GLint, 4> box = viewport();
    StringAppendFormat(name, " %dx%d", box[2], box[3]);
    // The first flag found wins: with "msaa8" and "msaa2" both set the name says x8.
    for (const MsaaOption& msaa : kMsaaOptions) {
        if (options.IsScreenshotFlagSet(msaa.name)) {
            StringAppendFormat(name, " msaa x%d", msaa.samples);
            break;
        }
    }
    if (options.IsScreenshotFlagSet("black")) {
        name += " black";
    }
    if (const SeriesEntry* entry = seriesEntry(state().seriesStep); entry != nullptr && entry->suffix != nullptr) {
        name += std::string("_") + entry->suffix;
    }
    if (!suffix.empty()) {
        name += "_" + suffix;
    }
    ShotNames names;
    // The formats exclude each other in this order; "tgaToPng" counts only when neither "jpg" nor
    // "tga" is set, and PNG is what remains.
    if (options.IsScreenshotFlagSet("jpg")) {
        names.file = name + ".jpg";
    } else if (options.IsScreenshotFlagSet("tga")) {
        names.file = name + ".tga";
    } else if (options.IsScreenshotFlagSet("tgaToPng")) {
        names.file = name + ".tga";
        names.converted = name + ".png";
    } else {
        names.file = name + ".png";
    }
    return names;
}

// ---- the capture and the save

struct CaptureRequest {
    ScreenshotCompletion completion;
    std::string fileName;
    bool saveInBackground = false;
    bool toRgb = true;
    bool viewportSize = false;
};

// Relative names go below the writable path; absolute ones, and any name when there is no
// FileUtils, stay as given.
std::string outputPath(const std::string& fileName) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files == nullptr || files->isAbsolutePath(fileName)) {
        return fileName;
    }
    return files->getWritablePath() + fileName;
}

// The size of the picture read back, in GL pixels.
void captureSize(bool viewportSize, std::int32_t& width, std::int32_t& height) {
    // Both stay 0 when there is no view, and readFrame turns that into a failed capture.
    width = 0;
    height = 0;
    engine::Director* director = engine::Director::getInstanceIfExists();
    engine::GLView* view = director != nullptr ? director->getOpenGLView() : nullptr;
    if (view == nullptr) {
        return;
    }
    float w = view->getFrameSize().width;
    float h = view->getFrameSize().height;
    if (viewportSize) {
        const std::array<GLint, 4> box = viewport();
        w = static_cast<float>(box[2]);
        h = static_cast<float>(box[3]);
    }
    // The factor applies to the viewport's size as well as the frame's. A frame of 800x600 at zoom
    // 1 and density 2 gives 1600x1200; fractions are cut off.
    const float scale = view->getFrameZoomFactor() * static_cast<float>(view->getHighDensityFactor());
    width = static_cast<std::int32_t>(w * scale);
    height = static_cast<std::int32_t>(h * scale);
}

// The bound read buffer as an image, top row first; null when it cannot be
// made.
engine::Image* readFrame(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    // The caller owns the returned image and must release it once it is saved.
    auto* image = new (std::nothrow) engine::Image();
    if (image == nullptr) {
        return nullptr;
    }
    // No source pixels are passed: glReadPixels fills the image's own buffer, which is therefore
    // tested before GL writes to it.
    if (!image->initWithRawData(nullptr, width * height * kBytesPerPixel, width, height, 8) ||
        image->getData() == nullptr) {
        image->release();
        return nullptr;
    }
    // Packs rows without padding, as the flip below expects. With an alignment of 8 left by other
    // code, a row of 3 pixels would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image->getData());
    // GL's rows go bottom up; files go top down.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
    std::vector<std::uint8_t> row(rowBytes);
    std::uint8_t* pixels = image->getData();
    // Swaps rows from both ends towards the middle: of 5 rows, 0 and 4, then 1 and 3 change
    // places, and row 2 stays.
    for (std::int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = pixels + static_cast<std::size_t>(top) * rowBytes;
        std::uint8_t* b = pixels + static_cast<std::size_t>(bottom) * rowBytes;
        std::copy(a, a + rowBytes, row.data());
        std::copy(b, b + rowBytes, a);
        std::copy(row.data(), row.data() + rowBytes, b);
    }
    return image;
}

// Such a picture is written on the spot even if a background save was asked for. Both sides must
// lie below the limit; one side equal to it is enough to fail.
bool quickFormat(const std::string& fileName, std::int32_t width, std::int32_t height) {
    const bool quick = endsWith(fileName, ".tga") || endsWith(fileName, ".jpg");
    return quick && width < kScreenshotQuickSaveSide && height < kScreenshotQuickSaveSide;
}

// Takes over the image: the task releases it after writing. State and completion are touched only
// in the second lambda, once the result is known.
void saveInBackground(engine::Image* image, const std::string& path, const CaptureRequest& capture) {
    // Shared by both lambdas, which outlive this call.
    auto result = std::make_shared<bool>(false);
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::FILE_IO,
        [image, path, toRgb = capture.toRgb, result] {
            *result = image->saveToFile(path, toRgb);
            image->release();
        },
        [path, completion = capture.completion, result](void*) {
            state().lastSaveResult = *result;
            state().saving = false;
            if (completion) {
                completion(*result, path);
            }
        },
        nullptr);
}

// Runs directly from CaptureNextFrame or later from the render command. A completion that is set
// hears of each outcome: false with the requested name when another save is running, false with an
// empty path when nothing could be read, else the save's result with the resolved path.
void captureAndSave(const CaptureRequest& capture) {
    ScreenshotState& s = state();
    if (s.saving) {
        if (capture.completion) {
            capture.completion(false, capture.fileName);
        }
        return;
    }
    s.saving = true;
    std::int32_t width = 0;
    std::int32_t height = 0;
    captureSize(capture.viewportSize, width, height);
    engine::Image* image = readFrame(width, height);
    if (image == nullptr) {
        engine::log("Screenshot: no picture of %dx%d could be read", width, height);
        s.saving = false;
        if (capture.completion) {
            capture.completion(false, std::string());
        }
        return;
    }
    const bool background = capture.saveInBackground && !quickFormat(capture.fileName, width, height);
    const std::string path = outputPath(capture.fileName);
    if (s.seriesStep != kNoSeries) {
        // The next step of a series need not wait for the file.
        s.saving = false;
    }
    if (background) {
        saveInBackground(image, path, capture);
        return;
    }
    const bool saved = image->saveToFile(path, capture.toRgb);
    image->release();
    s.lastSaveResult = saved;
    // Lowered before the completion runs, so that the completion does not find its own save still
    // marked as running.
    s.saving = false;
    if (capture.completion) {
        capture.completion(saved, path);
    }
}

// Does nothing when no capture waits. The pointer is cleared even without a director, so a later
// request is not blocked by it.
void removePendingCapture() {
    ScreenshotState& s = state();
    if (s.pendingCapture == nullptr) {
        return;
    }
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        director->getEventDispatcher()->removeEventListener(s.pendingCapture);
    }
    s.pendingCapture = nullptr;
}

// After the frame has been drawn and before the buffers swap: the capture
// command runs behind everything else the renderer still holds.
void onAfterDraw() {
    // The listener serves one frame; left in place, it would capture again after the next draw.
    removePendingCapture();
    engine::Director* director = engine::Director::getInstanceIfExists();
    if (director == nullptr || director->getRenderer() == nullptr) {
        return;
    }
    // Adding the command only queues it; the render call that follows runs it now, while this
    // frame's picture can still be read.
    director->getRenderer()->addCommand(&state().captureCommand);
    director->getRenderer()->render();
}

// ---- the conversion of TGA to PNG

void convertInBackground(const std::string& tgaPath, const std::string& pngName, bool toRgb) {
    const std::string pngPath = outputPath(pngName);
    // Raised before the task is queued, so a waiting conversion is already counted. The closing
    // callback lowers it after a failure too, since the early return leaves only the task.
    state().conversions.fetch_add(1);
    engine::WorkerTaskPool::getInstance()->enqueue(
        engine::WorkerTaskPool::TaskKind::OTHER,
        [tgaPath, pngPath, toRgb] {
            ImageHelper helper;
            if (!helper.LoadFile(tgaPath) || !helper.GetImage()->saveToFile(pngPath, toRgb)) {
                engine::log("Screenshot: \"%s\" could not be turned into PNG", tgaPath.c_str());
                return;
            }
            // Reached only when the PNG was written; after a failure the TGA stays as the only
            // copy.
            std::remove(tgaPath.c_str());
        },
        [](void*) { state().conversions.fetch_sub(1); }, nullptr);
}

} // namespace

// A member left empty falls back to the system clock or the standard screenshots folder.
void SetScreenshotEnvironment(ScreenshotEnvironment environment) {
    state().environment = std::move(environment);
}

// Null for the closing step, which has no shot, as well as for unknown steps.
const char* GetScreenshotSeriesSuffix(std::int32_t step) {
    const SeriesEntry* entry = seriesEntry(step);
    return entry != nullptr ? entry->suffix : nullptr;
}

// Null for step 1 as well, which is shot with the shading already in effect.
const char* GetScreenshotSeriesCommand(std::int32_t step) {
    const SeriesEntry* entry = seriesEntry(step);
    return entry != nullptr ? entry->command : nullptr;
}

std::int32_t GetScreenshotSeriesStep() {
    return state().seriesStep;
}

bool IsScreenshotCapturePending() {
    return state().pendingCapture != nullptr;
}

// During a series this can be false while a file is still being written.
bool IsScreenshotSaving() {
    return state().saving;
}

// Tells of the last save that ended; a capture that could not be read leaves it unchanged.
bool GetLastScreenshotSaveResult() {
    return state().lastSaveResult;
}

std::int32_t GetPendingScreenshotConversions() {
    return state().conversions.load();
}

// Drops a waiting capture without calling its completion and ends the series. Saves and
// conversions already under way go on, and their flag and count are left alone.
void ResetScreenshots() {
    removePendingCapture();
    ScreenshotState& s = state();
    s.seriesStep = kNoSeries;
    s.seriesShotStep = kNoSeries;
    s.stampFrame = 0;
}

// With atOnce the bound buffer is read inside this call; otherwise the capture waits for the
// after-draw event. Only one can wait: a further request, or one without a director, is dropped
// and its completion is not called.
void CaptureNextFrame(ScreenshotCompletion completion, const std::string& fileName, bool atOnce,
                      bool saveInBackground) {
    CaptureRequest capture;
    capture.completion = std::move(completion);
    capture.fileName = fileName;
    capture.saveInBackground = saveInBackground;
    Client* client = GetClient();
    // "layers" turns the RGB conversion off; without a client there is no flag to read and it
    // stays on.
    capture.toRgb = client == nullptr || !client->GetOptions().IsScreenshotFlagSet("layers");
    // Read now, because the request may be cleared before a waiting capture runs.
    capture.viewportSize = request() == kOwnRenderScreenshotRequest;
    if (atOnce) {
        captureAndSave(capture);
        return;
    }
    ScreenshotState& s = state();
    engine::Director* director = engine::Director::getInstanceIfExists();
    if (s.pendingCapture != nullptr || director == nullptr) {
        return;
    }
    // FLT_MAX as the order sorts the capture behind commands of lower order.
    s.captureCommand.init(FLT_MAX, engine::Mat4::IDENTITY, 0);
    // Captured by value, since the local request is gone when the command runs.
    s.captureCommand.func = [capture] { captureAndSave(capture); };
    s.pendingCapture =
        engine::EventListenerCustom::create(kAfterDrawEvent, [](engine::EventCustom*) { onAfterDraw(); });
    director->getEventDispatcher()->addEventListenerWithPriority(s.pendingCapture, kAfterDrawPriority);
}

// Moves a running series one step on and switches the channel for its next shot: from step 1 it
// goes to 2 and runs "renderer shader texture". Outside a series it only clears the request, so a
// single shot is not repeated.
void RunScreenshotSeriesStep() {
    ScreenshotState& s = state();
    if (s.seriesStep == kNoSeries) {
        clearRequest();
        return;
    }
    // Switching the channel while a capture waits would draw the coming frame in the next step's
    // shading under this step's name.
    if (s.pendingCapture != nullptr || s.saving) {
        return;
    }
    ++s.seriesStep;
    if (const char* command = GetScreenshotSeriesCommand(s.seriesStep)) {
        cmd_ExecuteLine(command);
        WorldManager* worlds = WorldManager::Current();
        // The terrain's programs are reloaded after the command, so that they load with the new
        // channel in effect.
        if (World* world = worlds != nullptr ? worlds->GetCurrentWorld() : nullptr) {
            world->terrain.ReloadShaderPrograms();
        }
    }
    // Tested after the command, so the closing step still runs its own before the series and the
    // request are cleared.
    if (s.seriesStep >= kScreenshotSeriesEnd) {
        s.seriesStep = kNoSeries;
        s.seriesShotStep = kNoSeries;
        clearRequest();
    }
}

// Serves a standing request, and may be called again while one lasts. The order matters: settle
// the stamp, start a debug series, shoot the current step, then advance.
void TakeScreenshot(const std::string& suffix, bool saveInBackground, bool advanceSeries) {
    ScreenshotState& s = state();
    Client* client = GetClient();
    if (client == nullptr || request() == kNoScreenshotRequest || s.pendingCapture != nullptr || s.saving) {
        return;
    }
    ClientOptions& options = client->GetOptions();
    engine::Director* director = engine::Director::getInstanceIfExists();
    const std::uint32_t frame = director != nullptr ? director->getTotalFrames() : 0;
    // Shots of one frame share a stamp, and so does a whole series: begun in frame 100 and still
    // running in frame 130, it keeps the time of frame 100 in its file names. A single shot in a
    // later frame takes a new time.
    if (s.stampFrame == 0 || (frame != s.stampFrame && s.seriesStep == kNoSeries)) {
        s.stamp = localTime();
    }
    s.stampFrame = frame;
    // The option is used up here, so it starts one series. This follows the stamp, because a
    // series already marked as running would keep an old time.
    if (options.debugScreenshot && s.seriesStep == kNoSeries) {
        s.seriesStep = kFirstSeriesStep;
        options.debugScreenshot = false;
    }
    // The world view's shots (request 2) are all taken at once inside one
    // frame; only a series on request 1 has to wait for its step to move on.
    const bool stepAlreadyShot =
        request() == kPlainScreenshotRequest && s.seriesStep != kNoSeries && s.seriesShotStep == s.seriesStep;
    // On request 1 with advanceSeries, one call shoots step 1, a later call finds it shot and only
    // moves to step 2, and the call after that shoots step 2.
    if (!stepAlreadyShot) {
        s.seriesShotStep = s.seriesStep;
        const ShotNames names = shotNames(options, suffix);
        const bool toRgb = !options.IsScreenshotFlagSet("layers");
        // The conversion starts from the completion because the TGA must be on disk first; the
        // path it receives is already resolved.
        CaptureNextFrame(
            [converted = names.converted, toRgb](bool saved, const std::string& path) {
                if (saved && !converted.empty()) {
                    convertInBackground(path, converted, toRgb);
                }
            },
            names.file, request() == kOwnRenderScreenshotRequest, saveInBackground);
    }
    // Without this the step and the request stay, so further shots of the same frame keep their
    // channel and stamp.
    if (advanceSeries) {
        RunScreenshotSeriesStep();
    }
}
