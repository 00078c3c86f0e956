/*
 * Turns image files and decoded images into textures kept in one map, where file loads are keyed
 * by full path and each entry holds one reference. A synchronous load resolves, decodes, uploads
 * and stores within the call. An asynchronous one puts a request on both the pending list and the
 * request queue; the loader thread decodes it and moves it to the response queue, and a per-frame
 * selector uploads it and calls back. The pending list belongs to the main thread and covers a
 * request until its delivery, which is how callbacks are dropped and leftovers freed. The count of
 * undelivered requests decides when the selector is scheduled and unscheduled.
 */
#include "engine/renderer/texture_cache.h"

#include "engine/core/scheduler.h"
#include "engine/core/string_utils.h"
#include "engine/core/timer.h"
#include "engine/frame/director.h"
#include "engine/image/nine_patch_image_parser.h"
#include "engine/platform/file_utils.h"

#include <algorithm>
#include <cstdint>

// Sections: life and description; synchronous loads; the loader thread;
// delivery on the main thread; lookups and removal; diagnostics.

namespace engine {

namespace {

// Longest line of the debug listing, in characters.
constexpr std::size_t kMaxDebugLineLength = 4095;
constexpr std::uint64_t kBytesPerKilobyte = 1024;
// 1024 * 1024 as a double, so that the total in megabytes keeps its fraction.
constexpr double kBytesPerMegabyte = 1048576.0;

// The selector stays scheduled until it finds nothing outstanding.
constexpr float kEveryFrame = 0.0f;
constexpr float kNoDelay = 0.0f;

// Keeps the front of an overlong line: 5000 characters come back as the first 4095, while shorter
// lines pass through unchanged.
std::string limitLine(std::string line) {
    if (line.size() > kMaxDebugLineLength) {
        line.resize(kMaxDebugLineLength);
    }
    return line;
}

} // namespace

// ---- Life and description ----

std::string TextureCache::etc1AlphaSuffix = "@alpha";

// The default pixel format is copied when the request is made, so a later change of the default
// does not affect loads already under way.
TextureCache::AsyncRequest::AsyncRequest(const std::string& path, TextureCallback requestCallback, bool mipmaps,
                                         const std::string& key)
    : fullPath(path), callback(std::move(requestCallback)), generateMipmaps(mipmaps), callbackKey(key),
      pixelFormat(Texture2D::defaultPixelFormat) {}

TextureCache::TextureCache() = default;

// Requests still pending here are never delivered; stopping the thread first
// makes them the main thread's alone, so they can be freed.
TextureCache::~TextureCache() {
    stopLoaderThread();
    // A request stays on this list whether it waits in the request queue, is being decoded or
    // waits as a response, so deleting through the list alone frees each one once. The queues hold
    // the same pointers and must not be freed as well.
    for (AsyncRequest* request : pendingRequests_) {
        delete request;
    }
    for (auto& entry : textures_) {
        entry.second->release();
    }
}

std::string TextureCache::description() const {
    return formatString("<TextureCache | Number of textures = %d>", static_cast<int>(textures_.size()));
}

// ---- Synchronous loads ----

Texture2D* TextureCache::addImage(const std::string& path) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        return nullptr;
    }
    // The key is already a full path, so the lookup is told not to resolve it a second time.
    if (Texture2D* cached = getTextureForKey(fullPath, false)) {
        return cached;
    }
    auto* image = new Image();
    if (!image->initWithImageFile(fullPath)) {
        image->release();
        return nullptr;
    }
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image, Texture2D::defaultPixelFormat)) {
        texture->release();
        image->release();
        return nullptr;
    }
    // From here the only reference is the cache's. The caller gets a borrowed pointer and has to
    // retain it if it must outlive the entry's removal.
    storeTexture(fullPath, texture);
    loadAlphaFile(texture, image, path);
    parseNinePatchImage(image, texture, path);
    // Released last, because the nine-patch parser still reads the decoded image after the upload.
    image->release();
    return texture;
}

