#include "classes/platforms/platform_linux.h"

#include "classes/platforms/file_chooser.h"
#include "engine/platform/configuration.h"
#include "engine/platform/file_utils.h"
#include "os/system_info.h"
#include "os/user_folders.h"

#include <GL/gl.h>

namespace Tarnhold {

namespace {

constexpr const char* kPlatformName = "Linux";
constexpr const char* kUnsupportedName = "UnsupportedOS";
constexpr const char* kNvxMemoryInfo = "GL_NVX_gpu_memory_info";
// GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, in kilobytes.
constexpr GLenum kNvxTotalAvailableMemory = 0x9048;

// A user folder, made when missing; empty when the system has none.
std::string madeUserFolder(os::UserFolder kind) {
    std::string folder = os::userFolder(kind);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!folder.empty() && files != nullptr && !files->directoryExists(folder)) {
        files->createDirectory(folder);
    }
    return folder;
}

std::int32_t queryVideoMemory() {
    bool nvx = engine::Configuration::getInstance()->hasGLExtension(kNvxMemoryInfo);
    GLint total = 0;
    if (nvx) {
        glGetIntegerv(kNvxTotalAvailableMemory, &total);
    }
    return VideoMemoryKilobytes(nvx, total);
}

} // namespace

std::int32_t OSVersionLevelFrom(const std::string& osReleaseText) {
    return os::osPrettyName(osReleaseText).empty() ? kOSVersionUnsupported : kOSVersionNewest;
}

std::string OSVersionNameFrom(std::int32_t level, const std::string& osReleaseText, const std::string& kernel) {
    if (level == kOSVersionUnsupported) {
        return kUnsupportedName;
    }
    std::string name = os::osPrettyName(osReleaseText);
    return kernel.empty() ? name : name + " " + kernel;
}

std::int32_t VideoMemoryKilobytes(bool hasNvxMemoryInfo, std::int32_t nvxTotalKilobytes) {
    return hasNvxMemoryInfo && nvxTotalKilobytes > 0 ? nvxTotalKilobytes : 0;
}

bool PlatformLinux::getFileOpen(const FileDialogRequest& request) {
    return StartFileChooser(ChooserKind::Open, request);
}

bool PlatformLinux::getFileSave(const FileDialogRequest& request) {
    return StartFileChooser(ChooserKind::Save, request);
}

bool PlatformLinux::getFolderOpen(const FolderDialogRequest& request) {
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
    // Asked once the GL context exists; the driver's answer does not change.
    static const std::int32_t memory = queryVideoMemory();
    kilobytes = memory;
}

std::string PlatformLinux::getPicturesFolder() {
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
