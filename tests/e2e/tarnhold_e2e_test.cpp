// The real program, end to end: the built client runs in a copy of the
// sample data with folders of its own, under the test command's X server,
// against the scripted world on a free loopback port. The test moves the
// pointer and types through the X server and reads the window's pixels, as
// a player's hands and eyes would; it knows the program only through the
// layouts of data/ and the scenario that the scripted world plays.
//
// The cases run in order on one program: each brings the program to the
// point it needs (start menu, login form, world) from wherever the earlier
// cases left it, so one case also runs alone (--gtest_filter). The last case
// closes the window; a later check goes before it.

#include "classes/client/client_requests.h"
#include "classes/client/game_messages.h"
#include "tests/e2e/e2e_support.h"
#include "tools/scripted_world/scripted_world_scenario.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using e2e::Image;
using e2e::milliseconds;
using e2e::Rect;
using e2e::Rgb;

// ---- limits

// A sanitized program on a software renderer: the first frame comes after a
// few seconds; these leave room for a loaded machine.
constexpr milliseconds kWindowTimeout{30000};
constexpr milliseconds kScreenTimeout{15000};
constexpr milliseconds kServerStartTimeout{15000};
constexpr milliseconds kRequestTimeout{15000};
constexpr milliseconds kWorldTimeout{30000};
constexpr milliseconds kExitTimeout{20000};
constexpr milliseconds kServerExitTimeout{5000};

// ---- what the screen shows

// Per channel, between two draws of one flat colour (the software renderer
// blends and filters the same way each frame; the margin covers dithering).
constexpr int kFlatTolerance = 12;
// Pixels of text that tell a caption from the empty background: "Log in" at
// this scale covers about a tenth of its button.
constexpr double kMinCaptionShare = 0.02;
// The background between the buttons: antialiasing of the captions' edges
// stays inside the buttons' rectangles.
constexpr double kMinEmptyShare = 0.99;
constexpr double kMinBackgroundShare = 0.8;
// A caption is centred in its button: its ink's centre lies this share of
// the button's height from the button's centre at most, either way (a
// caption's descenders pull it down by about a twentieth).
constexpr double kMaxCaptionOffcentre = 0.1;
// Ink: a pixel this far from the background in some channel (captions are
// drawn light on the dark background; their antialiased edges are not
// counted).
constexpr int kInkTolerance = 48;
// What counts as drawn surface: pixels of a kind with every neighbour this
// far away of the same kind (the blend where two other colours meet does
// not pass for a robot).
constexpr int kSolidRadius = 2;
// The ground covers at least this share of the window, the walkers at least
// this many solid pixels (one walker near the player covers thousands).
constexpr double kMinGroundShare = 0.2;
constexpr long long kMinRobotPixels = 300;
// Between two grabs the walkers have moved when this share of their pixels
// is not where it was.
constexpr double kMinWalkerChange = 0.3;
// A click on the ground lands this many pixels from anything else, near the
// window's middle column at this share of its height.
constexpr int kClickClearance = 12;
constexpr double kClickAim = 0.7;
// The Game layout's panels over the world view that take mouse input.
constexpr const char* kHudPanels[] = {"MimiMap", "ControlsPanel", "ToolsPanel", "ActionGroup", "Chat", "OpenInvCrg"};
// The chat's glyphs reach their colour only in their cores, and a few
// pixels of it show a line.
constexpr int kChatInkTolerance = 40;
constexpr long long kMinChatInk = 8;
// Typed text in a text field: light pixels (see IsCountInk) in the field's
// rectangle, at least this many more than before the typing (a placeholder
// is dimmed, a caret is a thin line of about 35; the pointer is moved off).
constexpr long long kMinTypedInk = 60;
// How long a request that must not come is waited for.
constexpr milliseconds kAbsenceWait{3000};

// The ground's colour under the world's light: green well above red and blue.
constexpr int kGreenLead = 15;
constexpr bool IsGroundColour(int red, int green, int blue) {
    return green >= red + kGreenLead && green >= blue + kGreenLead;
}
static_assert(IsGroundColour(scripted_world::kGroundColour[0], scripted_world::kGroundColour[1],
                             scripted_world::kGroundColour[2]),
              "the scenario's ground is green");
bool IsGroundPixel(Rgb pixel) {
    return IsGroundColour(pixel.r, pixel.g, pixel.b);
}

bool IsWalkerPixel(Rgb pixel) {
    return scripted_world::IsWalkerPixel(pixel.r, pixel.g, pixel.b);
}

e2e::Mask WalkerMask(const Image& shot) {
    return e2e::Mask(shot, IsWalkerPixel, kSolidRadius);
}

double groundShare(const Image& shot) {
    const double all = double(shot.width()) * shot.height();
    return all > 0 ? double(e2e::Mask(shot, IsGroundPixel, kSolidRadius).count()) / all : 0.0;
}

// A slot that holds a stack shows its amount in light text over its
// corner: some pixels there are near white (the ground, the robots and the
// walkers all have a channel well below it).
constexpr int kMinCountInk = 6;
bool IsCountInk(Rgb pixel) {
    constexpr int kLight = 200;
    return pixel.r >= kLight && pixel.g >= kLight && pixel.b >= kLight;
}

// A 32-bit field of a request as the server log writes it: four bytes in
// the stream's order, in lower-case hexadecimal.
std::string Hex32(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Texts that fail the run when the program writes them.
const char* const kSanitizerReports[] = {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer",
                                         "ERROR: ThreadSanitizer", "WARNING: ThreadSanitizer"};
constexpr const char* kUnjoinedServiceLine = "unjoined service";
// The program's sanitizer settings when the test command sets none: a
// report ends the program with a failing code.
constexpr const char* kProgramAsanOptions = "abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0";

// Pixels of a chat colour in the large chat panel's display.
long long ChatInk(const Image& shot, const Rect& display, const scripted_world::Rgb& colour) {
    const Rgb wanted{colour[0], colour[1], colour[2]};
    return shot.countWhere(shot.clip(display), [&](Rgb pixel) { return e2e::Near(pixel, wanted, kChatInkTolerance); });
}

// The scripted world's log line of a chat message (203) carrying `text`.
e2e::FollowedFile::Match ChatRequestWith(const std::string& text) {
    std::string hex;
    for (const char byte : text) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        hex += digits;
    }
    const std::string prefix = "recv " + std::to_string(MsgRequestChatMessage) + " ";
    return [prefix, hex](const std::string& line) {
        return line.rfind(prefix, 0) == 0 && line.find(hex, prefix.size()) != std::string::npos;
    };
}

std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// ---- the scenario: the server, the program and its window

class Scenario {
public:
    enum class Stage { StartMenu, LoginForm, World, Closed };

    // Everything up to the program's first frame; false with a reason.
    bool start(std::string& error);
    void stop();

    e2e::XWindow& window() { return *window_; }
    const e2e::FollowedFile& serverLog() const { return *serverLog_; }
    e2e::Process& program() { return *program_; }
    Stage stage = Stage::StartMenu;
    // Why the last attempt to move on to the next stage failed: later cases
    // fail at once with it instead of trying again.
    std::string blocked;
    // The start menu's picture once it was seen as its layout places it.
    std::optional<Image> startMenu;

    // The window rectangle of a layout's item; fails the test when the
    // layout has no such item.
    Rect itemRect(const std::string& layout, const std::string& item, const Image& shot);
    // Clicks the centre of a layout's item.
    void clickItem(const std::string& layout, const std::string& item, const Image& shot);
    const e2e::DialogLayout& layout(const std::string& name);
    // Grabs the window until a condition holds on a grab; false when the
    // timeout passes or the program ends first.
    template <typename Condition>
    bool waitForScreen(milliseconds timeout, Image& last, Condition condition) {
        return e2e::WaitForScreen(*window_, timeout, last, condition, program_.get());
    }
    // For failure messages: how the program ended, when it did.
    std::string ending() const;
    // A grab that fails the test when xwd fails.
    Image grab();
    // Keeps a grab beside the test program for a failing check.
    std::string keep(const Image& image, const std::string& name) const;
    std::string programErrors() const { return e2e::ReadFile(programErrorPath_); }
    // The last lines of the program's standard error, for failure messages.
    std::string programTail(std::size_t count) const;
    std::string dataFolder() const { return root_ + "/run"; }
    // Command-line switches of the program besides its path.
    std::vector<std::string> switches;
    // The run's own home and XDG folders, the data folder among them.
    std::string rootFolder() const { return root_; }

private:
    bool prepareFolders(std::string& error);
    bool startServer(std::string& error);
    bool startProgram(std::string& error);

    std::string root_;
    std::string display_;
    std::string programErrorPath_;
    std::uint16_t port_ = 0;
    std::unique_ptr<e2e::Process> server_;
    std::unique_ptr<e2e::Process> program_;
    std::unique_ptr<e2e::FollowedFile> serverLog_;
    std::optional<e2e::XWindow> window_;
    std::map<std::string, e2e::DialogLayout> layouts_;
};

bool Scenario::start(std::string& error) {
    display_ = environmentOr("TARNHOLD_E2E_DISPLAY", environmentOr("DISPLAY", ""));
    if (display_.empty()) {
        error = "no X display: run under xvfb-run (scripts/test does) or set TARNHOLD_E2E_DISPLAY";
        return false;
    }
    return prepareFolders(error) && startServer(error) && startProgram(error);
}

bool Scenario::prepareFolders(std::string& error) {
    char pattern[] = "/tmp/tarnhold-e2e-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error = "cannot make a temporary folder";
        return false;
    }
    root_ = pattern;
    const std::string run = dataFolder();
    std::filesystem::create_directories(run);
    for (const char* folder : {"home", "config", "data", "cache", "runtime"}) {
        std::filesystem::create_directories(root_ + "/" + folder);
    }
    // The runtime folder is the user's own, as the XDG rules ask.
    std::filesystem::permissions(root_ + "/runtime", std::filesystem::perms::owner_all);
    const std::string source = TARNHOLD_SOURCE_DATA;
    if (!e2e::CopyTree(source + "/game", run + "/game", error) ||
        !e2e::CopyTree(source + "/.skip-update", run + "/.skip-update", error)) {
        return false;
    }
    // What an earlier run of the program wrote into the source tree's data
    // is not the sample's.
    std::filesystem::remove_all(run + "/game/logs");
    return true;
}

