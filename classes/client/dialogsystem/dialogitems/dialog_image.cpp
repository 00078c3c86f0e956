/*
 * Holds the picture of one dialog item: a shader record, the sprite frames made from it, and their
 * fit to the item's screen rectangle. Load only picks and copies the record; the frames appear
 * when DefaultWorker receives Create and calls ApplyShader. SetShader, SetSpriteName and
 * CopyShader change the record later and apply it at once. CreateSpriteWithRawData instead
 * installs a plain white texture, after which ApplyShader leaves the sprite alone. DefaultShow
 * draws whatever frames exist, clipped to the viewport.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/item_styles.h"
#include "classes/common/engine_helper.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/image/image.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/sprite.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

constexpr std::uint8_t kOpaque = 255;
constexpr std::int32_t kBytesPerPixel = 4;
constexpr std::int32_t kBitsPerComponent = 8;
// Raw pictures are small editing surfaces (the colour menus): a larger
// request is a fault of the caller, not a texture to allocate.
constexpr std::int32_t kMaxRawSide = 4096;

// A scaled length in pixels: floored, a product between 0 and 1 counts as 1.
float scaledLength(float product) {
    // Keeps a tiny but real size from flooring to 0: 3 * 0.25 = 0.75 gives 1, while 5 * 0.5 = 2.5
    // gives 2. A product of 0 stays 0.
    if (product > 0.0f && product < 1.0f) {
        return 1.0f;
    }
    return std::floor(product);
}

// Indices are 1-based within a caller's list, so 1 is element 0, and 0 or size + 1 gives null.
// Without a list the dialog services look the index up.
const ShaderRecord* recordOf(std::int32_t index, const std::vector<ShaderRecord>* list) {
    if (list == nullptr) {
        return GetDialogServices().GetShaderRecord(index);
    }
    if (index < 1 || static_cast<std::size_t>(index) > list->size()) {
        return nullptr;
    }
    return &(*list)[static_cast<std::size_t>(index - 1)];
}

} // namespace

DialogImage::DialogImage(DialogSystem* system) : DialogItem(system) {
    Worker = &DialogImage::DefaultWorker;
    WorkerShow = &DialogImage::DefaultShow;
}

DialogImage::~DialogImage() = default;

void DialogImage::UpdateGeometry() {
    UpdateScreenRect();
    // The screen rectangle is refreshed even without frames; only the sprite placement is skipped.
    if (sprite_.GetFrameCount() == 0) {
        return;
    }
    const DialogRectF& r = GetScreenRect();
    sprite_.SetRotation(Angle);
    sprite_.SetRect(r.x, r.y, r.w, r.h, true);
}

// The listed shader whose natural size lies closest to the item's pixel
// size; the later one wins a tie. 0 when none of the list is a shader.
std::int32_t DialogImage::ChooseSprite(const char* indices) const {
    const float scale = GetDialogServices().GetInterfaceScale();
    const float targetW = scaledLength(static_cast<float>(W) * scale);
    const float targetH = scaledLength(static_cast<float>(H) * scale);
    SpriteList candidates;
    const char* cursor = indices;
    // Each pass moves the cursor past a number or one other character, so the loop ends on any
    // text: "12,x,7" yields 12 and 7.
    while (*cursor != '\0') {
        char* end = nullptr;
        const long value = std::strtol(cursor, &end, 10);
        if (end == cursor) {
            ++cursor; // an empty part or a stray character
            continue;
        }
        cursor = end;
        const auto index = static_cast<std::int32_t>(value);
        // The range test is made on the unnarrowed value and comes first, so a number too large
        // for 32 bits cannot wrap into a valid index.
        if (value >= 1 && value <= std::numeric_limits<std::int32_t>::max() &&
            GetDialogServices().GetShaderRecord(index) != nullptr) {
            candidates.push_back(SpriteVariant{index});
        }
    }
    return PickNearestSprite(targetW, targetH, candidates);
}

void DialogImage::Load(const tinyxml2::XMLElement* element) {
    DialogItem::Load(element);
    if (element == nullptr) {
        return;
    }
    const char* sprites = element->Attribute("Sprite");
    // A non-empty Sprite list wins over the Shader attribute, even when it yields 0. The choice
    // uses W and H as they stand after the base Load.
    if (sprites != nullptr && *sprites != '\0') {
        Shader = ChooseSprite(sprites);
    } else {
        element->QueryIntAttribute("Shader", &Shader);
    }
    if (Shader != 0) {
        // An unknown index leaves the earlier record in place. No frames are made here.
        if (const ShaderRecord* record = GetDialogServices().GetShaderRecord(Shader)) {
            record_ = *record;
        }
    }
    const char* angle = element->Attribute("Angle");
    if (angle != nullptr && *angle != '\0') {
        std::sscanf(angle, "%f", &Angle);
    }
    UpdateGeometry();
}

void DialogImage::Save(tinyxml2::XMLElement* element) const {
    DialogItem::Save(element);
    if (element == nullptr) {
        return;
    }
    // An angle of 0 is stored as no attribute, which Load reads as "keep the current value".
    if (Angle > 0.0f) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(Angle));
        element->SetAttribute("Angle", text);
    } else {
        element->DeleteAttribute("Angle");
    }
}

void DialogImage::ClearPicture() {
    sprite_.Clear();
    record_ = ShaderRecord{};
}

void DialogImage::SetShader(std::int32_t index, const std::vector<ShaderRecord>* list) {
    const ShaderRecord* record = recordOf(index, list);
    if (record == nullptr) {
        ClearPicture();
        return;
    }
    // The record is copied, so the caller's list need not outlive the call. The Shader member
    // keeps its old value.
    record_ = *record;
    ApplyShader();
}

void DialogImage::SetSpriteName(const std::string& name) {
    // Only the name changes; the other fields of the record carry over to the new picture.
    record_.name = name;
    ApplyShader();
}

void DialogImage::CopyShader(const DialogImage& other) {
    // Takes the record, not the frames, so a raw picture of the other item is not copied.
    record_ = other.record_;
    ApplyShader();
}

void DialogImage::ApplyShader() {
    // Returning here leaves the existing frames untouched; an empty name does not clear the
    // picture, ClearPicture does.
    if (rawPicture_ || record_.name.empty()) {
        return;
    }
    sprite_.LoadRecord(&record_);
    // Colour and offset belong to the layout element, not to the record, so they are put on after
    // each load.
    if (const tinyxml2::XMLElement* element = GetLayoutElement()) {
        if (const char* color = element->Attribute("ColorARGB256")) {
            const ColorRGBA rgba = ParseColorARGB(color);
            sprite_.SetColor(rgba.r, rgba.g, rgba.b);
            if (rgba.a != kOpaque) {
                sprite_.SetOpacity(rgba.a);
            }
        }
        if (const char* offsetRect = element->Attribute("OffsetRect")) {
            sprite_.SetOffsetRect(offsetRect);
        }
    }
    // Comes last so that the newly loaded frames get the item's rotation and rectangle.
    UpdateGeometry();
}

bool DialogImage::CreateSpriteWithRawData(const std::string& textureName, std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1 || width > kMaxRawSide || height > kMaxRawSide) {
        engine::log("DialogImage: no raw picture of %d x %d pixels", width, height);
        return false;
    }
    engine::Director* director = engine::Director::getInstanceIfExists();
    engine::TextureCache* cache = director != nullptr ? director->getTextureCache() : nullptr;
    if (cache == nullptr) {
        return false;
    }
    // The side limit keeps this within 32 bits: 4096 * 4096 * 4 is 67108864.
    const std::int32_t length = width * height * kBytesPerPixel;
    std::vector<std::uint8_t> white(static_cast<std::size_t>(length), kOpaque);
    auto* image = new engine::Image();
    const bool made = image->initWithRawData(white.data(), length, width, height, kBitsPerComponent);
    engine::Texture2D* texture = nullptr;
    if (made) {
        rawPicture_ = true;
        // The texture under this name is dropped first, so the name stands for the new pixels and
        // size.
        cache->removeTextureForKey(textureName);
        texture = cache->addImage(image, textureName);
    }
    image->release();
    engine::Sprite* sprite = texture != nullptr ? engine::Sprite::createWithTexture(texture) : nullptr;
    if (sprite == nullptr) {
        return false;
    }
    sprite_.SetOnlyFrame(sprite);
    UpdateGeometry();
    return true;
}

std::int32_t DialogImage::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                        std::intptr_t param2) {
    DialogImage* image = item != nullptr ? item->AsImage() : nullptr;
    if (image != nullptr && message == DialogMessage::Create) {
        // This turns the record copied by Load into frames. Whatever the message, the base worker
        // still runs and supplies the answer.
        image->ApplyShader();
    } else if (image != nullptr && message == DialogMessage::Destroy && image->rawPicture_) {
        image->sprite_.Clear();
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

std::int32_t DialogImage::DefaultShow(DialogItem* item) {
    DialogImage* image = item != nullptr ? item->AsImage() : nullptr;
    if (image == nullptr || image->sprite_.GetFrameCount() == 0) {
        return 1;
    }
    const ItemViewport* viewport = image->GetViewport();
    const DialogRectF clip = viewport != nullptr ? viewport->pixels : DialogRectF{};
    // A named local, so the clip stays in force until the sprite has been drawn.
    ScissorClip scope(clip.x, clip.y, clip.w, clip.h);
    image->sprite_.Draw();
    return 1;
}
