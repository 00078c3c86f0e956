// The program's first frame beside a raw window's, each start a process of
// its own: the benchmark's build of the program's entry (app/main.cpp with a
// hook in front of GLFW's buffer swap that reports the first presented frame
// and then closes the window) on a copy of the sample data with its own home
// and XDG folders, and a small GLFW program that opens a window of the same
// size with the same context attributes, clears it and presents one frame;
// started again with "drawn", the same program also does the GL work of the
// program's first frame (three small GL programs built, a picture uploaded,
// one draw of two quads), which the clear alone leaves out. Each iteration
// starts all three, one after the other. Time: from the spawn to the first
// frame on the screen, the program's (the manual time), the raw window's
// ("raw_ms") and the drawn raw window's ("drawn_ms"); "ratio" and
// "drawn_ratio" are the program's over each. "cpu_ms", "raw_cpu_ms" and
// "drawn_cpu_ms" are the CPU time each process spent by then, on all its
// threads (on a shared machine the figure that waiting for a core leaves
// out), "cpu_ratio" and "drawn_cpu_ratio" the program's over each;
// "exit_ms" and "raw_exit_ms" add the teardown, to the process's exit.
//
// One start of each runs first, untimed: the program's learns the window and
// its attributes for the raw side, and both leave what a second start finds
// (the settings file). The argument "shader_cache" is 1 for Mesa's shader
// cache as a player's next start finds it (warm from the start before) and 0
// for an empty one before every start, as at the first start after
// installing (or with a driver that keeps no cache): then every GL program
// the start makes is compiled.

#include "bench/first_frame_report.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kNanosecondsPerMillisecond = 1e6;
constexpr int kStartsPerRepetition = 3;
constexpr std::size_t kReportBytes = 256;
constexpr std::size_t kErrorTailBytes = 2000;

struct Start {
    first_frame::Report report;
    double firstFrameNs = 0.0;
    double exitNs = 0.0;
    double cpuNs = 0.0;
};

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The copy of the sample data and the home and XDG folders the children run
// in, made once and removed at the benchmark's exit.
class RunFolder {
public:
    bool prepare(std::string& error) {
        char pattern[] = "/tmp/tarnhold-first-frame-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            error = "cannot make a temporary folder";
            return false;
        }
        root_ = pattern;
        for (const char* folder : {"run", "home", "config", "data", "cache", "runtime"}) {
            std::filesystem::create_directories(root_ + "/" + folder);
        }
        std::filesystem::permissions(root_ + "/runtime", std::filesystem::perms::owner_all);
        std::error_code failure;
        const std::string source = TARNHOLD_DATA_DIR;
        std::filesystem::copy(source + "/game", root_ + "/run/game", std::filesystem::copy_options::recursive, failure);
        if (!failure) {
            std::filesystem::copy(source + "/.skip-update", root_ + "/run/.skip-update", failure);
        }
        // What a run of the program wrote into the source tree's data is not
        // the sample's.
        std::filesystem::remove_all(root_ + "/run/game/logs", failure);
        if (failure) {
            error = "cannot copy " + source + ": " + failure.message();
            return false;
        }
        environment_ = {"HOME=" + root_ + "/home",
                        "XDG_CONFIG_HOME=" + root_ + "/config",
                        "XDG_DATA_HOME=" + root_ + "/data",
                        "XDG_CACHE_HOME=" + root_ + "/cache",
                        "XDG_RUNTIME_DIR=" + root_ + "/runtime",
                        "TARNHOLD_MESSAGEBOX=log",
                        std::string(first_frame::kReportDescriptorVariable) + "=" +
                            std::to_string(first_frame::kReportDescriptor),
                        "ALSOFT_DRIVERS=null"};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!overridden(*variable)) {
                environment_.emplace_back(*variable);
            }
        }
        return true;
    }

    void emptyShaderCache() const {
        std::error_code ignored;
        std::filesystem::remove_all(root_ + "/cache/mesa_shader_cache", ignored);
    }

    ~RunFolder() {
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }

    // Runs one child to its exit; nullopt (and `error`) when it failed or
    // reported no frame.
    std::optional<Start> run(const std::vector<std::string>& arguments, std::string& error) const {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            error = "no pipe";
            return std::nullopt;
        }
        const std::string output = root_ + "/child.out";
        const std::string errors = root_ + "/child.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], first_frame::kReportDescriptor);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, (root_ + "/run").c_str());
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(environment_);

        const std::int64_t spawnedAt = first_frame::MonotonicNs();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
        int status = 0;
        const bool exited = spawned == 0 && ::waitpid(pid, &status, 0) == pid;
        const std::int64_t exitedAt = first_frame::MonotonicNs();

        char line[kReportBytes] = {};
        const ssize_t length = ::read(report[0], line, sizeof line - 1);
        ::close(report[0]);
        Start start;
        if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || length <= 0 ||
            !first_frame::ReadReport(line, start.report)) {
            error = arguments[0] + " failed (status " + std::to_string(status) + "); it wrote:\n" +
                    tail(readFile(errors)) + tail(readFile(output));
            return std::nullopt;
        }
        start.firstFrameNs = static_cast<double>(start.report.swappedAtNs - spawnedAt);
        start.exitNs = static_cast<double>(exitedAt - spawnedAt);
        start.cpuNs = static_cast<double>(start.report.cpuNs);
        return start;
    }

