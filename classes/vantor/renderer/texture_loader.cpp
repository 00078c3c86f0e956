/*
 * Turns texture names and raw pixels into filtered GL textures and tracks their load states. A
 * synchronous load reads, decodes and uploads at once; an asynchronous one hands out a placeholder
 * texture, lets a worker decode the file, queues the picture by size and swaps it into the same
 * texture object when the frame's upload budget allows. One shared layer holds states, queue and
 * counters, and a flush raises its generation number so that loads begun earlier are dropped.
 * r_ProcessLoadedTextures has to be called regularly, or asynchronous textures keep their
 * placeholder.
 */
#include "classes/vantor/renderer/texture_loader.h"

#include "classes/common/client_services.h"
#include "classes/common/file_helper.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/upload_account.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/gl_state_cache.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// Sections: requests and the layer's state; uploads from memory; loads from
// disk; the public entries.

namespace {

constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;
constexpr GLenum kTextureLodBias = 0x8501;
constexpr float kStrongLodBias = 2.0f; // "AnisotropyLevel" 0
constexpr float kMildLodBias = 1.0f;
constexpr float kSharpenLodBias = -0.5f; // no anisotropic filtering to sharpen with
constexpr std::int32_t kPlaceholderEdge = 2;
constexpr std::uint8_t kPlaceholderGrey = 97;
constexpr std::int32_t kBytesPerPixel = 4;
constexpr std::int32_t kBitsPerComponent = 8;
const char* const kTextureFolder = "textures/";
const char* const kWhiteName = "white";

// --- requests and the layer's state ---

// A decoded picture the request owns (one engine image reference).
class ImageRef {
public:
    ImageRef() = default;
    ~ImageRef() { Reset(nullptr); }
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
    // Takes over the caller's reference without retaining, and gives up the one held before. The
    // picture already held must not be passed in, as it would be released first.
    void Reset(engine::Image* image) {
        if (image_ != nullptr)
            image_->release();
        image_ = image;
    }
    engine::Image* Get() const { return image_; }
    // Decoded bytes held; 0 for nothing.
    std::uint64_t Size() const { return image_ == nullptr ? 0 : static_cast<std::uint64_t>(image_->getDataLen()); }

private:
    engine::Image* image_ = nullptr;
};

// One load. An asynchronous one holds a reference on its texture until it is
// applied or dropped, so a release meanwhile never leaves it a freed object.
struct TextureLoadRequest {
    TextureLoadRequest(std::string requestName, std::uint32_t requestFlags)
        : flags(requestFlags), name(std::move(requestName)) {}
    ~TextureLoadRequest() {
        if (retained)
            texture->release();
    }
    TextureLoadRequest(const TextureLoadRequest&) = delete;
    TextureLoadRequest& operator=(const TextureLoadRequest&) = delete;

    // The texture must be set before this call. The flag makes the destructor give back exactly
    // the reference taken here, so a request that never retained releases nothing.
    void Retain() {
        texture->retain();
        retained = true;
    }

    engine::Texture2D* texture = nullptr;
    std::uint32_t flags;
    std::string name;
    ImageRef image;
    std::int32_t generation = 0;
    bool retained = false;
};
using SharedRequest = std::shared_ptr<TextureLoadRequest>;

// The generation is atomic because workers compare against it while the main thread raises it; the
// states and the queue are plain containers and belong to the main thread alone.
struct TextureLayer {
    std::unordered_map<engine::Texture2D*, std::int32_t> states;
    std::atomic<std::int32_t> generation{0};
    // Counts asynchronous loads from their enqueueing until r_ProcessLoadedTextures takes them off
    // the queue; a flush sets it to zero.
    std::atomic<std::int32_t> pendingLoads{0};
    // Decoded loads by size; equal sizes keep their arrival order.
    std::multimap<std::uint64_t, SharedRequest> loaded;
    ImageRef placeholder;
    std::optional<TextureFilterCapabilities> capabilities;
    TextureLoadTasks tasks;
};

TextureLayer& layer() {
    static TextureLayer instance;
    return instance;
}

engine::TextureCache* textureCache() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    return director == nullptr ? nullptr : director->getTextureCache();
}

