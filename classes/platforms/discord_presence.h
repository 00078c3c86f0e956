#pragma once

// While the game runs, the player's Discord profile shows it. The Discord
// desktop app offers this over a local socket, "discord-ipc-N" (N = 0..9) in
// the runtime folder: each frame an 8-byte header (opcode, then the JSON's
// length, both 32-bit little-endian) and UTF-8 JSON. One endless background
// thread connects and shakes hands, answers the app's pings, notices when it
// goes away and sends the activity every five seconds, retrying quietly while
// no app listens. No library of another maker is loaded. The thread touches
// nothing of the game but the program's start time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the profile shows; an empty text is left out of the command (the app
// refuses empty ones).
struct PresenceActivity {
    std::string state;
    std::string details;
    std::string largeImage;
    std::string largeText;
    std::string smallImage;
    std::string smallText;
};

// The activity of the whole run: the game's line and the build's two images.
PresenceActivity MakePresenceActivity();

enum class PresenceOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

// The most a frame from the app may hold; a longer one ends the connection.
constexpr std::uint32_t kMaxPresenceFrameBytes = 64 * 1024;

// The frame's bytes: header and JSON.
std::string EncodePresenceFrame(PresenceOpcode opcode, const std::string& json);
// {"v":1,"client_id":"<application id>"}.
std::string PresenceHandshakeJson(const std::string& applicationId);
// The SET_ACTIVITY command for this process, its texts escaped as JSON.
std::string PresenceActivityJson(const PresenceActivity& activity, std::int64_t pid, const std::string& nonce);
// The sockets the app may listen on, in the order they are tried:
// discord-ipc-0 .. 9 in $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
std::vector<std::string> PresenceSocketPaths();

// What the loop asks of its surroundings; empty members use the real ones.
struct PresenceEnvironment {
    // Milliseconds since the program started.
    std::function<std::int64_t()> nowMs;
    std::function<void(std::int64_t ms)> sleepMs;
    // The activity; MakePresenceActivity when not set.
    std::optional<PresenceActivity> activity;
};

class PresenceLoop {
public:
    static constexpr std::int64_t kRetryMs = 3000;
    static constexpr std::int64_t kPassMs = 50;
    static constexpr std::int64_t kUpdateIntervalMs = 5000;
    // How long the app may take to answer the handshake.
    static constexpr int kHandshakeTimeoutMs = 3000;

    // The socket paths are taken from the environment here.
    explicit PresenceLoop(PresenceEnvironment environment = {});
    ~PresenceLoop();
    PresenceLoop(const PresenceLoop&) = delete;
    PresenceLoop& operator=(const PresenceLoop&) = delete;

    // One pass of the thread, its sleep included.
    void Pass();
    [[noreturn]] void RunForever();

    // Connected, and the app has answered the handshake with READY.
    bool IsConnected() const { return socket_ >= 0; }

private:
    void Connect();
    bool AwaitReady();
    void Disconnect();
    bool Receive();
    bool HandleFrames(bool* ready);
    bool Send(PresenceOpcode opcode, const std::string& json);
    void UpdateActivity();
    std::int64_t Now() const;
    void Sleep(std::int64_t ms) const;

    PresenceEnvironment environment_;
    std::vector<std::string> socketPaths_;
    int socket_ = -1;
    std::string received_;
    std::int64_t lastUpdateMs_ = 0;
    std::uint64_t nonce_ = 0;
};

// Starts the presence thread, detached, once per process.
void StartDiscordPresenceThread();
