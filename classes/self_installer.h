#pragma once

#include "classes/installer_resources.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The game's executable installs itself. Each start as the game calls
// InstallSelf before the first scene: when this copy is newer than the
// installed one it copies itself into a fresh version folder below the bin
// folder of the writable folder ("bin/v4-0-10-N/tarnhold"), unpacks its
// archive there, records the installer's tag, writes the version file,
// creates the shortcuts (first install) or re-points the existing ones, and
// removes the folders of other versions. The process then goes on as the game
// from wherever it was started; the shortcuts start the installed copy next
// time. Every step goes to the setup log.

// The installed executable's name in its version folder.
constexpr const char* kInstalledProgramName = "tarnhold";
constexpr const char* kVersionFileName = ".version";
constexpr const char* kReinstallMarkerName = ".app-data-reinstall";
constexpr const char* kReinstallMarkerText = "Yes";
// What the set-up data file holds when the executable carries no tag.
constexpr const char* kNoSetupData = "none";
// The folder of the bin folder that downloaded program updates wait in; the
// clean-up leaves it.
constexpr const char* kBinTmpFolderName = "tmp";
// Longest archive entry name, in bytes.
constexpr std::size_t kMaxInstallerEntryNameBytes = 511;

void InstallSelf();

// Unpacks a zip archive held in memory into `folder` (ending in "/"). True
// when every entry was written; an archive without entries succeeds. An entry
// name that is absolute, climbs out with "..", or is longer than
// kMaxInstallerEntryNameBytes fails the extraction, which stops at the first
// failure and leaves what it wrote.
bool ExtractZipFromMemory(const std::string& folder, const unsigned char* data, std::size_t size);

// The part of the path before its last "/" or "\"; the whole path when it
// has neither.
std::string GetParentPath(const std::string& path);

// "v4-0-10": the start of this version's folder names.
std::string VersionFolderPrefix();

// Stores the after-install action (InstallerAction with these values) for
// the update scene to run once.
void SetAfterInstallAction(bool firstInstall, std::int32_t major, std::int32_t minor, std::int32_t patch,
                           const std::string& setupData);
// Opens the maker's set-up page (first install) or update page with the
// previous version, the installer's tag in the query, and then brings the
// game window forward when there is one.
void InstallerAction(bool firstInstall, std::int32_t major, std::int32_t minor, std::int32_t patch,
                     const std::string& setupData);
// The page address InstallerAction opens.
std::string InstallerPageAddress(bool firstInstall, std::int32_t major, std::int32_t minor, std::int32_t patch,
                                 const std::string& setupData);

// What the installer asks of its surroundings, so that tests can run it on a
// small stand-in executable without waiting. An empty member keeps the real
// one.
struct SelfInstallerSeams {
    // The running executable's path.
    std::function<std::string()> programPath;
    // The archive the executable carries.
    std::function<InstallerResource()> resourceArchive;
    // Waits that let other instances and the file system let go of files.
    std::function<void(int milliseconds)> sleep;
};
void SetSelfInstallerSeams(SelfInstallerSeams seams);
