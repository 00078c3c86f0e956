#pragma once

#include "engine/core/ref.h"
#include "engine/image/image.h"
#include "engine/renderer/texture_2d.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace engine {

// The textures loaded from image files, shared by path so that one file
// becomes one GPU texture however often it is asked for, and textures made
// from images that callers decoded themselves, under a key of their choice.
// Loads synchronously or on a loader thread of its own, whose decoded images
// come back to the main thread through a per-frame selector that uploads
// them and calls the requesters back. The director owns one.
//
// Everything but the loader thread runs on the main thread. The loader
// thread touches only the request and response queues (each under its
// mutex), the quit flag and the request it holds.
class TextureCache : public Ref {
public:
    using TextureCallback = std::function<void(Texture2D*)>;

    // One asynchronous load, from the request to its delivery.
    struct AsyncRequest {
        AsyncRequest(const std::string& path, TextureCallback requestCallback, bool mipmaps, const std::string& key);

        std::string fullPath;
        TextureCallback callback;
        bool generateMipmaps;
        std::string callbackKey;
        Image image;
        Image imageAlpha;
        Texture2D::PixelFormat pixelFormat;
        bool loadSuccess = false;
    };

    // Appended to an ETC1 image's path to name the file of its alpha plane.
    static std::string etc1AlphaSuffix;

    TextureCache();
    // Stop the loader thread first (stopLoaderThread).
    ~TextureCache() override;

    // "<TextureCache | Number of textures = %d>"
    virtual std::string description() const;

    // The texture of an image file, loaded on first use; null when it
    // cannot be loaded.
    Texture2D* addImage(const std::string& path);
    // The texture cached under the key, made from the image when absent; the
    // caller keeps its image.
    Texture2D* addImage(Image* image, const std::string& key, bool generateMipmaps = false);

    // Loads the file on the loader thread and calls back, on the main thread
    // in a later frame, with the texture or null. A cached file or a missing
    // one calls back at once.
    virtual void addImageAsync(const std::string& path, const TextureCallback& callback, const std::string& callbackKey,
                               bool generateMipmaps = false);
    virtual void addImageAsync(const std::string& path, const TextureCallback& callback);
    // The loads go on and fill the cache; only their callbacks are dropped.
    virtual void dropAsyncCallbacks(const std::string& callbackKey);
    virtual void dropAllAsyncCallbacks();

    // The texture under the key; with tryFullPath also under the key's full
    // path.
    Texture2D* getTextureForKey(const std::string& key, bool tryFullPath = true) const;

    void removeTexture(Texture2D* texture);
    // Under the key, or else under its full path.
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();

    // The key under which the texture is cached, or "".
    std::string getTextureFilePath(Texture2D* texture) const;

    // One line per texture and a total, for the debug console.
    std::string dumpDebugInfo() const;

    // Tells the loader thread to quit and waits for it.
    void stopLoaderThread();

    // Whether a loader thread has been started and not stopped.
    bool isLoaderThreadRunning() const { return loaderThread_ != nullptr; }

    // Number of cached textures.
    std::size_t getTextureCount() const { return textures_.size(); }

private:
    void startLoaderThread();
    void loadImagesThread();
    bool waitForRequest(AsyncRequest** request);
    static void decodeRequest(AsyncRequest* request);
    // The scheduled selector that uploads finished loads on the main thread.
    void finishAsyncLoads(float dt);
    bool takeResponse(AsyncRequest** request);
    Texture2D* textureForResponse(AsyncRequest* request);
    void loadAlphaFile(Texture2D* texture, Image* image, const std::string& path);
    void attachAlphaImage(Texture2D* texture, Image* alphaImage, Texture2D::PixelFormat format);
    void parseNinePatchImage(Image* image, Texture2D* texture, const std::string& path);
    void storeTexture(const std::string& key, Texture2D* texture);

    std::unique_ptr<std::thread> loaderThread_;
    std::deque<AsyncRequest*> pendingRequests_;
    std::deque<AsyncRequest*> requestQueue_;
    std::deque<AsyncRequest*> responseQueue_;
    std::mutex requestMutex_;
    std::mutex responseMutex_;
    std::condition_variable sleepCondition_;
    bool needQuit_ = false;
    std::int32_t asyncRefCount_ = 0;
    std::unordered_map<std::string, Texture2D*> textures_;
};

} // namespace engine
