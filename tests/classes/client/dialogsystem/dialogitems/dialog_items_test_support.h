#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dialog_items_testing {

using Strings = std::vector<std::string>;

// What the parents heard: ChildNotify codes, and the reporting item's id.
inline std::vector<std::pair<std::intptr_t, std::intptr_t>> notices;

// A parent's work function that records and handles every ChildNotify.
inline std::int32_t parentWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    if (message == DialogMessage::ChildNotify) {
        notices.emplace_back(param1, param2);
        return kWorkHandled;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

} // namespace dialog_items_testing
