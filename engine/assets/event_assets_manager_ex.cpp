/*
 * Builds one event for the listeners of an asset manager: the name goes to the EventCustom base
 * for dispatch, the rest is stored unchanged, with both strings taken by value and moved in.
 */
#include "engine/assets/event_assets_manager_ex.h"

namespace engine::extension {

EventAssetsManagerEx::EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code,
                                           float percent, float percentByFile, std::string assetId, std::string message,
                                           std::int32_t curleCode, std::int32_t curlmCode)
    : EventCustom(eventName), code_(code), manager_(manager), message_(std::move(message)),
      assetId_(std::move(assetId)), curleCode_(curleCode), curlmCode_(curlmCode), percent_(percent),
      percentByFile_(percentByFile) {}

} // namespace engine::extension