bool Scenario::startServer(std::string& error) {
    const std::optional<std::uint16_t> port = e2e::FreeUdpPort();
    if (!port) {
        error = "no free UDP port on 127.0.0.1";
        return false;
    }
    port_ = *port;
    const std::string config = dataFolder() + "/game/ClientConfig.xml";
    if (!e2e::SetXmlChildValue(config, "Address", "127.0.0.1:" + std::to_string(port_), error)) {
        return false;
    }
    const std::string logPath = root_ + "/server.log";
    const std::string outputPath = root_ + "/server.out";
    // Made now, so that the waits can watch them from the start.
    std::ofstream(logPath).close();
    std::ofstream(outputPath).close();
    e2e::Process::Options options;
    options.arguments = {TARNHOLD_SCRIPTED_WORLD, "--config", config, "--port",
                         std::to_string(port_),   "--log",    logPath};
    options.workingFolder = dataFolder();
    options.stdoutPath = outputPath;
    options.stderrPath = root_ + "/server.err";
    server_ = e2e::Process::Start(options, error);
    if (!server_) {
        return false;
    }
    serverLog_ = std::make_unique<e2e::FollowedFile>(logPath);
    const std::string ready = "scripted_world: listening on 127.0.0.1:" + std::to_string(port_);
    const e2e::FollowedFile output(outputPath);
    if (!output.waitFor([&](const std::string& line) { return line == ready; }, kServerStartTimeout)) {
        error = "the scripted world did not say \"" + ready + "\"; it wrote:\n" + output.tail(10) +
                e2e::ReadFile(options.stderrPath);
        return false;
    }
    return true;
}

bool Scenario::startProgram(std::string& error) {
    programErrorPath_ = root_ + "/tarnhold.err";
    e2e::Process::Options options;
    options.arguments = {TARNHOLD_PROGRAM};
    options.arguments.insert(options.arguments.end(), switches.begin(), switches.end());
    options.workingFolder = dataFolder();
    options.stdoutPath = root_ + "/tarnhold.out";
    options.stderrPath = programErrorPath_;
    options.environment = e2e::EnvironmentWith({
        "DISPLAY=" + display_,
        "HOME=" + root_ + "/home",
        "XDG_CONFIG_HOME=" + root_ + "/config",
        "XDG_DATA_HOME=" + root_ + "/data",
        "XDG_CACHE_HOME=" + root_ + "/cache",
        "XDG_RUNTIME_DIR=" + root_ + "/runtime",
        "LIBGL_ALWAYS_SOFTWARE=1",
        "ALSOFT_DRIVERS=null",
        "TARNHOLD_MESSAGEBOX=log",
        // A preloaded library comes before the sanitizer's runtime in the
        // list of libraries, which the runtime would refuse.
        "LD_PRELOAD=" TARNHOLD_KEEP_LOADED,
        "ASAN_OPTIONS=" + environmentOr("ASAN_OPTIONS", kProgramAsanOptions) + ":verify_asan_link_order=0",
    });
    program_ = e2e::Process::Start(options, error);
    if (!program_) {
        return false;
    }
    window_ = e2e::XWindow::FindByPid(display_, *program_, kWindowTimeout, error);
    if (!window_) {
        error += "\nthe program wrote:\n" + programTail(30);
        return false;
    }
    return true;
}

void Scenario::stop() {
    if (program_ && program_->running()) {
        program_->signal(SIGKILL);
        program_->waitForExit(kExitTimeout);
    }
    if (server_ && server_->running()) {
        server_->signal(SIGTERM);
        server_->waitForExit(kServerExitTimeout);
    }
    program_.reset();
    server_.reset();
    if (!root_.empty() && environmentOr("TARNHOLD_E2E_KEEP", "") != "1") {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

const e2e::DialogLayout& Scenario::layout(const std::string& name) {
    auto found = layouts_.find(name);
    if (found == layouts_.end()) {
        std::string error;
        std::optional<e2e::DialogLayout> loaded =
            e2e::DialogLayout::Load(dataFolder() + "/game/ui/dialogs", name, error);
        EXPECT_TRUE(loaded) << error;
        found = layouts_.emplace(name, loaded ? std::move(*loaded) : e2e::DialogLayout()).first;
    }
    return found->second;
}

Rect Scenario::itemRect(const std::string& layoutName, const std::string& item, const Image& shot) {
    const std::optional<Rect> rect = layout(layoutName).itemRect(item, shot.width(), shot.height());
    if (!rect) {
        std::string items;
        for (const std::string& path : layout(layoutName).itemPaths()) {
            items += " " + path;
        }
        ADD_FAILURE() << layoutName << " has no single item \"" << item << "\"; its items:" << items;
    }
    return rect.value_or(Rect{});
}

void Scenario::clickItem(const std::string& layoutName, const std::string& item, const Image& shot) {
    const Rect rect = itemRect(layoutName, item, shot);
    EXPECT_TRUE(window().click(rect.centreX(), rect.centreY())) << window().error();
}

Image Scenario::grab() {
    std::optional<Image> shot = window().grab();
    EXPECT_TRUE(shot) << window().error();
    return shot.value_or(Image(1, 1));
}

std::string Scenario::keep(const Image& image, const std::string& name) const {
    const std::string folder = TARNHOLD_E2E_ARTIFACTS;
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".ppm";
    image.savePpm(path);
    return path;
}

std::string Scenario::ending() const {
    if (!program_) {
        return "";
    }
    const std::optional<int> code = program_->waitForExit(milliseconds(0));
    if (!code) {
        return "; the program still runs, its last words:\n" + programTail(20);
    }
    return "; the program ended with code " + std::to_string(*code) + ", its last words:\n" + programTail(30);
}

std::string Scenario::programTail(std::size_t count) const {
    return e2e::FollowedFile(programErrorPath_).tail(count);
}

// ---- the fixture

class TarnholdProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only this run's grabs, so that none is taken for evidence of another.
        std::error_code ignored;
        std::filesystem::remove_all(TARNHOLD_E2E_ARTIFACTS, ignored);
        scenario_ = new Scenario();
        if (!scenario_->start(startError_)) {
            scenario_->stop();
        }
    }

    static void TearDownTestSuite() {
        scenario_->stop();
        delete scenario_;
        scenario_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << startError_;
        ASSERT_NE(scenario().stage, Scenario::Stage::Closed) << "the window was closed by an earlier case";
    }

    Scenario& scenario() { return *scenario_; }

    enum class Caption { Centred, Anywhere };
    // Ink of a caption in a layout item's rectangle (and centred in it); an
    // empty text when so, else what is wrong.
    static std::string captionMismatch(Scenario& run, const Image& shot, const std::string& layout,
                                       const std::string& item, Rgb background, Caption kind);
    // The start menu as its layout places it: the background fills the
    // window, each visible button's caption stands centred in its rectangle,
    // and nothing else is drawn in the buttons' band.
    static std::string startMenuMismatch(Scenario& run, const Image& shot);
    // The login form as its layout places it: the captions of the account
    // panel and of the main panel in their rectangles.
    static std::string loginFormMismatch(Scenario& run, const Image& shot);

    // Waits for the start menu's picture (once).
    void awaitStartMenu(Image& menu);
    void bringToLoginForm();
    // Clicks a text field of the login form and types into it.
    void typeIntoField(const Image& form, const std::string& field, const std::string& text);
    void bringToWorld();
    // Types a line into the chat's input field and sends it with Enter.
    void sayInChat(const std::string& line);
    // Into the city, its teleport's first destination, and on until the
    // new world's ground (`groundOf` its share of the window) fills the view.
    void travelByTheCitysTeleport(const std::string& arrival, double (*groundOf)(const Image&));

    static Scenario* scenario_;
    static std::string startError_;
};

Scenario* TarnholdProgramTest::scenario_ = nullptr;
std::string TarnholdProgramTest::startError_;

std::string TarnholdProgramTest::captionMismatch(Scenario& run, const Image& shot, const std::string& layout,
                                                 const std::string& item, Rgb background, Caption kind) {
    const Rect rect = run.itemRect(layout, item, shot);
    const auto isInk = [&](Rgb pixel) { return !e2e::Near(pixel, background, kInkTolerance); };
    if (shot.shareWhere(rect, isInk) < kMinCaptionShare) {
        return "no caption in " + layout + "'s " + item + " at " + Describe(rect);
    }
    if (kind == Caption::Centred) {
        // Looked for in a wider area, so that a caption that spills out of
        // the rectangle moves the centre instead of being cut off.
        const std::optional<e2e::Point> centre = shot.centroidWhere(rect.inset(-rect.h / 2), isInk, 1);
        if (!centre || std::abs(centre->x - rect.centreX()) > kMaxCaptionOffcentre * rect.h ||
            std::abs(centre->y - rect.centreY()) > kMaxCaptionOffcentre * rect.h) {
            return "the caption of " + layout + "'s " + item + " is not centred in " + Describe(rect);
        }
    }
    return "";
}

std::string TarnholdProgramTest::startMenuMismatch(Scenario& run, const Image& shot) {
    const std::string menu = "start_menu.xml";
    const Rect whole = run.itemRect(menu, "Background", shot);
    const Rgb background = shot.dominant(whole);
    if (shot.shareNear(whole, background, kFlatTolerance) < kMinBackgroundShare) {
        return "the background " + Describe(background) + " does not fill " + Describe(whole);
    }
    // The buttons' band across the whole window, with room above and below:
    // ink only in the rectangles of the visible buttons, each caption
    // centred in its own.
    const Rect column = run.itemRect(menu, "Buttons", shot);
    const Rect band{0, column.y - column.h / 4, shot.width(), column.h + column.h / 2};
    const auto isInk = [&](Rgb pixel) { return !e2e::Near(pixel, background, kInkTolerance); };
    long long inkInButtons = 0;
    int shown = 0;
    for (const std::string& button : run.layout(menu).childrenOf("Buttons")) {
        if (!run.layout(menu).isVisible(button)) {
            continue;
        }
        ++shown;
        const std::string mismatch = captionMismatch(run, shot, menu, button, background, Caption::Centred);
        if (!mismatch.empty()) {
            return mismatch;
        }
        inkInButtons += shot.countWhere(run.itemRect(menu, button, shot), isInk);
    }
    if (shown == 0) {
        return "the start menu's layout shows no button";
    }
    const long long stray = shot.countWhere(band, isInk) - inkInButtons;
    if (stray > (1.0 - kMinEmptyShare) * band.w * band.h) {
        return std::to_string(stray) + " pixels drawn in " + Describe(band) + " outside the visible buttons";
    }
    return "";
}

std::string TarnholdProgramTest::loginFormMismatch(Scenario& run, const Image& shot) {
    const std::string form = "login.xml";
    const Rgb background = shot.dominant(shot.bounds());
    // The account panel's title and its button, and the main panel's way
    // back: both panels have slid into place.
    const std::pair<const char*, Caption> drawn[] = {{"AuthPanel/Title", Caption::Anywhere},
                                                     {"AuthPanel/Enter", Caption::Centred},
                                                     {"MainPanel/Cancel", Caption::Centred}};
    for (const auto& [item, kind] : drawn) {
        const std::string mismatch = captionMismatch(run, shot, form, item, background, kind);
        if (!mismatch.empty()) {
            return mismatch;
        }
    }
    return "";
}

