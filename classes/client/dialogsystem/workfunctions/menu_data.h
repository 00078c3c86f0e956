#pragma once

#include <cstdint>

// The menus' own state, kept across openings of their dialogs. Only what the
// dialog system reads of the game menu lives here so far; the menus grow
// these records as they land.
namespace DlgWrk {

class MenuDataGameMain {
public:
    // What the in-game HUD's work function records when its dialog is
    // created, as item ids (0 none): the HUD's world view is the item with
    // the root's id + 1.
    struct Data {
        std::int32_t gameRootId = 0;
        std::int32_t cameraCaptionId = 0;
        std::int32_t chatDisplayId = 0;
        std::int32_t chatInputId = 0;
        bool smallChat = false;
    };

    // The other menus' data objects, made once after the game and login
    // menus' data and dropped before them.
    struct MenuChild {
        static void CreateObjectsMenu();
        static void DestroyObjectsMenu();
    };

    Data data;
};

// The login menu's data; the login menu fills it in.
class MenuDataLogin {
public:
    struct Data {};

    Data data;
};

} // namespace DlgWrk
