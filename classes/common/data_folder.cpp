/*
 * Decides whether a folder may be deleted whole, and deletes it. MakeDataFolder leaves the marker
 * file that the removal checks look for later. A removal passes its path through mayRemove, which
 * compares normalised path text and stops at the first test that fails, giving that test's reason.
 * removeIf then acts on the verdict, either deleting the folder or logging the reason.
 */
#include "classes/common/data_folder.h"

#include "engine/core/log.h"
#include "engine/platform/file_utils.h"
#include "os/file_system.h"
#include "os/folders.h"
#include "os/user_folders.h"

namespace {

// The path without repeated or final "/", so that "/home/u//" and "/home/u"
// compare equal; "/" for the root. Empty for a relative path or one with "."
// or ".." segments, whose target cannot be told from the text.
std::string normalFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return {};
    }
    std::string normal;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") {
            return {};
        }
        // Leading and doubled slashes give empty segments, which are skipped: "/home//u/" splits
        // into "", "home", "" and "u", and becomes "/home/u".
        if (!segment.empty()) {
            normal += "/" + segment;
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    // Nothing collected means the path held only slashes, which is the root. The empty string
    // stays reserved for paths that were turned down.
    return normal.empty() ? "/" : normal;
}

// True when `inner` is `outer` or lies below it (both normal).
bool isWithin(const std::string& inner, const std::string& outer) {
    // The root needs its own case because its text already ends in "/": the test below would look
    // for a slash at index 1 of "/home" and find "h".
    if (outer == "/") {
        return true;
    }
    // The character after the shared prefix must be a slash, otherwise "/data/game2" would count
    // as lying below "/data/game". The size test keeps that index inside the string.
    return inner == outer ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/');
}

// Returns false in every case, so that a check can record its reason and fail in one statement.
bool refuse(std::string* why, std::string reason) {
    if (why != nullptr) {
        *why = std::move(reason);
    }
    return false;
}

} // namespace

bool MakeDataFolder(const std::string& folder) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Must be read before the folder is created, since afterwards it exists either way. A folder
    // that was already there gets no mark, so its earlier contents are not taken for the game's
    // own.
    const bool existed = files->directoryExists(folder);
    if (!files->createDirectory(folder)) {
        return false;
    }
    if (!existed) {
        std::string path = folder;
        if (path.back() != '/') {
            path += '/';
        }
        files->writeStringToFile("", path + kDataFolderMarkerFile);
    }
    return true;
}

std::vector<std::string> ProtectedFolders() {
    std::vector<std::string> folders = {os::homeFolder(), os::currentFolder(),
                                        engine::FileUtils::getInstance()->getWritablePath()};
    for (os::UserFolder user : {os::UserFolder::Desktop, os::UserFolder::Documents, os::UserFolder::Pictures}) {
        folders.push_back(os::userFolder(user));
    }
    return folders;
}

namespace {

// The checks of IsRemovableDataFolder; without `needMark` a folder outside
// the writable folder need not carry the mark (the temporary twin of a
// folder that does).
bool mayRemove(const std::string& folder, const std::string& writableFolder,
               const std::vector<std::string>& protectedFolders, bool needMark, std::string* why) {
    const std::string normal = normalFolder(folder);
    if (normal.empty()) {
        return refuse(why, "not a plain absolute path");
    }
    if (normal == "/") {
        return refuse(why, "the root folder");
    }
    const std::string writable = normalFolder(writableFolder);
    for (const std::string& kept : protectedFolders) {
        // With "/home/u" kept, both "/home/u" and "/home" are refused, while "/home/u/game" goes
        // on to the later checks.
        const std::string keptNormal = normalFolder(kept);
        // A folder above a kept one would take it along.
        if (!keptNormal.empty() && isWithin(keptNormal, normal)) {
            return refuse(why, "holds " + keptNormal);
        }
    }
    // Tested apart from the list because a caller can pass protected folders that leave the
    // writable folder out.
    if (!writable.empty() && isWithin(writable, normal)) {
        return refuse(why, "holds the writable folder");
    }
    if (os::linkStatus(normal).kind == os::FileKind::SymbolicLink) {
        return refuse(why, "a symbolic link");
    }
    // The writable folder itself was refused above, so only folders strictly below it get here as
    // true, and those need no marker.
    const bool belowWritable = !writable.empty() && isWithin(normal, writable);
    if (needMark && !belowWritable &&
        !engine::FileUtils::getInstance()->fileExists(normal + "/" + kDataFolderMarkerFile)) {
        return refuse(why, "not a folder the game made");
    }
    return true;
}

// Takes a finished verdict instead of judging the folder itself, so that RemoveDataFolderWithTwin
// can judge two folders before the first one is deleted.
bool removeIf(bool allowed, const std::string& folder, const std::string& why) {
    if (!allowed) {
        engine::log("data folder %s kept: %s", folder.c_str(), why.c_str());
        return false;
    }
    return engine::FileUtils::getInstance()->removeDirectory(folder);
}

} // namespace

bool IsRemovableDataFolder(const std::string& folder, const std::string& writableFolder,
                           const std::vector<std::string>& protectedFolders, std::string* why) {
    return mayRemove(folder, writableFolder, protectedFolders, true, why);
}

bool IsRemovableDataFolder(const std::string& folder, std::string* why) {
    return IsRemovableDataFolder(folder, engine::FileUtils::getInstance()->getWritablePath(), ProtectedFolders(), why);
}

bool RemoveDataFolder(const std::string& folder) {
    if (!engine::FileUtils::getInstance()->directoryExists(folder)) {
        return true;
    }
    std::string why;
    return removeIf(IsRemovableDataFolder(folder, &why), folder, why);
}

bool RemoveDataFolderWithTwin(const std::string& folder, const std::string& twin) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string writable = files->getWritablePath();
    const std::vector<std::string> kept = ProtectedFolders();
    std::string why;
    const bool folderAllowed = mayRemove(folder, writable, kept, true, &why);
    std::string twinWhy;
    // The twin is excused from the marker only when the main folder passed. If that one was
    // refused, the twin must carry a marker or lie below the writable folder to go.
    const bool twinAllowed = mayRemove(twin, writable, kept, !folderAllowed, &twinWhy);
    bool removed = !files->directoryExists(folder) || removeIf(folderAllowed, folder, why);
    // The earlier result stands last in the condition so that the twin is still handled when the
    // main folder was kept or could not be removed.
    return (!files->directoryExists(twin) || removeIf(twinAllowed, twin, twinWhy)) && removed;
}
