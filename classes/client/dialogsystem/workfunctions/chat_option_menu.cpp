#include "classes/client/dialogsystem/workfunctions/chat_option_menu.h"

bool OpenChatOptionMenu(DialogText* /*text*/, std::int32_t /*runIndex*/) {
    return false;
}
