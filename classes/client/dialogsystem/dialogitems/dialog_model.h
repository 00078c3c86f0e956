#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/entities/render_entity.h"
#include "classes/vantor/renderer/render_view.h"
#include "engine/core/vec.h"

#include <array>
#include <cstdint>

class ResourceList;

// The appearance a model view passes on to its render record: the tint,
// the person's colour overrides and the whole model instance (its matrices,
// its entries and the shader colour overrides). The robot card copies a
// robot's here, so that the card shows the robot as the world draws it.
struct ModelViewInstance {
    std::uint32_t color = 0;
    std::uint32_t colorSlots[6] = {0, 0, 0, 0, 0, 0};
    RenderInstance model;
};

// A view that renders one model of the game renderer into its rectangle
// (the robot and item previews of the menus): the model stands in front of
// a camera at the origin looking along +y, at the distance 100 / Scale, so
// that it is seen at the centre of the item.
class DialogModel : public DialogItem {
public:
    // The model's distance from the camera is this over Scale.
    static constexpr float kDistanceFactor = 100.0f;
    // The far plane while a model view draws.
    static constexpr float kDrawFarPlane = 10000.0f;

    explicit DialogModel(DialogSystem* system = nullptr);
    ~DialogModel() override;

    std::uint32_t GetType() const override { return DialogClass::Model; }
    void Load(const tinyxml2::XMLElement* element) override;

    // Null: the dialog system's list.
    void SetModelList(ResourceList* list) { modelList_ = list; }
    void SetShaderList(ResourceList* list) { shaderList_ = list; }

    // Fills the render record and the view of this frame's drawing; false
    // when nothing is to be drawn (no model or shader entry, the model or
    // its texture still loading, no positive Scale, no screen).
    bool PrepareScene(RenderEntity& entity, RenderView& view);

    static std::int32_t Show(DialogItem* item);

    // Multiplies the orientation by the rotation of a unit quaternion (the
    // model turns about the rotation's axis).
    void Turn(const engine::Quaternion& rotation);
    // Turns the model about the vertical (z) axis: its axes are multiplied
    // by the rotation of the quaternion (0, 0, sin h, cos h).
    void TurnAboutVertical(float halfAngle);

    // 1-based indices into the model and shader lists; 0 none.
    std::int32_t Model = 0;
    std::int32_t Shader = 0;
    // Passed to the render record: the painted texture, a further shader
    // (1-based, 0 none) and the render flag.
    std::intptr_t renderValue = 0;
    std::int32_t secondShader = 0;
    std::uint8_t renderFlag = 0;
    engine::Vec3 scaleVector{1.0f, 1.0f, 1.0f};
    ModelViewInstance instance;
    float Scale = 1.0f;
    // The model's axes.
    std::array<engine::Vec3, 3> orientation{engine::Vec3(1.0f, 0.0f, 0.0f), engine::Vec3(0.0f, 1.0f, 0.0f),
                                            engine::Vec3(0.0f, 0.0f, 1.0f)};

private:
    void PlaceInstance();
    ResourceList* ModelList() const;
    ResourceList* ShaderList() const;
    engine::Vec3 ModelPosition(float horizontalFov, float verticalFov, float screenWidth, float screenHeight) const;

    ResourceList* modelList_ = nullptr;
    ResourceList* shaderList_ = nullptr;
    // The placement the render record points at while it is drawn.
    RenderInstance placement_;
};
