#pragma once

#include "engine/core/event_custom.h"

#include <cstdint>
#include <string>

namespace engine::extension {

class AssetsManagerEx;

// What an asset manager has to say, under its own event name. For
// DECOMPRESS_FAILED the two codes carry the unpacking error kind and its
// internal code; for the download failures the downloader's codes.
class EventAssetsManagerEx : public EventCustom {
public:
    // The numbers are what listeners and the update scene switch on.
    enum class EventCode : std::int32_t {
        NO_LOCAL_MANIFEST = 0,
        MANIFEST_DOWNLOAD_FAILED = 1,
        MANIFEST_PARSE_FAILED = 2,
        NEW_VERSION_FOUND = 3,
        ALREADY_UP_TO_DATE = 4,
        UPDATE_PROGRESSION = 5,
        ASSET_UPDATED = 6,
        ASSET_FAILED = 7,
        UPDATE_FINISHED = 8,
        UPDATE_FAILED = 9,
        DECOMPRESS_FAILED = 10,
        DECOMPRESS_STARTED = 11,
        DECOMPRESS_FINISHED = 12,
        APPLY_STARTED = 13,
    };

    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code, float percent,
                         float percentByFile, std::string assetId = "", std::string message = "",
                         std::int32_t curleCode = 0, std::int32_t curlmCode = 0);

    EventCode getEventCode() const { return code_; }
    AssetsManagerEx* getAssetsManagerEx() const { return manager_; }
    const std::string& getMessage() const { return message_; }
    const std::string& getAssetId() const { return assetId_; }
    std::int32_t getCURLECode() const { return curleCode_; }
    std::int32_t getCURLMCode() const { return curlmCode_; }
    float getPercent() const { return percent_; }
    float getPercentByFile() const { return percentByFile_; }

private:
    EventCode code_;
    AssetsManagerEx* manager_;
    std::string message_;
    std::string assetId_;
    std::int32_t curleCode_;
    std::int32_t curlmCode_;
    float percent_;
    float percentByFile_;
};

} // namespace engine::extension
