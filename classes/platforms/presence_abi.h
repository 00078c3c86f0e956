#pragma once

// The calls between the program and the rich-presence library (the Discord
// client's game library) it loads at run time: its create function, the
// core's operations and the activity manager's update. The library is
// another maker's; these records are the form this program hands it, in
// fixed-width fields. Texts are zero-terminated UTF-8.

#include <cstdint>

extern "C" {

inline constexpr std::int32_t kPresenceTextBytes = 128;

struct PresenceActivityAssets {
    char largeImage[kPresenceTextBytes];
    char largeText[kPresenceTextBytes];
    char smallImage[kPresenceTextBytes];
    char smallText[kPresenceTextBytes];
};

// What the player's profile shows: no time stamps, party or secrets.
struct PresenceActivity {
    char state[kPresenceTextBytes];
    char details[kPresenceTextBytes];
    PresenceActivityAssets assets;
};

using PresenceResultCallback = void (*)(void* callbackData, std::int32_t result);

struct PresenceActivityManager {
    void (*updateActivity)(PresenceActivityManager* manager, const PresenceActivity* activity, void* callbackData,
                           PresenceResultCallback callback);
};

struct PresenceCore {
    void (*destroy)(PresenceCore* core);
    // Delivers the library's pending callbacks; 0, or the reason it cannot.
    std::int32_t (*runCallbacks)(PresenceCore* core);
    PresenceActivityManager* (*getActivityManager)(PresenceCore* core);
};

struct PresenceCreateParams {
    std::int64_t applicationId;
    // 1: the Discord client need not be running.
    std::uint64_t flags;
    // The program's object behind the core's events.
    void* eventData;
    std::uint32_t activityManagerVersion;
};

using PresenceCreateFn = std::int32_t (*)(std::int32_t version, PresenceCreateParams* params, PresenceCore** core);

} // extern "C"