void TarnholdProgramTest::awaitStartMenu(Image& menu) {
    Scenario& run = scenario();
    ASSERT_EQ(run.stage, Scenario::Stage::StartMenu);
    if (run.startMenu) {
        menu = *run.startMenu;
        return;
    }
    // The program draws its own pointer: out of the way, in the window's
    // bottom right corner, where the menu has nothing.
    const Image first = run.grab();
    ASSERT_TRUE(run.window().moveMouse(first.width() - 2, first.height() - 2)) << run.window().error();
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, menu,
                                  [&](const Image& shot) { return startMenuMismatch(run, shot).empty(); }))
        << startMenuMismatch(run, menu) << "; grab: " << run.keep(menu, "start_menu") << run.ending();
    run.startMenu = menu;
}

void TarnholdProgramTest::bringToLoginForm() {
    Scenario& run = scenario();
    if (run.stage != Scenario::Stage::StartMenu) {
        return;
    }
    ASSERT_TRUE(run.blocked.empty()) << run.blocked;
    run.blocked = "the login form was not reached in an earlier case";
    Image menu;
    ASSERT_NO_FATAL_FAILURE(awaitStartMenu(menu));
    run.clickItem("start_menu.xml", "Login", menu);
    ASSERT_TRUE(run.window().moveMouse(menu.width() - 2, menu.height() - 2)) << run.window().error();
    Image form;
    const bool opened = run.waitForScreen(kScreenTimeout, form,
                                          [&](const Image& shot) { return loginFormMismatch(run, shot).empty(); });
    ASSERT_TRUE(opened) << loginFormMismatch(run, form) << "; grab: " << run.keep(form, "login_form") << run.ending();
    run.stage = Scenario::Stage::LoginForm;
    run.blocked.clear();
}

void TarnholdProgramTest::typeIntoField(const Image& form, const std::string& field, const std::string& text) {
    Scenario& run = scenario();
    run.clickItem("login.xml", field, form);
    // The pointer (the program draws it) leaves the field, so that only what
    // is typed there shows.
    ASSERT_TRUE(run.window().moveMouse(form.width() - 2, form.height() - 2)) << run.window().error();
    ASSERT_TRUE(run.window().type(text)) << run.window().error();
}

void TarnholdProgramTest::bringToWorld() {
    bringToLoginForm();
    Scenario& run = scenario();
    if (run.stage != Scenario::Stage::LoginForm) {
        return;
    }
    ASSERT_TRUE(run.blocked.empty()) << run.blocked;
    run.blocked = "the world was not reached in an earlier case";
    const e2e::FollowedFile& log = run.serverLog();
    Image form = run.grab();
    // What is typed shows in its field (the password as bullets) before the
    // form is sent: the player does not type blind.
    for (const auto& [field, text] :
         {std::pair<const char*, const char*>{"AuthPanel/Login", scripted_world::kLoginName},
          {"AuthPanel/Password", scripted_world::kPassword}}) {
        const Rect rect = run.itemRect("login.xml", field, form);
        const long long before = form.countWhere(rect, IsCountInk);
        ASSERT_NO_FATAL_FAILURE(typeIntoField(form, field, text));
        Image typed;
        ASSERT_TRUE(run.waitForScreen(
            kScreenTimeout, typed,
            [&](const Image& shot) { return shot.countWhere(rect, IsCountInk) >= before + kMinTypedInk; }))
            << "nothing typed shows in the login form's " << field << " at " << Describe(rect)
            << "; grab: " << run.keep(typed, "login_typed") << run.ending();
    }
    run.clickItem("login.xml", "AuthPanel/Enter", form);
    const std::optional<std::size_t> login = log.waitForRequest(MsgRequestLoginPassword, kRequestTimeout);
    ASSERT_TRUE(login) << "no login (152) reached the server; it received:\n"
                       << log.tail(10) << "grab: " << run.keep(run.grab(), "login_sent") << run.ending();

    // The account's one hero stands first in the hero list, once the account
    // panel that shared its place has gone (its button is no longer drawn).
    const Rect firstHero = run.itemRect("login.xml", "UserList/Prototype", form);
    const Rgb background = form.dominant(form.bounds());
    Image list;
    const bool listed = run.waitForScreen(kScreenTimeout, list, [&](const Image& shot) {
        return captionMismatch(run, shot, "login.xml", "UserList/Prototype", background, Caption::Anywhere).empty() &&
               !captionMismatch(run, shot, "login.xml", "AuthPanel/Enter", background, Caption::Anywhere).empty();
    });
    ASSERT_TRUE(listed) << "no hero listed at " << Describe(firstHero)
                        << " with the account panel gone; the server received:\n"
                        << log.tail(10) << "grab: " << run.keep(list, "hero_list") << run.ending();
    ASSERT_TRUE(run.window().click(firstHero.centreX(), firstHero.centreY())) << run.window().error();
    const std::optional<std::size_t> hero = log.waitForRequest(MsgRequestLogin, kRequestTimeout, *login);
    ASSERT_TRUE(hero) << "no hero choice (150) reached the server; it received:\n"
                      << log.tail(10) << "grab: " << run.keep(run.grab(), "hero_chosen") << run.ending();
    const std::optional<std::size_t> entered = log.waitForRequest(MsgRequestGameEnter, kWorldTimeout, *hero);
    ASSERT_TRUE(entered) << "the world was not entered (no 200 at the server); it received:\n"
                         << log.tail(10) << "grab: " << run.keep(run.grab(), "world_entry") << run.ending();
    run.stage = Scenario::Stage::World;
    run.blocked.clear();
}

// ---- the checks

TEST_F(TarnholdProgramTest, StartMenuIsDrawnAndLogInOpensTheLoginForm) {
    Image menu;
    ASSERT_NO_FATAL_FAILURE(awaitStartMenu(menu));

    bringToLoginForm();
}

TEST_F(TarnholdProgramTest, SampleLoginLeadsIntoTheWorld) {
    bringToWorld();
}

TEST_F(TarnholdProgramTest, WorldViewShowsTerrainAndAWalkingRobot) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    Image world;
    const bool drawn = run.waitForScreen(kWorldTimeout, world, [&](const Image& shot) {
        return groundShare(shot) >= kMinGroundShare && WalkerMask(shot).count() >= kMinRobotPixels;
    });
    ASSERT_TRUE(drawn) << "ground covers " << groundShare(world) << " of the window (" << kMinGroundShare
                       << " wanted), walkers " << WalkerMask(world).count() << " pixels (" << kMinRobotPixels
                       << " wanted); grab: " << run.keep(world, "world") << run.ending();
}

// Ground with nothing else around it, nearest to a point. The HUD's panels
// take the clicks over their rectangles even where they draw nothing, so
// their ground does not count.
std::optional<e2e::Point> ClearGroundNear(Scenario& run, const Image& shot, e2e::Point aim) {
    Image ground = shot;
    for (const char* panel : kHudPanels) {
        const e2e::Rect area = shot.clip(run.itemRect("game.xml", panel, shot));
        for (int y = area.y; y < area.y + area.h; ++y) {
            for (int x = area.x; x < area.x + area.w; ++x) {
                ground.set(x, y, e2e::Rgb{});
            }
        }
    }
    const e2e::Mask clear(ground, IsGroundPixel, kClickClearance);
    return clear.nearestTo(aim);
}

TEST_F(TarnholdProgramTest, WorldLivesAndTheHeroWalksWhereTheGroundIsClicked) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    Image before;
    ASSERT_TRUE(run.waitForScreen(kWorldTimeout, before,
                                  [&](const Image& shot) { return WalkerMask(shot).count() >= kMinRobotPixels; }))
        << "no walker on screen; grab: " << run.keep(before, "walkers_before") << run.ending();
    const e2e::Mask walkersBefore = WalkerMask(before);
    Image after;
    const bool moved = run.waitForScreen(kScreenTimeout, after, [&](const Image& shot) {
        const e2e::Mask walkers = WalkerMask(shot);
        return walkers.count() >= kMinRobotPixels && walkers.change(walkersBefore) >= kMinWalkerChange;
    });
    ASSERT_TRUE(moved) << "the walkers stand still: " << WalkerMask(after).change(walkersBefore)
                       << " of their pixels changed; grabs: " << run.keep(before, "walkers_before") << ", "
                       << run.keep(after, "walkers_after") << run.ending();

    // Ground below the window's middle, where the camera looks down on the
    // land.
    const std::optional<e2e::Point> target =
        ClearGroundNear(run, after, {after.width() / 2.0, after.height() * kClickAim});
    ASSERT_TRUE(target) << "no clear ground to click; grab: " << run.keep(after, "no_ground");
    const std::size_t mark = run.serverLog().lines().size();
    ASSERT_TRUE(run.window().click(int(target->x), int(target->y))) << run.window().error();
    EXPECT_TRUE(run.serverLog().waitForRequest(MsgRequestRobotWalk, kRequestTimeout, mark))
        << "no walk request (201) after a click on the ground at " << target->x << "," << target->y
        << "; the server received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(after, "ground_clicked") << run.ending();
}

// A robot's name label is light text in a dark outline (its bar sits on a
// dark background): light ink with a dark pixel this close. The interface's
// captions have no outline and nothing else in the world is near black;
// only the pointer's few pixels pass without a label.
constexpr int kOutlineReach = 2;
constexpr long long kMinOutlinedInk = 120;

bool IsOutlinePixel(Rgb pixel) {
    constexpr int kDark = 60;
    return pixel.r < kDark && pixel.g < kDark && pixel.b < kDark;
}

long long OutlinedLabelInk(const Image& shot) {
    long long ink = 0;
    for (int y = kOutlineReach; y < shot.height() - kOutlineReach; ++y) {
        for (int x = kOutlineReach; x < shot.width() - kOutlineReach; ++x) {
            if (!IsCountInk(shot.at(x, y))) {
                continue;
            }
            bool outlined = false;
            for (int dy = -kOutlineReach; dy <= kOutlineReach && !outlined; ++dy) {
                for (int dx = -kOutlineReach; dx <= kOutlineReach && !outlined; ++dx) {
                    outlined = IsOutlinePixel(shot.at(x + dx, y + dy));
                }
            }
            ink += outlined ? 1 : 0;
        }
    }
    return ink;
}

TEST_F(TarnholdProgramTest, RobotsCarryOutlinedNameLabels) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    Image shot;
    const bool labelled = run.waitForScreen(kWorldTimeout, shot, [&](const Image& grab) {
        return WalkerMask(grab).count() >= kMinRobotPixels && OutlinedLabelInk(grab) >= kMinOutlinedInk;
    });
    ASSERT_TRUE(labelled) << OutlinedLabelInk(shot) << " pixels of outlined light ink (" << kMinOutlinedInk
                          << " wanted), walkers " << WalkerMask(shot).count()
                          << " pixels; grab: " << run.keep(shot, "robot_labels") << run.ending();
}

// The screenshots the program wrote anywhere under the run's folders, by
// their name: the date, the time and the window's size.
std::vector<std::string> FindScreenshots(const std::string& root) {
    static const std::regex kShotName(R"(\d{4}\.\d{2}\.\d{2} \d{2}-\d{2}-\d{2} \d+x\d+( msaa x\d+)?\.png)");
    std::vector<std::string> shots;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && std::regex_match(entry.path().filename().string(), kShotName)) {
            shots.push_back(entry.path().string());
        }
    }
    return shots;
}

