/*
 * Shows the game on the player's Discord profile through the desktop app's local socket. A
 * detached thread repeats PresenceLoop's Pass: without a connection it tries the socket paths and
 * pauses, with one it reads what has arrived, answers the whole frames and sends the activity when
 * it is due. Bytes collect in one buffer until a frame is complete, and Disconnect empties that
 * buffer together with the socket. The socket doubles as the connection state, so Connect leaves
 * it open only after the app has answered READY.
 */
#include "classes/platforms/discord_presence.h"

#include "classes/common/game_clock.h"
#include "engine/core/log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr const char* kSocketName = "discord-ipc-";
constexpr int kSocketCount = 10;
constexpr const char* kDefaultTemporaryFolder = "/tmp";
constexpr std::size_t kHeaderBytes = 8;
constexpr int kProtocolVersion = 1;
constexpr const char* kReadyEvent = "READY";
// A send that cannot go out in this time is given up; the next pass sees
// whether the app is still there.
constexpr int kSendTimeoutMs = 1000;

// Lowest byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
void appendLittleEndian(std::string* bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes->push_back(static_cast<char>((value >> shift) & 0xFFu));
    }
}

// Goes from the highest byte down, so 02 01 00 00 gives 258 again. The caller must have checked
// that four bytes are there; the unsigned cast keeps a byte above 127 from spreading its sign into
// the value.
std::uint32_t readLittleEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void writeText(JsonWriter* writer, const char* key, const std::string& value) {
    if (value.empty()) {
        return;
    }
    writer->Key(key);
    writer->String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// Guards the "assets" object, which would otherwise be written empty when none of the four texts
// is set.
bool hasAssets(const PresenceActivity& activity) {
    return !activity.largeImage.empty() || !activity.largeText.empty() || !activity.smallImage.empty() ||
           !activity.smallText.empty();
}

// The runtime folder, as the app chooses it.
std::string socketFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* folder = std::getenv(name);
        // Only an absolute path counts: a variable that is unset, empty or relative passes the
        // choice on to the next, and in the end to /tmp.
        if (folder != nullptr && folder[0] == '/') {
            return folder;
        }
    }
    return kDefaultTemporaryFolder;
}

// Only a socket of this user is the player's app: in a shared temporary
// folder another user could place one.
bool isOwnSocket(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a socket is refused as well.
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == geteuid();
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int connectTo(const std::string& path) {
    sockaddr_un address{};
    // The path needs room for its final zero: where sun_path has 108 bytes, 107 characters are the
    // longest that fit.
    if (path.size() >= sizeof address.sun_path || !isOwnSocket(path)) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // Seconds and microseconds: 1000 ms gives 1 and 0, 1500 ms would give 1 and 500000. The socket
    // stays blocking, so without this limit an app that stops reading could hold the thread in
    // send.
    timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

bool isReadyEvent(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    // The object check has to come before HasMember, which RapidJSON allows on objects only. Text
    // that does not parse is simply not READY.
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    return document.HasMember("evt") && document["evt"].IsString() &&
           std::strcmp(document["evt"].GetString(), kReadyEvent) == 0;
}

// The handshake deadline uses this clock and not the environment's, so setting the system time
// does not move it and a replaced nowMs has no effect on it.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PresenceActivity MakePresenceActivity() {
    // State and the two hover texts stay empty, so they are left out of the command.
    PresenceActivity activity;
    activity.details = "MMORPG on giant robots!";
    activity.largeImage = TARNHOLD_PRESENCE_LARGE_IMAGE;
    activity.smallImage = TARNHOLD_PRESENCE_SMALL_IMAGE;
    return activity;
}

// The length counts the JSON's bytes, not its characters: a Frame holding "{}" is 01 00 00 00, 02
// 00 00 00 and the two bytes.
std::string EncodePresenceFrame(PresenceOpcode opcode, const std::string& json) {
    std::string frame;
    frame.reserve(kHeaderBytes + json.size());
    appendLittleEndian(&frame, static_cast<std::uint32_t>(opcode));
    appendLittleEndian(&frame, static_cast<std::uint32_t>(json.size()));
    return frame + json;
}

std::string PresenceHandshakeJson(const std::string& applicationId) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("v");
    writer.Int(kProtocolVersion);
    writer.Key("client_id");
    writer.String(applicationId.data(), static_cast<rapidjson::SizeType>(applicationId.size()));
    writer.EndObject();
    return buffer.GetString();
}

