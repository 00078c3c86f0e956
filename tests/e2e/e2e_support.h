#pragma once

// Helpers of the end-to-end test, which drives the built program under an X
// server: child processes started from argument vectors, screen grabs read
// from xwd's output, real input through xdotool, the rectangles of a dialog
// layout on the window, and the scripted world's request log. Every wait is
// bounded; a helper that gives up says why in `error()` or its result.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- processes

// A child started with posix_spawn from an argument vector (never through a
// shell), with an environment of its own. Its standard output and error go
// to files (a FollowedFile waits for their lines). A child still running
// when the object goes away is killed and reaped.
class Process {
public:
    struct Options {
        std::vector<std::string> arguments;   // the program's path first
        std::vector<std::string> environment; // "NAME=value"; empty: ours
        std::string workingFolder;            // empty: ours
        std::string stdoutPath;               // empty: /dev/null
        std::string stderrPath;               // empty: /dev/null
    };

    static std::unique_ptr<Process> Start(const Options& options, std::string& error);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const { return pid_; }
    // Waits for the end: the exit code (0..255), 128 + the signal for a
    // child ended by one, or nullopt when the timeout passes first.
    std::optional<int> waitForExit(milliseconds timeout) const;
    bool signal(int number) const;
    bool running() const { return !status_; }

private:
    Process(int pid, int pidFd) : pid_(pid), pidFd_(pidFd) {}

    int pid_;
    int pidFd_;
    // Known once the child has been reaped (by a wait, also a const one).
    mutable std::optional<int> status_;
};

// What a short-lived helper program did.
struct RunResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    std::string output; // its standard output
    std::string errors; // its standard error, for failure messages
};

// Runs a helper program to its end, killing it when the timeout passes.
RunResult Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
              milliseconds timeout);

// What every thread of a running process is doing, from the debugger, for
// the message of a test that finds the program no longer answering; a line
// saying why when the debugger cannot tell.
std::string ThreadStacks(int pid);

// Our environment with `overrides` ("NAME=value") put in place of the
// variables of the same names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

