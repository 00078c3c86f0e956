/*
 * Runs a program from outside, as a user would, and judges it by its screen and its files. The
 * program is started as a child process, its X window is found by process id, and input and screen
 * grabs go through xdotool and xwd, whose output is captured. A grab is parsed into a picture to
 * be measured, compared or reduced to a mask, while a layout read from XML tells which pixels an
 * item covers. Waits on the child and on a file look first, then sleep until a change, a capped
 * pause or the deadline.
 */
#include "tests/e2e/e2e_support.h"

#include "classes/client/client.h"
#include "os/process.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is the environment handed to a child when the
// caller gives no list of its own.
extern char** environ;

// Sections: processes; pictures; xwd; dialog layouts; the X display;
// followed files; files.

namespace e2e {

namespace {

// How long one helper program (xdotool, xwd) may take.
constexpr milliseconds kToolTimeout{10000};
// The longest single pause of a wait on a file, so that a write the change
// notice missed (a replaced file) is still seen.
constexpr int kFileRecheckMs = 250;
// The longest pause of a wait on a child, for the same reason.
constexpr int kChildRecheckMs = 250;
// The pause between two looks for the program's window.
constexpr milliseconds kWindowLookPause{100};
// Pause between the keys that xdotool types, in milliseconds: the program
// reads its input once a frame.
constexpr const char* kTypeDelayMs = "40";

// Time left until the deadline, at most `cap`: with 1000 ms left and a cap of 250 the answer is
// 250. Less than a whole millisecond rounds down to 0, which callers take as the deadline having
// passed. The smaller value is picked as a long long, so a distant deadline does not overflow the
// int.
int remainingMs(Clock::time_point deadline, int cap) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    return static_cast<int>(std::min<long long>(left, cap));
}

// The descriptor becomes readable when the process ends, which lets poll sleep on a child. It is
// -1 when the kernel refuses, and users of it must allow for that.
int openPidFd(int pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// The result points into `texts`, so the strings must outlive it and stay unchanged while it is
// used. They are taken as non-const because posix_spawn wants writable char pointers.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    // posix_spawn finds the end of both the arguments and the environment by this null.
    result.push_back(nullptr);
    return result;
}

// Follows the shell's convention for a child ended by a signal: SIGKILL, number 9, gives 137. A
// status that is neither an exit nor a signal gives -1.
int statusToCode(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// An entry without '=' is its own name: find then answers npos and substr keeps the whole text.
std::string environmentName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

} // namespace

// ---- processes

std::unique_ptr<Process> Process::Start(const Options& options, std::string& error) {
    // The first argument is also the path of the program. posix_spawn does not search PATH, so a
    // bare name would be looked for in the working folder.
    if (options.arguments.empty()) {
        error = "no program to start";
        return nullptr;
    }
    // Writable copies, since the options are const; they have to live until posix_spawn has
    // returned.
    std::vector<std::string> arguments = options.arguments;
    std::vector<std::string> environment = options.environment;
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string outputPath = options.stdoutPath.empty() ? "/dev/null" : options.stdoutPath;
    // Appending without truncating keeps what an earlier run wrote, and lets both streams share
    // one path without overwriting each other.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string errorPath = options.stderrPath.empty() ? "/dev/null" : options.stderrPath;
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The child performs these actions in the order they were added. The folder changes after the
    // opens, so relative output paths still refer to the caller's folder, while a relative program
    // path is resolved in the new one.
    if (!options.workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    }
    pid_t pid = -1;
    // The error number is the return value, not errno. An empty environment list means that the
    // child inherits ours; `envp` would then hold just the closing null.
    const int failed =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), options.environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot start " + options.arguments[0] + ": " + std::strerror(failed);
        return nullptr;
    }
    return std::unique_ptr<Process>(new Process(pid, openPidFd(pid)));
}

// Without a recorded status the child has not been reaped, so it is killed and waited for, and
// neither it nor a zombie outlives the object. After reaping, the pid may belong to another
// process and must not be signalled.
Process::~Process() {
    if (!status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (pidFd_ >= 0) {
        ::close(pidFd_);
    }
}

// A child can be reaped just once, so its code is kept in `status_` and later calls return it at
// once. The child is looked at before the clock, so a timeout of zero still notices one that has
// ended.
std::optional<int> Process::waitForExit(milliseconds timeout) const {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!status_) {
        int status = 0;
        // With WNOHANG the answer is 0 while the child still runs.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = statusToCode(status);
            break;
        }
        const int waitMs = remainingMs(deadline, kChildRecheckMs);
        if (waitMs == 0) {
            return std::nullopt;
        }
        // The descriptor merely cuts the sleep short; waitpid decides whether the child has ended.
        // Without a descriptor the count is 0 and poll is a plain pause.
        pollfd wait{pidFd_, POLLIN, 0};
        ::poll(&wait, pidFd_ >= 0 ? 1 : 0, waitMs);
    }
    return status_;
}

// Refuses once the exit status is recorded, because the pid may have been reused. A child that has
// ended but was not yet reaped still accepts the signal, so true does not prove that it is
// running.
bool Process::signal(int number) const {
    return !status_ && ::kill(pid_, number) == 0;
}

