/*
 * Wraps one dlopen handle and turns a failed load into a false result with the reason kept.
 */
#include "os/shared_library.h"

#include "os/folders.h"

#include <dlfcn.h>

namespace os {

SharedLibrary::~SharedLibrary() {
    if (!keep_) {
        close();
    }
}

bool SharedLibrary::open(const std::string& path) {
    // The old library goes first, even when the new one then fails to load.
    close();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "unknown";
        return false;
    }
    error_.clear();
    return true;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void SharedLibrary::close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

bool openBesideExecutableOrSearch(SharedLibrary& library, const std::string& fileName) {
    const std::string executable = executableFile();
    const std::size_t slash = executable.rfind('/');
    // "/opt/app/run" gives the folder "/opt/app/"; a failed load falls through to the system's
    // search.
    if (slash != std::string::npos && library.open(executable.substr(0, slash + 1) + fileName)) {
        return true;
    }
    return library.open(fileName);
}

} // namespace os
