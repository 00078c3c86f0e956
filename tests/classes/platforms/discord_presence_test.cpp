#include "classes/platforms/discord_presence.h"

#include "os/shared_library.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kNotRunning = PresenceLoop::kNotRunning;

// The stand-in's journal and answers, and a loop on a clock that only its
// sleeps move.
class PresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.open(PRESENCE_STANDIN)) << standIn.error();
        clear = reinterpret_cast<void (*)()>(standIn.symbol("StandInClear"));
        setAnswers = reinterpret_cast<void (*)(std::int32_t, std::int32_t)>(standIn.symbol("StandInAnswer"));
        journal = reinterpret_cast<const char* (*)()>(standIn.symbol("StandInJournal"));
        clear();
        setAnswers(0, 0);
    }

    PresenceEnvironment environment(const char* library) {
        PresenceEnvironment e;
        e.libraryPath = library;
        e.nowMs = [this] { return nowMs; };
        e.sleepMs = [this](std::int64_t ms) {
            sleeps.push_back(ms);
            nowMs += ms;
        };
        return e;
    }

    // The journal since the last call.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        std::istringstream text(journal());
        for (std::string line; std::getline(text, line);) {
            out.push_back(line);
        }
        clear();
        return out;
    }

    void answer(std::int32_t create, std::int32_t callbacks) { setAnswers(create, callbacks); }

    os::SharedLibrary standIn;
    void (*clear)() = nullptr;
    void (*setAnswers)(std::int32_t, std::int32_t) = nullptr;
    const char* (*journal)() = nullptr;
    std::int64_t nowMs = 0;
    std::vector<std::int64_t> sleeps;
};

const std::string kCreate =
    "create 3 id " + std::to_string(TARNHOLD_TEST_PRESENCE_APPLICATION_ID) + " flags 1 events set";
const std::string kActivity = "activity \"MMORPG on giant robots!\" state \"\" monster_icon \"\" game_icon \"\"";

TEST_F(PresenceTest, WithoutTheLibraryOrItsCreateFunctionTheThreadOnlySleeps) {
    for (const char* library : {PRESENCE_STANDIN_INCOMPLETE, "/nonexistent/discord_game_sdk.so"}) {
        sleeps.clear();
        PresenceLoop loop(environment(library));
        for (int pass = 0; pass < 3; ++pass) {
            loop.Pass();
        }
        EXPECT_EQ(loop.GetSdkState(), PresenceLoop::SdkState::Unavailable) << library;
        EXPECT_FALSE(loop.HasCore());
        EXPECT_EQ(sleeps, (std::vector<std::int64_t>{3000, 3000, 3000})) << library;
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(PresenceTest, TheActivityGoesOutOnceTheProgramHasRunFiveSecondsAndEveryFiveAfter) {
    PresenceLoop loop(environment(PRESENCE_STANDIN));
    loop.Pass();
    EXPECT_EQ(loop.GetSdkState(), PresenceLoop::SdkState::Loaded);
    EXPECT_EQ(calls(), std::vector<std::string>{kCreate});
    EXPECT_EQ(sleeps, std::vector<std::int64_t>{3000});
    // 3000 ms in; 50 ms a pass: the 41st pass is the first past 5000 ms.
    for (int pass = 0; pass < 40; ++pass) {
        loop.Pass();
    }
    EXPECT_EQ(nowMs, 5000);
    EXPECT_EQ(calls(), std::vector<std::string>(40, "callbacks 0"));
    loop.Pass();
    EXPECT_EQ(calls(), (std::vector<std::string>{"callbacks 0", "manager", kActivity}));
    for (int pass = 0; pass < 101; ++pass) {
        loop.Pass();
    }
    std::vector<std::string> later = calls();
    EXPECT_EQ(std::count(later.begin(), later.end(), kActivity), 1) << "one update in the next 5 s";
    EXPECT_EQ(std::count(later.begin(), later.end(), "manager"), 0) << "the manager is fetched once per core";
}

TEST_F(PresenceTest, ACoreIsDroppedWhenDiscordStopsAndMadeAgainWhenItRuns) {
    PresenceLoop loop(environment(PRESENCE_STANDIN));
    answer(1, 0);
    loop.Pass();
    loop.Pass();
    EXPECT_FALSE(loop.HasCore());
    EXPECT_EQ(calls(), (std::vector<std::string>{kCreate, kCreate})) << "retried every pass";
    answer(0, kNotRunning);
    loop.Pass();
    EXPECT_TRUE(loop.HasCore());
    loop.Pass();
    EXPECT_FALSE(loop.HasCore());
    answer(0, 0);
    loop.Pass();
    EXPECT_TRUE(loop.HasCore());
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{3000, 3000, 3000, 50, 3000}));
    nowMs = 20000;
    loop.Pass();
    EXPECT_EQ(calls(), (std::vector<std::string>{kCreate, "callbacks 27", "destroy", kCreate, "callbacks 0", "manager",
                                                 kActivity}))
        << "the new core fetches its own manager";
}

} // namespace
