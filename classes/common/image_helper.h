#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {
class Image;
class Texture2D;
} // namespace engine

// Holds one decoded picture (an engine image it keeps a reference to), or
// nothing.
class ImageHelper {
public:
    ImageHelper() = default;
    ~ImageHelper();
    ImageHelper(const ImageHelper&) = delete;
    ImageHelper& operator=(const ImageHelper&) = delete;

    // Decodes the game file of a name (found like every game file). A name
    // that is not found changes nothing and gives false; otherwise the held
    // picture is replaced, and the result says whether one is held.
    bool LoadFile(const std::string& name);
    // Replaces the held picture by one made of 32-bit RGBA pixels; false,
    // holding nothing, when that fails.
    bool LoadRawData(const std::uint8_t* pixels, std::int32_t width, std::int32_t height);
    void Release();

    engine::Image* GetImage() const { return image_; }

private:
    engine::Image* image_ = nullptr;
};

// The pictures of a world by name, loaded from "textures/" + name on first
// request. A name whose texture is missing or does not decode is not kept,
// so it is tried again on the next request.
class ImageHelperCache {
public:
    ImageHelperCache() = default;
    ~ImageHelperCache() { Clear(); }
    ImageHelperCache(const ImageHelperCache&) = delete;
    ImageHelperCache& operator=(const ImageHelperCache&) = delete;

    // The holder of the picture of `name`, or null when it cannot be loaded.
    ImageHelper* addImage(const std::string& name);
    void Clear();
    std::size_t size() const { return images_.size(); }

private:
    std::unordered_map<std::string, std::unique_ptr<ImageHelper>> images_;
};

// The texture the engine's texture cache already holds under exactly this
// key, or null; nothing is loaded.
engine::Texture2D* GetCachedTexture(const std::string& name);
