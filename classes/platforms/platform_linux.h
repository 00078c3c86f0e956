#pragma once

#include "classes/platforms/platform.h"

#include <cstdint>
#include <string>

namespace Tarnhold {

class DeviceLinux : public Device {};

// The platform services on Linux: choosers through the desktop's helper,
// the system's facts from os-release and the kernel, video memory as the
// engine's configuration read it from the GL driver, the user's folders by
// the freedesktop convention.
class PlatformLinux : public Platform {
public:
    explicit PlatformLinux(Device* device) : Platform(device, kPlatformDesktop | kPlatformLinux) {}

    bool getFileOpen(const GetFileOpenDataIn& request) override;
    bool getFolderOpen(const FolderDialogRequest& request) override;
    bool getFileSave(const GetFileOpenDataIn& request) override;
    std::int32_t getOSVersion() override;
    std::string getOSVersionName() override;
    std::string getPlatformName() override;
    void getVideoMemory(std::int32_t& kilobytes) override;
    std::string getPicturesFolder() override;
    std::string getDocumentsFolder() override;
    std::string getDesktopFolder() override;
};

// The level of a system from its os-release text: the newest level for a
// system that names itself, unsupported when nothing can be read.
std::int32_t OSVersionLevelFrom(const std::string& osReleaseText);
// The name of a level for a system: "UnsupportedOS" for level 0, else the
// system's name and the kernel version.
std::string OSVersionNameFrom(std::int32_t level, const std::string& osReleaseText, const std::string& kernel);

} // namespace Tarnhold
