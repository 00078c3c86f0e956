#include "os/dir_iterator.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Room that the listing needs after the folder path: "/" and at least one
// name character, as the record was sized for a pattern of two characters.
constexpr size_t kPatternChars = 2;

// Room that an entry's path needs beyond the folder path and the name: the
// "/" between them, the terminating NUL and one more, as the record was sized.
constexpr size_t kEntryPathExtraChars = 3;

bool isDirectoryMode(mode_t mode) {
    return S_ISDIR(mode);
}

bool isSpecialMode(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

bool isSpecialType(unsigned char type) {
    return type == DT_CHR || type == DT_BLK || type == DT_FIFO || type == DT_SOCK;
}

// Fills the type flags of an entry; d_type is trusted when the file system
// gives it, otherwise the entry is asked for its status.
void classifyEntry(DIR* handle, const dirent* entry, DirFindData* data) {
    data->isSymbolicLink = entry->d_type == DT_LNK;
    data->isDirectory = entry->d_type == DT_DIR;
    data->isSpecial = isSpecialType(entry->d_type);
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
        return;
    }
    struct stat status {};
    int folder = dirfd(handle);
    if (entry->d_type == DT_UNKNOWN && fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        data->isSymbolicLink = S_ISLNK(status.st_mode);
        data->isDirectory = isDirectoryMode(status.st_mode);
        data->isSpecial = isSpecialMode(status.st_mode);
    }
    if (data->isSymbolicLink && fstatat(folder, entry->d_name, &status, 0) == 0) {
        data->isDirectory = isDirectoryMode(status.st_mode);
        data->isSpecial = isSpecialMode(status.st_mode);
    }
}

// Reads the next entry into the record. Returns false at the end of the
// listing and on an error; errno tells them apart (0 at the end).
bool readEntry(DirIterator* dir) {
    errno = 0;
    const dirent* entry = readdir(dir->handle);
    if (entry == nullptr) {
        return false;
    }
    dir->findData = DirFindData{};
    // Names never exceed NAME_MAX bytes here; the cut only guards the record.
    size_t length = strnlen(entry->d_name, kDirNameMax - 1);
    std::memcpy(dir->findData.name, entry->d_name, length);
    dir->findData.name[length] = '\0';
    classifyEntry(dir->handle, entry, &dir->findData);
    return true;
}

void copyWithoutTrailingSlashes(char* target, const char* path, size_t length) {
    while (length > 1 && path[length - 1] == '/') {
        --length;
    }
    std::memcpy(target, path, length);
    target[length] = '\0';
}

} // namespace

int DirOpen(DirIterator* dir, const char* path) {
    DirClose(dir);
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    size_t length = std::strlen(path);
    if (length + kPatternChars >= static_cast<size_t>(kDirPathMax)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    copyWithoutTrailingSlashes(dir->path, path, length);
    dir->handle = opendir(dir->path);
    if (dir->handle == nullptr || !readEntry(dir)) {
        DirClose(dir);
        errno = ENOENT;
        return -1;
    }
    dir->hasNext = 1;
    return 0;
}

int DirReadFile(const DirIterator* dir, DirEntry* entry) {
    if (entry == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (dir->handle == nullptr) {
        errno = ENOENT;
        return -1;
    }
    const DirFindData& data = dir->findData;
    size_t pathLength = std::strlen(dir->path);
    size_t nameLength = strnlen(data.name, kDirNameMax);
    if (pathLength + nameLength + kEntryPathExtraChars >= static_cast<size_t>(kDirPathMax) ||
        nameLength >= static_cast<size_t>(kDirNameMax)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // The root's path is "/" already: no second separator.
    bool slash = pathLength == 0 || dir->path[pathLength - 1] != '/';
    std::memcpy(entry->path, dir->path, pathLength);
    if (slash) {
        entry->path[pathLength++] = '/';
    }
    std::memcpy(entry->path + pathLength, data.name, nameLength + 1);
    std::memcpy(entry->name, data.name, nameLength + 1);
    const char* dot = std::strrchr(entry->name, '.');
    entry->extensionOffset = static_cast<int32_t>(dot != nullptr ? dot + 1 - entry->name : nameLength);
    entry->isFolder = data.isDirectory ? 1 : 0;
    entry->isRegularFile = !data.isDirectory && !data.isSpecial ? 1 : 0;
    return 0;
}

int DirNext(DirIterator* dir) {
    if (dir->hasNext == 0 || dir->handle == nullptr) {
        errno = ENOENT;
        return -1;
    }
    if (readEntry(dir)) {
        return 0;
    }
    dir->hasNext = 0;
    if (errno != 0) {
        DirClose(dir);
        errno = EIO;
        return -1;
    }
    return 0;
}

void DirClose(DirIterator* dir) {
    std::memset(dir->path, 0, sizeof dir->path);
    dir->hasNext = 0;
    dir->fileCount = 0;
    std::free(dir->fileList);
    dir->fileList = nullptr;
    if (dir->handle != nullptr) {
        closedir(dir->handle);
        dir->handle = nullptr;
    }
    dir->findData = DirFindData{};
}
