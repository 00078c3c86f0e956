#pragma once

#include <cstddef>

// The zip archive that the executable carries (linked in as data): the files
// the installer unpacks into each version folder, the launcher's icons below
// "icons/" and the optional tool libraries a build provides.
struct InstallerResource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

InstallerResource GetInstallerResourceArchive();