std::int64_t nowMicroseconds() {
    if (layer().tasks.clockMicroseconds)
        return layer().tasks.clockMicroseconds();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pixels are tightly packed, four bytes each: a 2 x 2 picture takes 16 bytes. The caller owns
// the one reference returned; null means the engine refused the data.
engine::Image* imageOfPixels(const std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    auto* image = new engine::Image();
    if (!image->initWithRawData(pixels, width * height * kBytesPerPixel, width, height, kBitsPerComponent)) {
        image->release();
        return nullptr;
    }
    return image;
}

void recomputeLoadingAllowed() {
    GetUploadAccount().RecomputeLoadingAllowed(GetRenderClientState().loadingBackgroundShown);
}

// Asked from GL once and then kept, so the first call needs a current context.
// r_SetTextureFilterCapabilities can fill in the answer beforehand.
const TextureFilterCapabilities& filterCapabilities() {
    TextureLayer& state = layer();
    if (!state.capabilities) {
        TextureFilterCapabilities found;
        const engine::Configuration* configuration = engine::Configuration::getInstance();
        found.lodBias = configuration->hasGLExtension("texture_lod_bias");
        found.anisotropic = configuration->hasGLExtension("texture_filter_anisotropic");
        if (found.anisotropic)
            glGetFloatv(kMaxTextureMaxAnisotropy, &found.maxAnisotropy);
        // A software rasteriser takes every anisotropic sample in the shader:
        // a world frame took some forty times as long as with trilinear
        // filtering, which it then gets.
        if (r_IsSoftwareRasteriser(reinterpret_cast<const char*>(glGetString(GL_RENDERER))))
            found.maxAnisotropy = 1.0f;
        state.capabilities = found;
    }
    return *state.capabilities;
}

// --- uploads from memory ---

void setFilterAndWrap(std::uint32_t flags) {
    // The parameters go to the texture bound on the active unit, so the bind has to come first.
    // Nearest filtering wins over the linear modes, and clamping wins over mirroring when both
    // flags are set.
    const bool mipmaps = (flags & texture_flag::kMipmaps) != 0;
    GLint minification = GL_LINEAR;
    GLint magnification = GL_LINEAR;
    if ((flags & texture_flag::kNearest) != 0) {
        magnification = GL_NEAREST;
        minification = mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    } else if (mipmaps) {
        minification = GetRenderClientState().anisotropyLevel >= kTrilinearAnisotropyLevel ? GL_LINEAR_MIPMAP_LINEAR
                                                                                           : GL_LINEAR_MIPMAP_NEAREST;
    }
    GLint wrap = GL_REPEAT;
    if ((flags & texture_flag::kClamp) != 0)
        wrap = GL_CLAMP_TO_EDGE;
    else if ((flags & texture_flag::kMirroredRepeat) != 0)
        wrap = GL_MIRRORED_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minification);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnification);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Far textures blur less with anisotropic filtering; without it a bias