// Runs a program to its end and collects both of its streams. They are read side by side: if one
// were read to its end first, a child that filled the other pipe would block and neither side
// would go on. `arguments` must hold at least the program's path.
RunResult Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
              milliseconds timeout) {
    RunResult result;
    std::vector<std::string> argumentCopy = arguments;
    std::vector<std::string> environmentCopy = environment;
    std::vector<char*> argv = pointers(argumentCopy);
    std::vector<char*> envp = pointers(environmentCopy);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        result.errors = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe ends are close-on-exec, but copies made by dup2 are not. The child therefore keeps
    // just its standard streams, and no stray write end holds a pipe open.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data());
    // The parent gives up its write ends here. While it held them, the reads below would not see
    // the end of the streams even after the child had gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (failed != 0) {
        ::close(out[0]);
        ::close(err[0]);
        result.errors = "cannot start " + arguments[0] + ": " + std::strerror(failed);
        return result;
    }
    result.started = true;
    const Clock::time_point deadline = Clock::now() + timeout;
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    // Streams that have not reached their end yet; the loop runs until both have.
    int open = 2;
    while (open > 0) {
        // The cap is the largest int, so in effect the deadline alone limits the sleep.
        const int waitMs = remainingMs(deadline, INT32_MAX);
        if (waitMs == 0 || ::poll(streams, 2, waitMs) <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A finished stream has descriptor -1, which poll skips and reports with no events.
            if (streams[i].fd < 0 || streams[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            // One read per notice is enough: poll reports again while data remains. A hang-up
            // counts as an event too, and the read then gives 0, which closes the stream.
            const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    // Streams are still open here when the loop was left early.
    for (pollfd& stream : streams) {
        if (stream.fd >= 0) {
            ::close(stream.fd);
        }
    }
    // Reaps the child on both ways out of the loop, so that a killed one does not stay behind as a
    // zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A timeout is reported as -1 and not as 137, the code that our own SIGKILL would otherwise
    // give.
    result.exitCode = result.timedOut ? -1 : statusToCode(status);
    return result;
}

// Attaches gdb to the running process and prints up to 30 frames of each thread. In batch mode gdb
// detaches when its commands are done, so the process can go on. A failure comes back as text in
// place of the stacks, ready to be put into a test's message.
std::string ThreadStacks(int pid) {
    // Loading the symbols of a sanitized program is slow on a busy machine.
    constexpr milliseconds kDebuggerTimeout{90000};
    const RunResult result =
        Run({"/usr/bin/gdb", "-nx", "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt 30"}, {},
            kDebuggerTimeout);
    if (!result.started) {
        return "no thread stacks: " + result.errors;
    }
    if (result.timedOut) {
        return "no thread stacks: the debugger took longer than " + std::to_string(kDebuggerTimeout.count()) + " ms";
    }
    return result.output.empty() ? "no thread stacks: " + result.errors : result.output;
}

// The current environment with the given "NAME=value" entries in place of those of the same name.
// An inherited DISPLAY=:0 is left out when DISPLAY=:99 is given: with both in the list, getenv
// would find the inherited one first.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
    std::set<std::string> replaced;
    for (const std::string& entry : overrides) {
        replaced.insert(environmentName(entry));
    }
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (replaced.count(environmentName(text)) == 0) {
            result.push_back(text);
        }
    }
    result.insert(result.end(), overrides.begin(), overrides.end());
    return result;
}

// ---- pictures

bool Near(Rgb a, Rgb b, int tolerance) {
    // Each channel is held to the tolerance by itself, limits included: with a tolerance of 10,
    // 100 and 110 are near while 100 and 111 are not, however well the other channels agree.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(Rgb colour) {
    char text[32];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

// Written as an X geometry: width 300 and height 200 at (10, 20) gives "300x200+10+20".
std::string Describe(const Rect& area) {
    return std::to_string(area.w) + "x" + std::to_string(area.h) + "+" + std::to_string(area.x) + "+" +
           std::to_string(area.y);
}

// Both edges are clamped, rather than the origin and the size. In a picture 100 wide, x = -10 with
// w = 30 becomes 0 to 20, so the width is 20. An area wholly outside ends with equal edges and a
// size of 0, and a negative size counts as 0.
Rect Image::clip(const Rect& area) const {
    const int left = std::clamp(area.x, 0, width_);
    const int top = std::clamp(area.y, 0, height_);
    const int right = std::clamp(area.x + std::max(area.w, 0), 0, width_);
    const int bottom = std::clamp(area.y + std::max(area.h, 0), 0, height_);
    return {left, top, right - left, bottom - top};
}

namespace {

// The mean place of the points added, once there are at least `minimum`.
struct Centroid {
    double sumX = 0.0;
    double sumY = 0.0;
    long long count = 0;

    void add(int x, int y) {
        sumX += x;
        sumY += y;
        ++count;
    }
    std::optional<Point> of(long long minimum) const {
        // The test for 0 stands apart so that a minimum of 0 cannot lead to a division by zero.
        if (count == 0 || count < minimum) {
            return std::nullopt;
        }
        return Point{sumX / static_cast<double>(count), sumY / static_cast<double>(count)};
    }
};

// Calls `visit` for each pixel of the part of `area` inside the picture;
// answers how many there were.
long long forEachPixel(const Image& image, const Rect& area, const std::function<void(int, int, Rgb)>& visit) {
    // Clipping first means that `visit` gets coordinates of real pixels only, so callers may pass
    // areas that reach over the border.
    const Rect inside = image.clip(area);
    for (int y = inside.y; y < inside.y + inside.h; ++y) {
        for (int x = inside.x; x < inside.x + inside.w; ++x) {
            visit(x, y, image.at(x, y));
        }
    }
    // Widened before the multiplication, so that the product is not worked out as an int.
    return static_cast<long long>(inside.w) * inside.h;
}

} // namespace

// Averages each channel by itself and drops the fraction: 10 and 13 give 11. An area with no pixel
// in the picture gives a default colour instead of dividing by zero.
Rgb Image::mean(const Rect& area) const {
    long long sum[3] = {0, 0, 0};
    const long long count = forEachPixel(*this, area, [&](int, int, Rgb pixel) {
        sum[0] += pixel.r;
        sum[1] += pixel.g;
        sum[2] += pixel.b;
    });
    if (count == 0) {
        return {};
    }
    return {static_cast<std::uint8_t>(sum[0] / count), static_cast<std::uint8_t>(sum[1] / count),
            static_cast<std::uint8_t>(sum[2] / count)};
}

// Counts exact colours, so two shades that differ by one step are separate. The map runs through
// its keys in ascending order and only a higher count replaces the best, so a tie goes to the
// lower red-green-blue number: #00ff00 wins over #ff0000. An empty area gives black.
Rgb Image::dominant(const Rect& area) const {
    std::map<std::uint32_t, long long> counts;
    forEachPixel(*this, area, [&](int, int, Rgb pixel) {
        ++counts[(std::uint32_t(pixel.r) << 16) | (std::uint32_t(pixel.g) << 8) | pixel.b];
    });
    std::uint32_t best = 0;
    long long bestCount = -1;
    for (const auto& [colour, count] : counts) {
        if (count > bestCount) {
            best = colour;
            bestCount = count;
        }
    }
    return {static_cast<std::uint8_t>(best >> 16), static_cast<std::uint8_t>(best >> 8),
            static_cast<std::uint8_t>(best)};
}

long long Image::countWhere(const Rect& area, const PixelTest& test) const {
    long long passed = 0;
    forEachPixel(*this, area, [&](int, int, Rgb pixel) { passed += test(pixel) ? 1 : 0; });
    return passed;
}

// The share is taken of the pixels inside the picture, so a part of the area beyond the border
// does not lower it. An empty area gives 0.
double Image::shareWhere(const Rect& area, const PixelTest& test) const {
    const Rect inside = clip(area);
    const long long count = static_cast<long long>(inside.w) * inside.h;
    return count == 0 ? 0.0 : static_cast<double>(countWhere(inside, test)) / static_cast<double>(count);
}

double Image::shareNear(const Rect& area, Rgb colour, int tolerance) const {
    return shareWhere(area, [&](Rgb pixel) { return Near(pixel, colour, tolerance); });
}

// `minimum` keeps a few stray pixels from passing for the thing looked for: with fewer matches
// there is no answer. The mean place of a ring or of two patches may itself be a pixel that does
// not match.
std::optional<Point> Image::centroidWhere(const Rect& area, const PixelTest& test, int minimum) const {
    Centroid centre;
    forEachPixel(*this, area, [&](int x, int y, Rgb pixel) {
        if (test(pixel)) {
            centre.add(x, y);
        }
    });
    return centre.of(minimum);
}

// Pictures of different sizes count as wholly changed, which also keeps the reads from `other`
// within its bounds. An empty area counts as unchanged.
double Image::shareChanged(const Image& other, const Rect& area, int tolerance) const {
    if (other.width_ != width_ || other.height_ != height_) {
        return 1.0;
    }
    long long changed = 0;
    const long long count = forEachPixel(
        *this, area, [&](int x, int y, Rgb pixel) { changed += Near(pixel, other.at(x, y), tolerance) ? 0 : 1; });
    return count == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(count);
}

bool Image::savePpm(const std::string& path) const {
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << width_ << " " << height_ << "\n255\n";
    for (const Rgb& pixel : pixels_) {
        const char bytes[3] = {static_cast<char>(pixel.r), static_cast<char>(pixel.g), static_cast<char>(pixel.b)};
        file.write(bytes, 3);
    }
    // A stream stays failed after a failed open or write, so this one test also answers for the
    // steps above it.
    return static_cast<bool>(file);
}

namespace {

// Keeps the cells whose every neighbour up to `radius` cells away along one
// axis is set: one pass of the erosion, along rows (step 1) or columns
// (step width).
std::vector<std::uint8_t> erodeAlong(const std::vector<std::uint8_t>& bits, int width, int height, int radius,
                                     bool rows) {
    // A running count of set cells replaces a look at every neighbour, so the work does not grow
    // with the radius. With radius 1, the row 0 1 1 1 1 0 reaches a run of 3 at index 3 and 4 at
    // index 4, which sets indices 2 and 3: 0 0 1 1 0 0. Cells nearer to a border than the radius
    // stay 0, since no full window fits around them.
    std::vector<std::uint8_t> result(bits.size(), 0);
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    // Turns a line and a place on it into a cell number, so that one loop serves both rows and
    // columns.
    const auto index = [&](int line, int i) {
        return rows ? std::size_t(line) * width + i : std::size_t(i) * width + line;
    };
    for (int line = 0; line < lines; ++line) {
        int run = 0; // set cells in a row ending at i
        for (int i = 0; i < length; ++i) {
            run = bits[index(line, i)] != 0 ? run + 1 : 0;
            // The window [i - 2r, i] is all set: its middle keeps its bit.
            if (run >= 2 * radius + 1) {
                result[index(line, i - radius)] = 1;
            }
        }
    }
    return result;
}

} // namespace

Mask::Mask(const Image& image, const Image::PixelTest& test, int radius)
    : width_(image.width()), height_(image.height()), bits_(std::size_t(width_) * height_, 0) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            bits_[std::size_t(y) * width_ + x] = test(image.at(x, y)) ? 1 : 0;
        }
    }
    // Erosion by a square splits into a pass along rows and one along columns over its result. A
    // cell survives if the whole square of side 2 * radius + 1 around it is set: radius 1 leaves
    // just the centre of a 3x3 block and wipes out lines one or two cells thick.
    if (radius > 0) {
        bits_ = erodeAlong(erodeAlong(bits_, width_, height_, radius, true), width_, height_, radius, false);
    }
}

