/*
 * Runs a real client frame by frame and checks what its Update and Draw leave behind: stepped
 * world time, timing statistics, chat saves, frame rate, upload budget, overlay text and the
 * published render state. Two clocks are at work and the tests move them separately. The seconds
 * given to Update advance the world in 40 ms steps, while the millisecond value in TickClient
 * decides when the statistics interval and the chat save period have passed. Draw closes the frame
 * rate window on stepped time, so a test has to call Update before the Draw it wants to measure.
 * Upload account, render state, frame buffer and shadow settings are shared by the whole process,
 * which is why the fixture resets them around each test.
 */
#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

#include "classes/common/client_services.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "classes/vantor/renderer/upload_account.h"
#include "classes/world/terrain.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kNearest = 0x2600; // GL_NEAREST

// A client whose in-game flag the test sets, on a clock the test drives.
class TickClient : public Client {
public:
    TickClient() {
        // The clock reads the member through this, so a test changes the time by assigning now.
        // The lambda holds the address of this object, so a copied or moved client would still
        // read the first one's time.
        SetClientClock([this] { return now; });
        // These two hooks serve as step counters: the dialog hook runs once per 40 ms step, and
        // the watch list hook counts only steps of the world itself, which stay at zero before the
        // game.
        GetFrameHooks().dialogSystemUpdate = [this] { ++dialogUpdates; };
        GetFrameHooks().purgeWatchList = [this] { ++worldSteps; };
    }
    void SetInGame(bool on) { GetInterface().player.inGameState = on ? Interface::kInGame : Interface::kNotInGame; }

    // The game screen opens: the client has started and the HUD's root is
    // recorded, as the game screen's work function records it.
    void OpenHud() {
        // IsHudOpen needs both halves of this method, the recorded root id and the started state;
        // with either one missing the HUD counts as closed and no minimum frame rate is kept.
        DialogItem* root = dialogSystem->GetNewItem(DialogClass::Item);
        root->Id = dialogSystem->NewItemId(1);
        dialogSystem->RegisterItem(root, 0, 0, false);
        dialogSystem->GetGameMenuData().data.gameRootId = root->Id;
        startState.store(kStarted);
    }

    std::int32_t now = 0;
    int dialogUpdates = 0;
    int worldSteps = 0;
};

// How many messages channel 1's history file holds (none without a file).
std::size_t SavedMessages(const testing_support::TempDir& temp) {
    // Reads the file from disk again on each call, so the count changes only when a save has
    // really been written. The folder -5 is the name the chat test passes to Open, and ch_1
    // belongs to the channel it appends to.
    return ReadChatHistoryFile(testing_support::TempDir::read(temp.path() + "/-5/ch_1.log")).messages.size();
}

class ClientTickTest : public ::testing::Test {
protected:
    // Draw writes into both of these globals. Without the reset, bytes pending from an earlier
    // test would count against the upload limit, and a vision range published earlier would break
    // the test that expects 0 before Init has finished.
    void SetUp() override {
        GetUploadAccount().ResetForTest();
        GetRenderClientState() = RenderClientState{};
    }
    // OverlayModes fills in these settings to get its texts; putting the defaults back keeps its
    // formats and filters out of the tests that run later in the same process.
    void TearDown() override {
        GetFrameBufferSettings() = FrameBufferSettings{};
        GetShadowMapSettings() = ShadowMapSettings{};
    }

    // Two frames over one second of stepped time: 2 frames per second.
    void measureTwoFramesPerSecond() {
        // The first half second makes 12 steps (480 ms) and leaves 20 ms. Those 20 ms and the next
        // 520 ms make 13 more steps, 1000 ms in all, with 20 ms left over again. The surplus keeps
        // the last step from hanging on float rounding. The second Draw then ends the window with
        // 2 frames in one second.
        client.Update(0.5f);
        client.Draw();
        client.Update(0.52f);
        client.Draw();
        ASSERT_EQ(client.GetWorldClock().steppedTimeMs, 1000);
        ASSERT_FLOAT_EQ(client.GetFrameStatistics().currentFps, 2.0f);
    }

    TickClient client;
};

// --- the world clock

