// Plays the game server for the sample data: the scripted world of
// scripted_world_scenario.h on 127.0.0.1.
//
//   scripted_world [--config PATH_TO_ClientConfig.xml] [--port N] [--log FILE] [--exit-after-client]
//
// The connection password and the login proof constant come from the
// configuration (default "game/ClientConfig.xml" of the working folder), the
// port from --port or else from the configuration's address. Once it
// accepts clients it prints "scripted_world: listening on 127.0.0.1:PORT".
// --log appends a line per connection, disconnection and received message
// ("recv ID SIZE HEX"). SIGTERM or SIGINT ends it (code 0); so does the last
// client's leaving with --exit-after-client.

#include "classes/client/client.h"
#include "tools/scripted_world/scripted_world.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#ifndef TARNHOLD_CONNECTION_PASSWORD
#define TARNHOLD_CONNECTION_PASSWORD "tarnhold-test-key"
#endif
#ifndef TARNHOLD_LOGIN_PROOF_CONSTANT
#define TARNHOLD_LOGIN_PROOF_CONSTANT "5461726e686f6c642d70726f6f662d31"
#endif

namespace {

using testing_support::FakeGameServer;

constexpr const char* kDefaultConfig = "game/ClientConfig.xml";
constexpr unsigned kMaxClients = 4;
// Silence after which a client counts as lost: the client's own heartbeat
// comes far more often.
constexpr std::uint32_t kClientTimeoutMs = 10000;
constexpr std::uint32_t kMaxPort = 65535;

struct Arguments {
    std::string config = kDefaultConfig;
    std::optional<std::uint16_t> port;
    std::string log;
    bool exitAfterClient = false;
};

int Usage() {
    std::fprintf(stderr, "usage: scripted_world [--config PATH_TO_ClientConfig.xml] [--port N] [--log FILE] "
                         "[--exit-after-client]\n");
    return 2;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(std::string(text));
    if (value == 0 || value > kMaxPort) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<Arguments> ParseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        const bool hasValue = i + 1 < argc;
        if (name == "--exit-after-client") {
            arguments.exitAfterClient = true;
        } else if (name == "--config" && hasValue) {
            arguments.config = argv[++i];
        } else if (name == "--log" && hasValue) {
            arguments.log = argv[++i];
        } else if (name == "--port" && hasValue) {
            arguments.port = ParsePort(argv[++i]);
            if (!arguments.port) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

std::optional<ClientConfigValues> ReadConfig(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ClientConfigValues values;
    values.connectionPassword = TARNHOLD_CONNECTION_PASSWORD;
    values.loginProofConstant = TARNHOLD_LOGIN_PROOF_CONSTANT;
    if (!ParseClientConfig(text, values)) {
        return std::nullopt;
    }
    return values;
}

// The port after the last ':' of "host:port".
std::optional<std::uint16_t> PortOfAddress(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    return colon == std::string::npos ? std::nullopt : ParsePort(std::string_view(address).substr(colon + 1));
}

// One line per event, written and flushed at once, so that a reader of the
// file sees a message as soon as it arrived.
class EventLog {
public:
    bool Open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "a");
        return file_ != nullptr;
    }
    ~EventLog() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    void Write(FakeGameServer::Event event, const FakeGameServer::Message& message) {
        std::lock_guard lock(mutex_);
        if (file_ == nullptr) {
            return;
        }
        if (event == FakeGameServer::Event::Connected) {
            std::fputs("connect\n", file_);
        } else if (event == FakeGameServer::Event::Disconnected) {
            std::fputs("disconnect\n", file_);
        } else {
            std::fprintf(file_, "recv %u %zu ", static_cast<unsigned>(message[0]), message.size());
            for (const std::uint8_t byte : message) {
                std::fprintf(file_, "%02x", static_cast<unsigned>(byte));
            }
            std::fputc('\n', file_);
        }
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// Waits up to `timeout` for SIGTERM or SIGINT; true when one came. The
// signals are blocked in the threads we start; a thread started before main
// (a sanitizer's) may take one instead, and its handler marks the request.
bool WaitForStopSignal(const sigset_t& signals, std::chrono::milliseconds timeout) {
    timespec wait{};
    wait.tv_sec = static_cast<std::time_t>(timeout.count() / 1000);
    wait.tv_nsec = static_cast<long>(timeout.count() % 1000) * 1000000L;
    return sigtimedwait(&signals, nullptr, &wait) > 0 || stopRequested != 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = ParseArguments(argc, argv);
    if (!arguments) {
        return Usage();
    }
    const std::optional<ClientConfigValues> config = ReadConfig(arguments->config);
    if (!config) {
        std::fprintf(stderr, "scripted_world: cannot read the configuration %s\n", arguments->config.c_str());
        return 1;
    }
    const std::optional<std::uint16_t> port = arguments->port ? arguments->port : PortOfAddress(config->address);
    if (!port) {
        std::fprintf(stderr, "scripted_world: no --port and no port in the address of %s\n", arguments->config.c_str());
        return 1;
    }
    EventLog log;
    if (!arguments->log.empty() && !log.Open(arguments->log)) {
        std::fprintf(stderr, "scripted_world: cannot open the log %s\n", arguments->log.c_str());
        return 1;
    }
    // Blocked before our threads start, so that they inherit the mask and
    // the wait below takes the signals.
    struct sigaction stopAction {};
    stopAction.sa_handler = RequestStop;
    sigaction(SIGTERM, &stopAction, nullptr);
    sigaction(SIGINT, &stopAction, nullptr);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    FakeGameServer::Options options;
    options.password = config->connectionPassword;
    options.maxClients = kMaxClients;
    options.timeoutMs = kClientTimeoutMs;
    options.port = *port;
    options.recordReceived = false;
    FakeGameServer server(options);
    std::atomic<bool> clientCame{false};
    server.Watch([&](FakeGameServer::Event event, const net::SystemAddress&, const FakeGameServer::Message& message) {
        clientCame = clientCame || event == FakeGameServer::Event::Connected;
        log.Write(event, message);
    });
    scripted_world::ScriptedWorld world(server, config->loginProofConstant);
    if (!server.Start()) {
        std::fprintf(stderr, "scripted_world: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(*port));
        return 1;
    }
    std::printf("scripted_world: listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);

    auto nextStep = std::chrono::steady_clock::now() + scripted_world::kStepInterval;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextStep - std::chrono::steady_clock::now());
        if (WaitForStopSignal(stopSignals, std::max(left, std::chrono::milliseconds{0}))) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextStep) {
            world.Step(now);
            // A pause (a stopped process) is not made up with a burst of steps.
            nextStep = std::max(nextStep + scripted_world::kStepInterval, now);
        }
        if (arguments->exitAfterClient && clientCame && server.ClientCount() == 0) {
            break;
        }
    }
    server.Stop();
    return 0;
}