std::string PresenceActivityJson(const PresenceActivity& activity, std::int64_t pid, const std::string& nonce) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("cmd");
    writer.String("SET_ACTIVITY");
    writer.Key("args");
    writer.StartObject();
    writer.Key("pid");
    writer.Int64(pid);
    writer.Key("activity");
    writer.StartObject();
    writeText(&writer, "state", activity.state);
    writeText(&writer, "details", activity.details);
    if (hasAssets(activity)) {
        writer.Key("assets");
        writer.StartObject();
        writeText(&writer, "large_image", activity.largeImage);
        writeText(&writer, "large_text", activity.largeText);
        writeText(&writer, "small_image", activity.smallImage);
        writeText(&writer, "small_text", activity.smallText);
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    writer.Key("nonce");
    writer.String(nonce.data(), static_cast<rapidjson::SizeType>(nonce.size()));
    writer.EndObject();
    return buffer.GetString();
}

std::vector<std::string> PresenceSocketPaths() {
    const std::string folder = socketFolder();
    std::vector<std::string> paths;
    for (int index = 0; index < kSocketCount; ++index) {
        // With XDG_RUNTIME_DIR at /run/user/1000 the first path is /run/user/1000/discord-ipc-0.
        paths.push_back(folder + "/" + kSocketName + std::to_string(index));
    }
    return paths;
}

// The paths are worked out once, so a later change of the environment variables does not reach
// this loop.
PresenceLoop::PresenceLoop(PresenceEnvironment environment)
    : environment_(std::move(environment)), socketPaths_(PresenceSocketPaths()) {}

PresenceLoop::~PresenceLoop() {
    Disconnect();
}

void PresenceLoop::Pass() {
    if (!IsConnected()) {
        Connect();
        // The pause follows a successful connection too, so the first read comes about three
        // seconds after READY.
        Sleep(kRetryMs);
        return;
    }
    Sleep(kPassMs);
    // The flag matters only to AwaitReady; here HandleFrames just needs somewhere to write it.
    bool ready = false;
    if (!Receive() || !HandleFrames(&ready)) {
        engine::log("Presence: the Discord app has gone");
        Disconnect();
        return;
    }
    const std::int64_t now = Now();
    // The last time starts at 0 and survives a reconnection. With a clock counting from program
    // start, the first activity goes out in the first connected pass after 5000 ms; after a long
    // break it goes out in the first pass that reads successfully.
    if (now - lastUpdateMs_ > kUpdateIntervalMs) {
        // Set before the send, so a failed one waits for the next interval and is not repeated
        // every 50 ms.
        lastUpdateMs_ = now;
        UpdateActivity();
    }
}

void PresenceLoop::RunForever() {
    for (;;) {
        Pass();
    }
}

void PresenceLoop::Connect() {
    for (const std::string& path : socketPaths_) {
        socket_ = connectTo(path);
        // Nobody listens here, or the socket is not the user's own: try the next number.
        if (socket_ < 0) {
            continue;
        }
        if (Send(PresenceOpcode::Handshake, PresenceHandshakeJson(TARNHOLD_PRESENCE_APPLICATION_ID)) && AwaitReady()) {
            engine::log("Presence: connected to the Discord app at %s", path.c_str());
            return;
        }
        // The app that listens first is the player's; one that refuses the
        // handshake is asked again after the pause.
        Disconnect();
        return;
    }
}

