// Sections: the singleton; adding a sheet; loading a sheet's texture; the
// asynchronous load; look-up and removal; the frame store.
#include "engine/scene/sprite_frame_cache.h"

#include "engine/core/log.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/image/nine_patch_image_parser.h"
#include "engine/platform/file_utils.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/sprite_frame.h"
#include "engine/scene/sprite_sheet_format.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Null until the first getInstance and again after destroyInstance.
SpriteFrameCache* s_sharedSpriteFrameCache = nullptr;

TextureCache* textureCache() {
    return Director::getInstance()->getTextureCache();
}

// The pixel formats a sheet's "metadata"/"pixelFormat" may name.
const std::unordered_map<std::string, PixelFormat>& sheetPixelFormats() {
    // Some formats have two names, such as A8 and ALPHA. A name not listed here is no error: the
    // sheet's texture then loads in the current default format.
    static const std::unordered_map<std::string, PixelFormat> formats = {
        {"RGBA8888", PixelFormat::RGBA8888}, {"RGBA4444", PixelFormat::RGBA4444},
        {"RGB5A1", PixelFormat::RGB5A1},     {"RGBA5551", PixelFormat::RGB5A1},
        {"RGB565", PixelFormat::RGB565},     {"A8", PixelFormat::A8},
        {"ALPHA", PixelFormat::A8},          {"I8", PixelFormat::I8},
        {"AI88", PixelFormat::AI88},         {"ALPHA_INTENSITY", PixelFormat::AI88},
        {"RGB888", PixelFormat::RGB888},
    };
    return formats;
}

// Turns one parsed sheet entry into an autoreleased frame; the caller must retain it to keep it.
SpriteFrame* makeFrame(const SheetFrame& entry, Texture2D* texture) {
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, entry.rectInPixels, entry.rotated,
                                                        entry.offsetInPixels, entry.originalSizeInPixels);
    if (!entry.meshVertices.empty()) {
        PolygonInfo mesh;
        // The arrays are handed over to the mesh, so they are not deleted here. The frame then
        // takes a deep copy, and the local mesh ends with this block.
        auto* verts = new TexturedVertex[entry.meshVertices.size()];
        auto* indices = new std::uint16_t[entry.meshIndices.size()];
        std::copy(entry.meshVertices.begin(), entry.meshVertices.end(), verts);
        std::copy(entry.meshIndices.begin(), entry.meshIndices.end(), indices);
        mesh.setOwnedTriangles(verts, indices, static_cast<std::int32_t>(entry.meshVertices.size()),
                               static_cast<std::int32_t>(entry.meshIndices.size()));
        mesh.setRect(entry.meshRect);
        frame->setPolygonInfo(mesh);
    }
    // Without an anchor in the sheet the frame keeps its "not set" mark.
    if (entry.hasAnchor) {
        frame->setAnchorPoint(entry.anchor);
    }
    return frame;
}

} // namespace

// --- The singleton -----------------------------------------------------------

SpriteFrameCache* SpriteFrameCache::getInstance() {
    // The check takes no lock, so calls belong on one thread. The file worker's step,
    // readAsyncLoad, is kept clear of the instance.
    if (s_sharedSpriteFrameCache == nullptr) {
        s_sharedSpriteFrameCache = new SpriteFrameCache();
    }
    return s_sharedSpriteFrameCache;
}

void SpriteFrameCache::destroyInstance() {
    if (s_sharedSpriteFrameCache != nullptr) {
        s_sharedSpriteFrameCache->release();
        s_sharedSpriteFrameCache = nullptr;
    }
}

SpriteFrameCache::SpriteFrameCache() {
    spriteFramesAliases_.reserve(kInitialReserve);
    spriteFrames_.reserve(kInitialReserve);
    plistFrames_.clear();
}

SpriteFrameCache::~SpriteFrameCache() {
    // Gives back the reference insertFrame took for each stored frame.
    for (auto& [name, frame] : spriteFrames_) {
        frame->release();
    }
}

// --- Adding a sheet ----------------------------------------------------------