// trades sharpness for speed on low settings.
void setLodAndAnisotropy(const engine::Texture2D& texture, std::uint32_t flags) {
    const TextureFilterCapabilities& caps = filterCapabilities();
    // Unfiltered textures want no anisotropic samples; setting 1 also clears a higher value that a
    // reused texture object may carry.
    if ((flags & texture_flag::kNearest) != 0) {
        if (caps.anisotropic)
            glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, 1.0f);
        return;
    }
    const std::int32_t level = GetRenderClientState().anisotropyLevel;
    bool biased = false;
    // Small textures and data textures are exempt from the speed bias. Level 0 gets a bias of 2,
    // which samples about two mip levels coarser; the other levels under the trilinear one get 1.
    if (caps.lodBias && level < kTrilinearAnisotropyLevel && texture.getPixelsWide() > kLodBiasMinEdge &&
        texture.getPixelsHigh() > kLodBiasMinEdge && (flags & texture_flag::kDataTexture) == 0) {
        glTexParameterf(GL_TEXTURE_2D, kTextureLodBias, level == 0 ? kStrongLodBias : kMildLodBias);
        biased = true;
    }
    if (caps.anisotropic) {
        // The device limit caps the value in both cases, so a software rasteriser, whose limit was
        // set to 1, ends at 1 whatever the level asks.
        const float wanted = (flags & texture_flag::kMaxAnisotropy) != 0
                                 ? caps.maxAnisotropy
                                 : std::min(caps.maxAnisotropy, std::max(kMinAnisotropy, static_cast<float>(level)));
        glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, wanted);
    } else if (!biased && caps.lodBias) {
        glTexParameterf(GL_TEXTURE_2D, kTextureLodBias, kSharpenLodBias);
    }
}

// Uploads into the request's texture when it has one, which keeps the pointer callers already
// hold; otherwise the engine's cache creates it under the request's name. Without picture data or
// a cache the texture field stays as it was, so a request that began without a texture still has
// null, and callers test for that.
void downloadFromMem(TextureLoadRequest& request, engine::Image* image) {
    if (image == nullptr || image->getData() == nullptr)
        return;
    const bool mipmaps = (request.flags & texture_flag::kMipmaps) != 0 && image->getNumberOfMipmaps() <= 1;
    if (request.texture != nullptr) {
        request.texture->generateMipmaps = mipmaps;
        if (!request.texture->initWithImage(image, engine::Texture2D::defaultPixelFormat))
            engine::log("r_TextureDownloadFromMem fail init texture: %s", request.name.c_str());
    } else if (engine::TextureCache* cache = textureCache()) {
        request.texture = cache->addImage(image, request.name, mipmaps);
    }
    if (request.texture == nullptr)
        return;
    gl_BindTextureUnit(0, request.texture);
    setFilterAndWrap(request.flags);
    setLodAndAnisotropy(*request.texture, request.flags);
}

