/*
 * Registers the console's built-in commands and carries them out. A handler gets a connection and
 * its argument text, then either answers at once or posts a function to the scheduler, which runs
 * it on the main thread; the posted functions that report engine state send the prompt themselves,
 * after their text. Simulated touches are checked and split into single events here, then posted
 * in order. Upload works differently: it reads the file's name and base64 data straight from the
 * connection, on the calling thread, and writes the decoded bytes into the writable folder.
 */
#include "engine/frame/console_commands.h"

#include "engine/core/base64.h"
#include "engine/core/scheduler.h"
#include "engine/core/string_utils.h"
#include "engine/frame/console.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include <sys/socket.h>
#include <unistd.h>

// Sections: upload names; touch simulation; registration; replies and posting; plain commands;
// director, statistics and projection; resolution and scene graph; simulated touches; file utilities;
// texture cache; upload.

namespace engine {

// --- Upload names ----------------------------------------------------------

namespace consolecommands {

// A blank is not in the set, because readUploadName tests this first and takes a blank as the end
// of the name.
bool isForbiddenUploadNameByte(char byte) {
    // The NUL byte would cut the name short where it is opened.
    return byte == '\0' || std::strchr(":/\\?%*<>\"|\r\n\t", byte) != nullptr;
}

bool isPlainUploadName(const std::string& name) {
    // The test for an empty name must come first, since front() needs at least one character.
    // Refusing a leading dot also rules out "." and "..", while "a.txt" passes.
    return !name.empty() && name.front() != '.' && std::none_of(name.begin(), name.end(), isForbiddenUploadNameByte);
}

// --- Touch simulation --------------------------------------------------------

bool readTouchCoordinates(const std::string& arguments, std::size_t wordCount, std::vector<float>& coordinates) {
    const std::vector<std::string> words = Console::splitWords(arguments);
    // The count includes the sub-command's own word, so "tap 10 20" has three. It is checked
    // before begin() + 1 is formed, which needs at least one word. Two blanks in a row make an
    // empty word, so such a text is refused.
    if (words.size() != wordCount ||
        !std::all_of(words.begin() + 1, words.end(), [](const std::string& word) { return Console::isFloat(word); })) {
        return false;
    }
    // The caller's vector is touched only after the checks have passed; a refused text leaves it
    // as it was.
    coordinates.clear();
    for (std::size_t i = 1; i < words.size(); ++i) {
        coordinates.push_back(static_cast<float>(atofTruncated(words[i].c_str())));
    }
    return true;
}

namespace {

// +1 or -1 toward the target, 0 when already level with it.
float direction(float from, float to) {
    return to > from ? 1.0f : (to < from ? -1.0f : 0.0f);
}

} // namespace

// Lists the points between the two ends of a swipe, one unit apart along the longer axis. From
// (0,0) to (4,0) they are (1,0), (2,0) and (3,0): both ends are left out, because the swipe
// command posts them itself as begin and end. A swipe of at most one unit along both axes gives an
// empty list.
std::vector<TouchPoint> swipeMoves(float x1, float y1, float x2, float y2) {
    float dx = std::fabs(x1 - x2);
    float dy = std::fabs(y1 - y2);
    const float stepX = direction(x1, x2);
    const float stepY = direction(y1, y2);
    TouchPoint current{x1, y1};
    std::vector<TouchPoint> moves;
    // The longer distance drives the loop and is also the divisor. It is above 1 on each pass, so
    // the division never meets zero. Equal distances fail this strict comparison and are handled
    // by the vertical branch.
    if (dx > dy && dx > 1.0f) {
        do {
            current.x += stepX;
            current.y += stepY * (dy / dx);
            moves.push_back(current);
            dx -= 1.0f;
        } while (dx > 1.0f);
    } else if (dy > 1.0f) {
        do {
            current.x += stepX * (dx / dy);
            current.y += stepY;
            moves.push_back(current);
            dy -= 1.0f;
        } while (dy > 1.0f);
    }
    return moves;
}

} // namespace consolecommands

namespace {

using namespace consolecommands;

// --- Replies and posting ---------------------------------------------------

// The prompt goes out with a plain send: sendBuffer refuses exactly it.
void sendPrompt(int connection) {
    send(connection, Console::prompt.data(), Console::prompt.size(), MSG_NOSIGNAL);
}

// The function may run after the handler has returned, so what it needs has to be captured by
// value, as the connection number is, and not by reference to the handler's arguments.
void postToMainThread(std::function<void()> function) {
    Director::getInstance()->getScheduler()->postToMainThread(std::move(function));
}

const char* onOff(bool on) {
    return on ? "on" : "off";
}

} // namespace

// --- Registration ----------------------------------------------------------

void Console::addBuiltInCommands() {
    // Turns a pointer to a member function into a Handler. The result holds this console's
    // address, and the copies made by addCommand and addSubCommand hold it too, so none of them
    // may be called after the console is destroyed.
    auto bound = [this](void (Console::*handler)(int, const std::string&)) -> Handler {
        return
            [this, handler](int connection, const std::string& arguments) { (this->*handler)(connection, arguments); };
    };

    addCommand(Command("allocator", "Display allocator diagnostics for all allocators. Args: [-h | help | ]",
                       bound(&Console::commandAllocator)));

    addCommand(
        Command("config", "Print the Configuration object. Args: [-h | help | ]", bound(&Console::commandConfig)));

    addCommand(Command("debugmsg",
                       "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
                       bound(&Console::commandDebugMsg)));
    // The command must already be registered, because addSubCommand does nothing for an unknown
    // name. Both words share one handler, which tells them apart by the argument text.
    addSubCommand("debugmsg", Command("on", "enable debug logging", bound(&Console::commandDebugMsgSubCommandOnOff)));
    addSubCommand("debugmsg", Command("off", "disable debug logging", bound(&Console::commandDebugMsgSubCommandOnOff)));

    // This command has an empty handler and works through its sub-commands alone. Calling an empty
    // std::function throws, so whoever dispatches a command must test its handler first; the same
    // goes for touch.
    addCommand(
        Command("director", "director commands, type -h or [director help] to list supported directives", Handler()));
    addSubCommand("director", Command("pause",
                                      "pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU "
                                      "consumption",
                                      bound(&Console::commandDirectorSubCommandPause)));
    addSubCommand("director",
                  Command("resume", "resume all scheduled timers", bound(&Console::commandDirectorSubCommandResume)));
    addSubCommand("director", Command("stop", "Stops the animation. Nothing will be drawn.",
                                      bound(&Console::commandDirectorSubCommandStop)));
    addSubCommand("director",
                  Command("start",
                          "Restart the animation again, Call this function only if [director stop] was called "
                          "earlier",
                          bound(&Console::commandDirectorSubCommandStart)));
    addSubCommand("director", Command("end", "exit this app.", bound(&Console::commandDirectorSubCommandEnd)));

    addCommand(Command("exit", "Close connection to the console. Args: [-h | help | ]", bound(&Console::commandExit)));

    addCommand(Command("fileutils", "Flush or print the FileUtils info. Args: [-h | help | flush | ]",
                       bound(&Console::commandFileUtils)));
    addSubCommand("fileutils", Command("flush", "Purges the file searching cache.",
                                       bound(&Console::commandFileUtilsSubCommandFlush)));

    addCommand(Command("fps", "Turn on / off the FPS. Args: [-h | help | on | off | ]", bound(&Console::commandFps)));
    addSubCommand(
        "fps", Command("on", "Display the FPS on the bottom-left corner.", bound(&Console::commandFpsSubCommandOnOff)));
    addSubCommand(
        "fps", Command("off", "Hide the FPS on the bottom-left corner.", bound(&Console::commandFpsSubCommandOnOff)));

    addCommand(Command("help", "Print this message. Args: [ ]", bound(&Console::commandHelp)));

    addCommand(Command("projection", "Change or print the current projection. Args: [-h | help | 2d | 3d | ]",
                       bound(&Console::commandProjection)));
    addSubCommand("projection", Command("2d", "sets a 2D projection (orthogonal projection).",
                                        bound(&Console::commandProjectionSubCommand2d)));
    addSubCommand("projection", Command("3d", "sets a 3D projection with a fovy=60, znear=0.5f and zfar=1500.",
                                        bound(&Console::commandProjectionSubCommand3d)));

    addCommand(Command("resolution",
                       "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
                       bound(&Console::commandResolution)));
    // This sub-command prints the current sizes, while the handler of the command itself sets new
    // ones.
    addSubCommand("resolution", Command("", "", bound(&Console::commandResolutionSubCommandEmpty)));

    // A lambda stands in for bound here, because commandSceneGraph takes no argument text and so
    // has a different signature.
    addCommand(Command("scenegraph", "Print the scene graph",
                       [this](int connection, const std::string&) { commandSceneGraph(connection); }));

    addCommand(Command("texture", "Flush or print the TextureCache info. Args: [-h | help | flush | ] ",
                       bound(&Console::commandTexture)));
    addSubCommand("texture", Command("flush", "Purges the dictionary of loaded textures.",
                                     bound(&Console::commandTextureSubCommandFlush)));

    addCommand(Command(
        "touch", "simulate touch event via console, type -h or [touch help] to list supported directives", Handler()));
    addSubCommand("touch", Command("tap", "touch tap x y: simulate touch tap at (x,y).",
                                   bound(&Console::commandTouchSubCommandTap)));
    addSubCommand("touch", Command("swipe", "touch swipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).",
                                   bound(&Console::commandTouchSubCommandSwipe)));

    // The handler reads its arguments from the connection itself.
    addCommand(Command("upload", "upload file. Args: [filename base64_encoded_data]",
                       [this](int connection, const std::string&) { commandUpload(connection); }));

    addCommand(Command("version", "print version string ", bound(&Console::commandVersion)));
}

// --- Plain commands --------------------------------------------------------

void Console::commandAllocator(int connection, const std::string&) {
    sendFormatted(connection, "allocator diagnostics not available. ENGINE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                              "engineConfig\n");
}

void Console::commandConfig(int connection, const std::string&) {
    // The prompt is sent inside the posted function so that it follows the text. Sent by the
    // handler itself, it could reach the client before the reply.
    postToMainThread([connection] {
        sendFormatted(connection, "%s", Configuration::getInstance()->infoText().c_str());
        sendPrompt(connection);
    });
}

void Console::commandDebugMsg(int connection, const std::string&) {
    sendFormatted(connection, "Debug message is: %s\n", onOff(isForwardingDebugMessages()));
}

void Console::commandDebugMsgSubCommandOnOff(int, const std::string& arguments) {
    // Just the exact text "on" switches forwarding on; any other text switches it off. The flag is
    // atomic, so it is set right here without posting.
    setForwardDebugMessages(arguments == "on");
}

void Console::commandExit(int connection, const std::string&) {
    // The connection leaves the list before it is closed, since the system may give the same
    // number to the next socket that is opened. std::remove only moves the entries to keep to the
    // front; erase then cuts off the rest.
    connections_.erase(std::remove(connections_.begin(), connections_.end(), connection), connections_.end());
    close(connection);
}

void Console::commandHelp(int connection, const std::string&) {
    printHelp(connection);
}

void Console::printHelp(int connection) {
    static const char kHeader[] = "\nAvailable commands:\n";
    sendBuffer(connection, kHeader, static_cast<int>(sizeof kHeader - 1));
    for (const auto& [name, command] : commands_) {
        // A command with an empty help text stays hidden. The order of the lines is that of the
        // hash table, so it is neither alphabetical nor the order of registration.
        if (command->getHelp().empty()) {
            continue;
        }
        sendFormatted(connection, "\t%s", name.c_str());
        // A longer name already covers more tab stops and gets fewer tabs, which lines up the help
        // texts. The quotient is cast to int so that the difference can reach zero or go below it
        // for a long name, and the loop then sends no tab.
        const int tabs = kHelpNameTabStops - static_cast<int>(name.size() / kTabWidth);
        for (int i = 0; i < tabs; ++i) {
            sendFormatted(connection, "\t");
        }
        sendFormatted(connection, "%s\n", command->getHelp().c_str());
    }
}

void Console::commandVersion(int connection, const std::string&) {
    sendFormatted(connection, "%s\n", kEngineVersion);
}

// --- Director, statistics and projection -----------------------------------

void Console::commandDirectorSubCommandPause(int, const std::string&) {
    postToMainThread([] { Director::getInstance()->pause(); });
}

void Console::commandDirectorSubCommandResume(int, const std::string&) {
    Director::getInstance()->resume();
}

void Console::commandDirectorSubCommandStop(int, const std::string&) {
    postToMainThread([] { Director::getInstance()->stopAnimation(); });
}

void Console::commandDirectorSubCommandStart(int, const std::string&) {
    Director::getInstance()->startAnimation();
}

void Console::commandDirectorSubCommandEnd(int, const std::string&) {
    Director::getInstance()->end();
}

void Console::commandFps(int connection, const std::string&) {
    sendFormatted(connection, "FPS is: %s\n", onOff(Director::getInstance()->isDisplayStats()));
}

void Console::commandFpsSubCommandOnOff(int, const std::string& arguments) {
    // The comparison is made now, so that the posted function carries a plain bool and does not
    // depend on the argument text still existing.
    const bool display = arguments == "on";
    postToMainThread([display] { Director::getInstance()->setDisplayStats(display); });
}

void Console::commandProjection(int connection, const std::string&) {
    const char* names[] = {"2d", "3d", "custom"};
    const auto kind = static_cast<std::int32_t>(Director::getInstance()->getProjection());
    // The projection's number is the index into names, so the order of the table must follow the
    // enumeration. The range check keeps a value outside 0 to 2 from reading past the array.
    sendFormatted(connection, "Current projection: %s\n", kind >= 0 && kind <= 2 ? names[kind] : "unknown");
}

void Console::commandProjectionSubCommand2d(int, const std::string&) {
    postToMainThread([] { Director::getInstance()->setProjection(Director::Projection::TWO_D); });
}

void Console::commandProjectionSubCommand3d(int, const std::string&) {
    postToMainThread([] { Director::getInstance()->setProjection(Director::Projection::THREE_D); });
}

// --- Resolution and scene graph ------------------------------------------

void Console::commandResolution(int, const std::string& arguments) {
    std::istringstream stream(arguments);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t policy = 0;
    // Without all three numbers there is nothing sensible to set.
    if (!(stream >> width >> height >> policy)) {
        return;
    }
    postToMainThread([width, height, policy] {
        GLView* view = Director::getInstance()->getOpenGLView();
        // The view is looked up when the function runs, not when it is posted, so the check holds
        // for the moment of use.
        if (view != nullptr) {
            view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                          static_cast<ResolutionPolicy>(policy));
        }
    });
}

void Console::commandResolutionSubCommandEmpty(int connection, const std::string&) {
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    if (view == nullptr) {
        return;
    }
    const Size window = director->getWindowSize();
    const float scale = director->getContentScaleFactor();
    const Size design = view->getDesignResolutionSize();
    const Rect visible = view->getVisibleRect();
    // The format's %d needs an int, and the cast drops the fraction. Pixels are scaled before it:
    // a width of 320.5 at scale 2 prints as 320 points and 641 pixels, not 640.
    auto whole = [](float value) { return static_cast<int>(value); };
    sendFormatted(connection,
                  "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\n"
                  "Resolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                  whole(window.width), whole(window.height), whole(window.width * scale), whole(window.height * scale),
                  whole(design.width), whole(design.height), static_cast<int>(view->getResolutionPolicy()),
                  whole(visible.origin.x), whole(visible.origin.y), whole(visible.size.width),
                  whole(visible.size.height));
}

void Console::commandSceneGraph(int connection) {
    postToMainThread([connection] {
        sendBuffer(connection, "\n", 1);
        Node* scene = Director::getInstance()->getRunningScene();
        // The tree is walked inside the posted function, on the main thread. Without a running
        // scene the reply is just a total of 0, and the check is needed because printSceneGraph
        // uses its node without testing it.
        const int total = scene != nullptr ? printSceneGraph(connection, scene, 0) : 0;
        sendFormatted(connection, "Total Nodes: %d\n", total);
        sendPrompt(connection);
    });
}

int Console::printSceneGraph(int connection, Node* node, int depth) {
    for (int i = 0; i < depth; ++i) {
        sendBuffer(connection, "-", 1);
    }
    sendFormatted(connection, " %s\n", node->getDescription().c_str());
    // The node counts itself and adds what each child's call returns. A root with children a and
    // b, where a has one child, sends four lines with 0, 1, 2 and 1 dashes, and the result is 4.
    int count = 1;
    for (Node* child : node->getChildren()) {
        count += printSceneGraph(connection, child, depth + 1);
    }
    return count;
}

// --- Simulated touches -------------------------------------------------------

namespace {

enum class TouchPhase { Begin, Move, End };

// Posts one simulated touch. It carries a copy of the id, not the console's
// field, because the console may be gone by the time it runs.
void postTouch(std::intptr_t touchId, TouchPhase phase, TouchPoint point) {
    postToMainThread([touchId, phase, point] {
        GLView* view = Director::getInstance()->getOpenGLView();
        if (view == nullptr) {
            return;
        }
        // The view takes parallel arrays, where the same index describes the same touch; a single
        // touch needs one element in each.
        const std::intptr_t ids[] = {touchId};
        const float xs[] = {point.x};
        const float ys[] = {point.y};
        switch (phase) {
        case TouchPhase::Begin:
            view->handleTouchesBegin(1, ids, xs, ys);
            break;
        case TouchPhase::Move:
            view->handleTouchesMove(1, ids, xs, ys);
            break;
        case TouchPhase::End:
            view->handleTouchesEnd(1, ids, xs, ys);
            break;
        }
    });
}

} // namespace

void Console::renewTouchId() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    touchId_ = std::rand();
}