struct ClockCase {
    const char* name;
    std::vector<float> frames;
    int steps;                 // dialog updates, one per step
    std::int32_t steppedMs;    // stepped world time after the frames
    std::int32_t clientTimeMs; // stepped time plus what is left
    // Time short of a whole step. It stays in the accumulator for the next frame, so the client
    // time equals the stepped time plus this remainder in milliseconds.
    float leftSeconds;
};

// GoogleTest finds this function by the argument's type and uses it to show a failing case by
// name; without it the struct would be printed as raw bytes.
void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.name;
}

class ClientClockTest : public ClientTickTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClientClockTest, StepsWholeFortyMillisecondSteps) {
    const ClockCase& c = GetParam();
    double total = 0.0;
    for (float frame : c.frames) {
        client.Update(frame);
        // Applies the rule the client is held to: a negative, NaN or infinite frame adds nothing.
        // One NaN added here would turn the whole sum into NaN, and EXPECT_NEAR would then fail
        // whatever the client did.
        total += std::isfinite(frame) && frame > 0.0f ? frame : 0.0f;
    }
    EXPECT_EQ(client.dialogUpdates, c.steps);
    EXPECT_EQ(client.GetWorldClock().steppedTimeMs, c.steppedMs);
    EXPECT_EQ(client.GetWorldClock().clientTimeMs, c.clientTimeMs);
    EXPECT_NEAR(client.GetStepAccumulator().PendingSeconds(), c.leftSeconds, 1e-6);
    EXPECT_NEAR(client.GetWorldClock().totalSeconds, total, 1e-6);
    // Before the game the world does not step; the dialogs do.
    EXPECT_EQ(client.worldSteps, 0);
}

