#pragma once

#include <cstddef>
#include <string>

// Files that no other user may read, write or run: a downloaded program is
// written here before its signature has been checked, and made runnable for
// its owner only after that.
namespace os {

// Writes the bytes to a new file of mode 0600, replacing a file already
// there; a symbolic link at the path is refused, never followed. False when
// the file cannot be made or written in full.
bool writeOwnerOnlyFile(const std::string& path, const void* data, std::size_t size);
// Sets the mode of an existing file to 0700.
bool makeOwnerOnlyExecutable(const std::string& path);
// Writes every byte to an open descriptor, resuming after interruptions;
// false when the descriptor takes no more.
bool writeAllToDescriptor(int descriptor, const void* data, std::size_t size);

} // namespace os
