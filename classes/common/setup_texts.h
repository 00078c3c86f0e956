/*
 * Numbers the launcher's setup messages and web addresses, so that callers pass an id and
 * GetSetupText finds the wording. The two enums share one range of numbers, pages first and
 * messages from 9 on. SetupLog::Write uses the text it looks up as a printf format, so the
 * conversions in a text must agree with the arguments passed beside its id in number, order and
 * type. An id without a text yields "error_text", which holds no conversion, so the line is still
 * written and its arguments are ignored.
 */
#pragma once

#include <cstdint>

// The numbered texts of the launcher's setup log and its boxes, and the
// addresses of the maker's web pages (ids 0 to 8).

enum SetupWebPage : std::int32_t {
    // The values are written out because they are the keys of the lookup: a page inserted between
    // two others must not renumber those after it.
    kWebPageSite = 0,
    kWebPageWiki = 1,
    kWebPageBuyRegls = 2,
    kWebPageSetupHelp = 3,
    kWebPageUpdateHelp = 4,
    kWebPageErrorHelp = 5,
    kWebPageUninstallHelp = 6,
    kWebPageAppUpdateHelp = 7,
    kWebPageDataSetupHelp = 8,
};

// Ids of the texts that this part of the launcher writes or shows.
enum SetupTextId : std::int32_t {
    // Starts right after the last page id, so that no message shares a number with a page. The
    // groups below follow the task and not the number, so check the whole enum before giving out a
    // new value.
    kSetupTextErrorPageOpened = 9,
    kSetupTextResetCaption = 16,
    kSetupTextResetQuestion = 17,
    kSetupTextResetStarted = 18,
    kSetupTextSettingsRemoved = 19,
    kSetupTextSettingsAlreadyRemoved = 20,
    // Shortcuts.
    kSetupTextShortcutRetargeted = 10,
    kSetupTextShortcutsSearchDesktop = 11,
    kSetupTextShortcutsNotFound = 12,
    // 13 has no constant here; the ids are not a run without gaps, so don't loop over them as if
    // they were.
    kSetupTextShortcutsSearchStartMenu = 14,
    kSetupTextShortcutCreated = 15,
    // The uninstaller's second stage.
    kSetupTextRemoveBinStarted = 21,
    kSetupTextRetargetToTemporaryCopy = 22,
    kSetupTextComponentLibraryFailed = 23,
    kSetupTextRetargetFinished = 24,
    kSetupTextBinRemoved = 25,
    kSetupTextBinRemovedRetry = 26,
    kSetupTextBinRemovedLastTry = 27,
    kSetupTextUninstallDone = 28,
    // The uninstaller's first stage.
    kSetupTextUninstallCaption = 29,
    kSetupTextUninstallQuestion = 30,
    kSetupTextUninstallStarted = 31,
    kSetupTextUninstallPageOpened = 32,
    kSetupTextDataFolderRemoved = 33,
    kSetupTextDataTwinRemoved = 34,
    kSetupTextBinTmpRemoved = 35,
    kSetupTextDesktopShortcutsRemoval = 36,
    kSetupTextDesktopShortcutRemoved = 37,
    kSetupTextDesktopShortcutMissing = 38,
    kSetupTextStartMenuRemoval = 39,
    kSetupTextStartMenuFolderRemoved = 40,
    kSetupTextTemporaryFolder = 41,
    kSetupTextTemporaryCopyMade = 42,
    kSetupTextTemporaryCopyStarted = 43,
    // The self-installer.
    kSetupTextUpdateStarted = 44,
    kSetupTextInstallStarted = 45,
    kSetupTextVersionFileCheck = 46,
    kSetupTextBinFolderCreated = 47,
    kSetupTextPreviousVersion = 48,
    kSetupTextExecutableOpened = 49,
    kSetupTextTagRead = 50,
    kSetupTextTagText = 51,
    kSetupTextSetupDataWritten = 52,
    kSetupTextSetupDataKept = 53,
    kSetupTextVersionFolderCreated = 54,
    kSetupTextExecutableCopied = 55,
    kSetupTextResourceFound = 56,
    kSetupTextResourceSize = 57,
    kSetupTextResourceLoaded = 58,
    kSetupTextResourceExtracted = 59,
    kSetupTextCrashReportFileFound = 60,
    kSetupTextCrashReporterLoaded = 61,
    kSetupTextShortcutsStarted = 62,
    kSetupTextDesktopShortcuts = 63,
    kSetupTextStartMenuShortcuts = 64,
    kSetupTextStartMenuFolderCleared = 65,
    kSetupTextStartMenuFolderCreated = 66,
    kSetupTextShortcutsFinished = 67,
    kSetupTextRetargetStarted = 68,
    // 69 is left out before this one.
    kSetupTextShortcutException = 70,
    kSetupTextShortcutUnknownException = 71,
    // 72 and 73 are left out before this one.
    kSetupTextVersionWritten = 74,
    kSetupTextOldVersionRemoved = 75,
    kSetupTextOldVersionRemovedRetry = 76,
    kSetupTextInstallFinished = 77,
    kSetupTextUpdateFinished = 78,
    kSetupTextInstallException = 79,
    kSetupTextInstallUnknownException = 80,
    kSetupTextErrorSuffix = 81,
    kSetupTextCrashIntro = 82,
    kSetupTextCrashOutro = 83,
    kSetupTextCrashTitle = 84,
    kSetupTextPageHeader = 85,
};

// The text of an id, or "error_text" for an id that is not in the table.
const char* GetSetupText(std::int32_t id);