// Four 8 x 8 quarters: red, green over blue, white.
void uploadDummy(TextureLoadRequest& request) {
    constexpr std::int32_t half = kSmallTextureEdge / 2;
    std::vector<std::uint8_t> pixels(kSmallTextureEdge * kSmallTextureEdge * kBytesPerPixel);
    for (std::int32_t y = 0; y < kSmallTextureEdge; ++y) {
        for (std::int32_t x = 0; x < kSmallTextureEdge; ++x) {
            static constexpr std::array<std::array<std::uint8_t, 4>, 4> kQuarters = {
                {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
            const auto& colour = kQuarters[(y < half ? 0 : 2) + (x < half ? 0 : 1)];
            std::copy(colour.begin(), colour.end(), pixels.begin() + (y * kSmallTextureEdge + x) * kBytesPerPixel);
        }
    }
    ImageRef image;
    image.Reset(imageOfPixels(pixels.data(), kSmallTextureEdge, kSmallTextureEdge));
    downloadFromMem(request, image.Get());
}

// --- loads from disk ---

std::string resolvePath(const TextureLoadRequest& request) {
    return r_TextureFilePath(request.name, request.flags);
}

engine::Image* decode(const std::string& path) {
    auto* image = new engine::Image();
    if (!image->initWithImageFileFullPath(path)) {
        image->release();
        return nullptr;
    }
    return image;
}

void loadFromDisk(TextureLoadRequest& request) {
    const std::string path = resolvePath(request);
    engine::Image* image = path.empty() ? nullptr : decode(path);
    if (image == nullptr)
        engine::log("r_LoadTextureFromDisk fail load image: %s", request.name.c_str());
    request.image.Reset(image);
}

// Worker body: touches only its own request, the account's flag and the
// generation. It waits for room before decoding, unless a flush made it stale.
void readTextureFile(TextureLoadRequest& request) {
    const std::string path = resolvePath(request);
    // Returning without a picture does not end the load: the completion still queues it, with size
    // 0, and applyLoaded then uploads the dummy.
    if (path.empty()) {
        engine::log("r_TextureDownloadFromDiskAsync fail load image: %s", request.name.c_str());
        return;
    }
    if (!IsWaitSkipped()) {
        const std::int32_t generation = request.generation;
        // The generation is captured by value and compared in the predicate: a flush raises the
        // shared one, so a worker waiting here can leave even when no room appears.
        GetUploadAccount().WaitUntilAllowed([generation] { return layer().generation.load() != generation; });
    }
    if (layer().generation.load() == request.generation)
        request.image.Reset(decode(path));
}

// Main thread: a finished read joins the upload queue unless a flush came
// between.
void onTextureFileRead(const SharedRequest& request) {
    TextureLayer& state = layer();
    if (request->generation != state.generation.load())
        return;
    const std::uint64_t size = request->image.Size();
    state.loaded.emplace(size, request);
    GetUploadAccount().AddPending(size);
    recomputeLoadingAllowed();
}

void placeholderInto(TextureLoadRequest& request) {
    TextureLayer& state = layer();
    // Built on first use and shared by later requests until a flush drops it; each pixel is 97,
    // 97, 97, 255.
    if (state.placeholder.Get() == nullptr) {
        std::array<std::uint8_t, kPlaceholderEdge * kPlaceholderEdge * kBytesPerPixel> grey;
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = (i % kBytesPerPixel == 3) ? 255 : kPlaceholderGrey;
        state.placeholder.Reset(imageOfPixels(grey.data(), kPlaceholderEdge, kPlaceholderEdge));
    }
    downloadFromMem(request, state.placeholder.Get());
}

void downloadFromDiskAsync(TextureLoadRequest& request) {
    TextureLayer& state = layer();
    placeholderInto(request);
    if (request.texture == nullptr)
        return;
    // The caller's request lives on the stack and may end before the worker is done, hence a
    // shared copy. Its texture goes in before Retain, which dereferences it, and its generation
    // before the enqueue, since the worker reads it.
    auto copy = std::make_shared<TextureLoadRequest>(request.name, request.flags);
    copy->texture = request.texture;
    copy->Retain();
    copy->generation = state.generation.load();
    state.pendingLoads.fetch_add(1);
    // Both closures own the copy: when a flush drops the queued task, the
    // copy and its texture reference go with it.
    engine::WorkerTaskPool::Task task = [copy] { readTextureFile(*copy); };
    engine::WorkerTaskPool::Completion done = [copy](void*) { onTextureFileRead(copy); };
    if (state.tasks.enqueue)
        state.tasks.enqueue(engine::WorkerTaskPool::TaskKind::TEXTURE, std::move(task), std::move(done));
    else
        engine::WorkerTaskPool::getInstance()->enqueue(engine::WorkerTaskPool::TaskKind::TEXTURE, std::move(task),
                                                       std::move(done), nullptr);
}

// Uploads one queued load, or drops it when its texture was flushed,
// released or forgotten meanwhile.
void applyLoaded(TextureLoadRequest& request) {
    TextureLayer& state = layer();
    auto known = state.states.find(request.texture);
    if (request.generation != state.generation.load() || known == state.states.end() ||
        known->second != texture_state::kLoading)
        return;
    if (request.image.Get() != nullptr) {
        downloadFromMem(request, request.image.Get());
        known->second = texture_state::kReady;
    } else {
        engine::log("%s was not found. Using dummy", request.name.c_str());
        uploadDummy(request);
        // The entry stays in the map with kNone, so a flush still removes the dummy from the
        // cache.
        known->second = texture_state::kNone;
    }
}

} // namespace

// --- the public entries ---

std::string r_TextureFilePath(const std::string& name, std::uint32_t flags) {
    // Without kPath the name is relative to the texture folder: "wall" is looked up as
    // "textures/wall".
    const bool isPath = (flags & texture_flag::kPath) != 0;
    return FindTexturePath(isPath ? name : kTextureFolder + name);
}

engine::Texture2D* r_LoadTexture(const std::string& name, std::uint32_t flags) {
    if (name.empty())
        return nullptr;
    // A texture already cached under the name is returned as it stands: the flags of this call
    // change neither its filtering nor its loading.
    if (engine::TextureCache* cache = textureCache()) {
        if (engine::Texture2D* cached = cache->getTextureForKey(name, false))
            return cached;
    }
    TextureLoadRequest request(name, flags);
    std::int32_t state = texture_state::kReady;
    // This name never reaches the disk: a small opaque white picture is made here, whatever the
    // loading flags say.
    if (name == kWhiteName) {
        const std::vector<std::uint8_t> white(kSmallTextureEdge * kSmallTextureEdge * kBytesPerPixel, 255);
        ImageRef image;
        image.Reset(imageOfPixels(white.data(), kSmallTextureEdge, kSmallTextureEdge));
        downloadFromMem(request, image.Get());
    } else if ((flags & texture_flag::kSynchronous) != 0) {
        loadFromDisk(request);
        if (request.image.Get() != nullptr)
            downloadFromMem(request, request.image.Get());
        else
            uploadDummy(request);
    } else {
        downloadFromDiskAsync(request);
        state = texture_state::kLoading;
    }
    // Recording kLoading after the enqueue is early enough, as applyLoaded runs only from
    // r_ProcessLoadedTextures; it would drop a texture without this entry.
    if (request.texture != nullptr)
        layer().states[request.texture] = state;
    return request.texture;
}

// Uploads finished loads smallest first, so one big picture does not hold up many small ones,
// until the budget or OverBudget stops it. A load that failed or went stale counts like any other,
// and what is left of the budget goes back to the account.
void r_ProcessLoadedTextures(std::int32_t& appliedThisFrame) {
    TextureLayer& state = layer();
    UploadAccount& account = GetUploadAccount();
    float budget = account.FrameBudget();
    if (!(budget > 0.0f) || state.loaded.empty())
        return;
    std::int64_t last = nowMicroseconds();
    while (!state.loaded.empty()) {
        auto smallest = state.loaded.begin();
        const std::uint64_t size = smallest->first;
        if (account.OverBudget(budget, size, appliedThisFrame))
            break;
        ++appliedThisFrame;
        SharedRequest request = std::move(smallest->second);
        state.loaded.erase(smallest);
        applyLoaded(*request);
        account.SubtractPending(size);
        recomputeLoadingAllowed();
        state.pendingLoads.fetch_sub(1);
        const std::int64_t now = nowMicroseconds();
        // The measured time is charged after each load, so a slow upload can overrun the budget
        // once but then ends the loop.
        budget = UploadAccount::SpendBudget(budget, now - last);
        last = now;
        if (!(budget > 0.0f))
            break;
    }
    account.SetFrameBudget(budget);
}

// Raises the generation first, because the later steps rely on it: woken workers and late
// completions compare it and drop their load. A request stamped 5 is ignored once the counter
// reads 6.
void r_FreeAllTextures() {
    TextureLayer& state = layer();
    UploadAccount& account = GetUploadAccount();
    state.generation.fetch_add(1);
    // Models share the pending bytes: take back only what this layer queued.
    std::uint64_t queuedBytes = 0;
    for (const auto& entry : state.loaded)
        queuedBytes += entry.first;
    state.loaded.clear();
    account.SubtractPending(queuedBytes);
    recomputeLoadingAllowed();
    account.Wake(); // workers waiting for room see their load went stale
    if (state.pendingLoads.load() > 0) {
        if (state.tasks.clear)
            state.tasks.clear(engine::WorkerTaskPool::TaskKind::TEXTURE);
        else
            engine::WorkerTaskPool::getInstance()->clearTasks(engine::WorkerTaskPool::TaskKind::TEXTURE);
        // Completions that still arrive are stale and return before touching the counter.
        state.pendingLoads.store(0);
    }
    if (engine::TextureCache* cache = textureCache()) {
        for (const auto& entry : state.states)
            cache->removeTexture(entry.first);
    }
    state.states.clear();
    state.placeholder.Reset(nullptr);
}

// Erasing the state is what cancels a load under way: applyLoaded finds no entry and leaves the
// texture alone.
void r_ReleaseTexture(engine::Texture2D* texture) {
    layer().states.erase(texture);
    if (engine::TextureCache* cache = textureCache())
        cache->removeTexture(texture);
}

std::int32_t r_ForgetTexture(engine::Texture2D* texture) {
    return static_cast<std::int32_t>(layer().states.erase(texture));
}

// The caller must supply kPixelTextureEdge x kPixelTextureEdge pixels of four bytes, as no length
// is passed. Returns null when the device cannot hold a texture of that size.
engine::Texture2D* r_CreateTextureFromPixels(const std::string& name, const std::uint8_t* pixels) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (name.empty() || pixels == nullptr || maxSize < kPixelTextureEdge)
        return nullptr;
    ImageRef image;
    image.Reset(imageOfPixels(pixels, kPixelTextureEdge, kPixelTextureEdge));
    if (image.Get() == nullptr)
        return nullptr;
    engine::TextureCache* cache = textureCache();
    // A second call with the same name replaces the pixels inside the existing texture, so its
    // address stays; filtering and recorded state are not set here.
    if (engine::Texture2D* cached = cache == nullptr ? nullptr : cache->getTextureForKey(name, false)) {
        cached->initWithImage(image.Get(), engine::Texture2D::defaultPixelFormat);
        return cached;
    }
    TextureLoadRequest request(name, 0);
    downloadFromMem(request, image.Get());
    if (request.texture != nullptr)
        layer().states[request.texture] = texture_state::kReady;
    return request.texture;
}

