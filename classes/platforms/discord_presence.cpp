#include "classes/platforms/discord_presence.h"

#include "classes/common/game_clock.h"
#include "engine/core/log.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr const char* kCreateName = "DiscordCreate";

void copyText(char (&target)[kPresenceTextBytes], const char* text) {
    std::strncpy(target, text, kPresenceTextBytes - 1);
    target[kPresenceTextBytes - 1] = '\0';
}

} // namespace

// The program's side of the core's events: nothing is listened to yet, but
// the library wants an owner for them while the core lives.
struct PresenceLoop::CoreEvents {};

PresenceLoop::PresenceLoop(PresenceEnvironment environment) : environment_(std::move(environment)) {}

PresenceLoop::~PresenceLoop() {
    DropCore();
}

PresenceActivity PresenceLoop::MakeActivity() {
    PresenceActivity activity{};
    copyText(activity.details, "MMORPG on giant robots!");
    copyText(activity.assets.largeImage, TARNHOLD_PRESENCE_LARGE_IMAGE);
    copyText(activity.assets.smallImage, TARNHOLD_PRESENCE_SMALL_IMAGE);
    return activity;
}

void PresenceLoop::Pass() {
    if (core_ == nullptr) {
        CreateCore();
        Sleep(kRetryMs);
        return;
    }
    Sleep(kPassMs);
    Tick();
}

void PresenceLoop::RunForever() {
    for (;;) {
        Pass();
    }
}

void PresenceLoop::CreateCore() {
    events_ = std::make_unique<CoreEvents>();
    if (sdkState_ == SdkState::Untried) {
        const bool opened = environment_.libraryPath.empty()
                                ? os::openBesideExecutableOrSearch(library_, TARNHOLD_PRESENCE_LIBRARY)
                                : library_.open(environment_.libraryPath);
        create_ = opened ? reinterpret_cast<PresenceCreateFn>(library_.symbol(kCreateName)) : nullptr;
        sdkState_ = create_ != nullptr ? SdkState::Loaded : SdkState::Unavailable;
        if (sdkState_ == SdkState::Unavailable) {
            // Once per run: the thread only sleeps from now on.
            engine::log("Presence: no library with \"%s\"", kCreateName);
            library_.close();
        }
    }
    if (sdkState_ == SdkState::Loaded) {
        PresenceCreateParams params{};
        params.applicationId = TARNHOLD_PRESENCE_APPLICATION_ID;
        params.flags = kNoClientRequired;
        params.eventData = events_.get();
        params.activityManagerVersion = kDefaultActivityManagerVersion;
        PresenceCore* core = nullptr;
        if (create_(kSdkVersion, &params, &core) == 0 && core != nullptr) {
            core_ = core;
            activityManager_ = nullptr;
            return;
        }
    }
    events_.reset();
}

void PresenceLoop::DropCore() {
    if (core_ != nullptr) {
        core_->destroy(core_);
        core_ = nullptr;
    }
    activityManager_ = nullptr;
    events_.reset();
}

void PresenceLoop::Tick() {
    if (core_->runCallbacks(core_) == kNotRunning) {
        DropCore();
        return;
    }
    const std::int64_t now = Now();
    if (now - lastUpdateMs_ > kUpdateIntervalMs) {
        lastUpdateMs_ = now;
        UpdateActivity();
    }
}

void PresenceLoop::UpdateActivity() {
    if (activityManager_ == nullptr) {
        activityManager_ = core_->getActivityManager(core_);
    }
    if (activityManager_ != nullptr) {
        const PresenceActivity activity = MakeActivity();
        // The answer changes nothing: the next update comes anyway.
        activityManager_->updateActivity(activityManager_, &activity, nullptr, nullptr);
    }
}

std::int64_t PresenceLoop::Now() const {
    return environment_.nowMs ? environment_.nowMs() : GetGameTimeMs();
}

void PresenceLoop::Sleep(std::int64_t ms) const {
    if (environment_.sleepMs) {
        environment_.sleepMs(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void StartDiscordPresenceThread() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    std::thread([] {
        // Lives with the process, like the thread: nothing may destroy it
        // under the running loop at exit.
        auto* loop = new PresenceLoop();
        loop->RunForever();
    }).detach();
}