// ---- pictures

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    Rect inset(int margin) const { return {x + margin, y + margin, w - 2 * margin, h - 2 * margin}; }
    int centreX() const { return x + w / 2; }
    int centreY() const { return y + h / 2; }
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// A window's pixels, rows from the top.
class Image {
public:
    Image() = default;
    Image(int width, int height) : width_(width), height_(height), pixels_(std::size_t(width) * height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    void set(int x, int y, Rgb colour) { pixels_[std::size_t(y) * width_ + x] = colour; }
    // The part of `area` inside the picture.
    Rect clip(const Rect& area) const;

    using PixelTest = std::function<bool(Rgb)>;

    // Mean colour of an area.
    Rgb mean(const Rect& area) const;
    // The colour that most of an area's pixels have (a background's).
    Rgb dominant(const Rect& area) const;
    // Number of an area's pixels that pass a test.
    long long countWhere(const Rect& area, const PixelTest& test) const;
    // Share (0..1) of an area's pixels that pass a test.
    double shareWhere(const Rect& area, const PixelTest& test) const;
    // Share (0..1) of an area's pixels within `tolerance` of `colour` in each
    // channel.
    double shareNear(const Rect& area, Rgb colour, int tolerance) const;
    // Centre of the pixels that pass a test, when there are at least
    // `minimum` of them.
    std::optional<Point> centroidWhere(const Rect& area, const PixelTest& test, int minimum) const;
    // Share (0..1) of an area's pixels that differ from `other`'s by more
    // than `tolerance` in some channel (same size pictures).
    double shareChanged(const Image& other, const Rect& area, int tolerance) const;
    // The whole picture.
    Rect bounds() const { return {0, 0, width_, height_}; }

    // Writes a binary PPM, for a failing check's evidence.
    bool savePpm(const std::string& path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// The pixels of a picture that belong to solid areas of a kind: those whose
// every neighbour up to `radius` pixels away passes the test. Thin lines and
// edges where two other colours blend (a red beside a blue gives a few
// magenta pixels) drop out; a drawn surface stays.
class Mask {
public:
    Mask(const Image& image, const Image::PixelTest& test, int radius);

    int width() const { return width_; }
    int height() const { return height_; }
    bool at(int x, int y) const { return bits_[std::size_t(y) * width_ + x] != 0; }
    long long count() const;
    // Centre of the mask's pixels, when there are at least `minimum`.
    std::optional<Point> centroid(long long minimum) const;
    // The pixels set in one mask only, over those set in either (0 when
    // neither has any; 1 for masks of different sizes).
    double change(const Mask& other) const;
    // The set pixel nearest to a point, if any.
    std::optional<Point> nearestTo(Point target) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> bits_;
};

bool Near(Rgb a, Rgb b, int tolerance);
std::string Describe(Rgb colour);
std::string Describe(const Rect& area);

// Reads the output of `xwd` (X Window Dump, version 7, ZPixmap of 24 or 32
// bits per pixel with colour masks). False with a reason on anything else or
// on truncated data.
bool ParseXwd(std::string_view bytes, Image& image, std::string& error);

// ---- dialog layouts

// Where the interface's 800 x 600 design lands in a window: as the client's
// virtual screen computes it.
struct Placement {
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};
Placement PlacementFor(int windowWidth, int windowHeight);

// One dialog layout of data/game/ui/dialogs/, read as the dialog system
// reads it: every item's X, Y, W and H in design units of the whole screen
// (a named "Rect" of rectangles.xml where the single values are missing),
// shifted to the window's edge by HAlignAdd and VAlignAdd.
class DialogLayout {
public:
    // `folder` holds the layout file and rectangles.xml.
    static std::optional<DialogLayout> Load(const std::string& folder, const std::string& fileName, std::string& error);

    // The window rectangle of an item named by its path of names below the
    // root ("MainPanel/AuthPanel/Login") or by a name that only one item has
    // ("Login"); nullopt when no item or more than one answers.
    std::optional<Rect> itemRect(const std::string& name, int windowWidth, int windowHeight) const;
    // Whether an item and every item above it are visible as loaded
    // ("FlagVisible" or "VIS"); false for an unknown item.
    bool isVisible(const std::string& name) const;
    // The paths of an item's direct children, in layout order.
    std::vector<std::string> childrenOf(const std::string& name) const;
    // Every item's path, for failure messages.
    std::vector<std::string> itemPaths() const;

private:
    struct Item {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        int hAlign = 0; // 1 start, 2 end
        int vAlign = 0;
        bool visible = true; // with every item above it
        std::size_t order = 0;
    };
    // The item a name answers, or null.
    const std::pair<const std::string, Item>* find(const std::string& name) const;

    std::map<std::string, Item> items_; // by path
};

// ---- the X display

// The program's window on an X display, driven with xdotool and grabbed with
// xwd.
class XWindow {
public:
    // Waits until a visible window of the process appears; gives up when
    // the process ends first.
    static std::optional<XWindow> FindByPid(const std::string& display, const Process& process, milliseconds timeout,
                                            std::string& error);

    const std::string& id() const { return id_; }
    // The whole window; nullopt (with a reason in error()) when xwd fails.
    std::optional<Image> grab();
    // Moves the pointer to a window position and clicks a button there.
    bool click(int x, int y, int button = 1);
    bool moveMouse(int x, int y);
    // Presses the left button at one window position, moves the pointer to
    // another by way of their middle and lets the button go there.
    bool drag(int fromX, int fromY, int toX, int toY);
    // Types text into the window with the keyboard (focus first).
    bool type(const std::string& text);
    // Presses one key by its X key name ("Return", "Escape", "Tab").
    bool key(const std::string& name);
    // Asks the window to close as a window manager's close button does
    // (WM_DELETE_WINDOW), so the program ends by its own path.
    bool requestClose();

    const std::string& error() const { return error_; }

private:
    XWindow(std::string display, std::string id) : display_(std::move(display)), id_(std::move(id)) {}
    bool xdotool(const std::vector<std::string>& arguments);
    bool focus();

    std::string display_;
    std::string id_;
    std::string error_;
};

// Grabs the window until `condition` holds on a grab, the timeout passes or
// `owner` (when given) ends; the last grab stays in `last` either way.
template <typename Condition>
bool WaitForScreen(XWindow& window, milliseconds timeout, Image& last, Condition condition,
                   const Process* owner = nullptr) {
    const Clock::time_point deadline = Clock::now() + timeout;
    do {
        if (owner != nullptr && owner->waitForExit(milliseconds(0))) {
            return false;
        }
        std::optional<Image> grabbed = window.grab();
        if (grabbed) {
            last = std::move(*grabbed);
            if (condition(last)) {
                return true;
            }
        }
    } while (Clock::now() < deadline);
    return false;
}

// ---- followed files

// A file that another process writes line by line (a log, a standard
// output): waits sleep until it changes, up to a deadline.
class FollowedFile {
public:
    using Match = std::function<bool(const std::string& line)>;

    explicit FollowedFile(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // Waits for a line that matches, at or after line `from`; its line
    // number, or nullopt after the timeout.
    std::optional<std::size_t> waitFor(const Match& match, milliseconds timeout, std::size_t from = 0) const;
    // The scripted world's --log lines: "recv ID SIZE HEX" for each message
    // it received, "connect" and "disconnect". Waits for a received message
    // of this id.
    std::optional<std::size_t> waitForRequest(std::uint8_t id, milliseconds timeout, std::size_t from = 0) const;
    // The complete lines so far.
    std::vector<std::string> lines() const;
    // The last lines, for failure messages.
    std::string tail(std::size_t count) const;

private:
    std::string path_;
};

// ---- files

bool CopyTree(const std::string& from, const std::string& to, std::string& error);
std::string ReadFile(const std::string& path);
// Sets the "Value" of the child `element` of the root of an XML file.
bool SetXmlChildValue(const std::string& path, const std::string& element, const std::string& value,
                      std::string& error);
// A UDP port on 127.0.0.1 that nobody held a moment ago.
std::optional<std::uint16_t> FreeUdpPort();

} // namespace e2e