void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture,
                                                     const std::string& plist) {
    // Leaving here or at the format check adds nothing and does not mark the sheet full, so a
    // later request for it is not answered as already loaded.
    const ValueMap* frames = getSheetFrames(dictionary);
    if (frames == nullptr) {
        return;
    }
    const SheetMetadata metadata = readSheetMetadata(dictionary);
    if (!isKnownSheetFormat(metadata.format)) {
        log("SpriteFrameCache: sheet \"%s\" is skipped: unknown format %d", plist.c_str(), metadata.format);
        return;
    }
    const std::string texturePath = textureCache()->getTextureFilePath(texture);
    const float scale = Director::getInstance()->getContentScaleFactor();
    // Shared by the whole loop: readNinePatchInsets fills it on first need, and it is released
    // after the last frame.
    Image* ninePatchImage = nullptr;
    for (const auto& [name, value] : *frames) {
        // The first frame under a name wins. If two sheets both hold "hero.png", the second
        // sheet's entry is passed over, is not indexed under that sheet and adds no aliases.
        if (spriteFrames_.count(name) != 0) {
            continue;
        }
        SheetFrame entry;
        // An entry that cannot be read is passed over without stopping the rest of the sheet.
        if (!readSheetFrame(name, value, metadata, scale, entry)) {
            continue;
        }
        SpriteFrame* frame = makeFrame(entry, texture);
        addAliases(name, entry.aliases);
        // Needs the finished frame, whose pixel rectangle and rotation tell the parser where to
        // look in the picture.
        readNinePatchInsets(name, frame, texture, texturePath, ninePatchImage);
        insertFrame(plist, name, frame);
    }
    // Full means the sheet has been worked through, even if single entries were passed over.
    // addSpriteFramesWithFileAsync relies on it to skip a second load.
    plistFrames_.markPlistFull(plist, true);
    if (ninePatchImage != nullptr) {
        ninePatchImage->release();
    }
}

// Each alias maps straight to the frame's name. An alias that is already known is redirected to
// the newer frame.
void SpriteFrameCache::addAliases(const std::string& name, const std::vector<std::string>& aliases) {
    for (const std::string& alias : aliases) {
        spriteFramesAliases_[alias] = Value(name);
    }
}

// The texture's picture is decoded once per sheet, on its first nine-patch
// frame.
void SpriteFrameCache::readNinePatchInsets(const std::string& name, SpriteFrame* frame, Texture2D* texture,
                                           const std::string& texturePath, Image*& image) {
    if (texture == nullptr || !NinePatchImageParser::isNinePatchImage(name)) {
        return;
    }
    // The pointer is the caller's, passed by reference, so the decoded picture outlives this call
    // and the caller releases it.
    if (image == nullptr) {
        image = new Image();
        image->initWithImageFile(texturePath);
    }
    NinePatchImageParser parser(image, frame->getRectInPixels(), frame->isRotated());
    texture->addNinePatchInsets(frame, parser.parseCapInset());
}

void SpriteFrameCache::insertFrame(const std::string& plist, const std::string& name, SpriteFrame* frame) {
    // Retained before an older frame of that name is released: if both are the same object,
    // releasing first could destroy it.
    frame->retain();
    auto existing = spriteFrames_.find(name);
    if (existing != spriteFrames_.end()) {
        existing->second->release();
        spriteFrames_.erase(existing);
    }
    spriteFrames_.emplace(name, frame);
    plistFrames_.insertFrame(plist, name);
}

// --- Loading a sheet's texture -----------------------------------------------

void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap& dictionary, const std::string& textureFilename,
                                                     const std::string& plist) {
    const std::string pixelFormat = readSheetMetadata(dictionary).pixelFormat;
    const auto& formats = sheetPixelFormats();
    const auto format = formats.find(pixelFormat);
    Texture2D* texture = nullptr;
    if (format != formats.end()) {
        // The default format is a static shared by all textures. It is switched just for this one
        // load and put back, so that textures loaded later are not affected.
        const PixelFormat previous = Texture2D::defaultPixelFormat;
        Texture2D::defaultPixelFormat = format->second;
        texture = textureCache()->addImage(textureFilename);
        Texture2D::defaultPixelFormat = previous;
    } else {
        texture = textureCache()->addImage(textureFilename);
    }
    if (texture == nullptr) {
        log("SpriteFrameCache: sheet \"%s\" is skipped: texture \"%s\" did not load", plist.c_str(),
            textureFilename.c_str());
        return;
    }
    addSpriteFramesWithDictionary(dictionary, texture, plist);
}

