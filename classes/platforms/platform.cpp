/*
 * Holds the process's one Platform object and the base class's fallback answers, where choosers
 * refuse, the system level is unsupported and the version name is empty. getInstance builds a
 * PlatformLinux on first use, and destroyInstance deletes it through the same slot. No lock guards
 * that slot, so both calls belong on one thread.
 */
#include "classes/platforms/platform.h"

#include "classes/common/runtime_assert.h"
#include "classes/platforms/platform_linux.h"

#include <new>

namespace Tarnhold {

namespace {

constexpr const char* kPlatformName = "Windows";

Platform*& instanceSlot() {
    static Platform* instance = nullptr;
    return instance;
}

} // namespace

Platform* Platform::getInstance() {
    Platform*& instance = instanceSlot();
    if (instance == nullptr) {
        auto* device = new (std::nothrow) DeviceLinux();
        if (device == nullptr) {
            RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, "Tarnhold::Platform::Platform");
        }
        instance = new PlatformLinux(device);
    }
    return instance;
}

void Platform::destroyInstance() {
    Platform*& instance = instanceSlot();
    delete instance;
    // Without this reset the next getInstance would return the deleted object instead of making a
    // new one.
    instance = nullptr;
}

Platform::~Platform() {
    delete device_;
}

bool Platform::getFileOpen(const Platform::GetFileOpenDataIn&) {
    return false;
}

bool Platform::getFolderOpen(const FolderDialogRequest&) {
    return false;
}

bool Platform::getFileSave(const Platform::GetFileOpenDataIn&) {
    return false;
}

std::int32_t Platform::getOSVersion() {
    return kOSVersionUnsupported;
}

std::string Platform::getOSVersionName() {
    return {};
}

std::string Platform::getPlatformName() {
    return kPlatformName;
}

void Platform::getVideoMemory(std::int32_t&) {}

} // namespace Tarnhold
