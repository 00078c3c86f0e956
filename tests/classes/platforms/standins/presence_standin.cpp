// A rich-presence library of the tests' own: DiscordCreate (left out when
// built with STANDIN_WITHOUT_ENTRY) hands out a core whose operations write
// each call into a journal that the tests read through StandInJournal; the
// tests choose the answers of creation and of the callback runs.

#include "classes/platforms/presence_abi.h"

#include <cstdint>
#include <string>

namespace {

std::string journal;
std::int32_t createResult = 0;
std::int32_t callbackResult = 0;

void note(const std::string& line) {
    journal += line + "\n";
}

void updateActivity(PresenceActivityManager* /*manager*/, const PresenceActivity* activity, void* /*data*/,
                    PresenceResultCallback /*callback*/) {
    note(std::string("activity \"") + activity->details + "\" state \"" + activity->state + "\" " +
         activity->assets.largeImage + " \"" + activity->assets.largeText + "\" " + activity->assets.smallImage +
         " \"" + activity->assets.smallText + "\"");
}

PresenceActivityManager manager{&updateActivity};

// Unused in the build without DiscordCreate.
[[maybe_unused]] void destroy(PresenceCore* core) {
    note("destroy");
    delete core;
}

[[maybe_unused]] std::int32_t runCallbacks(PresenceCore* /*core*/) {
    note("callbacks " + std::to_string(callbackResult));
    return callbackResult;
}

[[maybe_unused]] PresenceActivityManager* getActivityManager(PresenceCore* /*core*/) {
    note("manager");
    return &manager;
}

} // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT const char* StandInJournal() {
    return journal.c_str();
}

STANDIN_EXPORT void StandInClear() {
    journal.clear();
}

STANDIN_EXPORT void StandInAnswer(std::int32_t create, std::int32_t callbacks) {
    createResult = create;
    callbackResult = callbacks;
}

#ifndef STANDIN_WITHOUT_ENTRY
STANDIN_EXPORT std::int32_t DiscordCreate(std::int32_t version, PresenceCreateParams* params, PresenceCore** core) {
    note("create " + std::to_string(version) + " id " + std::to_string(params->applicationId) + " flags " +
         std::to_string(params->flags) + " events " + (params->eventData != nullptr ? "set" : "none"));
    if (createResult != 0) {
        return createResult;
    }
    *core = new PresenceCore{&destroy, &runCallbacks, &getActivityManager};
    return 0;
}
#endif