TEST_F(TarnholdProgramTest, PrintScreenWritesAPictureOfTheWindow) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    ASSERT_TRUE(run.window().key("Print")) << run.window().error();
    Image shot;
    // The shot is written once its frame has been drawn; waiting on the
    // screen keeps the program drawing meanwhile.
    const bool saved = run.waitForScreen(kScreenTimeout, shot, [&](const Image&) {
        const std::vector<std::string> shots = FindScreenshots(run.rootFolder());
        return shots.size() == 1 && std::filesystem::file_size(shots[0]) > 0;
    });
    ASSERT_TRUE(saved) << FindScreenshots(run.rootFolder()).size() << " screenshots written" << run.ending();
    const std::string name = std::filesystem::path(FindScreenshots(run.rootFolder())[0]).filename().string();
    EXPECT_NE(name.find(" " + std::to_string(shot.width()) + "x" + std::to_string(shot.height())), std::string::npos)
        << name << " for a window of " << shot.width() << "x" << shot.height();
}

// The chat history window opens from the chat panel's history button: its
// title is drawn in its place, and its close button takes it away again
// (before the item windows open over the chat panel).
TEST_F(TarnholdProgramTest, ChatHistoryOpensFromTheChatPanelAndCloses) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string history = "history_chat.xml";
    // White caption pixels over the title's rectangle: the world below has
    // hardly any.
    constexpr long long kMinTitleInk = 40;
    const auto titleInk = [&](const Image& shot) {
        return shot.countWhere(shot.clip(run.itemRect(history, "Title", shot)), IsCountInk);
    };
    const Image before = run.grab();
    const long long inkBefore = titleInk(before);
    run.clickItem("game.xml", "Chat/OpenHistory", before);
    Image open;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, open,
                                  [&](const Image& shot) { return titleInk(shot) >= inkBefore + kMinTitleInk; }))
        << "no chat history title after the history button; grab: " << run.keep(open, "chat_history") << run.ending();
    run.clickItem(history, "Close", open);
    Image closed;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, closed,
                                  [&](const Image& shot) { return titleInk(shot) < inkBefore + kMinTitleInk; }))
        << "the chat history stays after its close button; grab: " << run.keep(closed, "chat_history_closed")
        << run.ending();
}

void TarnholdProgramTest::sayInChat(const std::string& line) {
    Scenario& run = scenario();
    // The chat key gives the input the keyboard's focus; a second press
    // while it has it sends nothing, its text being empty.
    ASSERT_TRUE(run.window().key("Return")) << run.window().error();
    ASSERT_TRUE(run.window().type(line)) << run.window().error();
    ASSERT_TRUE(run.window().key("Return")) << run.window().error();
}

// The world greets with a line on every channel and a whisper; the newest
// lines stand in the chat, the whisper in the private style's colour.
TEST_F(TarnholdProgramTest, TheWorldsChatLinesAppearInTheChatInTheirStyles) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    Image shot = run.grab();
    const Rect display = run.itemRect("game.xml", "Chat/ChatDisplay", shot);
    const bool shown = run.waitForScreen(kScreenTimeout, shot, [&](const Image& grab) {
        return ChatInk(grab, display, scripted_world::kPrivateChatColour) >= kMinChatInk;
    });
    EXPECT_TRUE(shown) << "no whisper in the chat at " << Describe(display) << "; grab: " << run.keep(shot, "chat")
                       << run.ending();
}

// A whisper typed with "/w" reaches the world, which sends it back as the
// player's own private line.
TEST_F(TarnholdProgramTest, APrivateLineIsAnsweredWithW) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string whisper = "/w Scout 2 on my way";
    const std::size_t mark = run.serverLog().lines().size();
    ASSERT_NO_FATAL_FAILURE(sayInChat(whisper));
    EXPECT_TRUE(run.serverLog().waitFor(ChatRequestWith(whisper), kRequestTimeout, mark))
        << "the whisper did not reach the world; it received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(run.grab(), "whisper") << run.ending();
}

// Enter gives the chat line the keys: the typed letters show in it (and act
// as no hot key), and Enter sends the line to the world.
TEST_F(TarnholdProgramTest, EnterGivesTheChatLineTheKeysAndItsLineReachesTheWorld) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    // The pointer (the program draws it) away from the chat line.
    Image before = run.grab();
    ASSERT_TRUE(run.window().moveMouse(before.width() - 2, before.height() / 2)) << run.window().error();
    before = run.grab();
    const Rect input = run.itemRect("game.xml", "Chat/Message", before);
    const long long inkBefore = before.countWhere(input, IsCountInk);
    const std::string line = "moving west along the loop";
    const std::size_t mark = run.serverLog().lines().size();
    ASSERT_TRUE(run.window().key("Return")) << run.window().error();
    ASSERT_TRUE(run.window().type(line)) << run.window().error();
    Image typed;
    EXPECT_TRUE(run.waitForScreen(
        kScreenTimeout, typed,
        [&](const Image& shot) { return shot.countWhere(input, IsCountInk) >= inkBefore + kMinTypedInk; }))
        << "the typed line does not show in the chat line at " << Describe(input)
        << "; grab: " << run.keep(typed, "chat_line") << run.ending();
    ASSERT_TRUE(run.window().key("Return")) << run.window().error();
    EXPECT_TRUE(run.serverLog().waitFor(ChatRequestWith(line), kRequestTimeout, mark))
        << "the chat line did not reach the world; it received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(run.grab(), "chat_line_sent") << run.ending();
}

// "/calc" answers in the chat on the robot's channel and never leaves the
// client; the world's answer to "/help" is a command (notice 131) that opens
// the help window.
TEST_F(TarnholdProgramTest, SlashCommandsAnswerInTheChatAndTheServersCommandRuns) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    Image before = run.grab();
    const Rect display = run.itemRect("game.xml", "Chat/ChatDisplay", before);
    const long long robotInk = ChatInk(before, display, scripted_world::kRobotChatColour);
    const std::size_t mark = run.serverLog().lines().size();
    ASSERT_NO_FATAL_FAILURE(sayInChat("/calc 5 + 6"));
    Image answered;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, answered,
                                  [&](const Image& shot) {
                                      return ChatInk(shot, display, scripted_world::kRobotChatColour) >=
                                             robotInk + kMinChatInk;
                                  }))
        << "no answer of the robot in the chat; grab: " << run.keep(answered, "calc") << run.ending();
    EXPECT_FALSE(run.serverLog().waitFor(ChatRequestWith("/calc"), kAbsenceWait, mark))
        << "the client's own command went to the world";

    // The help window's title, in the interface's white, where the world
    // shows none.
    const Rect title = answered.clip(run.itemRect("help.xml", "Title", answered));
    const auto whiteInk = [&](const Image& shot) {
        return shot.countWhere(title, [](Rgb pixel) {
            return e2e::Near(pixel, Rgb{255, 255, 255}, kChatInkTolerance);
        });
    };
    const long long whiteBefore = whiteInk(answered);
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kHelpRequest));
    Image help;
    const bool opened = run.waitForScreen(
        kScreenTimeout, help, [&](const Image& shot) { return whiteInk(shot) >= whiteBefore + kMinChatInk; });
    ASSERT_TRUE(opened) << "the help window did not open; the world received:\n"
                        << run.serverLog().tail(10) << "grab: " << run.keep(help, "help") << run.ending();
    run.clickItem("help.xml", "Close", help);
}

// The world's two invitations: the party invitation, the newest, shows
// first and its Accept sends "/a"; the clan invitation has run out by then
// (3 seconds while the panel is open), and its Accept sends nothing.
TEST_F(TarnholdProgramTest, AnInvitationIsAcceptedByItsButtonAndAnotherRunsOut) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    Image shot = run.grab();
    run.clickItem("game.xml", "QueryOpen", shot);
    const auto panelIn = [&](const Image& grab) {
        const Rect accept = grab.clip(run.itemRect("game.xml", "Accept", grab));
        const Rgb background = grab.dominant(grab.clip(run.itemRect("game.xml", "QueryPanel", grab)));
        return grab.shareWhere(accept, [&](Rgb pixel) { return !e2e::Near(pixel, background, kInkTolerance); }) >=
               kMinCaptionShare;
    };
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, shot, panelIn))
        << "the invitation panel did not slide in; grab: " << run.keep(shot, "invitations") << run.ending();
    std::size_t mark = run.serverLog().lines().size();
    run.clickItem("game.xml", "Accept", shot);
    EXPECT_TRUE(run.serverLog().waitFor(ChatRequestWith("/a"), kRequestTimeout, mark))
        << "Accept sent no \"/a\"; the world received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(run.grab(), "accepted") << run.ending();

    mark = run.serverLog().lines().size();
    run.clickItem("game.xml", "OpenClanConfirm", shot);
    run.clickItem("game.xml", "Accept", shot);
    EXPECT_FALSE(run.serverLog().waitFor(ChatRequestWith("/ca"), kAbsenceWait, mark))
        << "the clan invitation had not run out";

    // The later cases need the bottom of the window: the panel slides out
    // (its open button while it is in; a click during a slide may bring it
    // back, so the state is checked again after each).
    constexpr int kSlideOutAttempts = 3;
    Image out = run.grab();
    for (int attempt = 0; attempt < kSlideOutAttempts && panelIn(out); ++attempt) {
        run.clickItem("game.xml", "QueryOpen", out);
        run.waitForScreen(kScreenTimeout, out, [&](const Image& grab) { return !panelIn(grab); });
    }
    EXPECT_FALSE(panelIn(out)) << "the invitation panel stays in; grab: " << run.keep(out, "invitations_left")
                               << run.ending();
}

