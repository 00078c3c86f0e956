#pragma once

#include "engine/core/data.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct FolderDialogRequest;

namespace Tarnhold {

// Bits of the platform flags word: which platform runs, and its group.
// Layouts filter their elements by these bits.
enum PlatformFlag : std::uint32_t {
    kPlatformDesktop = 0x1,
    kPlatformMobile = 0x2,
    kPlatformWin32 = 0x4,
    kPlatformLinux = 0x8,
    kPlatformOSX = 0x10,
    kPlatformWinRTPC = 0x20,
    kPlatformWinRTMobile = 0x40,
    kPlatformAndroid = 0x80,
    kPlatformIOS = 0x100,
};
// Any desktop platform, any mobile platform.
constexpr std::uint32_t kDesktopPlatforms = 0x3C;
constexpr std::uint32_t kMobilePlatforms = 0x1C0;

// The platform's device record; nothing but its lifetime.
class Device {
public:
    virtual ~Device() = default;
};

// The game's one interface to the operating system's services: file and
// folder choosers that run on a worker and answer on the main thread, the
// system's version level and name, the platform's name, the video memory and
// the user's folders. Reached through getInstance from the render settings,
// the client, the interface and the menus.
class Platform {
public:
    // What an open or save chooser answers.
    struct GetFileOpenDataOut {
        std::string path;  // "/" separators; empty when the user cancelled
        engine::Data data; // the chosen file's bytes when asked for; else empty
    };
    // One file type an open or save chooser offers: the name shown in its
    // type list and a wildcard pattern ("*.zip"; several joined by ";").
    struct FileFilter {
        FileFilter() = default;
        FileFilter(std::string description, std::string mask)
            : description(std::move(description)), mask(std::move(mask)) {}
        std::string description;
        std::string mask;
    };
    // An open or save chooser: the folder it shows first, its title, the
    // offered types in display order (the first preselected), the callback
    // that gets the answer on the main thread once the chooser closed, also
    // when the user cancelled, and whether the open chooser reads the chosen
    // file into the answer. The platform keeps its own copy.
    struct GetFileOpenDataIn {
        std::string initialFolder;
        std::string title;
        std::vector<FileFilter> filters;
        std::function<void(const GetFileOpenDataOut&)> callback;
        bool readContents = true;
    };
    // What a folder chooser answers.
    struct GetFolderOpenDataOut {
        std::string path; // "/" separators and a final "/"; empty when cancelled
    };

    // The singleton, made on first use (main thread); deleted by the main
    // scene when it leaves, after which the next call makes a new one.
    static Platform* getInstance();
    static void destroyInstance();

    virtual ~Platform();
    // Choosers: false, showing nothing, while one of the same kind is open;
    // otherwise true, and the request's completion runs on the main thread
    // with the answer.
    virtual bool getFileOpen(const GetFileOpenDataIn& request);
    virtual bool getFolderOpen(const FolderDialogRequest& request);
    virtual bool getFileSave(const GetFileOpenDataIn& request);
    // The system's version level (0 unsupported ... 6 the newest) and name.
    virtual std::int32_t getOSVersion();
    virtual std::string getOSVersionName();
    virtual std::string getPlatformName();
    // The video memory in kilobytes into `kilobytes`; the base leaves it.
    virtual void getVideoMemory(std::int32_t& kilobytes);
    // The user's folders, "/" separators, no final "/"; empty when none.
    virtual std::string getPicturesFolder() = 0;
    virtual std::string getDocumentsFolder() = 0;
    virtual std::string getDesktopFolder() = 0;
    // The PlatformFlag bits of the running platform.
    std::uint32_t getFlags() const { return flags_; }

protected:
    Platform(Device* device, std::uint32_t flags) : device_(device), flags_(flags) {}

private:
    Device* device_;
    std::uint32_t flags_;
};

} // namespace Tarnhold

struct FolderDialogRequest {
    std::string initialFolder;
    std::string title;
    std::function<void(const Tarnhold::Platform::GetFolderOpenDataOut&)> completion;
};

// System version levels.
constexpr std::int32_t kOSVersionUnsupported = 0;
// The lowest level at which the folder chooser is offered.
constexpr std::int32_t kOSVersionFolderChooser = 3;
constexpr std::int32_t kOSVersionNewest = 6;

// The machine identifier sent at login; "BAD_UNIQUE" when it cannot be read.
std::string GetMachineId();
// The identifier made from a system machine id: a keyed digest in the
// 8-4-4-4-12 form, so that the system's own id never leaves the machine.
std::string MachineIdFromSystemId(const std::string& systemMachineId);
// The screenshots folder, ending with "/": the pictures folder's subfolder
// named after the game, or the writable folder's "screenshots/".
std::string GetScreenshotsFolder();
// The default window size from the primary screen's size: the screen itself
// below 1280 pixels wide, 1280 x 720 up to 1920 wide, 1920 x 1080 above.
void GetDefaultWindowSize(std::int32_t& width, std::int32_t& height);
// Where the primary screen's size comes from: false when it is not known.
// The default asks the X display; the window layer or a test may replace it.
using PrimaryScreenSizeSource = std::function<bool(std::int32_t& width, std::int32_t& height)>;
void SetPrimaryScreenSizeSource(PrimaryScreenSizeSource source);
// The primary screen's size in pixels from that source; false when unknown.
bool GetPrimaryScreenSize(std::int32_t& width, std::int32_t& height);
// The running kernel's version as "major.minor.patch"; empty when unknown.
std::string GetKernelVersionText();