// --- The asynchronous load ---------------------------------------------------

struct SpriteFrameCache::AsyncLoad {
    // The record of one load. addSpriteFramesWithFileAsync creates it, the file worker fills in
    // the sheet and image, and onAsyncLoadFinished makes the texture and deletes it. The steps
    // follow one another, so the fields need no lock.
    AsyncCompletion completion;
    void* userData = nullptr;
    // Set in the finishing step, not on the worker, which only decodes the image.
    bool textureLoaded = false;
    bool sheetRead = false;
    std::string plist;
    std::string textureFilename;
    // Full paths for the worker; plist and textureFilename above remain the names under which
    // frames and texture are filed.
    std::string plistPath;
    std::string texturePath;
    ValueMap sheet;
    Texture2D* texture = nullptr;
    // Decoded picture on its way from the worker to the finishing step; null if the sheet or the
    // picture could not be read.
    Image* image = nullptr;
};

// The completion may run before this method returns: with true for a sheet already full, with
// false when one of the paths cannot be found. Otherwise it runs from onAsyncLoadFinished.
void SpriteFrameCache::addSpriteFramesWithFileAsync(const std::string& plist, const std::string& textureFilename,
                                                    AsyncCompletion completion, void* userData) {
    // A sheet that has lost a frame through eraseFrame is no longer full and is loaded again. Two
    // requests made before the first one finishes both load, and the second finds the names taken
    // and adds no frames.
    if (plistFrames_.isPlistUsed(plist) && plistFrames_.isPlistFull(plist)) {
        completion(userData, true);
        return;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string plistPath = files->fullPathForFilename(plist);
    const std::string texturePath = files->fullPathForFilename(textureFilename);
    if (plistPath.empty() || texturePath.empty()) {
        completion(userData, false);
        return;
    }
    auto* load = new AsyncLoad();
    // The parameter is moved from here and must not be called below this line.
    load->completion = std::move(completion);
    load->userData = userData;
    load->plist = plist;
    load->textureFilename = textureFilename;
    load->plistPath = plistPath;
    load->texturePath = texturePath;
    WorkerTaskPool::getInstance()->enqueue(
        WorkerTaskPool::TaskKind::FILE_IO, [load] { readAsyncLoad(load); },
        [](void* parameter) { getInstance()->onAsyncLoadFinished(static_cast<AsyncLoad*>(parameter)); }, load);
}

// On the file worker: touches only the load record, the files and a new image.
void SpriteFrameCache::readAsyncLoad(AsyncLoad* load) {
    load->sheet = FileUtils::getInstance()->getValueMapFromFile(load->plistPath);
    // An empty map counts as a failed read, and the picture is then not decoded at all.
    load->sheetRead = !load->sheet.empty();
    if (!load->sheetRead) {
        return;
    }
    auto* image = new Image();
    if (image->initWithImageFileFullPath(load->texturePath)) {
        load->image = image;
    } else {
        // With load->image left null, the finishing step makes no texture and reports false.
        image->release();
    }
}

void SpriteFrameCache::onAsyncLoadFinished(AsyncLoad* load) {
    if (load->image != nullptr) {
        load->texture = textureCache()->addImage(load->image, load->textureFilename, false);
        load->textureLoaded = load->texture != nullptr;
        // The reference from creating the image on the worker ends here, whether or not a texture
        // came of it.
        load->image->release();
        load->image = nullptr;
    }
    // Tells that both texture and sheet were read; it does not count the frames added.
    const bool added = load->textureLoaded && load->sheetRead;
    if (added) {
        addSpriteFramesWithDictionary(load->sheet, load->texture, load->plist);
    }
    // Runs after the frames are stored, so the callback can already look them up, and before the
    // delete, since it is itself held in the record.
    load->completion(load->userData, added);
    delete load;
}

// --- Look-up and removal -----------------------------------------------------

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto found = spriteFrames_.find(name);
    if (found != spriteFrames_.end()) {
        return found->second;
    }
    const std::string target = getAliasTarget(name);
    if (target.empty()) {
        return nullptr;
    }
    found = spriteFrames_.find(target);
    // An alias can outlast its frame, as removing frames by dictionary leaves the aliases alone;
    // the look-up then gives null.
    return found == spriteFrames_.end() ? nullptr : found->second;
}