long long Mask::count() const {
    return std::count(bits_.begin(), bits_.end(), std::uint8_t{1});
}

std::optional<Point> Mask::centroid(long long minimum) const {
    Centroid centre;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (at(x, y)) {
                centre.add(x, y);
            }
        }
    }
    return centre.of(minimum);
}

// Measured against the cells set in either mask, not against the whole picture, so a small shape
// that moves still gives a large change. With 100 cells set in each and 80 in common, 40 of 120
// differ: one third. Two empty masks give 0, masks of different sizes 1.
double Mask::change(const Mask& other) const {
    if (other.width_ != width_ || other.height_ != height_) {
        return 1.0;
    }
    long long either = 0;
    long long one = 0;
    for (std::size_t i = 0; i < bits_.size(); ++i) {
        either += bits_[i] != 0 || other.bits_[i] != 0 ? 1 : 0;
        one += bits_[i] != other.bits_[i] ? 1 : 0;
    }
    return either == 0 ? 0.0 : static_cast<double>(one) / static_cast<double>(either);
}

// Gives a cell that is surely set, which a centroid need not be. In an eroded mask that cell also
// lies at least the radius inside the original shape, so it makes a good place to click.
std::optional<Point> Mask::nearestTo(Point target) const {
    std::optional<Point> best;
    double bestDistance = 0.0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!at(x, y)) {
                continue;
            }
            // Squared distances order the cells just as well, so no root is taken. Among equally
            // near cells the first one met stays: the topmost, then the leftmost.
            const double distance = (x - target.x) * (x - target.x) + (y - target.y) * (y - target.y);
            if (!best || distance < bestDistance) {
                best = Point{double(x), double(y)};
                bestDistance = distance;
            }
        }
    }
    return best;
}

