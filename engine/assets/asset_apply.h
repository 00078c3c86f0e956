#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::extension {

// What applying a finished update needs: both folders (with their trailing
// "/") and the storage-relative paths of removed assets.
struct ApplyPlan {
    std::string storagePath;
    std::string tempStoragePath;
    std::vector<std::string> deletedPaths;
};

// Files listed and files handled; written by the applying thread, read by the
// main thread without a lock.
struct ApplyProgress {
    std::atomic<std::int32_t> total{0};
    std::atomic<std::int32_t> done{0};
};

// Renames "project.manifest.temp" in the temporary folder to
// "project.manifest" and moves every file of the temporary folder into the
// storage folder, each with an atomic replace (a target is never removed
// first). The manifest moves last and only when every asset is in place, so a
// failed apply never leaves a manifest that claims files the folder does not
// hold: the manifest then goes back under its temporary name and the
// temporary folder stays for the next run. Only after a full success are the
// temporary folder and the removed assets deleted. Any thread; false when
// anything failed to move.
bool applyTemporaryFolder(const ApplyPlan& plan, ApplyProgress* progress);

} // namespace engine::extension