void TextureCache::loadAlphaFile(Texture2D* texture, Image* image, const std::string& path) {
    if (image->getFileType() != Image::FileType::ETC || etc1AlphaSuffix.empty()) {
        return;
    }
    // The suffix goes after the extension: "hero.pkm" with "@alpha" gives "hero.pkm@alpha".
    // Without such a file the texture simply has no alpha texture.
    const std::string alphaPath = path + etc1AlphaSuffix;
    if (!FileUtils::getInstance()->fileExists(alphaPath)) {
        return;
    }
    auto* alphaImage = new Image();
    if (alphaImage->initWithImageFile(alphaPath)) {
        attachAlphaImage(texture, alphaImage, Texture2D::defaultPixelFormat);
    }
    alphaImage->release();
}

// An existing entry wins over the arguments: the image and the mipmap flag are then ignored, even
// when they differ from those the entry was made with.
Texture2D* TextureCache::addImage(Image* image, const std::string& key, bool generateMipmaps) {
    if (Texture2D* cached = getTextureForKey(key, false)) {
        return cached;
    }
    auto* texture = new Texture2D();
    // Set before the image is handed over, so the flag is in place when the texture is
    // initialized.
    texture->generateMipmaps = generateMipmaps;
    if (!texture->initWithImage(image, Texture2D::defaultPixelFormat)) {
        texture->release();
        return nullptr;
    }
    storeTexture(key, texture);
    return texture;
}

// The creation reference becomes the cache's.
void TextureCache::storeTexture(const std::string& key, Texture2D* texture) {
    // emplace leaves an existing entry as it is, and the new texture would then have no owner.
    // Callers look the key up first and store only when it is absent.
    textures_.emplace(key, texture);
}

void TextureCache::attachAlphaImage(Texture2D* texture, Image* alphaImage, Texture2D::PixelFormat format) {
    auto* alphaTexture = new Texture2D();
    if (alphaTexture->initWithImage(alphaImage, format)) {
        texture->attachAlphaTexture(alphaTexture);
    }
    // The creation reference is given up on both paths, so an attached alpha texture lives on only
    // by the reference that attachAlphaTexture takes.
    alphaTexture->release();
}

void TextureCache::parseNinePatchImage(Image* image, Texture2D* texture, const std::string& path) {
    if (!NinePatchImageParser::isNinePatchImage(path)) {
        return;
    }
    const Rect frame(0.0f, 0.0f, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    NinePatchImageParser parser(image, frame, false);
    texture->addNinePatchInsets(nullptr, parser.parseCapInset());
}

// ---- The loader thread ----

void TextureCache::addImageAsync(const std::string& path, const TextureCallback& callback) {
    // The path as given, not the full path, becomes the callback key; dropAsyncCallbacks needs the
    // same spelling.
    addImageAsync(path, callback, path, false);
}

// Files that are cached or missing are answered before any state changes, so they start no thread
// and leave the count alone. Two requests for one file that is not cached yet are both queued and
// decoded; the second finds the first one's texture at delivery.
void TextureCache::addImageAsync(const std::string& path, const TextureCallback& callback,
                                 const std::string& callbackKey, bool generateMipmaps) {
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path);
    if (Texture2D* cached = getTextureForKey(fullPath, false)) {
        if (callback) {
            callback(cached);
        }
        return;
    }
    if (fullPath.empty() || !files->fileExists(fullPath)) {
        if (callback) {
            callback(nullptr);
        }
        return;
    }
    startLoaderThread();
    // Only the step from 0 to 1 schedules the selector. Three requests in a row schedule it once
    // and leave the count at 3.
    if (asyncRefCount_ == 0) {
        Director::getInstance()->getScheduler()->scheduleSelector(
            static_cast<SchedulerSelector>(&TextureCache::finishAsyncLoads), this, kEveryFrame, Timer::kRepeatForever,
            kNoDelay, false);
    }
    ++asyncRefCount_;
    auto* request = new AsyncRequest(fullPath, callback, generateMipmaps, callbackKey);
    pendingRequests_.push_back(request);
    {
        // The lock covers just the shared queue and ends before the notification, so the woken
        // thread does not run straight into a held mutex.
        std::lock_guard<std::mutex> lock(requestMutex_);
        requestQueue_.push_back(request);
    }
    sleepCondition_.notify_one();
}

void TextureCache::startLoaderThread() {
    if (loaderThread_ != nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        // An earlier stop leaves the flag set; without this reset the new thread would end at its
        // first wait.
        needQuit_ = false;
    }
    loaderThread_ = std::make_unique<std::thread>(&TextureCache::loadImagesThread, this);
}

