/*
 * Answers the platform questions on Linux by passing each one to the chooser code, the os helpers
 * or the engine configuration. The version level comes from the os-release text and decides both
 * the version name and whether a folder chooser is offered. Level, name and user folders are
 * worked out at the first call and kept in function statics, so a later change in the system is
 * not seen until the program restarts.
 */
#include "classes/platforms/platform_linux.h"

#include "classes/platforms/file_chooser.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "os/system_info.h"
#include "os/user_folders.h"

namespace Tarnhold {

namespace {

constexpr const char* kPlatformName = "Linux";
constexpr const char* kUnsupportedName = "UnsupportedOS";

// A user folder, made when missing; empty when the system has none.
std::string madeUserFolder(os::UserFolder kind) {
    std::string folder = os::userFolder(kind);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!folder.empty() && files != nullptr && !files->directoryExists(folder)) {
        // The result is not looked at: the path is returned even when the folder could not be
        // made.
        files->createDirectory(folder);
    }
    return folder;
}

} // namespace

std::int32_t OSVersionLevelFrom(const std::string& osReleaseText) {
    // Only the two ends of the scale come out, 0 or 6, so a system that names itself passes any
    // level test in between.
    return os::osPrettyName(osReleaseText).empty() ? kOSVersionUnsupported : kOSVersionNewest;
}

std::string OSVersionNameFrom(std::int32_t level, const std::string& osReleaseText, const std::string& kernel) {
    if (level == kOSVersionUnsupported) {
        return kUnsupportedName;
    }
    std::string name = os::osPrettyName(osReleaseText);
    return kernel.empty() ? name : name + " " + kernel;
}

bool PlatformLinux::getFileOpen(const GetFileOpenDataIn& request) {
    return StartFileChooser(ChooserKind::Open, request);
}

bool PlatformLinux::getFileSave(const GetFileOpenDataIn& request) {
    return StartFileChooser(ChooserKind::Save, request);
}

bool PlatformLinux::getFolderOpen(const FolderDialogRequest& request) {
    // With level 6 against the threshold of 3 the chooser is offered; with level 0 the request
    // still goes on, with supported false, so that its completion is answered with an empty path.
    return StartFolderChooser(request, getOSVersion() >= kOSVersionFolderChooser);
}

std::int32_t PlatformLinux::getOSVersion() {
    static const std::int32_t level = OSVersionLevelFrom(os::readOsRelease());
    return level;
}

std::string PlatformLinux::getOSVersionName() {
    static const std::string name = OSVersionNameFrom(getOSVersion(), os::readOsRelease(), GetKernelVersionText());
    return name;
}

std::string PlatformLinux::getPlatformName() {
    return kPlatformName;
}

void PlatformLinux::getVideoMemory(std::int32_t& kilobytes) {
    // The configuration reads it with the GL facts once the context exists.
    kilobytes = engine::Configuration::getInstance()->getVideoMemoryKilobytes();
}

std::string PlatformLinux::getPicturesFolder() {
    // An empty answer is kept too, and a folder deleted during the run is not made again here.
    static const std::string folder = madeUserFolder(os::UserFolder::Pictures);
    return folder;
}

std::string PlatformLinux::getDocumentsFolder() {
    static const std::string folder = madeUserFolder(os::UserFolder::Documents);
    return folder;
}

std::string PlatformLinux::getDesktopFolder() {
    static const std::string folder = madeUserFolder(os::UserFolder::Desktop);
    return folder;
}

} // namespace Tarnhold
