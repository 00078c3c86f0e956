/*
 * Drives the client's frame. Update takes in packets, turns the frame time into whole world steps,
 * runs them and refreshes the interface and overlay; Draw measures the frame rate, draws the
 * dialogs and meters uploads on the clocks that Update advances. Both end in PublishRenderState,
 * which copies clocks, rate and state into the shared RenderClientState. StartTiming and EndTiming
 * pairs fill timingGroups, which UpdateStatistics turns into textLines once per interval for the
 * scene overlay.
 */
#include "classes/client/client.h"

#include "classes/client/background_render.h"
#include "classes/common/client_services.h"
#include "classes/common/string_helper.h"
#include "classes/common/world_steps.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/upload_account.h"
#include "classes/world/terrain.h"
#include "net/peer.h"
#include "net/statistics.h"

#include <algorithm>
#include <cmath>

// Sections: the step accumulator; Update and its steps; Draw and the upload
// budget; the statistics lines; the overlay.

namespace {

constexpr float kMsPerSecond = 1000.0f;
constexpr float kStepSeconds = static_cast<float>(kWorldStepMs) / kMsPerSecond;
constexpr std::int32_t kMsPerSecondInt = 1000;
constexpr int kOverlayStatisticsVerbosity = 2;
// The statistics lines in the order the overlay's mode 3 shows them.
constexpr std::size_t kOverlayLineOrder[] = {1, 3, 2, 4, 5, 6, 7, Client::kSkinCacheLine};

// These are the values of options.overlayMode, so renumbering them changes what an existing
// setting shows.
enum OverlayMode : std::int32_t {
    kOverlayNone = 0,
    kOverlayFps = 1,
    kOverlayFpsPing = 2,
    kOverlayScene = 3,
    kOverlayConnection = 4,
    kOverlayFrameBuffer = 5,
};

// An unset hook is skipped, so the frame runs with any set of hooks installed.
void call(const std::function<void()>& hook) {
    if (hook) {
        hook();
    }
}

// An unset hook answers false.
bool ask(const std::function<bool()>& hook) {
    return hook && hook();
}

// Milliseconds between two client times, without signed overflow.
std::int64_t elapsedMs(std::int32_t from, std::int32_t to) {
    return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

float seconds(const Client::TimingGroup& group) {
    return static_cast<float>(group.totalMs) / kMsPerSecond;
}

// A figure per second of the interval; none for an empty interval.
float perSecond(float value, float intervalSeconds) {
    return intervalSeconds > 0.0f ? value / intervalSeconds : 0.0f;
}

const char* filterLetter(bool linear) {
    return linear ? "l" : "n";
}

const char* shadowCopyName(std::int32_t method) {
    switch (method) {
    case 0:
        return "TexImage2D";
    case 1:
        return "Blit";
    case 2:
        return "Shader";
    default:
        return "";
    }
}

} // namespace

// ---- the step accumulator

std::uint32_t StepAccumulator::Advance(float frameSeconds) {
    // A NaN, infinite, zero or negative frame counts as 0, and a long one is cut, which bounds the
    // steps that follow a stall.
    const float frame =
        std::isfinite(frameSeconds) && frameSeconds > 0.0f ? std::min(frameSeconds, kMaxFrameSeconds) : 0.0f;
    pendingSeconds_ += frame;
    // Whole milliseconds, then whole steps, as unsigned integers.
    const auto pendingMs = static_cast<std::uint32_t>(pendingSeconds_ * kMsPerSecond);
    // Integer division leaves the part below one step for later frames: if a step were 20 ms, 50
    // pending ms would give 2 steps and keep 10 ms.
    const std::uint32_t steps = pendingMs / static_cast<std::uint32_t>(kWorldStepMs);
    if (steps > 0) {
        pendingSeconds_ -= static_cast<float>(steps) * kStepSeconds;
        // Rounding in the float subtraction could leave a value just below 0; the clamp keeps the
        // rest from going negative.
        pendingSeconds_ = std::max(pendingSeconds_, 0.0f);
    }
    return steps;
}

std::int32_t StepAccumulator::PendingMs() const {
    // The rest below a whole step, with fractions of a millisecond dropped.
    return static_cast<std::int32_t>(pendingSeconds_ * kMsPerSecond);
}

// ---- Update

std::int32_t Client::GetClientTimeMsOfProcess() {
    return GetClientTimeMs();
}

void Client::StartTiming(std::size_t group) {
    timingGroups[group].startMs = NowMs();
}

// Adds the time since the group's last StartTiming. A group holds one start, so its own spans must
// not nest, but spans of different groups may, as they do inside Update.
void Client::EndTiming(std::size_t group) {
    TimingGroup& timing = timingGroups[group];
    ++timing.count;
    timing.totalMs += static_cast<std::int32_t>(elapsedMs(timing.startMs, NowMs()));
}

// Packets are dispatched before the clock advances, so this frame's world steps already see their
// effects, and the interface and overlay follow the steps. Publishing comes last to hand on the
// clocks set in this frame.
void Client::Update(float deltaSeconds) {
    const std::int32_t now = NowMs();
    // Stands ahead of the StartTiming calls because UpdateStatistics resets groups together with
    // their start times, which would spoil a span still running.
    if (elapsedMs(timingGroups[kTimingInterval].startMs, now) > kStatisticsIntervalMs) {
        UpdateStatistics();
    }
    SaveChatPeriodically(now);
    StartTiming(kTimingUpdate);
    // A pause holds back dispatch as well as receipt, so packets already queued wait too.
    if (GetPeer() != nullptr && !receivePaused.load()) {
        StartTiming(kTimingReceive);
        ReceivePackets();
        EndTiming(kTimingReceive);
        StartTiming(kTimingDispatch);
        DispatchPackets();
        EndTiming(kTimingDispatch);
    }
    RunWorldSteps(AdvanceClock(deltaSeconds));
    StartTiming(kTimingInterface);
    gameInterface.Update(worldClock.lastFrameSeconds);
    EndTiming(kTimingInterface);
    UpdateOverlay();
    EndTiming(kTimingUpdate);
    PublishRenderState();
}

void Client::SaveChatPeriodically(std::int32_t now) {
    // Widened before multiplying, so a large number of seconds cannot overflow int32.
    const std::int64_t periodMs = static_cast<std::int64_t>(options.chatAutoSaveSeconds) * kMsPerSecondInt;
    TimingGroup& chat = timingGroups[kTimingChatSave];
    // 0 switches the save off, and so does a negative period (a damaged
    // setting), which would otherwise pass every frame.
    if (periodMs <= 0 || elapsedMs(chat.startMs, now) <= periodMs) {
        return;
    }
    // Out of game nothing is saved, yet the timer restarts all the same, so the next try is a full
    // period away.
    if (IsInGame()) {
        gameInterface.chatHistory.Save();
    }
    chat = TimingGroup{0, 0, now};
}

std::uint32_t Client::AdvanceClock(float deltaSeconds) {
    // The same limits as in StepAccumulator::Advance, so lastFrameSeconds and totalSeconds count
    // exactly the time the steps are taken from.
    const float frame = std::isfinite(deltaSeconds) && deltaSeconds > 0.0f
                            ? std::min(deltaSeconds, StepAccumulator::kMaxFrameSeconds)
                            : 0.0f;
    const std::uint32_t steps = stepAccumulator.Advance(frame);
    worldClock.lastFrameSeconds = frame;
    worldClock.totalSeconds += frame;
    // Unsigned, so that a clock running for longer than int32 milliseconds
    // wraps instead of overflowing.
    const std::uint32_t stepped =
        static_cast<std::uint32_t>(worldClock.steppedTimeMs) + steps * static_cast<std::uint32_t>(kWorldStepMs);
    worldClock.steppedTimeMs = static_cast<std::int32_t>(stepped);
    // Adding the rest not yet stepped lets this clock move in frames without a step: 1000 ms
    // stepped and 7 ms pending give 1007.
    worldClock.clientTimeMs =
        static_cast<std::int32_t>(stepped + static_cast<std::uint32_t>(stepAccumulator.PendingMs()));
    return steps;
}

// A frame with 0 steps updates neither the world nor the dialogs; a frame with several updates the
// dialogs once per step.
void Client::RunWorldSteps(std::uint32_t steps) {
    for (std::uint32_t step = 0; step < steps; ++step) {
        // Tested anew for each step, so if one step leaves no current world, the remaining ones
        // update only the dialogs.
        if (worldManager != nullptr && IsInGame() && worldManager->GetCurrentWorld() != nullptr) {
            StartTiming(kTimingWorldStep);
            call(frameHooks.purgeWatchList);
            worldManager->Step();
            EndTiming(kTimingWorldStep);
            // Runs after the world step, on its results and outside its timing, whereas
            // purgeWatchList runs before the step and is counted in it.
            call(frameHooks.tickInterfaceObjects);
        }
        StartTiming(kTimingDialogs);
        call(frameHooks.dialogSystemUpdate);
        EndTiming(kTimingDialogs);
    }
}

void Client::PublishRenderState() {
    RenderClientState& state = GetRenderClientState();
    state.clientTimeMs = worldClock.clientTimeMs;
    state.steppedTimeMs = worldClock.steppedTimeMs;
    state.framesPerSecond = frameStatistics.currentFps;
    state.clientState = connectionState.load();
    state.loadingBackgroundShown = IsLoadingBackgroundShown();
    // The worker's Init writes the vision range; it is the client's to read
    // once Init has published state 1.
    if (GetStartState() >= kInitialized) {
        state.visionRange = visionRange;
    }
}

// ---- Draw

void Client::Draw() {
    StartTiming(kTimingDrawFrame);
    call(frameHooks.purgeSkinCache);
    UpdateFrameStatistics();
    if (IsStarted()) {
        call(frameHooks.dialogSystemDraw);
    }
    EndTiming(kTimingDrawFrame);
    StartTiming(kTimingDrawLoading);
    MeterUploads();
    EndTiming(kTimingDrawLoading);
    PublishRenderState();
}

void Client::UpdateFrameStatistics() {
    FrameStatistics& frames = frameStatistics;
    ++frames.framesInWindow;
    const std::int64_t windowMs = elapsedMs(frames.windowStartMs, worldClock.steppedTimeMs);
    if (windowMs < FrameStatistics::kWindowMs) {
        return;
    }
    // The window is measured in stepped time, which moves in whole steps, so it can end past
    // kWindowMs. Dividing by its true length keeps the rate right: 30 frames in 1020 ms give 29.4.
    frames.currentFps = static_cast<float>(frames.framesInWindow) * kMsPerSecond / static_cast<float>(windowMs);
    frames.windowStartMs = worldClock.steppedTimeMs;
    frames.framesInWindow = 0;
    // The minimum falls only while the HUD is open, so slow frames before that, such as during
    // loading, do not count.
    if (IsHudOpen() && frames.currentFps < frames.minimumFps) {
        frames.minimumFps = frames.currentFps;
    }
}

bool Client::IsHudOpen() const {
    return IsStarted() && dialogSystem != nullptr && dialogSystem->GetHudRoot() != nullptr;
}

bool Client::IsLoadingBackgroundShown() const {
    // A set hook decides alone. Otherwise only an existing background is asked, and having none
    // means not shown.
    if (frameHooks.isLoadingBackgroundShown) {
        return frameHooks.isLoadingBackgroundShown();
    }
    const BackgroundRender* background = BackgroundRender::getInstanceIfExists();
    return background != nullptr && background->IsActive();
}

float Client::UploadBudgetSeconds(bool loading) const {
    // Until the first second has been measured the target rate stands in:
    // a budget of 0.25 / 0 frames would be no limit at all.
    float rate = frameStatistics.currentFps;
    // Written as a negation so that a NaN rate also moves on to the next choice.
    if (!(rate > 0.0f)) {
        rate = GetTargetFps();
    }
    if (!(rate > 0.0f)) {
        rate = kDefaultFps;
    }
    // Tested before loading, so a skipped wait keeps its own budget even then. Budgets in frames
    // shrink as the rate rises: 0.25 frames are 0.005 s at 50 FPS.
    if (IsWaitSkipped()) {
        return kSkipWaitUploadBudgetFrames / rate;
    }
    return loading ? kLoadingUploadBudgetSeconds : kUploadBudgetFrames / rate;
}

void Client::MeterUploads() {
    const bool loading = IsLoadingBackgroundShown();
    UploadAccount& account = GetUploadAccount();
    // Set before the hooks run, so this frame's uploads are held to this frame's budget.
    account.SetFrameBudget(UploadBudgetSeconds(loading));
    // The first two uploads of a frame go regardless of the budget, models
    // and textures counted together.
    std::int32_t uploadsThisFrame = 0;
    const auto processTextures = [&] {
        if (frameHooks.processLoadedTextures) {
            frameHooks.processLoadedTextures(uploadsThisFrame);
        }
    };
    // Models go first and so have first call on the count they share with the textures.
    if (frameHooks.processLoadedModels) {
        frameHooks.processLoadedModels(uploadsThisFrame);
    }
    // While loading or with the wait skipped, textures are processed every frame. That path leaves
    // lastTexturePassMs alone, so a pass can follow at once when loading ends.
    if (loading || IsWaitSkipped()) {
        processTextures();
    } else {
        const std::int32_t now = worldClock.clientTimeMs;
        if (!lastTexturePassMs.has_value()) {
            // The first call here only starts the timer: the elapsed time is then 0, so textures
            // wait out an interval.
            lastTexturePassMs = now;
        }
        if (elapsedMs(*lastTexturePassMs, now) > kTexturePassIntervalMs) {
            processTextures();
            lastTexturePassMs = now;
        }
    }
    account.RecomputeLoadingAllowed(loading);
}

// ---- the statistics lines

void Client::UpdateStatistics() {
    const std::int32_t now = NowMs();
    // Measured rather than taken as kStatisticsIntervalMs, since Update notices the end only on
    // the first frame past it.
    const float t = static_cast<float>(elapsedMs(timingGroups[kTimingInterval].startMs, now)) / kMsPerSecond;
    const auto count = [&](std::size_t group) { return perSecond(static_cast<float>(timingGroups[group].count), t); };
    const auto total = [&](std::size_t group) { return seconds(timingGroups[group]); };
    // A group that ran 250 ms in a 5 s interval has a total of 0.25 and a share of 0.05; count
    // turns its 300 runs into 60 per second.
    const auto share = [&](std::size_t group) { return perSecond(total(group), t); };
    StringFormat(textLines[1], "R_FPS: %4.2f   W_FPS: %4.2f  I_FPS: %4.2f  SEND_FPS: %4.2f", count(kTimingDrawFrame),
                 count(kTimingWorldStep), count(kTimingInterface), count(kTimingDrawLoading));
    StringFormat(textLines[2], "R:%3.2f GPU_S: %3.2f W: %3.2f D:%3.2f I:%3.2f", total(kTimingDrawFrame),
                 total(kTimingDrawLoading), total(kTimingWorldStep), total(kTimingDialogs), total(kTimingInterface));
    StringFormat(textLines[3], "R2:%3.2f W2: %3.2f D2:%3.2f I2:%3.2f", share(kTimingDrawFrame), share(kTimingWorldStep),
                 share(kTimingDialogs), share(kTimingInterface));
    StringFormat(textLines[4], "RP:%3.2f PP: %3.2f CW: %3.2f", total(kTimingReceive), total(kTimingDispatch),
                 total(kTimingUpdate));
    StringFormat(textLines[5], "RP2:%3.2f PP2:%3.2f CW2: %3.2f", share(kTimingReceive), share(kTimingDispatch),
                 share(kTimingUpdate));
    StringFormat(textLines[6], "D1:%3.2f D2: %3.2f D1_F:%3.2f D2_F:%3.2f", total(kTimingViewPass1),
                 total(kTimingViewPass2), share(kTimingViewPass1), share(kTimingViewPass2));
    StringFormat(textLines[7], "CI:%3.2f CI2: %3.2f", total(kTimingRenderScene), share(kTimingRenderScene));
    // Stops before kTimingChatSave, whose start time must survive for SaveChatPeriodically.
    for (std::size_t group = kTimingInterval; group < kTimingChatSave; ++group) {
        timingGroups[group] = TimingGroup{};
    }
    // Must follow the loop, which has just reset this start as well. Reusing now begins the next
    // interval where this one ended, so no time falls between them.
    timingGroups[kTimingInterval].startMs = now;
}

// ---- the overlay

void Client::UpdateOverlay() {
    // Cleared first, so an early return or an unknown mode leaves the overlay empty.
    overlayText.clear();
    if (Terrain::ClipViewShown() && !ask(frameHooks.isDialogOverriding)) {
        return;
    }
    switch (options.overlayMode) {
    case kOverlayFps:
        StringFormat(overlayText, "FPS: %.1f", frameStatistics.currentFps);
        break;
    case kOverlayFpsPing:
        AppendFpsPing();
        break;
    case kOverlayScene:
        AppendSceneOverlay();
        break;
    case kOverlayConnection:
        AppendConnectionOverlay();
        break;
    case kOverlayFrameBuffer:
        AppendFrameBufferOverlay();
        break;
    default:
        break;
    }
}

void Client::AppendFpsPing() {
    const net::Peer* current = GetPeer();
    // The first remote system is taken as the server; without a peer the ping shows as 0.
    const int ping = current != nullptr ? current->GetLastPing(current->GetSystemAddressFromIndex(0)) : 0;
    StringFormat(overlayText, "FPS: %.1f   PING: %d", frameStatistics.currentFps, ping);
}

void Client::AppendSceneOverlay() {
    const RenderCounters& c = renderCounters;
    StringFormat(overlayText, "FPS: %.1f min: %.1f", frameStatistics.currentFps, frameStatistics.minimumFps);
    StringAppendFormat(overlayText, "\nPackets work: %d", static_cast<int>(packetQueue.size()));
    StringAppendFormat(overlayText, "\nPassive: %i around: %i visible: %i cut: %i", c.worldEntities, c.quadtreeHits,
                       c.visiblePassives, c.culledPassives);
    StringAppendFormat(overlayText, "\nActive: %i visible: %i cut: %i shad: %i", c.activeCandidates, c.visibleActives,
                       c.culledActives, c.shadowActives);
    if (textLines[1].empty()) {
        return; // no statistics interval has ended yet
    }
    for (std::size_t line : kOverlayLineOrder) {
        overlayText += '\n';
        overlayText += textLines[line];
    }
}

void Client::AppendConnectionOverlay() {
    const net::Peer* current = GetPeer();
    if (current == nullptr) {
        return;
    }
    const net::SystemAddress server = current->GetSystemAddressFromIndex(0);
    // Without a connected server the overlay stays empty, unlike AppendFpsPing, which still prints
    // its line.
    if (current->GetConnectionState(server) != net::ConnectionState::Connected) {
        return;
    }
    StringFormat(overlayText, "Ping last: %d avg: %d\n", current->GetLastPing(server), current->GetAveragePing(server));
    // Statistics can be absent, and the ping line then stands alone.
    if (const std::optional<net::Statistics> statistics = current->GetStatistics(server)) {
        overlayText += net::StatisticsToString(*statistics, kOverlayStatisticsVerbosity);
    }
}

namespace {

std::int32_t depthBitsOf(std::uint32_t format) {
    switch (format) {
    case gl_format::kDepth16:
        return 16;
    case gl_format::kDepth24:
        return 24;
    case gl_format::kDepth32F:
        return 32;
    default:
        // Any other format shows as 0 bits.
        return 0;
    }
}

} // namespace

RenderTargetOverlayInfo ReadRenderTargetOverlayInfo(const ClientOptions& options) {
    RenderTargetOverlayInfo targets;
    const FrameBufferSettings& frame = GetFrameBufferSettings();
    targets.frameBuffer = frame.active != 0;
    if (targets.frameBuffer && !options.GetFrameBufferSize(targets.width, targets.height)) {
        // An active frame buffer whose size cannot be read shows as 0x0, whatever the call left in
        // its outputs.
        targets.width = 0;
        targets.height = 0;
    }
    targets.depthBits = depthBitsOf(frame.depthFormat);
    targets.firstFilterLinear = frame.presentFilter == gl_format::kLinear;
    targets.secondFilterLinear = frame.textureFilter == gl_format::kLinear;
    const ShadowMapSettings& shadow = GetShadowMapSettings();
    targets.shadowDepthBits = depthBitsOf(shadow.depthFormat);
    targets.shadowFilterLinear = shadow.filter == gl_format::kLinear;
    targets.shadowCopyMethod = shadow.copyMode;
    return targets;
}

// Each line starts with a newline, so the result can follow the FPS line directly. The filter line
// appears only with an active frame buffer, while the shadow line depends on shadowsOff alone.
std::string FormatRenderTargetLines(const ClientOptions& options) {
    std::string text;
    const RenderTargetOverlayInfo targets = ReadRenderTargetOverlayInfo(options);
    if (!targets.frameBuffer) {
        text += "\nFrame no";
    } else {
        // A 1280x720 target with 24-bit depth, a linear present filter and a texture filter that
        // is not linear reads "Frame 1280x720 d24 bl tn".
        StringAppendFormat(text, "\nFrame %dx%d d%d b%s t%s", targets.width, targets.height, targets.depthBits,
                           filterLetter(targets.firstFilterLinear), filterLetter(targets.secondFilterLinear));
        text += "\nFilter: ";
        // A negative level matches none of the branches and leaves "Filter: " bare.
        if (options.antialiasingLevel == 0) {
            text += "no";
        } else if (options.antialiasingLevel == 1) {
            text += "FXAA";
        } else if (options.antialiasingLevel > 1) {
            StringAppendFormat(text, "MSAA x%d", options.antialiasingLevel);
        }
    }
    if (!options.shadowsOff) {
        // 16-bit depth, a linear filter and copy mode 1 read "Shadow x16l: Blit"; an unknown copy
        // mode leaves the end blank.
        StringAppendFormat(text, "\nShadow x%d%s: %s", targets.shadowDepthBits,
                           filterLetter(targets.shadowFilterLinear), shadowCopyName(targets.shadowCopyMethod));
    }
    return text;
}

void Client::AppendFrameBufferOverlay() {
    StringFormat(overlayText, "FPS: %.1f", frameStatistics.currentFps);
    overlayText += FormatRenderTargetLines(options);
}