void Console::commandTouchSubCommandTap(int connection, const std::string& arguments) {
    std::vector<float> xy;
    if (!readTouchCoordinates(arguments, 3, xy)) {
        sendFormatted(connection, "touch: invalid arguments.\n");
        return;
    }
    // The id is renewed once per gesture, before its first event, so that begin and end carry the
    // same number and belong to the same touch.
    renewTouchId();
    const TouchPoint point{xy[0], xy[1]};
    postTouch(touchId_, TouchPhase::Begin, point);
    postTouch(touchId_, TouchPhase::End, point);
}

void Console::commandTouchSubCommandSwipe(int connection, const std::string& arguments) {
    std::vector<float> ends;
    // Five words: the sub-command's own and the four coordinates x1, y1, x2 and y2, in that order.
    if (!readTouchCoordinates(arguments, 5, ends)) {
        sendFormatted(connection, "touch: invalid arguments.\n");
        return;
    }
    renewTouchId();
    postTouch(touchId_, TouchPhase::Begin, {ends[0], ends[1]});
    // From (0,0) to (4,0) this makes five posts: begin at 0, moves at 1, 2 and 3, and end at 4.
    // Each event is posted separately and relies on the scheduler keeping their order.
    for (const TouchPoint& move : swipeMoves(ends[0], ends[1], ends[2], ends[3])) {
        postTouch(touchId_, TouchPhase::Move, move);
    }
    postTouch(touchId_, TouchPhase::End, {ends[2], ends[3]});
}