// NaN compares false with every number, so a test such as frame <= 0 does not catch it. That is
// why the Damaged case holds it next to a negative and an infinite frame.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// OneTenth is 100 ms: two steps make 80 ms, 20 ms stay pending and the client time reads 100. In
// Sixtieths no single frame of about 16.7 ms reaches a step, but the third brings the sum to 50
// ms, which gives one step and leaves 10 ms. AddsUp needs 39 ms and 1 ms to join into exactly one
// step although neither float is exact.
INSTANTIATE_TEST_SUITE_P(Frames, ClientClockTest,
                         ::testing::Values(ClockCase{"OneTenth", {0.1f}, 2, 80, 100, 0.02f},
                                           ClockCase{"JustShort", {0.039f}, 0, 0, 39, 0.039f},
                                           ClockCase{"TwoSeconds", {2.0f}, 50, 2000, 2000, 0.0f},
                                           ClockCase{"AddsUp", {0.039f, 0.001f}, 1, 40, 40, 0.0f},
                                           ClockCase{"Sixtieths", {1 / 60.f, 1 / 60.f, 1 / 60.f}, 1, 40, 50, 0.01f},
                                           ClockCase{"Damaged", {-1.0f, kNan, kInfinity, 0.0f}, 0, 0, 0, 0.0f}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

// 24 frames of 3600 s make 86,400,000 ms, and 1000 frames of 40 ms add 40,000. A running total
// kept as a float would fail here: near 86,400 s neighbouring floats lie 1/128 s apart, so each
// 0.04 s would be rounded to about 0.039 s and nearly a second would be lost.
TEST_F(ClientTickTest, StepsStayExactAfterADayOfPlay) {
    for (int hour = 0; hour < 24; ++hour) {
        client.Update(3600.0f);
    }
    ASSERT_EQ(client.GetWorldClock().steppedTimeMs, 86400000);
    for (int frame = 0; frame < 1000; ++frame) {
        client.Update(0.04f);
    }
    EXPECT_EQ(client.GetWorldClock().steppedTimeMs, 86440000);
    EXPECT_EQ(client.GetWorldClock().clientTimeMs, 86440000);
}

TEST(StepAccumulatorTest, ADayOfSixtiethsKeepsTimeWithinOneStep) {
    StepAccumulator accumulator;
    std::uint64_t steps = 0;
    // 60 frames a second for 86,400 seconds, 5,184,000 frames. The float nearest to 1/60 is about
    // 0.87 billionths of a second too long, which adds up to some 4.5 ms over the day, well inside
    // the one step allowed below.
    constexpr int kFramesPerDay = 60 * 60 * 60 * 24;
    for (int frame = 0; frame < kFramesPerDay; ++frame) {
        steps += accumulator.Advance(1.0f / 60.0f);
    }
    const double steppedMs = static_cast<double>(steps) * 40.0;
    EXPECT_NEAR(steppedMs, 86400000.0, 40.0);
}

// --- statistics

TEST_F(ClientTickTest, StatisticsLinesFormatTheIntervalsTimings) {
    const auto set = [&](std::size_t group, std::int32_t count, std::int32_t totalMs) {
        client.GetTimingGroup(group) = Client::TimingGroup{count, totalMs, 0};
    };
    set(Client::kTimingDrawFrame, 600, 2500);
    set(Client::kTimingDrawLoading, 600, 400);
    set(Client::kTimingUpdate, 600, 2000);
    set(Client::kTimingWorldStep, 250, 1200);
    set(Client::kTimingReceive, 600, 200);
    set(Client::kTimingDispatch, 600, 300);
    set(Client::kTimingDialogs, 250, 100);
    set(Client::kTimingInterface, 600, 300);
    set(Client::kTimingViewPass1, 600, 600);
    set(Client::kTimingViewPass2, 600, 800);
    set(Client::kTimingRenderScene, 600, 5000);
    set(Client::kTimingChatSave, 0, 0);
    client.GetTimingGroup(Client::kTimingChatSave).startMs = 1234;
    // The interval began at 0, so it lasts ten seconds: a count of 600 becomes a rate of 60.00 and
    // one of 250 becomes 25.00.
    client.now = 10000;
    client.UpdateStatistics();
    // Each total appears twice, first in seconds and then, under the label ending in 2, as its
    // share of the interval. The draw total of 2500 ms gives R:2.50 and, divided by 10,000 ms,
    // R2:0.25. The uneven spaces after the colons are part of the expected text.
    const std::vector<std::string> expected = {
        "R_FPS: 60.00   W_FPS: 25.00  I_FPS: 60.00  SEND_FPS: 60.00",
        "R:2.50 GPU_S: 0.40 W: 1.20 D:0.10 I:0.30",
        "R2:0.25 W2: 0.12 D2:0.01 I2:0.03",
        "RP:0.20 PP: 0.30 CW: 2.00",
        "RP2:0.02 PP2:0.03 CW2: 0.20",
        "D1:0.60 D2: 0.80 D1_F:0.06 D2_F:0.08",
        "CI:5.00 CI2: 0.50",
    };
    for (std::size_t line = 1; line <= Client::kStatisticsLineCount; ++line) {
        EXPECT_EQ(client.GetTextLine(line), expected[line - 1]) << line;
    }
    // Relies on the order of the group constants: the groups from the draw frame up to the one
    // before the chat save are cleared. The chat save has a period of its own, so its start of
    // 1234 must survive the end of the interval.
    for (std::size_t group = Client::kTimingDrawFrame; group < Client::kTimingChatSave; ++group) {
        EXPECT_EQ(client.GetTimingGroup(group).count, 0) << group;
        EXPECT_EQ(client.GetTimingGroup(group).totalMs, 0) << group;
    }
    EXPECT_EQ(client.GetTimingGroup(Client::kTimingInterval).startMs, 10000);
    EXPECT_EQ(client.GetTimingGroup(Client::kTimingChatSave).startMs, 1234);
}

TEST_F(ClientTickTest, UpdateMakesTheStatisticsLinesOnlyAfterTenSeconds) {
    // Exactly ten seconds is not enough, since the elapsed time has to exceed 10,000 ms. The next
    // millisecond ends the interval and makes that moment the start of the following one.
    client.now = 10000;
    client.Update(0.0f);
    EXPECT_EQ(client.GetTextLine(1), "");
    client.now = 10001;
    client.Update(0.0f);
    // A search by rfind from position 0 can match only at the very start, so this is a prefix
    // check; the figures after it are left open.
    EXPECT_EQ(client.GetTextLine(1).rfind("R_FPS: ", 0), 0u) << client.GetTextLine(1);
    EXPECT_EQ(client.GetTimingGroup(Client::kTimingInterval).startMs, 10001);
}

TEST_F(ClientTickTest, ChatIsSavedEveryPeriodWhileInGame) {
    // A message before each frame: the channel's file holds as many as there
    // were at the last save.
    testing_support::TempDir temp;
    ChatHistory& history = client.GetInterface().chatHistory;
    history.SetFolder(temp.path());
    history.Open("-5");
    int appended = 0;
    int saves = 0;
    // A save can be seen only because a message is appended first: the file then holds fewer
    // messages than the history until it is written. Saving an unchanged history would leave the
    // count as it was and go unnoticed.
    const auto frameWithMessage = [&] {
        history.Append(1, "message " + std::to_string(++appended));
        const std::size_t before = SavedMessages(temp);
        client.Update(0.0f);
        const std::size_t after = SavedMessages(temp);
        if (after != before) {
            EXPECT_EQ(after, static_cast<std::size_t>(appended));
            ++saves;
        }
    };
    client.GetOptions().chatAutoSaveSeconds = 5;
    client.SetInGame(true);
    // The period has to be exceeded, not just reached. 5001 saves and starts a new period there,
    // so 10001 is exactly 5000 ms later and does nothing, while 10002 saves again.
    const struct {
        std::int32_t now;
        int saves;
    } frames[] = {{5000, 0}, {5001, 1}, {10001, 1}, {10002, 2}};
    for (const auto& frame : frames) {
        client.now = frame.now;
        frameWithMessage();
        EXPECT_EQ(saves, frame.saves) << frame.now;
    }
    // Out of the game the period still restarts, without a save.
    client.SetInGame(false);
    // 9998 ms after the last save the period has passed, so only the missing in-game flag holds
    // the save back.
    client.now = 20000;
    frameWithMessage();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(client.GetTimingGroup(Client::kTimingChatSave).startMs, 20000);
    // 0 switches the periodic save off, and so does a negative period
    // (which would otherwise pass every frame).
    client.SetInGame(true);
    for (std::int32_t off : {0, -5}) {
        client.GetOptions().chatAutoSaveSeconds = off;
        for (int frame = 0; frame < 3; ++frame) {
            // A second passes before each frame, so a period of 0 ms taken literally would have
            // run out each time as well.
            client.now += 1000;
            frameWithMessage();
        }
        EXPECT_EQ(saves, 2) << off;
    }
    // The temporary folder is local to this test and goes before the fixture's client does, so the
    // history is emptied while the folder is still there.
    history.Clear();
}

// --- draw: frame rate and uploads

TEST_F(ClientTickTest, FrameRateIsMeasuredOverASecondOfSteppedTime) {
    measureTwoFramesPerSecond();
    // The minimum is kept only while the in-game HUD is open.
    EXPECT_EQ(client.GetFrameStatistics().minimumFps, FrameStatistics::kNoMinimumYet);
    client.OpenHud();
    // With the 20 ms left from the measurement this makes 25 steps, so the next window is a full
    // second long. It holds no draw yet, and the first one below is therefore its only frame.
    client.Update(1.0f);
    for (int frame = 0; frame < 4; ++frame) {
        client.Draw(); // the first ends the window: 1 frame in a second
    }
    EXPECT_FLOAT_EQ(client.GetFrameStatistics().currentFps, 1.0f);
    EXPECT_FLOAT_EQ(client.GetFrameStatistics().minimumFps, 1.0f);
    client.Update(1.0f);
    // The last three draws of the loop fell into this window, and this one makes four. The minimum
    // stays at 1 because 4 is higher.
    client.Draw();
    EXPECT_FLOAT_EQ(client.GetFrameStatistics().currentFps, 4.0f);
    EXPECT_FLOAT_EQ(client.GetFrameStatistics().minimumFps, 1.0f);
    EXPECT_FLOAT_EQ(GetRenderClientState().framesPerSecond, 4.0f);
    EXPECT_EQ(GetRenderClientState().clientTimeMs, client.GetWorldClock().clientTimeMs);
}

// Until the first window ends the measured rate is 0, and dividing by it would give an infinite
// budget, so the target rate stands in. The second Draw closes a window of two frames and uses the
// new rate of 2 at once. Behind the loading background the budget is a fixed time that ignores the
// frame rate.
TEST_F(ClientTickTest, TheFirstSecondsUploadBudgetUsesTheTargetRate) {
    client.Draw();
    const float budget = GetUploadAccount().FrameBudget();
    EXPECT_TRUE(std::isfinite(budget));
    EXPECT_FLOAT_EQ(budget, Client::kUploadBudgetFrames / GetTargetFps());
    client.Update(1.0f);
    client.Draw();
    ASSERT_FLOAT_EQ(client.GetFrameStatistics().currentFps, 2.0f);
    EXPECT_FLOAT_EQ(GetUploadAccount().FrameBudget(), Client::kUploadBudgetFrames / 2.0f);
    client.GetFrameHooks().isLoadingBackgroundShown = [] { return true; };
    client.Draw();
    EXPECT_FLOAT_EQ(GetUploadAccount().FrameBudget(), Client::kLoadingUploadBudgetSeconds);
}

TEST_F(ClientTickTest, LoadingIsAllowedBelowThePendingLimitOfTheScreen) {
    bool loading = false;
    client.GetFrameHooks().isLoadingBackgroundShown = [&] { return loading; };
    UploadAccount& account = GetUploadAccount();
    // Both limits are exclusive: one byte below is allowed, the limit itself is not. The second
    // and third cases hold the same pending bytes and differ only in the loading background, which
    // brings in the other limit.
    const struct {
        std::uint64_t pending;
        bool loading;
        bool allowed;
    } cases[] = {{UploadAccount::kPendingLimitBytes - 1, false, true},
                 {UploadAccount::kPendingLimitBytes, false, false},
                 {UploadAccount::kPendingLimitBytes, true, true},
                 {UploadAccount::kPendingLimitLoadingBytes, true, false}};
    for (const auto& c : cases) {
        account.ResetForTest();
        account.AddPending(c.pending);
        loading = c.loading;
        client.Draw();
        EXPECT_EQ(account.LoadingAllowed(), c.allowed) << c.pending << " loading " << c.loading;
    }
}

TEST_F(ClientTickTest, TexturesUploadEvery200MillisecondsOutsideLoading) {
    int models = 0;
    int textures = 0;
    bool loading = false;
    client.GetFrameHooks().processLoadedModels = [&](std::int32_t&) { ++models; };
    client.GetFrameHooks().processLoadedTextures = [&](std::int32_t&) { ++textures; };
    client.GetFrameHooks().isLoadingBackgroundShown = [&] { return loading; };
    // At 200 ms the wait is not over yet; at 210 ms it is, and 310 ms is only 100 ms after that
    // upload. Stepped time would stand at 200 in the second and third frames alike, so the wait
    // needs the finer client time. With the loading background shown each draw uploads, even when
    // no time passes.
    const struct {
        float frame;
        bool loading;
        int textures;
    } frames[] = {{0.0f, false, 0}, {0.2f, false, 0}, {0.01f, false, 1}, {0.1f, false, 1},
                  {0.0f, true, 2},  {0.0f, true, 3},  {0.0f, false, 3}};
    int drawn = 0;
    for (const auto& f : frames) {
        client.Update(f.frame);
        loading = f.loading;
        client.Draw();
        ++drawn;
        EXPECT_EQ(textures, f.textures) << "frame " << drawn;
    }
    EXPECT_EQ(models, drawn);
}

// The first two uploads of a frame go regardless of its budget, the models'
// and the textures' together: the textures find the count the models left.
TEST_F(ClientTickTest, TextureUploadsCountOnFromTheFramesModelUploads) {
    std::vector<std::int32_t> texturesFound;
    client.GetFrameHooks().isLoadingBackgroundShown = [] { return true; };
    client.GetFrameHooks().processLoadedModels = [](std::int32_t& uploads) { uploads += 2; };
    client.GetFrameHooks().processLoadedTextures = [&](std::int32_t& uploads) {
        texturesFound.push_back(uploads);
        ++uploads;
    };
    client.Draw();
    client.Draw();
    // A count carried over would show 5 in the second frame: the 3 left by the first frame plus
    // the 2 new model uploads.
    EXPECT_EQ(texturesFound, (std::vector<std::int32_t>{2, 2})) << "each frame counts afresh";
}

// --- the overlay

TEST_F(ClientTickTest, OverlayModes) {
    measureTwoFramesPerSecond();
    // A 1920 x 1080 window drawn through a frame buffer of the same size
    // (scale 1), with a 24-bit depth, a linear present and a nearest
    // texture filter; a 32-bit linear shadow map copied by blitting.
    ClientOptions& options = client.GetOptions();
    MachineFacts facts;
    facts.window = [] {
        WindowFacts window;
        window.hasWindow = true;
        window.pixelWidth = 1920;
        window.pixelHeight = 1080;
        return window;
    };
    options.Load(facts);
    options.frameBufferScale = 1;
    FrameBufferSettings& frame = GetFrameBufferSettings();
    frame.depthFormat = gl_format::kDepth24;
    frame.presentFilter = gl_format::kLinear;
    frame.textureFilter = kNearest;
    ShadowMapSettings& shadow = GetShadowMapSettings();
    shadow.depthFormat = gl_format::kDepth32F;
    shadow.filter = gl_format::kLinear;
    shadow.copyMode = shadow_copy::kBlit;
    // Without a frame buffer the overlay says so and leaves out the filter line, whatever the
    // antialiasing level. With one, level 0 reads as no, 1 as FXAA and 4 as MSAA x4. Switching
    // shadows off removes the shadow line altogether, and a mode the overlay does not know gives
    // an empty text.
    const struct {
        std::int32_t mode;
        bool frameBuffer;
        std::int32_t antialiasing;
        bool shadowsOff;
        const char* text;
    } cases[] = {
        {0, false, 0, false, ""},
        {1, false, 0, false, "FPS: 2.0"},
        {2, false, 0, false, "FPS: 2.0   PING: 0"}, // no peer
        {4, false, 0, false, ""},                   // no connection
        {5, false, 0, false, "FPS: 2.0\nFrame no\nShadow x32l: Blit"},
        {5, false, 0, true, "FPS: 2.0\nFrame no"},
        {5, true, 0, true, "FPS: 2.0\nFrame 1920x1080 d24 bl tn\nFilter: no"},
        {5, true, 1, true, "FPS: 2.0\nFrame 1920x1080 d24 bl tn\nFilter: FXAA"},
        {5, true, 4, false, "FPS: 2.0\nFrame 1920x1080 d24 bl tn\nFilter: MSAA x4\nShadow x32l: Blit"},
        {9, false, 0, false, ""},
    };
    for (const auto& c : cases) {
        options.overlayMode = c.mode;
        options.antialiasingLevel = c.antialiasing;
        options.shadowsOff = c.shadowsOff;
        frame.active = c.frameBuffer ? 1 : 0;
        client.UpdateOverlay();
        EXPECT_EQ(client.GetOverlayText(), c.text) << "mode " << c.mode;
    }
}

TEST_F(ClientTickTest, OverlaySceneModeAddsTheStatisticsOnceAnIntervalEnded) {
    // The HUD has to be open before the measurement, because the minimum in the first overlay line
    // is recorded only while it is.
    client.OpenHud();
    measureTwoFramesPerSecond();
    client.GetOptions().overlayMode = 3;
    // Eight different values, so each number in the expected text points to one field: the third
    // is the passive count and the seventh its cut ones, the sixth the active count and the eighth
    // its cut ones.
    client.renderCounters = RenderCounters{1, 2, 3, 4, 5, 6, 7, 8};
    net::Packet packet;
    packet.data = {103};
    client.packetQueue.push_back(QueuedPacket::Make(packet));
    client.packetQueue.push_back(QueuedPacket::Make(packet));
    const std::string scene = "FPS: 2.0 min: 2.0\nPackets work: 2\nPassive: 3 around: 2 visible: 1 cut: 7\n"
                              "Active: 6 visible: 4 cut: 8 shad: 5";
    client.UpdateOverlay();
    EXPECT_EQ(client.GetOverlayText(), scene);
    client.now = 10000;
    client.UpdateStatistics();
    client.textLines[Client::kSkinCacheLine] = "skin";
    client.UpdateOverlay();
    std::string expected = scene;
    for (std::size_t line : {1, 3, 2, 4, 5, 6, 7, 8}) {
        expected += "\n" + client.GetTextLine(line);
    }
    EXPECT_EQ(client.GetOverlayText(), expected);
    EXPECT_EQ(expected.substr(expected.size() - 5), "\nskin");
}

TEST_F(ClientTickTest, DrawPurgesTheSkinCacheOnTheSteppedClockAndShowsItsText) {
    r_ResetSkinCache();
    SkinCacheHooks hooks;
    // With no memory reported from any source, the figure in the text is 0.00MB on whatever
    // machine runs the test.
    hooks.platformVideoMemoryKb = [] { return 0; };
    hooks.hasNvxMemoryInfo = [] { return false; };
    hooks.hasAtiMemInfo = [] { return false; };
    r_SetSkinCacheHooks(hooks);
    client.Update(0.5f);
    client.Draw();
    EXPECT_EQ(client.GetTextLine(Client::kSkinCacheLine), "") << "within a second of the start";
    // 480 ms were stepped before, with 20 ms left. These 770 ms make 19 more steps, so the stepped
    // time is 1240 ms while the client time is 1250; the purge must record the first.
    client.Update(0.75f);
    client.Draw();
    EXPECT_EQ(r_SkinCacheFigures().lastPurge, client.GetWorldClock().steppedTimeMs);
    EXPECT_EQ(client.GetTextLine(Client::kSkinCacheLine), "Cached SIZE:   0  USE:   0 MemGPU:0.00MB");
    r_ResetSkinCache();
}

TEST_F(ClientTickTest, OverlayStaysEmptyInTheClipViewUnlessADialogOverrides) {
    client.GetOptions().overlayMode = 1;
    bool overriding = false;
    // ClipViewShown hands out a reference to a flag shared by the whole process, so it has to be
    // false again before the test ends, which the last part does.
    Terrain::ClipViewShown() = true;
    client.GetFrameHooks().isDialogOverriding = [&] { return overriding; };
    client.UpdateOverlay();
    EXPECT_EQ(client.GetOverlayText(), "");
    overriding = true;
    client.UpdateOverlay();
    // No frame rate window has ended in this test, so the rate still reads 0.0.
    EXPECT_EQ(client.GetOverlayText(), "FPS: 0.0");
    Terrain::ClipViewShown() = false;
    overriding = false;
    client.UpdateOverlay();
    EXPECT_EQ(client.GetOverlayText(), "FPS: 0.0");
}

TEST_F(ClientTickTest, TheHudIsOpenOnceTheClientHasStartedAndTheGameScreenRecordedItsRoot) {
    EXPECT_FALSE(client.IsHudOpen());
    client.OpenHud();
    EXPECT_TRUE(client.IsHudOpen());
    client.startState.store(Client::kSheetsLoaded);
    EXPECT_FALSE(client.IsHudOpen()) << "before the start";
    client.startState.store(Client::kStarted);
    client.dialogSystem->GetGameMenuData().data.gameRootId = 0;
    EXPECT_FALSE(client.IsHudOpen()) << "the game screen closed";
}

// The worker's Init writes the vision range while the main scene already
// draws: the draw publishes it only once Init has finished.
TEST_F(ClientTickTest, DrawPublishesTheVisionRangeOnlyFromTheEndOfInit) {
    client.SetVisionRange(3000.0f);
    // The range is set once before the loop and only the start state changes, so a difference can
    // come from that state alone. Initialized is already enough; the draw does not wait for the
    // client to be started.
    for (std::int32_t state : {Client::kConstructed, Client::kInitialized, Client::kStarted}) {
        client.startState.store(state);
        client.Draw();
        EXPECT_FLOAT_EQ(GetRenderClientState().visionRange, state == Client::kConstructed ? 0.0f : 3000.0f)
            << "state " << state;
    }
}

} // namespace
