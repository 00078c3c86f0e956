#include "classes/client/dialogsystem/localization_table.h"

std::string LocalizationTable::Find(const std::string& key) const {
    auto found = texts.find(key);
    return found == texts.end() ? key : found->second;
}

void LocalizationTable::Set(std::string_view key, std::string_view text) {
    texts.insert_or_assign(std::string(key), std::string(text));
}