// ---- xwd

namespace {

// The header of an X Window Dump: 25 big-endian 32-bit fields, then the
// window's name up to header_size, then the colour map, then the pixels.
enum XwdField {
    // Each value is the field's place in the header, so the order must not change. The last five
    // fields have no name here, hence the explicit count at the end.
    kHeaderSize,
    kFileVersion,
    kPixmapFormat,
    kPixmapDepth,
    kPixmapWidth,
    kPixmapHeight,
    kXOffset,
    kByteOrder,
    kBitmapUnit,
    kBitmapBitOrder,
    kBitmapPad,
    kBitsPerPixel,
    kBytesPerLine,
    kVisualClass,
    kRedMask,
    kGreenMask,
    kBlueMask,
    kBitsPerRgb,
    kColormapEntries,
    kColourCount,
    kXwdFieldCount = 25,
};
constexpr std::uint32_t kXwdVersion = 7;
constexpr std::uint32_t kZPixmap = 2;
constexpr std::uint32_t kLsbFirst = 0;
// The size of one colour map entry. The entries are not read, but their bytes must be stepped over
// to reach the pixels.
constexpr std::size_t kXwdColourBytes = 12;
// Bounds the memory taken for a damaged header and keeps both sides well within an int.
constexpr std::uint32_t kMaxSide = 16384;

std::uint32_t bigEndian32(std::string_view bytes, std::size_t offset) {
    // Goes through unsigned char because a plain char may be signed: a byte of 0x80 or more would
    // otherwise spread ones over the upper bits.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    return (byte(offset) << 24) | (byte(offset + 1) << 16) | (byte(offset + 2) << 8) | byte(offset + 3);
}

// One colour channel of a pixel by its mask, widened to 8 bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // A zero mask has no lowest bit to find and would lead to a division by zero below.
    if (mask == 0) {
        return 0;
    }
    // Shifts the channel down to bit 0 and scales its largest value to 255. The mask must be one
    // unbroken run of bits: 0xf800 gives shift 11 and maximum 31, so a value of 16 becomes 16 *
    // 255 / 31 = 131 and 31 becomes 255.
    const int shift = __builtin_ctz(mask);
    const std::uint32_t maximum = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / maximum);
}

} // namespace

