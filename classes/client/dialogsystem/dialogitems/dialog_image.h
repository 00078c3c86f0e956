#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/dialog_services.h"
#include "classes/common/sprite_shader.h"

#include <cstdint>
#include <string>
#include <vector>

class Entity;

// One picture of the shader list fitted to the item's rectangle. Also the
// base of the progress bars and of the list.
class DialogImage : public DialogItem {
public:
    explicit DialogImage(DialogSystem* system = nullptr);
    ~DialogImage() override;

    void UpdateGeometry() override;
    std::uint32_t GetType() const override { return DialogClass::Image; }
    void Load(const tinyxml2::XMLElement* element) override;
    void Save(tinyxml2::XMLElement* element) const override;
    DialogImage* AsImage() override { return this; }

    // Entry `index` (from 1) of `list`, or of the dialog system's shader
    // list when none is given; an index outside clears the picture.
    void SetShader(std::int32_t index, const std::vector<ShaderRecord>* list = nullptr);
    void SetSpriteName(const std::string& name);
    void CopyShader(const DialogImage& other);
    // Loads the picture of the record copy with the item's own colour and
    // trim; nothing for a raw picture or an empty record.
    void ApplyShader();
    // Makes an opaque white RGBA texture of width x height pixels under the
    // name in the texture cache (replacing one of that name) and shows it;
    // the menus then write its pixels. False when no texture could be made.
    bool CreateSpriteWithRawData(const std::string& textureName, std::int32_t width, std::int32_t height);

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);
    // Registered as "ImageDefaultWorkShow".
    static std::int32_t DefaultShow(DialogItem* item);

    SpriteShader& GetSprite() { return sprite_; }
    const ShaderRecord& GetShaderRecordCopy() const { return record_; }
    bool IsRawPicture() const { return rawPicture_; }

    // Rotation of the picture in degrees.
    float Angle = 0.0f;
    // 1-based shader index of the picture; 0 none.
    std::int32_t Shader = 0;
    // The entity the image stands for, read by tooltips and menus; null
    // none. The image owns it only where its work function says so.
    Entity* ShownEntity = nullptr;

private:
    std::int32_t ChooseSprite(const char* indices) const;
    void ClearPicture();

    bool rawPicture_ = false;
    SpriteShader sprite_;
    ShaderRecord record_;
};
