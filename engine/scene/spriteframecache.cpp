/*
 * Defines the cache's out-of-line members with fixed results: changes do nothing, and lookups give
 * null, false or empty text whatever the argument.
 */
#include "engine/scene/spriteframecache.h"

namespace engine {

// No instance is built and the result is null, so callers must test it before calling a member
// through it.
SpriteFrameCache* SpriteFrameCache::getInstance() {
    return nullptr;
}
void SpriteFrameCache::destroyInstance() {}
SpriteFrameCache::SpriteFrameCache() = default;
SpriteFrameCache::~SpriteFrameCache() = default;
void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap&, Texture2D*, const std::string&) {}
void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap&, const std::string&, const std::string&) {}
// The completion is dropped without being called, so a caller cannot wait for it or rely on it to
// release userData.
void SpriteFrameCache::addSpriteFramesWithFileAsync(const std::string&, const std::string&, AsyncCompletion, void*) {}
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string&) const {
    return nullptr;
}
void SpriteFrameCache::removeSpriteFramesFromDictionary(ValueMap&) {}
std::string SpriteFrameCache::getAliasTarget(const std::string&) const {
    return {};
}

void SpriteFrameCache::PlistFramesCache::insertFrame(const std::string&, const std::string&) {}
void SpriteFrameCache::PlistFramesCache::eraseFrame(const std::string&) {}
bool SpriteFrameCache::PlistFramesCache::erasePlistIndex(const std::string&) {
    return false;
}
bool SpriteFrameCache::PlistFramesCache::isPlistFull(const std::string&) const {
    return false;
}
// Null means no set of frames, so test the pointer before iterating.
const std::set<std::string>* SpriteFrameCache::PlistFramesCache::getFramesOfPlist(const std::string&) const {
    return nullptr;
}
std::string SpriteFrameCache::PlistFramesCache::getPlistOfFrame(const std::string&) const {
    return {};
}
void SpriteFrameCache::PlistFramesCache::clear() {}

} // namespace engine