bool ParseXwd(std::string_view bytes, Image& image, std::string& error) {
    const std::size_t headerBytes = kXwdFieldCount * 4;
    // Must come before the fields are read, since bigEndian32 does not check its offset.
    if (bytes.size() < headerBytes) {
        error = "xwd: " + std::to_string(bytes.size()) + " bytes, shorter than a header";
        return false;
    }
    std::uint32_t field[kXwdFieldCount];
    for (std::size_t i = 0; i < kXwdFieldCount; ++i) {
        field[i] = bigEndian32(bytes, i * 4);
    }
    const std::uint32_t bitsPerPixel = field[kBitsPerPixel];
    if (field[kFileVersion] != kXwdVersion || field[kPixmapFormat] != kZPixmap ||
        (bitsPerPixel != 32 && bitsPerPixel != 24)) {
        error = "xwd: version " + std::to_string(field[kFileVersion]) + ", format " +
                std::to_string(field[kPixmapFormat]) + ", " + std::to_string(bitsPerPixel) +
                " bits per pixel: only version 7 ZPixmap of 24 or 32 bits is read";
        return false;
    }
    const std::uint32_t width = field[kPixmapWidth];
    const std::uint32_t height = field[kPixmapHeight];
    const std::uint64_t bytesPerLine = field[kBytesPerLine];
    const std::uint32_t pixelBytes = bitsPerPixel / 8;
    // A line may be longer than its pixels because of padding: 101 pixels of 24 bits fill 303
    // bytes and are stored in 304 when lines are padded to 32 bits. A shorter line would make the
    // reads run into the next one.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        bytesPerLine < std::uint64_t(width) * pixelBytes || field[kHeaderSize] < headerBytes) {
        error = "xwd: a picture of " + std::to_string(width) + "x" + std::to_string(height) + " with " +
                std::to_string(bytesPerLine) + " bytes a line";
        return false;
    }
    // The header size includes the window's name, so it varies: a header of 107 bytes and 256
    // colours put the pixels at 107 + 256 * 12 = 3179. The sum is made in 64 bits, so that large
    // field values cannot wrap round and pass the length test below.
    const std::uint64_t start =
        std::uint64_t(field[kHeaderSize]) + std::uint64_t(field[kColourCount]) * kXwdColourBytes;
    if (start + bytesPerLine * height > bytes.size()) {
        error = "xwd: " + std::to_string(bytes.size()) + " bytes, the pixels need " +
                std::to_string(start + bytesPerLine * height);
        return false;
    }
    // This order concerns the pixels alone; the header fields are big-endian whatever it says.
    const bool lsbFirst = field[kByteOrder] == kLsbFirst;
    // The caller's picture is replaced only now, after the last check, so a failed parse leaves it
    // as it was.
    image = Image(static_cast<int>(width), static_cast<int>(height));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::size_t line = static_cast<std::size_t>(start + bytesPerLine * y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = line + std::size_t(x) * pixelBytes;
            std::uint32_t pixel = 0;
            for (std::uint32_t i = 0; i < pixelBytes; ++i) {
                const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
                // Puts the stored bytes together by the dump's own order, independent of this
                // machine's: 11 22 33 00 becomes 0x00332211 with the lowest byte first and
                // 0x11223300 otherwise.
                pixel |= lsbFirst ? byte << (8 * i) : byte << (8 * (pixelBytes - 1 - i));
            }
            image.set(
                static_cast<int>(x), static_cast<int>(y),
                {channel(pixel, field[kRedMask]), channel(pixel, field[kGreenMask]), channel(pixel, field[kBlueMask])});
        }
    }
    return true;
}

// ---- dialog layouts

Placement PlacementFor(int windowWidth, int windowHeight) {
    // Takes the scale and margins from ComputeVirtualScreen instead of working them out again, so
    // item places keep following that function if its rules change.
    const VirtualScreen screen = ComputeVirtualScreen(windowWidth, windowHeight);
    return {screen.scale, screen.marginX, screen.marginY};
}

namespace {

// Zero is left to mean "no alignment", which lets an item without one be recognised and take its
// parent's.
constexpr int kAlignStart = 1;
constexpr int kAlignEnd = 2;

// A missing attribute and an unknown value both count as no alignment.
int alignOf(const tinyxml2::XMLElement& element, const char* attribute, const char* start, const char* end) {
    const char* value = element.Attribute(attribute);
    if (value == nullptr) {
        return 0;
    }
    if (std::strcmp(value, start) == 0) {
        return kAlignStart;
    }
    return std::strcmp(value, end) == 0 ? kAlignEnd : 0;
}

// The shift that the dialog system gives an item aligned to an edge, in
// design units.
int alignShift(int align, float offset, float scale) {
    // Without a margin there is nothing to shift across; the test of the scale also guards the
    // division.
    if (offset <= 0.0f || scale <= 0.0f || align == 0) {
        return 0;
    }
    // The shift undoes the margin once the item is scaled. With a margin of 100 pixels and a scale
    // of 2, a start-aligned item at 0 moves to -50 units, which lands on pixel 100 - 50 * 2 = 0,
    // the window's edge. An end-aligned item moves 50 units the other way.
    return static_cast<int>(align == kAlignStart ? -offset / scale : offset / scale);
}

// "FlagVisible" first, then "VIS", which wins when both are given.
bool isVisibleAsLoaded(const tinyxml2::XMLElement& element) {
    bool visible = true;
    if (const char* flag = element.Attribute("FlagVisible")) {
        visible = std::strcmp(flag, "OFF") != 0;
    }
    int value = 0;
    // The query fails when "VIS" is missing or is not a number, and the answer from "FlagVisible"
    // then stands.
    if (element.QueryIntAttribute("VIS", &value) == tinyxml2::XML_SUCCESS) {
        visible = value != 0;
    }
    return visible;
}

// A file that cannot be read gives an empty map and no error, so a layout can load without one. A
// name given twice keeps its last rectangle.
std::map<std::string, Rect> loadRectangles(const std::string& path) {
    std::map<std::string, Rect> rectangles;
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr) {
        return rectangles;
    }
    for (const tinyxml2::XMLElement* rect = document.RootElement()->FirstChildElement("Rect"); rect != nullptr;
         rect = rect->NextSiblingElement("Rect")) {
        if (const char* name = rect->Attribute("Name")) {
            rectangles[name] = {rect->IntAttribute("X"), rect->IntAttribute("Y"), rect->IntAttribute("W"),
                                rect->IntAttribute("H")};
        }
    }
    return rectangles;
}

} // namespace