// --- File utilities --------------------------------------------------------

void Console::commandFileUtils(int connection, const std::string&) {
    postToMainThread([connection] {
        FileUtils* files = FileUtils::getInstance();
        sendFormatted(connection, "\nSearch Paths:\n");
        for (const std::string& path : files->getSearchPaths()) {
            sendFormatted(connection, "%s\n", path.c_str());
        }
        sendFormatted(connection, "\nResolution Order:\n");
        for (const std::string& order : files->getSearchResolutionsOrder()) {
            sendFormatted(connection, "%s\n", order.c_str());
        }
        sendFormatted(connection, "\nWritable Path:\n");
        sendFormatted(connection, "%s\n", files->getWritablePath().c_str());
        sendFormatted(connection, "\nFull Path Cache:\n");
        for (const auto& [name, fullPath] : files->getFullPathCache()) {
            sendFormatted(connection, "%s -> %s\n", name.c_str(), fullPath.c_str());
        }
        // The prompt closes the reply, after the last line of the path cache.
        sendPrompt(connection);
    });
}

void Console::commandFileUtilsSubCommandFlush(int, const std::string&) {
    FileUtils::getInstance()->clearFullPathCache();
}

// --- Texture cache ---------------------------------------------------------

void Console::commandTexture(int connection, const std::string&) {
    postToMainThread([connection] {
        sendFormatted(connection, "%s", Director::getInstance()->getTextureCache()->dumpDebugInfo().c_str());
        sendPrompt(connection);
    });
}