TEST_F(TarnholdProgramTest, CargoShowsTheHerosItemsAndAStackDraggedToAFreeWeaponSlotIsInstalled) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    using scripted_world::kFreeWeaponSlot;
    using scripted_world::kHeroItems;
    const std::string cargo = "inv_cargo.xml";
    const std::string installed = "inv_inst.xml";
    const auto slot = [](std::int32_t index) { return "RootCargo/Slot" + std::to_string(index); };
    const auto count = [&](std::int32_t index) { return slot(index) + "/Count"; };
    const auto showsCount = [&](const Image& shot, const std::string& layout, const std::string& item) {
        return shot.countWhere(shot.clip(run.itemRect(layout, item, shot)), IsCountInk) >= kMinCountInk;
    };
    // The game opens the cargo as it starts: the hero's two stacks in its
    // first two slots, the third empty.
    const scripted_world::HeroItem& dragged = kHeroItems[0];
    Image hold;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, hold,
                                  [&](const Image& shot) {
                                      return showsCount(shot, cargo, count(dragged.index)) &&
                                             showsCount(shot, cargo, count(kHeroItems[1].index)) &&
                                             !showsCount(shot, cargo, count(kHeroItems[1].index + 1));
                                  }))
        << "the cargo does not show the hero's two stacks; grab: " << run.keep(hold, "cargo") << run.ending();

    // The installed equipment opens from the cargo's button; the first stack
    // dragged onto its free weapon slot asks for the amount, the whole stack
    // preselected, and the picker's OK asks the server to put it there.
    run.clickItem(cargo, "OpenInvInst", hold);
    const Rect from = run.itemRect(cargo, slot(dragged.index), hold);
    const Rect to = run.itemRect(installed, slot(kFreeWeaponSlot), hold);
    const std::size_t mark = run.serverLog().lines().size();
    ASSERT_TRUE(run.window().drag(from.centreX(), from.centreY(), to.centreX(), to.centreY())) << run.window().error();
    Image picker;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, picker,
                                  [&](const Image& shot) {
                                      return shot.countWhere(shot.clip(run.itemRect("items_amount.xml", "Ok", shot)),
                                                             IsCountInk) >= kMinCountInk;
                                  }))
        << "no amount picker after the drag; grab: " << run.keep(picker, "dragged") << run.ending();
    run.clickItem("items_amount.xml", "Ok", picker);
    const std::optional<std::size_t> request =
        run.serverLog().waitForRequest(MsgRequestReplaceItem, kRequestTimeout, mark);
    ASSERT_TRUE(request) << "no replace request (218) after the amount was taken; the server received:\n"
                         << run.serverLog().tail(10) << "grab: " << run.keep(run.grab(), "amount_taken")
                         << run.ending();
    const NetBitStream expected = BuildReplaceItemMessage(
        scripted_world::kHeroRobotServerId, scripted_world::kInstalledPlace,
        static_cast<std::uint16_t>(kFreeWeaponSlot), static_cast<std::uint32_t>(dragged.serverId), dragged.amount);
    std::string hex;
    for (std::size_t i = 0; i < expected.GetNumberOfBytesUsed(); ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(expected.GetData()[i]));
        hex += byte;
    }
    EXPECT_EQ(run.serverLog().lines()[*request], "recv " + std::to_string(MsgRequestReplaceItem) + " " +
                                                     std::to_string(expected.GetNumberOfBytesUsed()) + " " + hex);

    // The server's answer installs the stack: its amount shows in the weapon
    // slot and no longer in the cargo.
    Image moved;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, moved,
                                  [&](const Image& shot) {
                                      return showsCount(shot, installed, count(kFreeWeaponSlot)) &&
                                             !showsCount(shot, cargo, count(dragged.index));
                                  }))
        << "the dragged stack is not shown installed; grab: " << run.keep(moved, "installed_after_drag")
        << run.ending();

    // Both windows close again (the installed equipment from the same button,
    // the cargo from its own): the sample windows draw no background, so the
    // cases after this one would click into them where they see only ground.
    run.clickItem(cargo, "OpenInvInst", moved);
    run.clickItem(cargo, "CloseInvCargo", moved);
    Image closed;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, closed,
                                  [&](const Image& shot) {
                                      return !showsCount(shot, installed, count(kFreeWeaponSlot)) &&
                                             !showsCount(shot, cargo, count(kHeroItems[1].index));
                                  }))
        << "the item windows stay open; grab: " << run.keep(closed, "item_windows_closed") << run.ending();
}

// The minimap's robot markers: the "MapView" colours of robots in the sample
// ClientRenderSettings.xml (the player's own arrow apart). A 6 x 6 marker
// keeps a 4 x 4 solid core.
constexpr Rgb kRobotMarkerColours[] = {{255, 200, 80},  {80, 160, 255}, {90, 200, 255}, {120, 220, 120},
                                       {255, 255, 255}, {255, 150, 40}, {230, 30, 30}};
constexpr int kMarkerSolidRadius = 1;
// How far toward the walkers on the screen the hero is sent.
constexpr double kTowardWalkers = 0.6;
constexpr int kWalkerApproaches = 3;
constexpr long long kMinMarkerPixels = 12;

bool IsRobotMarkerPixel(Rgb pixel) {
    for (const Rgb& colour : kRobotMarkerColours) {
        if (e2e::Near(pixel, colour, kFlatTolerance)) {
            return true;
        }
    }
    return false;
}

// The robot markers inside the minimap's MapView only.
e2e::Mask MarkerMask(const Image& shot, const Rect& view) {
    Image inside(shot.width(), shot.height());
    const Rect area = shot.clip(view);
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            inside.set(x, y, shot.at(x, y));
        }
    }
    return e2e::Mask(inside, IsRobotMarkerPixel, kMarkerSolidRadius);
}

TEST_F(TarnholdProgramTest, TheMinimapShowsTheWalkersMarkersMoving) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    // The hero may have walked away from the walkers' loop in an earlier
    // case: it walks toward them, into the minimap's reach. They walk on
    // meanwhile, so it follows them again while no marker shows.
    Image before;
    Rect view;
    bool shown = false;
    for (int approach = 0; approach < kWalkerApproaches && !shown; ++approach) {
        Image start;
        ASSERT_TRUE(run.waitForScreen(kWorldTimeout, start,
                                      [&](const Image& shot) { return WalkerMask(shot).count() >= kMinRobotPixels; }))
            << "no walker on screen; grab: " << run.keep(start, "minimap_walkers") << run.ending();
        const std::optional<e2e::Point> walkers = WalkerMask(start).centroid(kMinRobotPixels);
        ASSERT_TRUE(walkers);
        // Near the horizon a click may find no ground: the hero (in the
        // window's middle) goes most of the way.
        const e2e::Point middle{start.width() / 2.0, start.height() / 2.0};
        const e2e::Point aim{middle.x + kTowardWalkers * (walkers->x - middle.x),
                             middle.y + kTowardWalkers * (walkers->y - middle.y)};
        const std::optional<e2e::Point> amid = ClearGroundNear(run, start, aim);
        ASSERT_TRUE(amid) << "no clear ground near the walkers; grab: " << run.keep(start, "minimap_walkers");
        ASSERT_TRUE(run.window().click(int(amid->x), int(amid->y))) << run.window().error();
        shown = run.waitForScreen(kScreenTimeout, before, [&](const Image& shot) {
            view = run.itemRect("game.xml", "MimiMap/MapView", shot);
            return MarkerMask(shot, view).count() >= kMinMarkerPixels;
        });
    }
    ASSERT_TRUE(shown) << "no robot marker on the minimap at " << Describe(view) << " after " << kWalkerApproaches
                       << " walks toward the walkers; grab: " << run.keep(before, "minimap_before") << run.ending();
    const e2e::Mask markersBefore = MarkerMask(before, view);
    Image after;
    const bool moved = run.waitForScreen(kScreenTimeout, after, [&](const Image& shot) {
        const e2e::Mask markers = MarkerMask(shot, view);
        return markers.count() >= kMinMarkerPixels && markers.change(markersBefore) >= kMinWalkerChange;
    });
    ASSERT_TRUE(moved) << "the minimap's markers stand still: " << MarkerMask(after, view).change(markersBefore)
                       << " of their pixels changed; grabs: " << run.keep(before, "minimap_before") << ", "
                       << run.keep(after, "minimap_after") << run.ending();
}

// The map button opens the world map: the sample world's map picture (its
// flat ground's blue-grey, tools/world_fixtures/sample_map.cpp, which the
// world's own ground never shows) fills the view, the party's places are
// asked for, and the close button takes it away.
constexpr Rgb kMapFlatGround{58, 84, 112};
constexpr double kMinMapGroundShare = 0.5;

TEST_F(TarnholdProgramTest, TheMapButtonOpensTheWorldMapWhichAsksForTheParty) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string map = "global_map.xml";
    const auto groundShare = [&](const Image& shot) {
        return shot.shareNear(shot.clip(run.itemRect(map, "GlobalMapView", shot)), kMapFlatGround, kFlatTolerance);
    };
    const Image before = run.grab();
    ASSERT_LT(groundShare(before), kMinMapGroundShare) << "the map's colour before the map opens";
    const std::size_t mark = run.serverLog().lines().size();
    run.clickItem("game.xml", "MimiMap/OpenWorldMap", before);
    Image open;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, open,
                                  [&](const Image& shot) { return groundShare(shot) >= kMinMapGroundShare; }))
        << "no map picture after the map button: " << groundShare(open)
        << " of the view is its ground; grab: " << run.keep(open, "global_map") << run.ending();
    EXPECT_TRUE(run.serverLog().waitForRequest(MsgRequestPartyPosition, kRequestTimeout, mark))
        << "no request of the party's places (222); the server received:\n"
        << run.serverLog().tail(10) << run.ending();
    run.clickItem(map, "Close", open);
    Image closed;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, closed,
                                  [&](const Image& shot) { return groundShare(shot) < kMinMapGroundShare; }))
        << "the world map stays after its close button; grab: " << run.keep(closed, "global_map_closed")
        << run.ending();
}

// The world's "/die" leaves the hero in a wreck of its robot: the
// robot-death window shows its countdown on its OK button, and the end of
// the countdown (10 to 20 seconds) asks the world for the respawn (214),
// which puts the hero back into its robot and so closes the window.
TEST_F(TarnholdProgramTest, ARobotDeathCountsDownToTheRespawnRequest) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string death = "robot_death.xml";
    constexpr long long kMinTitleInk = 40;
    // The countdown's last second and the way of the request and answer.
    constexpr milliseconds kRespawnTimeout{25000};
    const auto inkOf = [&](const Image& shot, const std::string& item) {
        return shot.countWhere(shot.clip(run.itemRect(death, item, shot)), IsCountInk);
    };
    const Image before = run.grab();
    const long long titleBefore = inkOf(before, "Title");
    const std::size_t mark = run.serverLog().lines().size();
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kDeathRequest));
    Image shown;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, shown,
                                  [&](const Image& shot) {
                                      return inkOf(shot, "Title") >= titleBefore + kMinTitleInk &&
                                             inkOf(shot, "Ok") >= kMinCountInk;
                                  }))
        << "no robot-death window after \"/die\"; the world received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(shown, "robot_death") << run.ending();

    // The seconds on the button change while the window waits.
    const Rect ok = shown.clip(run.itemRect(death, "Ok", shown));
    const auto inkMoved = [&](const Image& shot) {
        long long moved = 0;
        for (int y = ok.y; y < ok.y + ok.h; ++y) {
            for (int x = ok.x; x < ok.x + ok.w; ++x) {
                moved += IsCountInk(shot.at(x, y)) != IsCountInk(shown.at(x, y)) ? 1 : 0;
            }
        }
        return moved >= kMinCountInk;
    };
    Image ticked;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, ticked, inkMoved))
        << "the countdown on OK does not change; grab: " << run.keep(ticked, "robot_death_countdown") << run.ending();

    const std::optional<std::size_t> respawn = run.serverLog().waitForRequest(MsgRequestRespawn, kRespawnTimeout, mark);
    ASSERT_TRUE(respawn) << "no respawn request (214) at the end of the countdown; the world received:\n"
                         << run.serverLog().tail(10) << "grab: " << run.keep(run.grab(), "robot_death_end")
                         << run.ending();
    EXPECT_EQ(run.serverLog().lines()[*respawn], "recv " + std::to_string(MsgRequestRespawn) + " 1 d6");
    Image back;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, back,
                                  [&](const Image& shot) { return inkOf(shot, "Title") < titleBefore + kMinTitleInk; }))
        << "the robot-death window stays after the respawn; grab: " << run.keep(back, "robot_death_closed")
        << run.ending();
}

