#pragma once

#include <cstdint>

// The numbered texts of the launcher's setup log and its boxes, and the
// addresses of the maker's web pages (ids 0 to 8).

enum SetupWebPage : std::int32_t {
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
    kSetupTextErrorPageOpened = 9,
    kSetupTextResetCaption = 16,
    kSetupTextResetQuestion = 17,
    kSetupTextResetStarted = 18,
    kSetupTextSettingsRemoved = 19,
    kSetupTextSettingsAlreadyRemoved = 20,
    kSetupTextErrorSuffix = 81,
    kSetupTextCrashIntro = 82,
    kSetupTextCrashOutro = 83,
    kSetupTextCrashTitle = 84,
    kSetupTextPageHeader = 85,
};

// The text of an id, or "error_text" for an id that is not in the table.
const char* GetSetupText(std::int32_t id);