std::optional<DialogLayout> DialogLayout::Load(const std::string& folder, const std::string& fileName,
                                               std::string& error) {
    const std::string path = folder + "/" + fileName;
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr) {
        error = "cannot read the layout " + path + ": " + document.ErrorStr();
        return std::nullopt;
    }
    const std::map<std::string, Rect> rectangles = loadRectangles(folder + "/rectangles.xml");
    DialogLayout layout;
    // Children move with an aligned parent: they take its alignment unless
    // they name their own.
    std::function<void(const tinyxml2::XMLElement&, const std::string&, const Item&)> visit;
    // Held in a std::function so that the lambda can call itself by name. It walks the elements
    // depth first, in the order of the file.
    visit = [&](const tinyxml2::XMLElement& parent, const std::string& prefix, const Item& above) {
        for (const tinyxml2::XMLElement* child = parent.FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            const char* name = child->Attribute("Name");
            // An element without a name is left out together with everything below it, since its
            // children would have no path.
            if (name == nullptr) {
                continue;
            }
            Item item;
            // A rectangle name that is not in the map is passed over, and the item's own
            // attributes then have to give its place.
            if (const char* named = child->Attribute("Rect"); named != nullptr && rectangles.count(named) != 0) {
                const Rect& rect = rectangles.at(named);
                item.x = rect.x;
                item.y = rect.y;
                item.w = rect.w;
                item.h = rect.h;
            }
            // The element's own attributes win over the named rectangle one by one: 10, 20, 100,
            // 30 with Y="50" becomes 10, 50, 100, 30. The parent's position is not added, so the
            // coordinates belong to the whole layout and not to the parent.
            item.x = child->IntAttribute("X", item.x);
            item.y = child->IntAttribute("Y", item.y);
            item.w = child->IntAttribute("W", item.w);
            item.h = child->IntAttribute("H", item.h);
            item.hAlign = alignOf(*child, "HAlignAdd", "LEFT", "RIGHT");
            item.vAlign = alignOf(*child, "VAlignAdd", "TOP", "BOTTOM");
            item.hAlign = item.hAlign != 0 ? item.hAlign : above.hAlign;
            item.vAlign = item.vAlign != 0 ? item.vAlign : above.vAlign;
            // A hidden parent hides everything below it, whatever the children say of themselves.
            item.visible = above.visible && isVisibleAsLoaded(*child);
            // The map sorts by path, so the place in the file has to be remembered here for
            // childrenOf to restore it.
            item.order = layout.items_.size();
            // Paths join names with slashes, such as "Panel/Ok". A path that occurs twice keeps
            // the later item.
            const std::string path = prefix.empty() ? name : prefix + "/" + name;
            layout.items_[path] = item;
            visit(*child, path, item);
        }
    };
    // The root's alignment holds for every item that names none.
    Item root;
    root.hAlign = alignOf(*document.RootElement(), "HAlignAdd", "LEFT", "RIGHT");
    root.vAlign = alignOf(*document.RootElement(), "VAlignAdd", "TOP", "BOTTOM");
    visit(*document.RootElement(), "", root);
    return layout;
}

// Accepts a full path or just its last part. With "A/Ok" and "B/Ok" in the layout, "A/Ok" is
// found, while "Ok" is ambiguous and gives null, as an unknown name does. The pointer leads into
// `items_`, so it must not be used after the layout is gone.
const std::pair<const std::string, DialogLayout::Item>* DialogLayout::find(const std::string& name) const {
    if (auto exact = items_.find(name); exact != items_.end()) {
        return &*exact;
    }
    const std::pair<const std::string, Item>* found = nullptr;
    const std::string suffix = "/" + name;
    for (const auto& entry : items_) {
        const std::string& path = entry.first;
        // The leading slash makes whole names match: "Ok" finds "Panel/Ok" but not "Panel/NotOk".
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            if (found != nullptr) {
                return nullptr;
            }
            found = &entry;
        }
    }
    return found;
}

// A name that is unknown or ambiguous counts as not visible.
bool DialogLayout::isVisible(const std::string& name) const {
    const auto* entry = find(name);
    return entry != nullptr && entry->second.visible;
}

std::vector<std::string> DialogLayout::childrenOf(const std::string& name) const {
    const auto* parent = find(name);
    std::vector<std::pair<std::size_t, std::string>> children;
    if (parent != nullptr) {
        // Uses the path that was found and not the name asked for, which may have been only its
        // last part.
        const std::string prefix = parent->first + "/";
        for (const auto& [path, item] : items_) {
            // Only direct children qualify: below "Panel", "Panel/Ok" has no further slash and is
            // taken, "Panel/Ok/Icon" is not.
            if (path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos) {
                children.emplace_back(item.order, path);
            }
        }
    }
    // Pairs compare by their first member, so this puts the children in the order of the file.
    std::sort(children.begin(), children.end());
    std::vector<std::string> paths;
    for (auto& child : children) {
        paths.push_back(std::move(child.second));
    }
    return paths;
}

// Turns an item's design units into window pixels for a window of the given size. The alignment
// shift is applied in design units, before scaling, and the width and height are not shifted.
std::optional<Rect> DialogLayout::itemRect(const std::string& name, int windowWidth, int windowHeight) const {
    const auto* entry = find(name);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const Item* found = &entry->second;
    const Placement place = PlacementFor(windowWidth, windowHeight);
    const int x = found->x + alignShift(found->hAlign, place.offsetX, place.scale);
    const int y = found->y + alignShift(found->vAlign, place.offsetY, place.scale);
    const auto toPixels = [&](int units, float offset) { return static_cast<int>(offset + units * place.scale); };
    // Each edge is converted by itself and the size is their difference, so that neighbours meet
    // without a gap. At scale 1.5 with no offset, an item at 1 of width 1 covers pixels 1 to 3,
    // and its neighbour at 2 starts at 3; scaling the width alone would give 1 and leave a column
    // uncovered.
    const int left = toPixels(x, place.offsetX);
    const int top = toPixels(y, place.offsetY);
    return Rect{left, top, toPixels(x + found->w, place.offsetX) - left, toPixels(y + found->h, place.offsetY) - top};
}

