#pragma once

#include "engine/core/geometry.h"
#include "engine/core/ref.h"
#include "engine/core/value.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Image;
class SpriteFrame;
class Texture2D;

// The process-wide store of named sprite frames, filled from sprite sheets:
// property lists that describe the pictures packed into one texture (formats
// 0 to 3, the last with aliases, triangle meshes and anchor points). Main
// thread only, except the file reads of an asynchronous load.
class SpriteFrameCache : public Ref {
public:
    // Room reserved in the frame and alias maps.
    static constexpr std::size_t kInitialReserve = 20;
    // The sheet format of a sheet without "metadata".
    static constexpr std::int32_t kDefaultFormat = 0;
    static constexpr std::int32_t kMaxFormat = 3;

    // Called on the main thread with the caller's pointer and whether the
    // sheet's frames were added.
    using AsyncCompletion = std::function<void(void*, bool)>;

    // Which frames came from which sheet.
    class PlistFramesCache {
    public:
        void insertFrame(const std::string& plist, const std::string& frame);
        // Forgets the frame's sheet entry; the sheet is no longer complete.
        void eraseFrame(const std::string& frame);
        // Forgets which frames the sheet added; true when it was indexed.
        bool erasePlistIndex(const std::string& plist);
        void markPlistFull(const std::string& plist, bool full) { isPlistFull_[plist] = full; }
        bool isPlistFull(const std::string& plist) const;
        bool isPlistUsed(const std::string& plist) const { return indexPlist2Frames_.count(plist) != 0; }
        const std::set<std::string>* getFramesOfPlist(const std::string& plist) const;
        // The sheet that added the frame; empty when none.
        std::string getPlistOfFrame(const std::string& frame) const;
        void clear();

    private:
        std::unordered_map<std::string, std::set<std::string>> indexPlist2Frames_;
        std::unordered_map<std::string, std::string> indexFrame2Plist_;
        std::unordered_map<std::string, bool> isPlistFull_;
    };

    // Built on first use.
    static SpriteFrameCache* getInstance();
    // Releases the singleton (the director's reset); the next getInstance
    // builds an empty cache.
    static void destroyInstance();

    ~SpriteFrameCache() override;

    // Adds the sheet's frames for a texture already loaded, under the sheet
    // name. A frame whose name is taken already is skipped.
    void addSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture, const std::string& plist);
    // Loads the texture with the sheet's pixel format, then adds the frames.
    void addSpriteFramesWithDictionary(ValueMap& dictionary, const std::string& textureFilename,
                                       const std::string& plist);
    // Reads the sheet and the texture image on the file worker, then adds
    // the frames on the main thread and calls the completion there.
    void addSpriteFramesWithFileAsync(const std::string& plist, const std::string& textureFilename,
                                      AsyncCompletion completion, void* userData);

    // The frame under the name or under the frame name of an alias; null
    // when neither is known.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // Removes the frames named in the sheet's "frames"; aliases stay.
    void removeSpriteFramesFromDictionary(ValueMap& dictionary);

    bool isPlistFull(const std::string& plist) const { return plistFrames_.isPlistFull(plist); }
    PlistFramesCache& getPlistFramesCache() { return plistFrames_; }
    std::size_t getSpriteFrameCount() const { return spriteFrames_.size(); }
    // The frame name of an alias; empty when none.
    std::string getAliasTarget(const std::string& alias) const;

private:
    struct AsyncLoad;

    SpriteFrameCache();
    SpriteFrameCache(const SpriteFrameCache&) = delete;
    SpriteFrameCache& operator=(const SpriteFrameCache&) = delete;

    void addAliases(const std::string& name, const std::vector<std::string>& aliases);
    void insertFrame(const std::string& plist, const std::string& name, SpriteFrame* frame);
    void readNinePatchInsets(const std::string& name, SpriteFrame* frame, Texture2D* texture,
                             const std::string& texturePath, Image*& image);
    static void readAsyncLoad(AsyncLoad* load);
    void onAsyncLoadFinished(AsyncLoad* load);

    ValueMap spriteFramesAliases_;
    std::unordered_map<std::string, SpriteFrame*> spriteFrames_;
    PlistFramesCache plistFrames_;
};

} // namespace engine