// The chat history files of the hero ("-" and its server id), written as the
// program ends; empty when there are none.
std::vector<std::string> FindChatHistoryFiles(const std::string& root) {
    const std::string owner = "-" + std::to_string(scripted_world::kHeroServerId);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().parent_path().filename() == owner &&
            entry.path().filename().string().rfind("ch_", 0) == 0) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

// The HUD's hero button slides the hero window in, its panel's own colour
// filling the panel's rectangle; the window's close button slides it out.
TEST_F(TarnholdProgramTest, TheHeroButtonSlidesTheHeroWindowInAndItsCloseButtonOut) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    // params_hero.xml's panel colour; its texts and bars take the rest.
    constexpr Rgb kHeroPanel{28, 32, 40};
    constexpr double kMinPanelShare = 0.5;
    const Image before = run.grab();
    const Rect back = run.itemRect("params_hero.xml", "MainPanel/Back", before);
    const auto panelShown = [&](const Image& shot) {
        return shot.shareNear(back, kHeroPanel, kFlatTolerance) >= kMinPanelShare;
    };
    ASSERT_FALSE(panelShown(before)) << "grab: " << run.keep(before, "hero_window_before");
    run.clickItem("game.xml", "MimiMap/HeroParams", before);
    Image open;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, open, panelShown))
        << "no hero window at " << Describe(back) << " after the hero button; grab: " << run.keep(open, "hero_window")
        << run.ending();
    run.clickItem("params_hero.xml", "MainPanel/Close", open);
    Image closed;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, closed, [&](const Image& shot) { return !panelShown(shot); }))
        << "the hero window stays after its close button; grab: " << run.keep(closed, "hero_window_closed")
        << run.ending();
}

// The dialog editor: the program started with "-uieditor" opens the editor's
// window instead of the start menu, and ends cleanly when it is closed.
class TarnholdEditorTest : public ::testing::Test {
protected:
    // The frame picture of the editor's back: grey inside a light border.
    static constexpr Rgb kEditorBack{96, 96, 96};
    static constexpr double kMinEditorBackShare = 0.25;

    void SetUp() override {
        run.switches = {"-uieditor"};
        std::string error;
        ASSERT_TRUE(run.start(error)) << error;
    }
    void TearDown() override { run.stop(); }

    Scenario run;
};

TEST_F(TarnholdEditorTest, TheEditorsWindowOpensInsteadOfTheStartMenu) {
    const Image first = run.grab();
    ASSERT_TRUE(run.window().moveMouse(2, first.height() - 2)) << run.window().error();
    // The panel's own grey is its most common colour (its lists, buttons
    // and captions take the rest).
    const Rect back = run.itemRect("dialog_editor.xml", "MainPanel/Back", first);
    Image shot;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, shot,
                                  [&](const Image& grab) {
                                      return e2e::Near(grab.dominant(back), kEditorBack, kFlatTolerance) &&
                                             grab.shareNear(back, kEditorBack, kFlatTolerance) >= kMinEditorBackShare;
                                  }))
        << "no editor panel at " << Describe(back) << "; grab: " << run.keep(shot, "dialog_editor") << run.ending();

    ASSERT_TRUE(run.window().requestClose()) << run.window().error();
    const std::optional<int> code = run.program().waitForExit(kExitTimeout);
    ASSERT_TRUE(code) << "the editor still runs after the close request";
    EXPECT_EQ(*code, 0) << run.programTail(30);
    const std::string errors = run.programErrors();
    for (const char* report : kSanitizerReports) {
        EXPECT_EQ(errors.find(report), std::string::npos) << "a sanitizer report:\n" << run.programTail(60);
    }
    EXPECT_EQ(errors.find(kUnjoinedServiceLine), std::string::npos) << run.programTail(60);
}

// The minimap's poll button opens the poll window, which asks the world
// for its polls: the world's one category is drawn in the first row, and
// the close button takes the window away again.
TEST_F(TarnholdProgramTest, ThePollWindowListsTheWorldsPollCategory) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string poll = "poll.xml";
    // White row text over the first row's rectangle: the world below has
    // hardly any.
    constexpr long long kMinRowInk = 40;
    const auto rowInk = [&](const Image& shot) {
        return shot.countWhere(shot.clip(run.itemRect(poll, "ContentList/Prototype", shot)), IsCountInk);
    };
    const Image before = run.grab();
    const long long inkBefore = rowInk(before);
    run.clickItem("game.xml", "MimiMap/Poll", before);
    Image open;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, open,
                                  [&](const Image& shot) { return rowInk(shot) >= inkBefore + kMinRowInk; }))
        << "no poll category after the poll button; grab: " << run.keep(open, "poll") << run.ending();
    run.clickItem(poll, "Close", open);
    Image closed;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, closed,
                                  [&](const Image& shot) { return rowInk(shot) < inkBefore + kMinRowInk; }))
        << "the poll window stays after its close button; grab: " << run.keep(closed, "poll_closed") << run.ending();
}

// In the scripted city the location screen's Research button opens the
// laboratory; a stack of the hero's weapons dragged from the cargo onto its
// design slot lists the weapon's upgrade lines, and the first line (impact
// damage) asks the world for its price (224 with the item and the line).
// The design slot's frame is the sample's refused look until an item lies
// there, then its taken look (textures/interface/slot_red and slot_green).
TEST_F(TarnholdProgramTest, TheLaboratoryAsksThePriceOfAWeaponsUpgradeLine) {
    constexpr Rgb kRefusedColour{210, 40, 40};
    constexpr Rgb kTakenColour{40, 200, 60};
    constexpr double kMinFrameShare = 0.5;
    constexpr int kCargoSlots = 6;
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string location = "location.xml";
    const std::string research = "loc_research.xml";
    const std::string cargo = "inv_cargo.xml";
    const auto inked = [&](const Image& shot, const std::string& layout, const std::string& item) {
        return shot.countWhere(shot.clip(run.itemRect(layout, item, shot)), IsCountInk) >= kMinCountInk;
    };
    const auto designFrame = [&](const Image& shot, Rgb colour) {
        return shot.shareNear(shot.clip(run.itemRect(research, "SlotDesign/State", shot)), colour, kFlatTolerance) >=
               kMinFrameShare;
    };
    // The world first: the login screen's texts stand where the button will.
    Image world;
    ASSERT_TRUE(
        run.waitForScreen(kScreenTimeout, world, [&](const Image& shot) { return !inked(shot, location, "Research"); }))
        << "the world does not show; grab: " << run.keep(world, "before_city") << run.ending();
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kEnterLocationRequest));
    Image city;
    ASSERT_TRUE(
        run.waitForScreen(kScreenTimeout, city, [&](const Image& shot) { return inked(shot, location, "Research"); }))
        << "no Research button in the city; grab: " << run.keep(city, "city") << run.ending();
    run.clickItem(location, "Research", city);
    Image laboratory;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, laboratory,
                                  [&](const Image& shot) { return designFrame(shot, kRefusedColour); }))
        << "the laboratory did not open; grab: " << run.keep(laboratory, "laboratory") << run.ending();

    // The location screen opened the cargo: the first slot with a stack.
    int stack = 0;
    while (stack < kCargoSlots && !inked(laboratory, cargo, "RootCargo/Slot" + std::to_string(stack) + "/Count")) {
        ++stack;
    }
    ASSERT_LT(stack, kCargoSlots) << "no stack in the cargo; grab: " << run.keep(laboratory, "laboratory_cargo")
                                  << run.ending();
    const Rect from = run.itemRect(cargo, "RootCargo/Slot" + std::to_string(stack), laboratory);
    const Rect to = run.itemRect(research, "SlotDesign/Slot", laboratory);
    ASSERT_TRUE(run.window().drag(from.centreX(), from.centreY(), to.centreX(), to.centreY())) << run.window().error();
    Image dropped;
    ASSERT_TRUE(
        run.waitForScreen(kScreenTimeout, dropped, [&](const Image& shot) { return designFrame(shot, kTakenColour); }))
        << "the weapon was not taken; grab: " << run.keep(dropped, "laboratory_drop") << run.ending();
    const std::size_t mark = run.serverLog().lines().size();
    run.clickItem(research, "ListWindow/List/Prototype", dropped);
    const std::optional<std::size_t> request =
        run.serverLog().waitForRequest(MsgRequestUpgradeRequirements, kRequestTimeout, mark);
    ASSERT_TRUE(request) << "no price request (224) after a line was chosen; the server received:\n"
                         << run.serverLog().tail(10) << "grab: " << run.keep(run.grab(), "laboratory_line")
                         << run.ending();
    constexpr std::uint32_t kImpactDamage = 1;
    const auto asked = [&](const scripted_world::HeroItem& item) {
        return "recv " + std::to_string(MsgRequestUpgradeRequirements) + " 9 e0" +
               Hex32(static_cast<std::uint32_t>(item.serverId)) + Hex32(kImpactDamage);
    };
    const std::string line = run.serverLog().lines()[*request];
    EXPECT_TRUE(line == asked(scripted_world::kHeroItems[0]) || line == asked(scripted_world::kHeroItems[1])) << line;

    run.clickItem(research, "Close", run.grab());
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kLeaveLocationRequest));
    Image left;
    EXPECT_TRUE(
        run.waitForScreen(kScreenTimeout, left, [&](const Image& shot) { return !inked(shot, location, "Research"); }))
        << "the location screen stays after leaving; grab: " << run.keep(left, "city_left") << run.ending();
}

// Keep this case last: it ends the program.
// The first weapon panel shows the installed weapon ready and its magazine
// full (the world's weapons carry a full charge): both bars filled across in
// the sample's pictures for them (ui/ui.xml, shaders 4 and 5).
TEST_F(TarnholdProgramTest, TheFirstWeaponsPanelShowsItReloadedAndItsMagazineFull) {
    constexpr Rgb kReloadColour{80, 200, 90};
    constexpr Rgb kMagazineColour{235, 200, 60};
    constexpr double kMinFilledShare = 0.9;
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    // Read along the bar's middle row: its edges blend with the world.
    const auto filled = [&](const Image& shot, const std::string& bar, Rgb colour) {
        const Rect area = shot.clip(run.itemRect("game.xml", bar, shot));
        return shot.shareNear(Rect{area.x, area.centreY(), area.w, 1}, colour, kFlatTolerance) >= kMinFilledShare;
    };
    Image shot;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, shot,
                                  [&](const Image& grab) {
                                      return filled(grab, "Weapon1/Reload", kReloadColour) &&
                                             filled(grab, "Weapon1/Ammunition", kMagazineColour);
                                  }))
        << "the first weapon's bars are not full; grab: " << run.keep(shot, "weapon_panel") << run.ending();
}