// Waits for READY against one deadline for the whole handshake: if other frames have used up 1200
// ms, the next poll gets at most 1800 ms.
bool PresenceLoop::AwaitReady() {
    const std::int64_t deadline = steadyMs() + kHandshakeTimeoutMs;
    bool ready = false;
    while (!ready) {
        const std::int64_t left = deadline - steadyMs();
        pollfd wait{socket_, POLLIN, 0};
        // The time left is tested first because poll takes a negative timeout as no limit. Frames
        // that arrive before READY are handled on the way.
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0 || !Receive() || !HandleFrames(&ready)) {
            return false;
        }
    }
    return true;
}

// May be called again without harm, as the destructor does after a failed pass.
void PresenceLoop::Disconnect() {
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    // Half a frame from the old connection would otherwise be read as the header of the new one.
    received_.clear();
}

// Takes in what the app has sent so far; false when it has gone (end of
// stream or an error).
bool PresenceLoop::Receive() {
    char bytes[4096];
    // Enough for the longest frame; the rest waits for the next pass.
    while (received_.size() <= kHeaderBytes + kMaxPresenceFrameBytes) {
        // The socket is blocking, so MSG_DONTWAIT is what lets a pass go on when nothing has
        // arrived.
        ssize_t got = recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got > 0) {
            received_.append(bytes, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return false;
        } else if (errno != EINTR) {
            // An empty queue means that the app is still there; another error ends the connection.
            // An interrupted call goes round the loop again.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
    return true;
}

// Answers the whole frames received; false when the app closes or sends a
// frame longer than any it sends.
bool PresenceLoop::HandleFrames(bool* ready) {
    while (received_.size() >= kHeaderBytes) {
        const std::uint32_t opcode = readLittleEndian(received_, 0);
        const std::uint32_t length = readLittleEndian(received_, 4);
        // Tested before the body is waited for: Receive stops filling the buffer past the limit,
        // so a longer frame could never become whole.
        if (length > kMaxPresenceFrameBytes) {
            return false;
        }
        // With 20 bytes here and a length of 30, 38 are needed; the part stays in the buffer until
        // a later Receive adds the rest.
        if (received_.size() < kHeaderBytes + length) {
            break;
        }
        const std::string json = received_.substr(kHeaderBytes, length);
        received_.erase(0, kHeaderBytes + length);
        switch (static_cast<PresenceOpcode>(opcode)) {
        case PresenceOpcode::Ping:
            // The pong returns the ping's own text. A failed send is left to the next Receive,
            // which notices that the app has gone.
            Send(PresenceOpcode::Pong, json);
            break;
        case PresenceOpcode::Close:
            return false;
        case PresenceOpcode::Frame:
            *ready = *ready || isReadyEvent(json);
            break;
        default:
            // Answers to the commands change nothing: the next update comes
            // anyway.
            break;
        }
    }
    return true;
}

bool PresenceLoop::Send(PresenceOpcode opcode, const std::string& json) {
    const std::string frame = EncodePresenceFrame(opcode, json);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // send may take only part of the frame, hence the offset. MSG_NOSIGNAL turns a closed peer
        // into an error; the SIGPIPE raised otherwise would by default end the game.
        ssize_t wrote = send(socket_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The nonce is raised before use, so the first command carries "1", and it goes on counting across
// reconnections.
void PresenceLoop::UpdateActivity() {
    const PresenceActivity activity = environment_.activity ? *environment_.activity : MakePresenceActivity();
    // The answer is not waited for: the next update comes anyway.
    Send(PresenceOpcode::Frame, PresenceActivityJson(activity, getpid(), std::to_string(++nonce_)));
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
    // A plain flag without a lock: calls have to come from one thread.
    if (started) {
        return;
    }
    started = true;
    // Made here, on the main thread, where the environment is read; it lives
    // with the process, like the thread: nothing may destroy it under the
    // running loop at exit.
    auto* loop = new PresenceLoop();
    std::thread([loop] { loop->RunForever(); }).detach();
}
