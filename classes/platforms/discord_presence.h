#pragma once

// While the game runs, the player's Discord profile shows it. The Discord
// client is reached through its game library, loaded at run time from the
// version folder; one endless background thread creates the library's core,
// runs its callbacks and sends the activity, retrying quietly while the
// library or the Discord client is missing. The thread touches nothing of
// the game but the program's start time.

#include "classes/platforms/presence_abi.h"
#include "os/shared_library.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the loop asks of its surroundings; empty members use the real ones.
struct PresenceEnvironment {
    // The library file; empty: the build's name, from the version folder.
    std::string libraryPath;
    // Milliseconds since the program started.
    std::function<std::int64_t()> nowMs;
    std::function<void(std::int64_t ms)> sleepMs;
};

class PresenceLoop {
public:
    enum class SdkState : std::int32_t { Untried = 0, Unavailable = 1, Loaded = 2 };

    static constexpr std::int32_t kSdkVersion = 3;
    static constexpr std::int64_t kRetryMs = 3000;
    static constexpr std::int64_t kPassMs = 50;
    static constexpr std::int64_t kUpdateIntervalMs = 5000;
    // The core's answer when the Discord client is not running.
    static constexpr std::int32_t kNotRunning = 27;
    // The Discord client need not be running to create a core.
    static constexpr std::uint64_t kNoClientRequired = 1;
    static constexpr std::uint32_t kDefaultActivityManagerVersion = 1;

    explicit PresenceLoop(PresenceEnvironment environment = {});
    ~PresenceLoop();
    PresenceLoop(const PresenceLoop&) = delete;
    PresenceLoop& operator=(const PresenceLoop&) = delete;

    // One pass of the thread, its sleep included.
    void Pass();
    [[noreturn]] void RunForever();

    SdkState GetSdkState() const { return sdkState_; }
    bool HasCore() const { return core_ != nullptr; }

    // The activity the profile shows, the same for the whole run.
    static PresenceActivity MakeActivity();

private:
    struct CoreEvents;

    void CreateCore();
    void DropCore();
    void Tick();
    void UpdateActivity();
    std::int64_t Now() const;
    void Sleep(std::int64_t ms) const;

    PresenceEnvironment environment_;
    SdkState sdkState_ = SdkState::Untried;
    os::SharedLibrary library_;
    PresenceCreateFn create_ = nullptr;
    PresenceCore* core_ = nullptr;
    std::unique_ptr<CoreEvents> events_;
    PresenceActivityManager* activityManager_ = nullptr;
    std::int64_t lastUpdateMs_ = 0;
};

// Starts the presence thread, detached, once per process.
void StartDiscordPresenceThread();