void TextureCache::stopLoaderThread() {
    {
        // Setting the flag under the mutex keeps the loader from missing it between testing its
        // wait condition and going to sleep.
        std::lock_guard<std::mutex> lock(requestMutex_);
        needQuit_ = true;
    }
    sleepCondition_.notify_one();
    if (loaderThread_ != nullptr && loaderThread_->joinable()) {
        // Waits out a decode in progress, whose result is still queued as a response. Requests not
        // yet taken stay in the queue for a later thread.
        loaderThread_->join();
    }
    // A later request starts a new thread.
    loaderThread_.reset();
}

// Loader thread.
void TextureCache::loadImagesThread() {
    AsyncRequest* request = nullptr;
    while (waitForRequest(&request)) {
        decodeRequest(request);
        // Held only to the end of the iteration, so neither decoding nor waiting for the next
        // request happens under this lock.
        std::lock_guard<std::mutex> lock(responseMutex_);
        responseQueue_.push_back(request);
    }
}

// Loader thread: false once the thread is to end.
bool TextureCache::waitForRequest(AsyncRequest** request) {
    std::unique_lock<std::mutex> lock(requestMutex_);
    // The condition covers spurious wake-ups as well as requests queued before the thread began to
    // wait.
    sleepCondition_.wait(lock, [this] { return needQuit_ || !requestQueue_.empty(); });
    // Quitting comes before queued work: with both present, the queue is left untouched.
    if (needQuit_) {
        return false;
    }
    *request = requestQueue_.front();
    requestQueue_.pop_front();
    return true;
}

// Loader thread: the request is this thread's alone until it is queued as a
// response.
void TextureCache::decodeRequest(AsyncRequest* request) {
    request->loadSuccess = request->image.initWithImageFileFullPath(request->fullPath);
    if (!request->loadSuccess || request->image.getFileType() != Image::FileType::ETC || etc1AlphaSuffix.empty()) {
        return;
    }
    const std::string alphaPath = request->fullPath + etc1AlphaSuffix;
    if (FileUtils::getInstance()->fileExists(alphaPath)) {
        // The result is not kept; textureForResponse goes by the file type of the alpha image
        // instead.
        request->imageAlpha.initWithImageFileFullPath(alphaPath);
    }
}

// ---- Delivery on the main thread ----

void TextureCache::finishAsyncLoads(float /*dt*/) {
    AsyncRequest* request = nullptr;
    // Delivers all responses that are ready, not one a frame.
    while (takeResponse(&request)) {
        Texture2D* texture = textureForResponse(request);
        if (request->callback) {
            request->callback(texture);
        }
        delete request;
        // Counted down only after the callback. If the last request's callback asks for another
        // file, the count goes from 1 to 2 and back to 1, so the selector is neither scheduled
        // twice nor removed too early.
        --asyncRefCount_;
    }
    if (asyncRefCount_ == 0) {
        Director::getInstance()->getScheduler()->unscheduleSelector(
            static_cast<SchedulerSelector>(&TextureCache::finishAsyncLoads), this);
    }
}

// Takes the next response off the queue and out of the pending list. One
// loader thread serves the requests in order, so the response is the front
// of the pending list; it is looked up rather than assumed all the same.
bool TextureCache::takeResponse(AsyncRequest** request) {
    {
        std::lock_guard<std::mutex> lock(responseMutex_);
        if (responseQueue_.empty()) {
            return false;
        }
        *request = responseQueue_.front();
        responseQueue_.pop_front();
    }
    auto pending = std::find(pendingRequests_.begin(), pendingRequests_.end(), *request);
    if (pending != pendingRequests_.end()) {
        pendingRequests_.erase(pending);
    }
    return true;
}