// Scout 1 trades on cue: "/trademe" opens the trade window with Scout 1's
// money written in it; the window's end button sends "/te", and the world's
// end of the trade (update 128) closes the window.
TEST_F(TarnholdProgramTest, ScoutOnesTradeOpensOnCueAndItsEndButtonClosesIt) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string trade = "trade.xml";
    // "30 005" in white over the partner's money text.
    constexpr long long kMinMoneyInk = 20;
    const auto moneyInk = [&](const Image& shot) {
        return shot.countWhere(shot.clip(run.itemRect(trade, "PartnerMoney", shot)), IsCountInk);
    };
    const long long inkBefore = moneyInk(run.grab());
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kTradeRequest));
    Image open;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, open,
                                  [&](const Image& shot) { return moneyInk(shot) >= inkBefore + kMinMoneyInk; }))
        << "no trade window with Scout 1's money after \"/trademe\"; the world received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(open, "trade") << run.ending();
    run.clickItem(trade, "EndTrade", open);
    Image closed;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, closed,
                                  [&](const Image& shot) { return moneyInk(shot) < inkBefore + kMinMoneyInk; }))
        << "the trade window stays after its end button; the world received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(closed, "trade_closed") << run.ending();
}

// "/enter" puts the player's robot into the city: the location screen
// stands at the left edge with the buttons of the city's buildings (the
// shop's caption where the layout puts it, no robot shop beside it, whose
// building the city lacks). "/leave" takes the robot out again, and the
// screen goes, so that the next cases start in the open world.
TEST_F(TarnholdProgramTest, EnterOpensTheLocationScreenWithTheCitysBuildingsAndLeaveClosesIt) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string location = "location.xml";
    // The sample's panel look behind location.xml's frame; its texts and
    // buttons take the rest.
    constexpr Rgb kLocationPanel{28, 32, 40};
    constexpr double kMinPanelShare = 0.3;
    constexpr double kMinEmptyButtonShare = 0.9;
    constexpr long long kMinCaptionInk = 10;
    const Image before = run.grab();
    const Rect panel = run.itemRect(location, "Frame", before);
    const Rect shop = run.itemRect(location, "Shop", before);
    const Rect robotShop = run.itemRect(location, "ShopRobot", before);
    const auto panelShown = [&](const Image& shot) {
        return shot.shareNear(panel, kLocationPanel, kFlatTolerance) >= kMinPanelShare;
    };
    ASSERT_FALSE(panelShown(before)) << "grab: " << run.keep(before, "location_before");
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kEnterLocationRequest));
    Image inside;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, inside,
                                  [&](const Image& shot) {
                                      return panelShown(shot) &&
                                             shot.countWhere(shot.clip(shop), IsCountInk) >= kMinCaptionInk;
                                  }))
        << "no location screen with its shop button after \"/enter\"; the world received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(inside, "location") << run.ending();
    EXPECT_GE(inside.shareNear(inside.clip(robotShop), kLocationPanel, kFlatTolerance), kMinEmptyButtonShare)
        << "a robot shop button in a city without one; grab: " << run.keep(inside, "location_robot_shop")
        << run.ending();

    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kLeaveLocationRequest));
    Image outside;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, outside, [&](const Image& shot) { return !panelShown(shot); }))
        << "the location screen stays after \"/leave\"; grab: " << run.keep(outside, "location_left") << run.ending();
}

// The player's robot stands in the sample world's repair area: the game
// screen's action button opens the repair window, with its panel, and a
// second click closes it again.
TEST_F(TarnholdProgramTest, TheActionButtonOpensTheRepairWindowInTheRepairArea) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    // repair.xml's panel colour; its texts, buttons and slots take the rest.
    constexpr Rgb kRepairPanel{28, 32, 40};
    constexpr double kMinPanelShare = 0.5;
    const Image before = run.grab();
    const Rect back = run.itemRect("repair.xml", "Back", before);
    const auto panelShown = [&](const Image& shot) {
        return shot.shareNear(back, kRepairPanel, kFlatTolerance) >= kMinPanelShare;
    };
    ASSERT_FALSE(panelShown(before)) << "grab: " << run.keep(before, "repair_before");
    run.clickItem("game.xml", "ActionGroup/Action", before);
    Image open;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, open, panelShown))
        << "no repair window at " << Describe(back)
        << " after the action button; grab: " << run.keep(open, "repair_window") << run.ending();
    run.clickItem("game.xml", "ActionGroup/Action", open);
    Image closed;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, closed, [&](const Image& shot) { return !panelShown(shot); }))
        << "the repair window stays after the second click; grab: " << run.keep(closed, "repair_closed")
        << run.ending();
}

// In the city the location screen's Shop button opens the shop, which asks
// the world for the shop building's goods (205); the good in the shop's
// first slot, dragged into a free place of the cargo, is bought whole (the
// amount picker's OK sends 218), and the world's answer shows its amount in
// that place. Leaving the city closes the shop and the location screen.
TEST_F(TarnholdProgramTest, TheCityShopSellsAGoodIntoTheCargo) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string location = "location.xml";
    const std::string shop = "loc_shop.xml";
    const std::string cargo = "inv_cargo.xml";
    const std::string firstGood = "RootCargo/Slot0";
    // A place of the cargo that no case fills: after the hero's two stacks.
    const std::string freePlace = "RootCargo/Slot" + std::to_string(scripted_world::kHeroItems[1].index + 1);
    const auto showsCount = [&](const Image& shot, const std::string& layout, const std::string& item) {
        return shot.countWhere(shot.clip(run.itemRect(layout, item + "/Count", shot)), IsCountInk) >= kMinCountInk;
    };
    const auto buttonInk = [&](const Image& shot) {
        const Rect button = shot.clip(run.itemRect(location, "Shop", shot));
        const Rgb background = shot.dominant(button);
        return shot.countWhere(button, [&](Rgb pixel) { return !e2e::Near(pixel, background, kInkTolerance); });
    };
    // The chat takes the keys once the world is shown.
    Image world;
    ASSERT_TRUE(
        run.waitForScreen(kWorldTimeout, world, [](const Image& shot) { return groundShare(shot) >= kMinGroundShare; }))
        << "no world to enter the city from; grab: " << run.keep(world, "before_city") << run.ending();
    const std::size_t mark = run.serverLog().lines().size();
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kEnterLocationRequest));
    Image city;
    ASSERT_TRUE(
        run.waitForScreen(kScreenTimeout, city, [&](const Image& shot) { return buttonInk(shot) >= kMinCountInk; }))
        << "no Shop button after \"/enter\"; grab: " << run.keep(city, "city") << run.ending();
    run.clickItem(location, "Shop", city);
    const std::optional<std::size_t> attach =
        run.serverLog().waitForRequest(MsgRequestAttachContainer, kRequestTimeout, mark);
    ASSERT_TRUE(attach) << "the shop asked for no goods (205); the world received:\n"
                        << run.serverLog().tail(10) << "grab: " << run.keep(run.grab(), "shop_opened") << run.ending();
    Image goods;
    ASSERT_TRUE(run.waitForScreen(
        kScreenTimeout, goods,
        [&](const Image& shot) { return showsCount(shot, shop, firstGood) && !showsCount(shot, cargo, freePlace); }))
        << "the shop shows no goods; grab: " << run.keep(goods, "shop_goods") << run.ending();

    const Rect from = run.itemRect(shop, firstGood, goods);
    const Rect to = run.itemRect(cargo, freePlace, goods);
    ASSERT_TRUE(run.window().drag(from.centreX(), from.centreY(), to.centreX(), to.centreY())) << run.window().error();
    Image picker;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, picker,
                                  [&](const Image& shot) {
                                      return shot.countWhere(shot.clip(run.itemRect("items_amount.xml", "Ok", shot)),
                                                             IsCountInk) >= kMinCountInk;
                                  }))
        << "no amount picker after the drag; grab: " << run.keep(picker, "shop_dragged") << run.ending();
    run.clickItem("items_amount.xml", "Ok", picker);
    ASSERT_TRUE(run.serverLog().waitForRequest(MsgRequestReplaceItem, kRequestTimeout, *attach))
        << "no replace request (218) for the good; the world received:\n"
        << run.serverLog().tail(10) << run.ending();
    Image bought;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, bought,
                                  [&](const Image& shot) { return showsCount(shot, cargo, freePlace); }))
        << "the bought good is not shown in the cargo; grab: " << run.keep(bought, "shop_bought") << run.ending();

    // Gone means their panels are gone: the world seen where they stood
    // (walkers, labels and chat lines passing) has ink of its own.
    constexpr Rgb kLocationPanel{34, 46, 40};
    constexpr Rgb kShopPanel{28, 32, 40};
    constexpr double kMinPanelShare = 0.3;
    const Rect locationPanel = run.itemRect(location, "Frame", bought);
    const Rect shopPanel = run.itemRect(shop, "Back", bought);
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kLeaveLocationRequest));
    Image left;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, left,
                                  [&](const Image& shot) {
                                      return shot.shareNear(locationPanel, kLocationPanel, kFlatTolerance) <
                                                 kMinPanelShare &&
                                             shot.shareNear(shopPanel, kShopPanel, kFlatTolerance) < kMinPanelShare;
                                  }))
        << "the city's windows stay after \"/leave\"; grab: " << run.keep(left, "shop_left") << run.ending();
}

// The Outpost's sandy ground under the world's light: red ahead of green,
// green well ahead of blue (the first world's ground is green, its walkers
// magenta; the player's orange robot covers far less than a ground's share).
constexpr int kSandRedLead = 15;
constexpr int kSandGreenLead = 30;
constexpr bool IsOutpostGroundColour(int red, int green, int blue) {
    return red >= green + kSandRedLead && green >= blue + kSandGreenLead;
}
constexpr auto kSand = world_fixtures::kSecondGroundColour;
static_assert(IsOutpostGroundColour(kSand[0], kSand[1], kSand[2]), "the Outpost's ground is sandy");
static_assert(!IsGroundColour(kSand[0], kSand[1], kSand[2]), "and tells from the first world's");

double outpostGroundShare(const Image& shot) {
    const double all = double(shot.width()) * shot.height();
    const auto sandy = [](Rgb pixel) { return IsOutpostGroundColour(pixel.r, pixel.g, pixel.b); };
    return all > 0 ? double(e2e::Mask(shot, sandy, kSolidRadius).count()) / all : 0.0;
}

// A caption drawn in a layout item over the panel colour of its window's
// frame; the world behind a window that is not open has no such panel.
bool CaptionOverFrame(Scenario& run, const Image& shot, const std::string& layout, const std::string& item) {
    const Rgb frame = shot.dominant(shot.clip(run.itemRect(layout, "Frame", shot)));
    if (IsGroundPixel(frame) || IsOutpostGroundColour(frame.r, frame.g, frame.b)) {
        return false;
    }
    const Rect rect = shot.clip(run.itemRect(layout, item, shot));
    return shot.shareWhere(rect, [&](Rgb pixel) { return !e2e::Near(pixel, frame, kInkTolerance); }) >=
           kMinCaptionShare;
}

