#include "classes/client/dialogsystem/workfunctions/workshop/upgrade_requirements.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/interface/interface.h"
#include "classes/entities/item.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::int32_t kLastItemType = 13;
constexpr std::int32_t kFirstItemParam = 62;
constexpr std::int32_t kFirstSkillType = 19;
constexpr std::int32_t kSkillTypeOffset = 16;
constexpr std::int32_t kNoParam = 81;
constexpr std::size_t kMaxRowBytes = 2048;

} // namespace

std::int32_t UpgradeSlotToParam(std::int32_t type) {
    if (type >= 0 && type <= kLastItemType) {
        return type + kFirstItemParam;
    }
    switch (type) {
    case 14:
        return 76;
    case 15:
        return 80;
    case 16:
        return 79;
    case 17:
        return 77;
    case 18:
        return 78;
    case 28:
        return 13;
    case 29:
        return 12;
    default:
        break;
    }
    if (type >= kFirstSkillType && type <= kLastUpgradeType) {
        return type - kSkillTypeOffset;
    }
    return kNoParam;
}

std::int32_t UpgradeLimitOf(const EntityPrototype* prototype, std::int32_t type) {
    const auto* item = dynamic_cast<const ItemPrototype*>(prototype);
    const bool ownLimit = type >= 0 && static_cast<std::size_t>(type) < kItemUpgradeLimitCount;
    const std::int32_t limit = item != nullptr && ownLimit ? item->upgradeLimits[static_cast<std::size_t>(type)] : 0;
    return item != nullptr ? GetRequirementLimit(limit, type) : 0;
}

void AddUpgradeRow(const char* key, std::int32_t type, DialogList& list, std::int32_t level, std::int32_t limit) {
    Client* client = GetClient();
    std::string text = client != nullptr ? client->GetText(key) : key;
    char values[32];
    std::snprintf(values, sizeof values, " %i/%i", level, limit);
    text += values;
    if (text.size() >= kMaxRowBytes) {
        text.resize(kMaxRowBytes - 1);
    }
    list.AddElementEx(text, type, true, 0, 0);
}
