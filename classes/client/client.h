#pragma once

#include "classes/client/dialog_system.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The one game client: the main scene makes it, starts it on a worker, then
// drives it once per frame. Its start runs through four states:
//   0 constructed, 1 Init finished on the worker, 2 every sprite sheet
//   loaded, 3 started (AfterInitAsync done).
// The client issues fill in its work; here it has what the main scene uses.
class Client {
public:
    enum StartState : std::int32_t {
        kConstructed = 0,
        kInitialized = 1,
        kSheetsLoaded = 2,
        kStarted = 3,
    };
    // The screenshot request: none, a shot of the next frame, shots taken
    // by the world view.
    static constexpr std::int32_t kNoScreenshot = 0;
    static constexpr std::int32_t kScreenshotNextFrame = 1;
    static constexpr std::int32_t kScreenshotByWorldView = 2;

    Client();
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The start's work on the worker: reads the sprite-sheet list. False
    // when the client cannot start.
    virtual bool Init();
    // Init on the calling worker, then state 1; a failed Init is fatal.
    void InitAsync();
    // The start's main-thread end, once the last sprite sheet has arrived:
    // audio, then state 3.
    virtual void AfterInitAsync();
    // Per frame: network and world steps (with the client issues).
    virtual void Update(float deltaSeconds);
    // Per frame: the dialog system and loaded resources (with the client
    // issues).
    virtual void Draw();

    std::int32_t GetStartState() const { return startState.load(); }
    bool IsStarted() const { return GetStartState() == kStarted; }

    std::atomic<std::int32_t> startState{kConstructed};
    std::int32_t screenshotRequest = kNoScreenshot;
    // The screenshot option "ui": interface and debug text in the shot.
    bool screenshotShowsUi = false;
    std::string debugText;
    std::string loginName;
    std::unique_ptr<DialogSystem> dialogSystem;
};

// The process-wide client pointer, null until the main scene makes one.
Client* GetClient();

// How the main scene makes the client (tests put a client of their own).
using ClientFactory = std::function<Client*()>;
void SetClientFactory(ClientFactory factory);
// Makes the client through the factory and stores it as the process-wide
// client; null when it cannot be made.
Client* CreateClient();
// Deletes the client and clears the pointer.
void ShutdownClient();