std::string SpriteFrameCache::getAliasTarget(const std::string& alias) const {
    auto found = spriteFramesAliases_.find(alias);
    // An empty string means no such alias, and getSpriteFrameByName takes it that way.
    return found == spriteFramesAliases_.end() ? std::string() : found->second.asString();
}

void SpriteFrameCache::removeSpriteFramesFromDictionary(ValueMap& dictionary) {
    const ValueMap* frames = getSheetFrames(dictionary);
    if (frames == nullptr) {
        return;
    }
    // Names are collected first, so that the loop below can erase from the store freely. Names the
    // store does not hold are left out, so each find there succeeds.
    std::vector<std::string> names;
    for (const auto& [name, value] : *frames) {
        if (spriteFrames_.count(name) != 0) {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        auto found = spriteFrames_.find(name);
        // Released while the entry still holds the pointer; erasing the entry does not release the
        // frame.
        found->second->release();
        spriteFrames_.erase(found);
        plistFrames_.eraseFrame(name);
    }
}

// --- The frame store ---------------------------------------------------------

void SpriteFrameCache::PlistFramesCache::insertFrame(const std::string& plist, const std::string& frame) {
    // The two indexes mirror each other: sheet to its frame names, and frame name to its sheet.
    // Changes have to reach both.
    indexPlist2Frames_[plist].insert(frame);
    indexFrame2Plist_[frame] = plist;
}

// A sheet whose last indexed frame goes leaves the sheet index when no frame
// of any sheet is indexed any more.
void SpriteFrameCache::PlistFramesCache::eraseFrame(const std::string& frame) {
    auto found = indexFrame2Plist_.find(frame);
    if (found == indexFrame2Plist_.end()) {
        return;
    }
    // A copy, because the entry it comes from is erased before the name is used for the last time.
    const std::string plist = found->second;
    // With a frame gone the sheet is incomplete, so the next asynchronous request reads it again.
    isPlistFull_[plist] = false;
    indexPlist2Frames_[plist].erase(frame);
    indexFrame2Plist_.erase(found);
    if (indexFrame2Plist_.empty()) {
        indexPlist2Frames_.erase(plist);
    }
}

// Forgets a sheet in all three maps, without touching the frames in the store. False for a sheet
// that is not indexed.
bool SpriteFrameCache::PlistFramesCache::erasePlistIndex(const std::string& plist) {
    auto found = indexPlist2Frames_.find(plist);
    if (found == indexPlist2Frames_.end()) {
        return false;
    }
    // Has to come before the sheet's entry is erased, as that entry owns the set being walked.
    for (const std::string& frame : found->second) {
        indexFrame2Plist_.erase(frame);
    }
    indexPlist2Frames_.erase(found);
    isPlistFull_.erase(plist);
    return true;
}

bool SpriteFrameCache::PlistFramesCache::isPlistFull(const std::string& plist) const {
    auto found = isPlistFull_.find(plist);
    // A sheet never marked counts as not full; find avoids adding an entry for it.
    return found != isPlistFull_.end() && found->second;
}

const std::set<std::string>* SpriteFrameCache::PlistFramesCache::getFramesOfPlist(const std::string& plist) const {
    auto found = indexPlist2Frames_.find(plist);
    // Points into the index, so it is good only until the sheet is erased or the index cleared.
    // Null for an unknown sheet.
    return found == indexPlist2Frames_.end() ? nullptr : &found->second;
}

std::string SpriteFrameCache::PlistFramesCache::getPlistOfFrame(const std::string& frame) const {
    auto found = indexFrame2Plist_.find(frame);
    // An empty string for a frame that is not indexed.
    return found == indexFrame2Plist_.end() ? std::string() : found->second;
}

// Empties the indexes only; the frames' references belong to the store and are not released here.
void SpriteFrameCache::PlistFramesCache::clear() {
    indexPlist2Frames_.clear();
    indexFrame2Plist_.clear();
    isPlistFull_.clear();
}

} // namespace engine
