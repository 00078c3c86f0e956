#pragma once

// Screenshots of the game window. The client's screenshot request (the
// dialog system's: 1 a shot of the next drawn frame, 2 shots the world view
// takes at once inside its pass) starts a shot; the frame is read back after
// everything of it has been drawn, named by date, size and options, and
// saved as PNG, JPEG or TGA (optionally TGA first, turned into PNG in the
// background). A debug shot is a series of eight, one per render channel,
// with console commands switching the channel between the shots. Names,
// captures and the series run on the main thread; saving and the conversion
// on the engine's worker pool.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// Gets whether the picture was saved, and where (empty when nothing could be
// read).
using ScreenshotCompletion = std::function<void(bool saved, const std::string& path)>;

// What the shots ask of the platform; an empty member falls back to the
// real one (the local time, GetScreenshotsFolder).
struct ScreenshotEnvironment {
    std::function<std::tm()> localTime;
    // The folder the names start with, ending in "/".
    std::function<std::string()> folder;
};
void SetScreenshotEnvironment(ScreenshotEnvironment environment);

// The series: eight shots, steps 1 to 8; reaching 9 ends it.
inline constexpr std::int32_t kScreenshotSeriesEnd = 9;
// Both sides of a shot below this size are written at once even when the
// caller asked for the background: TGA and JPEG are quick enough.
inline constexpr std::int32_t kScreenshotQuickSaveSide = 2048;

// Starts a shot when the client asks for one: names it and captures the next
// frame (or the bound frame buffer at once for request 2). The main scene
// passes an empty suffix, background saving and series advance; the world
// view a suffix naming its shot and neither.
void TakeScreenshot(const std::string& suffix, bool saveInBackground, bool advanceSeries);
// Captures the frame when it has been drawn (or now) and saves it to
// `fileName` (absolute, or under the writable folder), then calls the
// completion. A second request while one waits is dropped.
void CaptureNextFrame(ScreenshotCompletion completion, const std::string& fileName, bool atOnce, bool saveInBackground);
// Moves a running series on once its last shot is read, running the next
// channel's command; without a series the request is done and cleared.
void RunScreenshotSeriesStep();

// The suffix of a series step in the file name, and the console command run
// before its shot; null where the step has none.
const char* GetScreenshotSeriesSuffix(std::int32_t step);
const char* GetScreenshotSeriesCommand(std::int32_t step);

std::int32_t GetScreenshotSeriesStep();
bool IsScreenshotCapturePending();
bool IsScreenshotSaving();
bool GetLastScreenshotSaveResult();
// TGA files still waiting for their PNG.
std::int32_t GetPendingScreenshotConversions();
// Drops a waiting capture and the series (the game's end; tests).
void ResetScreenshots();
