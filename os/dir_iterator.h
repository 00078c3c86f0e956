#pragma once

#include <dirent.h>

#include <climits>
#include <cstdint>

// A small, allocation-free walk over the entries of one folder, reporting
// errors through the C library's errno. Paths are UTF-8 with "/"; on Linux
// "\" is an ordinary file-name character and is kept.
//
// Typical use: DirOpen; while hasNext: DirReadFile (or read findData),
// DirNext; DirClose. "." and ".." are reported like any other folder entry;
// callers skip them.

// Longest folder path the record holds, terminating NUL included.
constexpr int32_t kDirPathMax = PATH_MAX;
// Longest entry name the record holds, terminating NUL included.
constexpr int32_t kDirNameMax = NAME_MAX + 1;

// What the listing knows of the current entry.
struct DirFindData {
    // The entry is a folder, or a symbolic link whose target is one.
    bool isDirectory = false;
    // The entry itself is a symbolic link (whatever it points to).
    bool isSymbolicLink = false;
    // The entry (or what its link points to) is a device, pipe or socket.
    bool isSpecial = false;
    char name[kDirNameMax] = {};
};

struct DirIterator {
    // The folder, without trailing "/" (a lone "/" stays).
    char path[kDirPathMax] = {};
    // 1 while an entry is waiting in findData.
    int32_t hasNext = 0;
    // Kept for the record's users; the listing itself never fills the list.
    int32_t fileCount = 0;
    char* fileList = nullptr;
    // The running listing, or null when closed.
    DIR* handle = nullptr;
    DirFindData findData;
};

// One entry as DirReadFile hands it out.
struct DirEntry {
    // The folder path + "/" + name.
    char path[kDirPathMax] = {};
    char name[kDirNameMax] = {};
    // Where the extension starts in name: after its last "."; at the name's
    // end when it has none. An offset, so that a copied record stays right.
    int32_t extensionOffset = 0;
    // 1 when the entry is a folder (or a link to one).
    int32_t isFolder = 0;
    // 1 when the entry is neither a folder nor a device, pipe or socket.
    int32_t isRegularFile = 0;

    const char* extension() const { return name + extensionOffset; }
};

// Opens the folder and reads its first entry into findData. Returns 0, or -1
// with errno EINVAL (null or empty path), ENAMETOOLONG (the path does not fit
// the record) or ENOENT (the folder cannot be listed).
int DirOpen(DirIterator* dir, const char* path);

// Copies the current entry into `entry`. Returns 0, or -1 with errno EINVAL
// (null entry), ENOENT (no running listing) or ENAMETOOLONG (the entry's path
// does not fit the record).
int DirReadFile(const DirIterator* dir, DirEntry* entry);

// Moves to the next entry. Returns 0 (hasNext is 0 past the last entry), or -1
// with errno ENOENT (nothing was waiting) or EIO (the listing failed; the
// record is then closed).
int DirNext(DirIterator* dir);

// Ends the listing and clears the record; safe on a closed record.
void DirClose(DirIterator* dir);