// kNone covers two cases: a texture the layer does not know, and one whose asynchronous load
// failed and shows the dummy.
std::int32_t r_GetTextureLoadState(engine::Texture2D* texture) {
    const auto& states = layer().states;
    auto found = states.find(texture);
    return found == states.end() ? texture_state::kNone : found->second;
}

std::int32_t r_TextureGeneration() {
    return layer().generation.load();
}

std::int32_t r_PendingTextureLoads() {
    return layer().pendingLoads.load();
}

// Goes through the engine's state cache rather than to GL directly, so that its record of the
// bindings stays right; null unbinds the unit.
void gl_BindTextureUnit(std::uint32_t unit, engine::Texture2D* texture) {
    engine::GLStateCache::bindTexture2DUnit(unit, texture == nullptr ? 0 : texture->getName());
}

// An empty optional makes the next upload ask GL again. Textures already uploaded keep their
// parameters.
void r_SetTextureFilterCapabilities(std::optional<TextureFilterCapabilities> capabilities) {
    layer().capabilities = capabilities;
}

// A case-sensitive substring test, since drivers add details around the name: "llvmpipe (256
// bits)" matches. Null, which glGetString can return on an error, counts as hardware.
bool r_IsSoftwareRasteriser(const char* renderer) {
    if (renderer == nullptr)
        return false;
    const std::string_view name(renderer);
    for (const std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (name.find(software) != std::string_view::npos)
            return true;
    }
    return false;
}

// Members left empty fall back to the engine's pool and steady_clock. Replace enqueue and clear
// together: with only enqueue replaced, a flush would clear the engine's pool instead.
void r_SetTextureLoadTasks(TextureLoadTasks tasks) {
    layer().tasks = std::move(tasks);
}