// In the map's order, sorted by path, and not in the order of the file.
std::vector<std::string> DialogLayout::itemPaths() const {
    std::vector<std::string> paths;
    for (const auto& entry : items_) {
        paths.push_back(entry.first);
    }
    return paths;
}

// ---- the X display

namespace {

// Run does no PATH search, so the tool is looked up here. If it is not found, its bare name is
// passed on, and the failed start then yields a message that names it.
std::string toolPath(const char* name) {
    const std::string found = os::findExecutable(name);
    return found.empty() ? std::string(name) : found;
}

std::vector<std::string> displayEnvironment(const std::string& display) {
    return EnvironmentWith({"DISPLAY=" + display});
}

std::string describeFailure(const std::vector<std::string>& arguments, const RunResult& result) {
    std::string command;
    for (const std::string& argument : arguments) {
        command += (command.empty() ? "" : " ") + argument;
    }
    // Asked first, because the exit code of a program that did not start says nothing.
    if (!result.started) {
        return command + ": " + result.errors + " (scripts/install-deps installs xdotool and x11-apps)";
    }
    if (result.timedOut) {
        return command + ": no answer in time";
    }
    return command + ": exit " + std::to_string(result.exitCode) + ": " + result.errors;
}

} // namespace

std::optional<XWindow> XWindow::FindByPid(const std::string& display, const Process& process, milliseconds timeout,
                                          std::string& error) {
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::vector<std::string> arguments{toolPath("xdotool"), "search", "--onlyvisible", "--pid",
                                             std::to_string(process.pid())};
    for (;;) {
        // The look comes before the test of the deadline, so there is at least one even with a
        // timeout of zero.
        const RunResult result = Run(arguments, displayEnvironment(display), kToolTimeout);
        std::istringstream lines(result.output);
        std::string id;
        // If several windows match, the first one listed is taken.
        if (result.exitCode == 0 && std::getline(lines, id) && !id.empty()) {
            return XWindow(display, id);
        }
        // xdotool answers 1 while no window matches; anything else is a fault.
        if (result.exitCode != 1 || Clock::now() >= deadline) {
            error = describeFailure(arguments, result);
            return std::nullopt;
        }
        // The pause between looks ends early when the program does.
        if (const std::optional<int> code = process.waitForExit(kWindowLookPause)) {
            error = "the program ended with code " + std::to_string(*code) + " before it showed a window";
            return std::nullopt;
        }
    }
}

// Runs one xdotool command on this window's display. On failure the reason is left in `error_`,
// which a later success does not clear.
bool XWindow::xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{toolPath("xdotool")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const RunResult result = Run(command, displayEnvironment(display_), kToolTimeout);
    if (result.exitCode != 0) {
        error_ = describeFailure(command, result);
        return false;
    }
    return true;
}

// Asks xwd for the dump on its standard output, so no file is needed; -silent keeps it from
// ringing the bell. The tool's failure and an unreadable dump are both told through `error_`.
std::optional<Image> XWindow::grab() {
    const std::vector<std::string> arguments{toolPath("xwd"), "-silent", "-id", id_};
    const RunResult result = Run(arguments, displayEnvironment(display_), kToolTimeout);
    if (result.exitCode != 0) {
        error_ = describeFailure(arguments, result);
        return std::nullopt;
    }
    Image image;
    if (!ParseXwd(result.output, image, error_)) {
        return std::nullopt;
    }
    return image;
}

// With --sync xdotool returns only after the window has the focus, so keys sent next do not go to
// another window.
bool XWindow::focus() {
    return xdotool({"windowfocus", "--sync", id_});
}

// The coordinates count from the window's own top left corner, as those of a grab and of itemRect
// do.
bool XWindow::moveMouse(int x, int y) {
    return xdotool({"mousemove", "--window", id_, std::to_string(x), std::to_string(y)});
}

bool XWindow::click(int x, int y, int button) {
    // The move and the press are two requests, so that the program sees the
    // pointer over the item before the button goes down, as a hand's click
    // gives it. Without --window the press goes through the XTEST extension,
    // as a real device's would, to the window under the pointer.
    return moveMouse(x, y) && xdotool({"click", std::to_string(button)});
}

// The pointer makes one stop halfway: a drag from (10, 10) to (51, 30) passes (30, 20).
bool XWindow::drag(int fromX, int fromY, int toX, int toY) {
    // Each step its own request, so that the program sees the press, a move
    // and the release in separate frames, as a hand's drag gives them.
    return moveMouse(fromX, fromY) && xdotool({"mousedown", "1"}) && moveMouse((fromX + toX) / 2, (fromY + toY) / 2) &&
           moveMouse(toX, toY) && xdotool({"mouseup", "1"});
}

// Keys go to whichever window has the focus, hence the call to focus first. The "--" ends
// xdotool's options, so a text that starts with a dash is typed and not read as one.
bool XWindow::type(const std::string& text) {
    return focus() && xdotool({"type", "--delay", kTypeDelayMs, "--", text});
}

bool XWindow::key(const std::string& name) {
    return focus() && xdotool({"key", "--delay", kTypeDelayMs, name});
}

