#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The file operations the engine needs of the system, on POSIX. Paths are
// UTF-8 with "/"; relative paths are taken from the process's current folder.
namespace os {

enum class FileKind {
    Missing, // nothing there, or its status cannot be read
    Regular,
    Directory,
    Other,        // devices, pipes, sockets
    SymbolicLink, // only from linkStatus
};

struct FileStatus {
    FileKind kind = FileKind::Missing;
    uint64_t size = 0; // bytes; meaningful for regular files
};

// Status of what the path names, following symbolic links.
FileStatus fileStatus(const std::string& path);
// Status of the path itself: a symbolic link is reported as one.
FileStatus linkStatus(const std::string& path);
// Status of an open file.
FileStatus openFileStatus(std::FILE* file);

// Opens a file for reading in binary mode, or null. Opening never blocks on a
// pipe without a writer.
std::FILE* openFileForReading(const std::string& path);

// Creates one folder level. True when it was created or a folder already
// stands there.
bool makeDirectory(const std::string& path);
// Removes a file or a symbolic link (never what the link points to).
bool removeFile(const std::string& path);
// Removes an empty folder.
bool removeEmptyDirectory(const std::string& path);
// Moves a file to a new name, replacing an existing target in one step: a
// failure leaves both the source and the old target as they were.
bool replaceFile(const std::string& oldPath, const std::string& newPath);
// Copies a regular file's bytes and permission bits to `target`, replacing an
// existing target in one step (a running program's file can be replaced
// under it). A failure leaves no partial target.
bool copyFile(const std::string& source, const std::string& target);

} // namespace os