// Into the city ("/enter"), the location screen's teleport button, the first
// destination of its list and "Travel": the requests 227, 228 and, once the
// new world is loaded and the teleport's wait is over, 200 reach the server;
// then the new world's ground fills the view.
void TarnholdProgramTest::travelByTheCitysTeleport(const std::string& arrival, double (*groundOf)(const Image&)) {
    Scenario& run = scenario();
    const e2e::FollowedFile& log = run.serverLog();
    std::size_t mark = log.lines().size();
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kEnterLocationRequest));
    Image city;
    ASSERT_TRUE(
        run.waitForScreen(kScreenTimeout, city,
                          [&](const Image& shot) { return CaptionOverFrame(run, shot, "location.xml", "Teleport"); }))
        << "no location screen with its teleport button; the server received:\n"
        << log.tail(10) << "grab: " << run.keep(city, arrival + "_city") << run.ending();
    run.clickItem("location.xml", "Teleport", city);
    const std::optional<std::size_t> asked = log.waitForRequest(MsgRequestTeleportLocations, kRequestTimeout, mark);
    ASSERT_TRUE(asked) << "the teleport button asked for no destinations (227); the server received:\n"
                       << log.tail(10) << "grab: " << run.keep(run.grab(), arrival + "_teleport") << run.ending();
    const std::string list = "loc_teleport_before_location.xml";
    Image listed;
    ASSERT_TRUE(run.waitForScreen(
        kScreenTimeout, listed, [&](const Image& shot) { return CaptionOverFrame(run, shot, list, "List/Prototype"); }))
        << "no destination listed; grab: " << run.keep(listed, arrival + "_destinations") << run.ending();
    run.clickItem(list, "List/Prototype", listed);
    run.clickItem(list, "Ok", listed);
    const std::optional<std::size_t> chosen = log.waitForRequest(MsgRequestTeleportToLocation, kRequestTimeout, *asked);
    ASSERT_TRUE(chosen) << "\"Travel\" sent no teleport request (228); the server received:\n"
                        << log.tail(10) << "grab: " << run.keep(run.grab(), arrival + "_travel") << run.ending();
    ASSERT_TRUE(log.waitForRequest(MsgRequestGameEnter, kWorldTimeout, *chosen))
        << "the new world was not entered (no 200 after the teleport); the server received:\n"
        << log.tail(10) << "grab: " << run.keep(run.grab(), arrival + "_loading") << run.ending();
    Image world;
    ASSERT_TRUE(
        run.waitForScreen(kWorldTimeout, world, [&](const Image& shot) { return groundOf(shot) >= kMinGroundShare; }))
        << "the ground of the " << arrival << " covers " << groundOf(world) << " of the window (" << kMinGroundShare
        << " wanted); grab: " << run.keep(world, arrival + "_ground") << run.ending();
}

TEST_F(TarnholdProgramTest, TheCitysTeleportTakesThePlayerToTheOutpostAndBack) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    // There: the first world's ground has gone from the view.
    ASSERT_NO_FATAL_FAILURE(travelByTheCitysTeleport("outpost", outpostGroundShare));
    EXPECT_LT(groundShare(run.grab()), kMinGroundShare);
    // And back, where the cases after this one play.
    ASSERT_NO_FATAL_FAILURE(travelByTheCitysTeleport("sample", groundShare));
}

// Inside the city, the location screen's "Craft" button opens the craft
// window, whose design slot waits for an item in the sample's red look
// (tools/sample_data's slot_red); its close button shuts it, and "/leave"
// takes the robot out again.
TEST_F(TarnholdProgramTest, TheCitysCraftButtonOpensTheWorkshopWindow) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string location = "location.xml";
    const std::string craft = "loc_craft.xml";
    constexpr Rgb kSlotRed{210, 40, 40};
    constexpr double kMinFrameShare = 0.5;
    constexpr long long kMinCaptionInk = 10;
    const Image before = run.grab();
    const Rect button = run.itemRect(location, "Craft", before);
    const Rect designFrame = run.itemRect(craft, "SlotDesign/State", before);
    const long long buttonInkBefore = before.countWhere(before.clip(button), IsCountInk);
    const auto inCity = [&](const Image& shot) {
        return shot.countWhere(shot.clip(button), IsCountInk) >= buttonInkBefore + kMinCaptionInk;
    };
    const auto craftShown = [&](const Image& shot) {
        return shot.shareNear(shot.clip(designFrame), kSlotRed, kFlatTolerance) >= kMinFrameShare;
    };
    ASSERT_FALSE(craftShown(before)) << "grab: " << run.keep(before, "craft_before");
    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kEnterLocationRequest));
    Image inside;
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, inside, inCity))
        << "no Craft button on the location screen after \"/enter\"; the world received:\n"
        << run.serverLog().tail(10) << "grab: " << run.keep(inside, "craft_location") << run.ending();
    run.clickItem(location, "Craft", inside);
    Image open;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, open, craftShown))
        << "no craft window with its empty design slot after the Craft button; grab: " << run.keep(open, "craft")
        << run.ending();
    run.clickItem(craft, "Close", open);
    Image closed;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, closed, [&](const Image& shot) { return !craftShown(shot); }))
        << "the craft window stays after its close button; grab: " << run.keep(closed, "craft_closed") << run.ending();

    ASSERT_NO_FATAL_FAILURE(sayInChat(scripted_world::kLeaveLocationRequest));
    Image outside;
    EXPECT_TRUE(run.waitForScreen(kScreenTimeout, outside, [&](const Image& shot) { return !inCity(shot); }))
        << "the location screen stays after \"/leave\"; grab: " << run.keep(outside, "craft_left") << run.ending();
}

// Escape in the world opens the in-game menu on an opaque panel: around its
// buttons the panel's one colour covers the whole frame, so nothing of the
// world or of the HUD's captions behind it shows through its words, which
// stand on their plates. The menu stays open for the closing case.
TEST_F(TarnholdProgramTest, EscapeOpensTheInGameMenuOverAnOpaquePanel) {
    ASSERT_NO_FATAL_FAILURE(bringToWorld());
    Scenario& run = scenario();
    const std::string menu = "in_game.xml";
    // The sample's panel look (tools/sample_data): one flat colour.
    constexpr Rgb kPanel{28, 32, 40};
    constexpr double kMinCoveredShare = 0.98;
    constexpr double kMaxPanelShareBefore = 0.5;
    const Image before = run.grab();
    const Rect frame = before.clip(run.itemRect(menu, "Frame", before));
    std::vector<Rect> buttons;
    for (const char* button : {"ShowUI", "Options", "Leave", "Close"}) {
        buttons.push_back(run.itemRect(menu, button, before));
    }
    // The share of the frame's pixels beside the buttons that show the panel.
    const auto panelShare = [&](const Image& shot) {
        long long beside = 0;
        long long panel = 0;
        for (int y = frame.y; y < frame.y + frame.h; ++y) {
            for (int x = frame.x; x < frame.x + frame.w; ++x) {
                const bool onButton = std::any_of(buttons.begin(), buttons.end(), [&](const Rect& r) {
                    return x >= r.x - 1 && x <= r.x + r.w && y >= r.y - 1 && y <= r.y + r.h;
                });
                if (!onButton) {
                    ++beside;
                    panel += e2e::Near(shot.at(x, y), kPanel, kFlatTolerance) ? 1 : 0;
                }
            }
        }
        return beside > 0 ? double(panel) / double(beside) : 0.0;
    };
    ASSERT_LT(panelShare(before), kMaxPanelShareBefore)
        << "the world and the HUD show where the menu will stand; grab: " << run.keep(before, "in_game_before");
    // The chat line keeps the keyboard after the cases that typed into it:
    // the first Escape may only take it away from there.
    constexpr milliseconds kFirstEscapeWait{3000};
    Image open;
    const auto covered = [&](const Image& shot) { return panelShare(shot) >= kMinCoveredShare; };
    ASSERT_TRUE(run.window().key("Escape")) << run.window().error();
    if (!run.waitForScreen(kFirstEscapeWait, open, covered)) {
        ASSERT_TRUE(run.window().key("Escape")) << run.window().error();
    }
    ASSERT_TRUE(run.waitForScreen(kScreenTimeout, open, covered))
        << "the in-game menu's frame at " << Describe(frame) << " is " << panelShare(open)
        << " panel beside its buttons; grab: " << run.keep(open, "in_game_menu") << run.ending();
    // "Show the interface" stands only while the interface is hidden.
    for (const char* button : {"Options", "Leave", "Close"}) {
        const std::string mismatch = captionMismatch(
            run, open, menu, button, open.dominant(run.itemRect(menu, button, open)), Caption::Anywhere);
        EXPECT_TRUE(mismatch.empty()) << mismatch << "; grab: " << run.keep(open, "in_game_captions");
    }
}

TEST_F(TarnholdProgramTest, ClosingTheWindowEndsTheProgramCleanly) {
    Scenario& run = scenario();
    ASSERT_TRUE(run.window().requestClose()) << run.window().error();
    run.stage = Scenario::Stage::Closed;
    const std::optional<int> code = run.program().waitForExit(kExitTimeout);
    ASSERT_TRUE(code) << "the program still runs " << kExitTimeout.count()
                      << " ms after the close request; its last words:\n"
                      << run.programTail(40) << "its threads:\n"
                      << e2e::ThreadStacks(run.program().pid());
    EXPECT_EQ(*code, 0) << "the program's last words:\n" << run.programTail(30);

    const std::string errors = run.programErrors();
    for (const char* report : kSanitizerReports) {
        EXPECT_EQ(errors.find(report), std::string::npos) << "a sanitizer report:\n" << run.programTail(60);
    }
    // The log goes to standard error; the game's logs/ folder holds the rest.
    std::string logs = errors;
    const std::string logFolder = run.dataFolder() + "/game/logs";
    if (std::filesystem::is_directory(logFolder)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(logFolder)) {
            if (entry.is_regular_file()) {
                logs += e2e::ReadFile(entry.path().string());
            }
        }
    }
    const std::size_t unjoined = logs.find(kUnjoinedServiceLine);
    EXPECT_EQ(unjoined, std::string::npos)
        << "a service left unjoined: "
        << logs.substr(logs.rfind('\n', unjoined) + 1, logs.find('\n', unjoined) - logs.rfind('\n', unjoined));

    // The hero's chat history was saved as the interface went: one file per
    // channel, each in the current layout.
    const std::vector<std::string> chatFiles = FindChatHistoryFiles(run.rootFolder());
    EXPECT_EQ(chatFiles.size(), 12u);
    for (const std::string& file : chatFiles) {
        EXPECT_EQ(e2e::ReadFile(file).substr(0, 4), "KQHC") << file;
    }
}

} // namespace