// The cached texture of the request's file, or a new one made from its
// image. An image that decoded but would not upload is not cached: the
// requester gets null, as from the synchronous load.
Texture2D* TextureCache::textureForResponse(AsyncRequest* request) {
    // Checked before the decode result, since a synchronous load or an earlier request may have
    // cached the file in the meantime. Even a failed decode then delivers that texture.
    if (Texture2D* cached = getTextureForKey(request->fullPath, false)) {
        return cached;
    }
    if (!request->loadSuccess) {
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->generateMipmaps = request->generateMipmaps;
    if (!texture->initWithImage(&request->image, request->pixelFormat)) {
        texture->release();
        return nullptr;
    }
    parseNinePatchImage(&request->image, texture, request->fullPath);
    textures_.emplace(request->fullPath, texture);
    // The map took over the creation reference. This extra one, handed to autorelease, keeps the
    // texture alive through the callback even if its entry is removed there.
    texture->retain();
    texture->autorelease();
    if (request->imageAlpha.getFileType() == Image::FileType::ETC) {
        attachAlphaImage(texture, &request->imageAlpha, request->pixelFormat);
    }
    return texture;
}

// Needs no lock, because the loader thread never reads the callback or its key. The request itself
// stays pending and is still counted down at delivery.
void TextureCache::dropAsyncCallbacks(const std::string& callbackKey) {
    for (AsyncRequest* request : pendingRequests_) {
        if (request->callbackKey == callbackKey) {
            request->callback = nullptr;
        }
    }
}

void TextureCache::dropAllAsyncCallbacks() {
    for (AsyncRequest* request : pendingRequests_) {
        request->callback = nullptr;
    }
}

// ---- Lookups and removal ----

Texture2D* TextureCache::getTextureForKey(const std::string& key, bool tryFullPath) const {
    auto found = textures_.find(key);
    // The path is resolved only after the exact key has missed, which spares direct hits the file
    // lookup.
    if (found == textures_.end() && tryFullPath) {
        found = textures_.find(FileUtils::getInstance()->fullPathForFilename(key));
    }
    return found != textures_.end() ? found->second : nullptr;
}

void TextureCache::removeTexture(Texture2D* texture) {
    if (texture == nullptr) {
        return;
    }
    // The map is ordered by key, not texture, so this walks the entries and stops at the first
    // match; erasing invalidates the iterator, hence the return.
    for (auto entry = textures_.begin(); entry != textures_.end(); ++entry) {
        if (entry->second == texture) {
            texture->release();
            textures_.erase(entry);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto found = textures_.find(key);
    if (found == textures_.end()) {
        found = textures_.find(FileUtils::getInstance()->fullPathForFilename(key));
    }
    if (found != textures_.end()) {
        found->second->release();
        textures_.erase(found);
    }
}

void TextureCache::removeAllTextures() {
    for (auto& entry : textures_) {
        entry.second->release();
    }
    textures_.clear();
}

std::string TextureCache::getTextureFilePath(Texture2D* texture) const {
    for (const auto& entry : textures_) {
        if (entry.second == texture) {
            return entry.first;
        }
    }
    return "";
}

// ---- Diagnostics ----

std::string TextureCache::dumpDebugInfo() const {
    std::string listing;
    std::uint64_t totalBytes = 0;
    for (const auto& [key, texture] : textures_) {
        const std::uint64_t bitsPerPixel = static_cast<std::uint64_t>(texture->getBitsPerPixelForFormat());
        // Widened to 64 bits before multiplying: 16384 x 16384 at 32 bits is 2^33 bits, too many
        // for 32. A 256 x 256 texture at 32 bits gives 262,144 bytes, listed as 256 KB. Mipmaps
        // and alpha textures are not included.
        const std::uint64_t bytes = static_cast<std::uint64_t>(texture->getPixelsWide()) *
                                    static_cast<std::uint64_t>(texture->getPixelsHigh()) * bitsPerPixel / 8;
        totalBytes += bytes;
        listing += limitLine(formatString(
            "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n", key.c_str(),
            static_cast<unsigned long>(texture->getReferenceCount()), static_cast<unsigned long>(texture->getName()),
            static_cast<unsigned long>(texture->getPixelsWide()), static_cast<unsigned long>(texture->getPixelsHigh()),
            static_cast<long>(bitsPerPixel), static_cast<unsigned long>(bytes / kBytesPerKilobyte)));
    }
    // The total is summed in bytes and rounded down once, so it can exceed the sum of the lines:
    // two textures of 1536 bytes show 1 KB each but 3 KB together.
    listing +=
        formatString("TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                     static_cast<long>(textures_.size()), static_cast<unsigned long>(totalBytes / kBytesPerKilobyte),
                     static_cast<double>(totalBytes) / kBytesPerMegabyte);
    return listing;
}

} // namespace engine
