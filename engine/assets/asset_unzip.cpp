/*
 * Unpacks zip archives through minizip, read either from a file or from bytes held in memory, into
 * a root folder. The entry points settle that folder, open the archive and pass its handle to an
 * Unpacker, which walks the entries in archive order, checks each name, creates folders and copies
 * the data out block by block. The first failure stops the walk and is recorded in the caller's
 * UnzipError, while entries already written stay in place. An archive read from memory is reached
 * through a table of callbacks over a MemoryArchive, which has to outlive the minizip handle.
 */
#include "engine/assets/asset_unzip.h"

#include "engine/core/data.h"
#include "engine/core/string_utils.h"
#include "engine/platform/file_utils.h"
#include "os/file_system.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace engine::extension {

namespace {

// --- Reading an archive from memory ------------------------------------------------

struct MemoryArchive {
    // The whole archive, owned here; the callbacks read from it and leave it unchanged.
    std::vector<unsigned char> bytes;
    std::uint64_t position = 0;
};

// Hands the MemoryArchive back as the stream, so the file name given to minizip plays no part. The
// archive belongs to the caller, which is why memoryClose has nothing to free.
voidpf memoryOpen(voidpf opaque, const void*, int) {
    return opaque;
}

uLong memoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* archive = static_cast<MemoryArchive*>(stream);
    // Limiting the position to the size first keeps the unsigned subtraction from wrapping. With
    // 100 bytes and position 95, a request for 10 gets left = 5 and returns 5, a short read.
    std::uint64_t left = archive->bytes.size() - std::min<std::uint64_t>(archive->position, archive->bytes.size());
    uLong count = static_cast<uLong>(std::min<std::uint64_t>(left, size));
    if (count == 0) {
        return 0; // an empty archive has no bytes to copy from
    }
    std::memcpy(buffer, archive->bytes.data() + archive->position, count);
    archive->position += count;
    return count;
}

// Reports zero bytes written: the table needs a write callback, but the archive is only read.
uLong memoryWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T memoryTell(voidpf, voidpf stream) {
    return static_cast<MemoryArchive*>(stream)->position;
}

long memorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* archive = static_cast<MemoryArchive*>(stream);
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = archive->position;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        base = archive->bytes.size();
    } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
        return -1;
    }
    // Both comparisons avoid computing base + offset before it is known to fit. With 100 bytes,
    // seeking 20 on from position 90 gives 90 > 80 and is refused, leaving the position as it was;
    // seeking 0 from the end gives 100 and is accepted. The offset is unsigned, so seeks only go
    // forward from their base.
    if (offset > archive->bytes.size() || base > archive->bytes.size() - offset) {
        return -1;
    }
    archive->position = base + offset;
    return 0;
}

int memoryClose(voidpf, voidpf) {
    return 0;
}

int memoryError(voidpf, voidpf) {
    return 0;
}

// The table holds a raw pointer to the archive, so the archive must stay at its address until the
// handle opened with this table is closed.
zlib_filefunc64_def memoryFunctions(MemoryArchive* archive) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = memoryOpen;
    functions.zread_file = memoryRead;
    functions.zwrite_file = memoryWrite;
    functions.ztell64_file = memoryTell;
    functions.zseek64_file = memorySeek;
    functions.zclose_file = memoryClose;
    functions.zerror_file = memoryError;
    functions.opaque = archive;
    return functions;
}

// --- Paths ----------------------------------------------------------------------------