void Console::commandTextureSubCommandFlush(int, const std::string&) {
    // The cache is looked up inside the function as well, so nothing of it is touched on the
    // calling thread.
    postToMainThread([] { Director::getInstance()->getTextureCache()->removeAllTextures(); });
}

// --- Upload ----------------------------------------------------------------

namespace {

// Reads the name up to a blank, the end of the connection or a receive
// error. False when a forbidden byte came.
bool readUploadName(int connection, std::string& name) {
    // The limit counts receives, and an interrupted one uses up an attempt too, so the name never
    // grows beyond kMaxUploadNameBytes.
    for (int attempt = 0; attempt < kMaxUploadNameBytes; ++attempt) {
        char byte = 0;
        const ssize_t got = recv(connection, &byte, 1, 0);
        // The byte has a meaning only when one was received, so got is tested before it here and
        // below.
        if (got == 1 && isForbiddenUploadNameByte(byte)) {
            return false;
        }
        if (got == 1 && byte == ' ') {
            return true;
        }
        // errno is looked at only when recv failed, because a closed connection does not set it.
        // An interrupted receive is tried again. A name cut off by the end of the connection still
        // counts as read; an empty one is refused later by isPlainUploadName.
        if (got == 1) {
            name.push_back(byte);
        } else if (got == 0 || errno != EINTR) {
            return true;
        }
    }
    return true;
}

// Appends base64 groups of four characters until a group ends in a line
// feed or the connection ends; that last group is not written.
void receiveUploadData(int connection, std::FILE* file) {
    for (;;) {
        char group[4];
        bool more = false;
        Console::readChunk(connection, group, &more);
        // A line feed, a closed connection and a receive error all leave more false, so this one
        // test ends the loop for each of them and the result of readChunk is not needed.
        if (!more) {
            return;
        }
        // Starting from null lets the free below run in any case, even if the decoder stored no
        // buffer. A full group such as "TWFu" decodes to the three bytes "Man"; a group that
        // yields nothing is skipped and reading goes on.
        std::uint8_t* bytes = nullptr;
        const std::int32_t decoded = base64Decode(group, static_cast<std::int32_t>(sizeof group), &bytes);
        if (decoded > 0) {
            std::fwrite(bytes, 1, static_cast<std::size_t>(decoded), file);
        }
        std::free(bytes);
    }
}

} // namespace