bool XWindow::requestClose() {
    // xdotool's windowclose destroys the window under the program's feet;
    // a window manager instead asks the program through WM_DELETE_WINDOW.
    Display* connection = XOpenDisplay(display_.c_str());
    if (connection == nullptr) {
        error_ = "cannot open the X display " + display_;
        return false;
    }
    // Base 0 accepts the id both in decimal and in hexadecimal with 0x.
    const Window window = static_cast<Window>(std::strtoul(id_.c_str(), nullptr, 0));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    // Format 32 means that the data is passed as an array of long, even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    const Status sent = XSendEvent(connection, window, False, NoEventMask, &event);
    // Flushes the request and waits until the server has handled it, before the connection goes
    // away.
    XSync(connection, False);
    XCloseDisplay(connection);
    // Zero means that the event could not be put into its wire form. Success shows that the
    // request was sent, not that the program has closed; waiting for its exit tells that.
    if (sent == 0) {
        error_ = "the close request to window " + id_ + " was not sent";
        return false;
    }
    return true;
}

// ---- followed files

namespace {

// The text "a\nb\nc" gives "a" and "b"; an empty line in the middle is kept, so indices match the
// file's line numbers counted from 0.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // A line without its end is still being written: left for the next look.
    return lines;
}

// A notice of changes to one file, so that a wait on the file sleeps until it
// grows instead of reading it in a loop.
class FileWatch {
public:
    // If the file does not exist yet, no watch is set and no event comes; the waits then last
    // their full time, and the caller's repeated reading finds the file. Non-blocking mode is
    // needed by the loop in wait.
    explicit FileWatch(const std::string& path) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0) {
            ::inotify_add_watch(fd_, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
        }
    }
    ~FileWatch() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    void wait(int timeoutMs) {
        pollfd change{fd_, POLLIN, 0};
        // Without a descriptor the count is 0 and the call is a plain sleep.
        if (::poll(&change, fd_ >= 0 ? 1 : 0, timeoutMs) > 0) {
            char events[4096];
            // Empties the queue until a read finds nothing. Events left there would make the next
            // poll return at once, and the wait would become a busy loop.
            while (::read(fd_, events, sizeof events) > 0) {
            }
        }
    }

private:
    int fd_;
};

} // namespace

// Reads the whole file anew each time, so the indices stay valid between calls as long as the file
// only grows.
std::vector<std::string> FollowedFile::lines() const {
    return splitLines(ReadFile(path_));
}

// Finds the first complete line from index `from` on that satisfies `match`. To look for a later
// one, pass the returned index plus 1; a `from` beyond the present end just waits for the file to
// grow that far.
std::optional<std::size_t> FollowedFile::waitFor(const Match& match, milliseconds timeout, std::size_t from) const {
    const Clock::time_point deadline = Clock::now() + timeout;
    // Set up before the first read: a line written between the read and the sleep then leaves an
    // event in the queue, and the sleep ends at once.
    FileWatch watch(path_);
    for (;;) {
        const std::vector<std::string> all = lines();
        for (std::size_t i = from; i < all.size(); ++i) {
            if (match(all[i])) {
                return i;
            }
        }
        // The time is checked after the search, so the file is read once more after the last sleep
        // before giving up.
        const int waitMs = remainingMs(deadline, kFileRecheckMs);
        if (waitMs == 0) {
            return std::nullopt;
        }
        watch.wait(waitMs);
    }
}

std::optional<std::size_t> FollowedFile::waitForRequest(std::uint8_t id, milliseconds timeout, std::size_t from) const {
    // The space at the end keeps id 1 from matching a line for id 12. to_string writes the 8-bit
    // id as a number, not as a character.
    const std::string prefix = "recv " + std::to_string(id) + " ";
    return waitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeout, from);
}

std::string FollowedFile::tail(std::size_t count) const {
    const std::vector<std::string> all = lines();
    std::string text;
    // The comparison comes first because the sizes are unsigned and would wrap: of 5 lines the
    // last 2 start at index 3, and a count above 5 starts at 0.
    for (std::size_t i = all.size() > count ? all.size() - count : 0; i < all.size(); ++i) {
        text += all[i] + "\n";
    }
    return text.empty() ? "(nothing)\n" : text;
}

// ---- files

bool CopyTree(const std::string& from, const std::string& to, std::string& error) {
    std::error_code failure;
    // With the error code argument a failed copy is reported there instead of thrown. The
    // recursive option alone does not allow overwriting, so a file already present at the target
    // is an error.
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, failure);
    if (failure) {
        error = "cannot copy " + from + " to " + to + ": " + failure.message();
        return false;
    }
    return true;
}

// A file that is missing or cannot be opened reads as empty text, which lets FollowedFile wait for
// one that is yet to be created.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Sets the "Value" attribute of the first element of this name directly below the root, adds the
// element if there is none, and writes the document back over the same file.
bool SetXmlChildValue(const std::string& path, const std::string& element, const std::string& value,
                      std::string& error) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr) {
        error = "cannot read " + path + ": " + document.ErrorStr();
        return false;
    }
    tinyxml2::XMLElement* child = document.RootElement()->FirstChildElement(element.c_str());
    if (child == nullptr) {
        // The new element goes after the root's existing children and is owned by the document.
        child = document.RootElement()->InsertNewChildElement(element.c_str());
    }
    child->SetAttribute("Value", value.c_str());
    if (document.SaveFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

std::optional<std::uint16_t> FreeUdpPort() {
    const int socketFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        return std::nullopt;
    }
    // Zeroed, so the port is 0, which asks the system to pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::optional<std::uint16_t> port;
    if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // The address holds the port in network byte order. The socket is closed before returning
        // so that the caller can bind the port, which is no longer reserved from then on.
        port = ntohs(address.sin_port);
    }
    ::close(socketFd);
    return port;
}

} // namespace e2e