std::string folderPart(const std::string& path) {
    // "a/b.zip" gives "a/", keeping the separator so an entry name can be appended directly. A
    // path without a separator comes back whole, which is why decompress tests for that case
    // before calling.
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

// True when the root or any level of name below it is a symbolic link, which
// would carry a write elsewhere.
bool passesThroughLink(const std::string& root, const std::string& name) {
    // With root "out/" and name "a/b.txt" the paths tested are "out/a" and then "out/a/b.txt", so
    // an existing link in the place of the file itself is caught as well.
    std::string path = root;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::size_t end = slash == std::string::npos ? name.size() : slash;
        // Empty segments, from a doubled or trailing slash, add nothing to the path and are
        // skipped.
        if (end > start) {
            path += name.substr(start, end - start);
            if (os::linkStatus(path).kind == os::FileKind::SymbolicLink) {
                return true;
            }
            path += "/";
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return false;
}

// --- Unpacking -------------------------------------------------------------------------

class Unpacker {
public:
    // The name limit can only be lowered: unpackCurrent reads names into a buffer sized by
    // kMaxUnzipNameBytes. The error pointer is written without a check and must not be null.
    Unpacker(std::string rootPath, UnzipError* error, std::size_t maxNameBytes = kMaxUnzipNameBytes)
        : root_(std::move(rootPath)), error_(error), maxNameBytes_(std::min(maxNameBytes, kMaxUnzipNameBytes)) {}

    // Returns false so that a caller can record the error and leave in one statement. A later call
    // replaces an earlier error, so code that goes on after a failure has to guard against calling
    // it again.
    bool fail(UnzipErrorKind kind, std::string message, std::int32_t internal = 0) {
        error_->kind = kind;
        error_->message = std::move(message);
        error_->internalCode = internal;
        return false;
    }

    // Relies on the handle standing on its first entry, as minizip leaves it after opening. Zero
    // entries succeed without touching the handle.
    bool unpackEntries(unzFile zip, std::uint64_t entries, UnzipProgress* progress) {
        for (std::uint64_t index = 0; index < entries; ++index) {
            if (!unpackCurrent(zip)) {
                return false;
            }
            // Moving on after the last entry would return minizip's end-of-list code and be taken
            // for a failure.
            if (index + 1 < entries) {
                int result = unzGoToNextFile(zip);
                if (result != UNZ_OK) {
                    return fail(UnzipErrorKind::NEXT_ENTRY, "Can not read next file for decompressing", result);
                }
            }
            if (progress != nullptr) {
                progress->done.fetch_add(1);
                // Counted apart from the shared progress, so the caller can later take back
                // exactly what this archive added.
                ++doneHere_;
            }
        }
        return true;
    }

    std::int32_t doneHere() const { return doneHere_; }

private:
    bool unpackCurrent(unzFile zip) {
        unz_file_info64 info{};
        char name[kMaxUnzipNameBytes + 1] = {};
        int result = unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        if (result != UNZ_OK) {
            return fail(UnzipErrorKind::READ_INFO, "Can not read compressed file info", result);
        }
        // The stored length is capped at the buffer size, so an overlong name is cut here and then
        // refused by the length test below.
        std::string entry(name, std::min<std::size_t>(info.size_filename, kMaxUnzipNameBytes));
        // Comparing strlen with the stored length finds an embedded NUL: a 7-byte name with a NUL
        // at index 5 has strlen 5 and is refused. The link test comes last because it queries the
        // file system, and then only for names that passed the text checks.
        if (info.size_filename >= maxNameBytes_ || std::strlen(name) != entry.size() || !isSafeEntryName(entry) ||
            passesThroughLink(root_, entry)) {
            return fail(UnzipErrorKind::EXTRACT_ENTRY, formatString("Can not extract file %s", entry.c_str()));
        }
        std::string fullPath = root_ + entry;
        // A trailing slash marks a folder entry. back() is valid because isSafeEntryName has
        // already refused empty names.
        if (entry.back() == '/') {
            if (!FileUtils::getInstance()->createDirectory(folderPart(fullPath))) {
                return fail(UnzipErrorKind::CREATE_DIRECTORY_ENTRY,
                            formatString("Can not create directory %s", fullPath.c_str()));
            }
            return true;
        }
        return extractFile(zip, entry, fullPath, info.uncompressed_size);
    }

    bool extractFile(unzFile zip, const std::string& entry, const std::string& fullPath, std::uint64_t declared) {
        FileUtils* files = FileUtils::getInstance();
        std::string folder = folderPart(fullPath);
        // Archives need not list a folder before the files in it, so the parent is created on
        // demand.
        if (!files->directoryExists(folder) && !files->createDirectory(folder)) {
            return fail(UnzipErrorKind::CREATE_DIRECTORY,
                        formatString("Can not create directory %s", fullPath.c_str()));
        }
        // Opened before the output file, so an entry that minizip cannot open neither creates nor
        // truncates anything on disk.
        int result = unzOpenCurrentFile(zip);
        if (result != UNZ_OK) {
            return fail(UnzipErrorKind::EXTRACT_ENTRY, formatString("Can not extract file %s", entry.c_str()), result);
        }
        const std::string path = files->toFopenPath(fullPath);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            // errno is saved first because closing the entry may overwrite it.
            const int openError = errno;
            unzCloseCurrentFile(zip);
            return fail(UnzipErrorKind::CREATE_FILE, formatString("Can not create file %s", entry.c_str()), openError);
        }
        bool ok = copyTo(zip, entry, out, declared);
        // The checksum is compared when the entry is closed: data that does not
        // match what the archive declares is no file of it.
        const int closed = unzCloseCurrentFile(zip);
        if (ok && closed != UNZ_OK) {
            ok = fail(UnzipErrorKind::READ_ENTRY, formatString("Can not read compressed file %s", entry.c_str()),
                      closed);
        }
        // The file is closed whatever happened before, and closing flushes buffered data, so a
        // full disk may show only here. The test of ok keeps an earlier error from being replaced.
        if (std::fclose(out) != 0 && ok) {
            ok = fail(UnzipErrorKind::WRITE_FILE, formatString("Can not write uncompressed file %s", entry.c_str()),
                      errno);
        }
        if (!ok) {
            // Nothing half-written stays behind in the folder.
            std::remove(path.c_str());
        }
        return ok;
    }

    // Copies at most the size the archive declares for the entry; an entry
    // whose data inflates past it, or ends short of it, fails.
    bool copyTo(unzFile zip, const std::string& entry, std::FILE* out, std::uint64_t declared) {
        std::vector<char> block(kUnzipBlockBytes);
        std::uint64_t written = 0;
        while (true) {
            int read = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
            if (read < 0) {
                return fail(UnzipErrorKind::READ_ENTRY, formatString("Can not read compressed file %s", entry.c_str()),
                            read);
            }
            if (read == 0) {
                break;
            }
            // written never exceeds declared, so the subtraction cannot wrap. For a declared size
            // of 100000, a first read of 65536 leaves 34464; a second read of 34465 fails before
            // any of that block is written.
            if (static_cast<std::uint64_t>(read) > declared - written) {
                return fail(UnzipErrorKind::READ_ENTRY, formatString("Can not read compressed file %s", entry.c_str()),
                            UNZ_BADZIPFILE);
            }
            if (std::fwrite(block.data(), 1, static_cast<std::size_t>(read), out) != static_cast<std::size_t>(read)) {
                return fail(UnzipErrorKind::WRITE_FILE,
                            formatString("Can not write uncompressed file %s", entry.c_str()), errno);
            }
            written += static_cast<std::uint64_t>(read);
        }
        if (written != declared) {
            return fail(UnzipErrorKind::READ_ENTRY, formatString("Can not read compressed file %s", entry.c_str()),
                        UNZ_BADZIPFILE);
        }
        return true;
    }

    std::string root_;
    UnzipError* error_;
    std::size_t maxNameBytes_;
    std::int32_t doneHere_ = 0;
};

// Opens the archive from memory when it is small enough (then, unless it is
// to be kept, its file is no longer needed and goes), else from its file.
// Null when neither works.
unzFile openArchive(const std::string& zipPath, bool keepArchive, MemoryArchive* memory,
                    zlib_filefunc64_def* functions) {
    FileUtils* files = FileUtils::getInstance();
    os::FileStatus status = os::fileStatus(files->toFopenPath(zipPath));
    // Only a regular, non-empty file strictly below the limit is loaded; a file of exactly 64 MiB
    // is unpacked from disk.
    if (status.kind == os::FileKind::Regular && status.size > 0 &&
        status.size < static_cast<std::uint64_t>(kUnzipFromMemoryBelowBytes)) {
        Data data = files->getDataFromFile(zipPath);
        // A short read, or a file whose size changed in between, is not used; the archive is then
        // opened from disk instead.
        if (!data.isNull() && static_cast<std::uint64_t>(data.getSize()) == status.size) {
            memory->bytes.assign(data.getBytes(), data.getBytes() + data.getSize());
            *functions = memoryFunctions(memory);
            unzFile zip = unzOpen2_64("memory", functions);
            if (zip != nullptr) {
                // Removal waits until minizip has accepted the bytes, because the fallback below
                // still needs the file. A failed removal is tried once more and does not stop the
                // unpacking.
                if (!keepArchive && !files->removeFile(zipPath)) {
                    files->removeFile(zipPath);
                }
                return zip;
            }
        }
        memory->bytes = {};
    }
    return unzOpen64(files->toFopenPath(zipPath).c_str());
}

} // namespace

