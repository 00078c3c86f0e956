/*
 * Moves the contents of a temporary folder into the storage folder, then deletes the files the
 * plan lists as deleted. The manifest goes last, so storage receives the new one only when no
 * other move has failed. After a failed move, entries already moved stay in storage and the
 * temporary folder is kept for another run.
 */
#include "engine/assets/asset_apply.h"

#include "engine/core/log.h"
#include "engine/platform/file_utils.h"

namespace engine::extension {

namespace {

constexpr const char* kTempManifestFilename = "project.manifest.temp";
constexpr const char* kManifestFilename = "project.manifest";

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Moves every entry but the manifest; returns the number that failed.
std::size_t moveEntries(const ApplyPlan& plan, const std::vector<std::string>& entries, ApplyProgress* progress) {
    FileUtils* files = FileUtils::getInstance();
    const std::string& temp = plan.tempStoragePath;
    const std::string manifestEntry = temp + kManifestFilename;
    std::size_t failures = 0;
    for (const std::string& entry : entries) {
        if (entry.rfind(temp, 0) != 0 || entry == manifestEntry) {
            continue;
        }
        // Plain joining, so both folder paths need their trailing slash: with temp "/s/t/" and
        // storage "/s/", "/s/t/a.png" becomes "/s/a.png".
        std::string target = plan.storagePath + entry.substr(temp.size());
        // An entry ending in a slash is a directory: it is created in storage, and the original
        // goes when the temporary folder is removed.
        bool ok = endsWith(entry, "/") ? files->createDirectory(target) : files->renameFile(entry, target);
        if (!ok) {
            log("AssetsManagerEx: could not move %s into place", entry.c_str());
            ++failures;
        }
        // Failed entries count too.
        progress->done.fetch_add(1);
    }
    return failures;
}

void removeDeletedAssets(const ApplyPlan& plan) {
    FileUtils* files = FileUtils::getInstance();
    for (const std::string& path : plan.deletedPaths) {
        std::string target = plan.storagePath + path;
        if (files->fileExists(target)) {
            files->removeFile(target);
        }
    }
}

} // namespace

bool applyTemporaryFolder(const ApplyPlan& plan, ApplyProgress* progress) {
    FileUtils* files = FileUtils::getInstance();
    const std::string& temp = plan.tempStoragePath;
    // Done before the listing, so that the manifest appears under the name moveEntries skips.
    if (!files->renameFile(temp, kTempManifestFilename, kManifestFilename)) {
        log("AssetsManagerEx: could not rename the temporary manifest in %s", temp.c_str());
        return false;
    }
    std::vector<std::string> entries;
    files->listFilesRecursively(temp, &entries);
    progress->total = static_cast<std::int32_t>(entries.size());
    std::size_t failures = moveEntries(plan, entries, progress);
    if (failures == 0 && !files->renameFile(temp + kManifestFilename, plan.storagePath + kManifestFilename)) {
        log("AssetsManagerEx: could not move the new manifest into %s", plan.storagePath.c_str());
        ++failures;
    }
    // Stands for the manifest, which the loop left out: of 5 entries it counts 4, and this is the
    // fifth.
    progress->done.fetch_add(1);
    if (failures > 0) {
        // Back under its temporary name, so the next run resumes from it.
        files->renameFile(temp, kManifestFilename, kTempManifestFilename);
        return false;
    }
    files->removeDirectory(temp);
    // Reached only on success, so a failed run deletes none of these.
    removeDeletedAssets(plan);
    return true;
}

} // namespace engine::extension