private:
    static std::vector<char*> pointers(const std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (const std::string& text : texts) {
            result.push_back(const_cast<char*>(text.c_str()));
        }
        result.push_back(nullptr);
        return result;
    }

    static std::string tail(const std::string& text) {
        return text.size() > kErrorTailBytes ? text.substr(text.size() - kErrorTailBytes) : text;
    }

    bool overridden(const std::string& variable) const {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        for (const std::string& own : environment_) {
            if (own.compare(0, name.size(), name) == 0) {
                return true;
            }
        }
        return false;
    }

    std::string root_;
    std::vector<std::string> environment_;
};

std::vector<std::string> programArguments() {
    return {TARNHOLD_FIRST_FRAME_PROGRAM};
}

std::vector<std::string> rawWindowArguments(const first_frame::Report& program, bool drawn) {
    const first_frame::Report& p = program;
    std::vector<std::string> arguments{TARNHOLD_FIRST_FRAME_RAW_WINDOW};
    for (int value :
         {p.width, p.height, p.redBits, p.greenBits, p.blueBits, p.alphaBits, p.depthBits, p.stencilBits, p.samples}) {
        arguments.push_back(std::to_string(value));
    }
    if (drawn) {
        arguments.emplace_back("drawn");
    }
    return arguments;
}

// The run folder after the untimed first start, and the program's window.
struct Prepared {
    RunFolder folder;
    first_frame::Report window;
    std::string error;
};

const Prepared& prepared() {
    static Prepared once = [] {
        Prepared prepared;
        if (!prepared.folder.prepare(prepared.error)) {
            return prepared;
        }
        if (std::optional<Start> start = prepared.folder.run(programArguments(), prepared.error)) {
            prepared.window = start->report;
            // The raw side's own shader and library caches are as warm.
            prepared.folder.run(rawWindowArguments(prepared.window, false), prepared.error);
            prepared.folder.run(rawWindowArguments(prepared.window, true), prepared.error);
        }
        return prepared;
    }();
    return once;
}

// The sums of one side's starts in a repetition.
struct Side {
    double firstFrameNs = 0.0;
    double cpuNs = 0.0;
    double exitNs = 0.0;

    void add(const Start& start) {
        firstFrameNs += start.firstFrameNs;
        cpuNs += start.cpuNs;
        exitNs += start.exitNs;
    }
};

benchmark::Counter perStartMs(double ns) {
    return benchmark::Counter(ns / kNanosecondsPerMillisecond, benchmark::Counter::kAvgIterations);
}

// One iteration: a start of the program, then one of each raw window, so
// that a machine whose load changes meanwhile weighs on every side alike.
void BM_FirstFrame(benchmark::State& state) {
    const Prepared& setUp = prepared();
    if (!setUp.error.empty()) {
        state.SkipWithError(setUp.error.c_str());
        return;
    }
    constexpr int kSides = 3;
    const std::vector<std::string> sides[kSides] = {programArguments(), rawWindowArguments(setUp.window, false),
                                                    rawWindowArguments(setUp.window, true)};
    const bool warmShaderCache = state.range(0) != 0;
    Side program;
    Side raw;
    Side drawn;
    for (auto _ : state) {
        Start starts[kSides];
        for (int side = 0; side < kSides; ++side) {
            if (!warmShaderCache) {
                setUp.folder.emptyShaderCache();
            }
            std::string error;
            const std::optional<Start> start = setUp.folder.run(sides[side], error);
            if (!start) {
                state.SkipWithError(error.c_str());
                return;
            }
            starts[side] = *start;
        }
        state.SetIterationTime(starts[0].firstFrameNs / kNanosecondsPerSecond);
        program.add(starts[0]);
        raw.add(starts[1]);
        drawn.add(starts[2]);
    }
    state.counters["cpu_ms"] = perStartMs(program.cpuNs);
    state.counters["exit_ms"] = perStartMs(program.exitNs);
    state.counters["raw_ms"] = perStartMs(raw.firstFrameNs);
    state.counters["raw_cpu_ms"] = perStartMs(raw.cpuNs);
    state.counters["raw_exit_ms"] = perStartMs(raw.exitNs);
    state.counters["ratio"] = program.firstFrameNs / raw.firstFrameNs;
    state.counters["cpu_ratio"] = program.cpuNs / raw.cpuNs;
    state.counters["drawn_ms"] = perStartMs(drawn.firstFrameNs);
    state.counters["drawn_cpu_ms"] = perStartMs(drawn.cpuNs);
    state.counters["drawn_ratio"] = program.firstFrameNs / drawn.firstFrameNs;
    state.counters["drawn_cpu_ratio"] = program.cpuNs / drawn.cpuNs;
    state.counters["width"] = setUp.window.width;
    state.counters["height"] = setUp.window.height;
}

} // namespace

BENCHMARK(BM_FirstFrame)
    ->ArgName("shader_cache")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(kStartsPerRepetition)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