// Only a plain name is accepted, so that a peer can neither leave the
// writable folder nor replace a hidden file in it.
void Console::commandUpload(int connection) {
    std::string name;
    // The name must be read first, as it stands before the data on the same connection. For "a.bin
    // aGVsbG8h" and a line feed, this takes "a.bin" and the blank; receiveUploadData then decodes
    // "aGVs" and "bG8h" to "hello!" and stops at the line feed.
    if (!readUploadName(connection, name) || !isPlainUploadName(name)) {
        sendFormatted(connection, "upload: invalid file name!\n");
        return;
    }
    FileUtils* files = FileUtils::getInstance();
    // Without a writable folder the name alone would land in the current one.
    if (files->getWritablePath().empty()) {
        sendFormatted(connection, "can't create file!\n");
        return;
    }
    // No separator is added between the two, so the folder's path has to end with one.
    const std::string path = files->getWritablePath() + name;
    // Mode "wb" empties an existing file of that name and writes the bytes unchanged.
    std::FILE* file = std::fopen(files->toFopenPath(path).c_str(), "wb");
    if (file == nullptr) {
        sendFormatted(connection, "can't create file!\n");
        return;
    }
    receiveUploadData(connection, file);
    // The file is closed however the data ended, so after a broken connection the part written so
    // far stays in the folder.
    std::fclose(file);
}

} // namespace engine