// Judges the text alone; links on disk are the concern of passesThroughLink.
bool isSafeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.size() >= kMaxUnzipNameBytes) {
        return false;
    }
    // The explicit length of 3 makes the NUL part of the searched set; without it the literal
    // would end before the NUL.
    if (name.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        std::size_t end = slash == std::string::npos ? name.size() : slash;
        // Only a whole segment counts: "a/../b" is refused, while "a..b" and "..." pass.
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

namespace {

// The end record of an archive without entries and nothing before it.
constexpr std::size_t kEndRecordBytes = 22;
constexpr unsigned char kEndRecordSignature[] = {'P', 'K', 5, 6};
constexpr std::size_t kEndRecordEntriesOffset = 10;

// The size test comes first, so the signature and the two bytes of the entry count are read only
// when they exist.
bool isEmptyArchive(const unsigned char* bytes, std::size_t size) {
    return size >= kEndRecordBytes && std::memcmp(bytes, kEndRecordSignature, sizeof kEndRecordSignature) == 0 &&
           bytes[kEndRecordEntriesOffset] == 0 && bytes[kEndRecordEntriesOffset + 1] == 0;
}

bool unpackArchive(const std::string& zipPath, const std::string& folder, bool keepArchive, UnzipError* error,
                   UnzipProgress* progress) {
    // Created before the checks so that its fail() can report them too.
    Unpacker unpacker(folder, error);
    if (folder.empty()) {
        return unpacker.fail(UnzipErrorKind::NO_ROOT_PATH, "No root path specified");
    }
    // Declared here and not in openArchive because the handle may read from them until unzClose.
    MemoryArchive memory;
    zlib_filefunc64_def functions{};
    unzFile zip = openArchive(zipPath, keepArchive, &memory, &functions);
    if (zip == nullptr) {
        return unpacker.fail(UnzipErrorKind::CANNOT_OPEN, "Can not open downloaded zip file");
    }
    unz_global_info64 global{};
    std::uint64_t entries = unzGetGlobalInfo64(zip, &global) == UNZ_OK ? global.number_entry : 0;
    // The counters are 32-bit, so a larger entry count is capped for display; the loop still runs
    // over the full count.
    auto counted =
        static_cast<std::int32_t>(std::min<std::uint64_t>(entries, std::numeric_limits<std::int32_t>::max()));
    if (progress != nullptr) {
        progress->total.fetch_add(counted);
    }
    bool ok = unpacker.unpackEntries(zip, entries, progress);
    // Archives can share one progress object, so each adds and removes only its own share. With
    // archives of 10 and 5 entries the total shows 15; when the first stops after 4 entries, total
    // drops by 10 and done by 4.
    if (progress != nullptr) {
        progress->total.fetch_sub(counted);
        progress->done.fetch_sub(unpacker.doneHere());
    }
    unzClose(zip);
    return ok;
}

} // namespace

bool decompress(const std::string& zipPath, UnzipError* error, UnzipProgress* progress) {
    // A bare file name has no folder part, so an empty folder is passed on and reported as
    // NO_ROOT_PATH.
    if (zipPath.find_first_of("/\\") == std::string::npos) {
        return unpackArchive(zipPath, {}, false, error, progress);
    }
    return unpackArchive(zipPath, folderPart(zipPath), false, error, progress);
}

bool decompressInto(const std::string& zipPath, const std::string& folder, UnzipError* error, UnzipProgress* progress) {
    // An empty folder stays empty and fails with NO_ROOT_PATH; adding a slash would turn it into
    // the file system root.
    const bool slashed = !folder.empty() && folder.back() == '/';
    return unpackArchive(zipPath, slashed || folder.empty() ? folder : folder + "/", true, error, progress);
}

bool decompressFromMemory(const unsigned char* bytes, std::size_t size, const std::string& folder,
                          std::size_t maxNameBytes, UnzipError* error) {
    Unpacker unpacker(folder, error, maxNameBytes);
    if (folder.empty()) {
        return unpacker.fail(UnzipErrorKind::NO_ROOT_PATH, "No root path specified");
    }
    // minizip takes an end record at the very start for a missing one, so an
    // archive of nothing but that record (no entries) is answered here.
    if (isEmptyArchive(bytes, size)) {
        return true;
    }
    MemoryArchive memory;
    // The input is copied, so the caller's buffer is left unchanged, at the cost of holding the
    // archive twice.
    memory.bytes.assign(bytes, bytes + size);
    zlib_filefunc64_def functions = memoryFunctions(&memory);
    unzFile zip = unzOpen2_64("memory", &functions);
    if (zip == nullptr) {
        return unpacker.fail(UnzipErrorKind::CANNOT_OPEN, "Can not open the archive in memory");
    }
    unz_global_info64 global{};
    int result = unzGetGlobalInfo64(zip, &global);
    bool ok = result == UNZ_OK ? unpacker.unpackEntries(zip, global.number_entry, nullptr)
                               : unpacker.fail(UnzipErrorKind::READ_INFO, "Can not read the archive's info", result);
    unzClose(zip);
    return ok;
}

} // namespace engine::extension
