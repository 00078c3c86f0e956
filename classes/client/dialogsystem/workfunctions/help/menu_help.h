#pragma once

// The help window (dialog "Help", work function Menu_Help): it fetches the
// help pages from the help folder of the maker's web site, shows a page's
// text and its questions, follows a question's link and walks the last ten
// pages with "PagePrev" and "PageNext".

#include <cstdint>

class DialogItem;
class DialogSystem;
class HelpPageLoader;

std::int32_t Menu_Help(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The open window's loader; null while the window is closed.
HelpPageLoader* GetHelpPageLoader();

void RegisterHelpWorkFunctions(DialogSystem& system);
