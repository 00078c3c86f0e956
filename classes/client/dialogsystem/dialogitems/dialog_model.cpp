/*
 * Draws one model into a dialog item's rectangle with the game's scene renderer, in the midst of
 * the 2D drawing. Show, the item's show worker, has PrepareScene fill a render record and a view,
 * then flushes the 2D queue and renders a scene holding that one model. While an entry is absent
 * or still loading, PrepareScene answers false and Show draws nothing, so a later call can
 * succeed. The record points at the member placement_, so the item must outlive the drawing. Turn
 * and TurnAboutVertical change the axes that the next PrepareScene reads.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_model.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/model_view_scene.h"
#include "classes/common/engine_helper.h"
#include "classes/vantor/renderer/render_math.h"
#include "classes/world/resource_list.h"
#include "engine/core/mat4.h"
#include "engine/frame/director.h"
#include "engine/renderer/renderer.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// The shader state of a texture still loading.
constexpr std::int32_t kShaderLoading = 1;

// The handle of a list entry; 0 for index 0, an index outside the list or
// a failed load.
std::int32_t handleOf(ResourceList* list, std::int32_t index) {
    if (list == nullptr || index == 0) {
        return 0;
    }
    const ResourceListEntry* entry = list->Get(index);
    return entry != nullptr ? entry->handle : 0;
}

// Tests that the entry exists, not that its handle is non-zero; PrepareScene asks this first and
// the loading state afterwards.
bool hasEntry(ResourceList* list, std::int32_t index) {
    return list != nullptr && index != 0 && list->Get(index) != nullptr;
}

} // namespace

DialogModel::DialogModel(DialogSystem* system) : DialogItem(system) {
    WorkerShow = &DialogModel::Show;
}

DialogModel::~DialogModel() = default;

void DialogModel::Load(const tinyxml2::XMLElement* element) {
    DialogItem::Load(element);
    if (element == nullptr) {
        return;
    }
    // A missing or malformed attribute leaves the field as it was, so the defaults of the class
    // hold; the same goes for a Scale text without a number.
    element->QueryIntAttribute("Model", &Model);
    element->QueryIntAttribute("Shader", &Shader);
    if (const char* scale = element->Attribute("Scale")) {
        std::sscanf(scale, "%f", &Scale);
    }
}

// A list set on the item wins over the dialog system's. With neither, the answer is null, which
// hasEntry and handleOf both accept.
ResourceList* DialogModel::ModelList() const {
    if (modelList_ != nullptr) {
        return modelList_;
    }
    return GetDialogSystem() != nullptr ? &GetDialogSystem()->GetModelList() : nullptr;
}

ResourceList* DialogModel::ShaderList() const {
    if (shaderList_ != nullptr) {
        return shaderList_;
    }
    return GetDialogSystem() != nullptr ? &GetDialogSystem()->GetShaderList() : nullptr;
}

// In front of the camera at D = 100 / Scale, shifted so that it is seen at
// the centre of the item's screen rectangle.
engine::Vec3 DialogModel::ModelPosition(float horizontalFov, float verticalFov, float screenWidth,
                                        float screenHeight) const {
    // PrepareScene has already refused a Scale that is not above 0, so the division is sound. With
    // Scale 2 the distance is 50, and a horizontal field of 90 degrees then sees a width of 2 * 50
    // * tan(45) = 100.
    const float distance = kDistanceFactor / Scale;
    const float width = 2.0f * distance * std::tan(horizontalFov * kDegreesToRadians / 2.0f);
    const float height = 2.0f * distance * std::tan(verticalFov * kDegreesToRadians / 2.0f);
    const DialogRectF& r = GetScreenRect();
    const float cx = r.x + r.w / 2.0f;
    const float cy = r.y + r.h / 2.0f;
    // Maps screen pixels to that visible plane. With the width of 100 and a screen 800 wide, a
    // centre at 600 gives x = -50 + 100 * 600 / 800 = 25. Screen y grows downward and z upward, so
    // the vertical term is subtracted.
    return engine::Vec3(-width / 2.0f + width * cx / screenWidth, distance, height / 2.0f - height * cy / screenHeight);
}

// The carried instance, placed in this view: the world's occlusion test of
// the robot it came from says nothing about the view, which always shows it.
void DialogModel::Turn(const engine::Quaternion& rotation) {
    engine::Mat4 turn;
    QuatToRotationMatrix(rotation, turn);
    engine::Mat4 axes;
    for (std::size_t column = 0; column < orientation.size(); ++column) {
        // Four floats are set aside for one axis; the last is 0 because an axis is a direction and
        // carries no translation.
        axes.m[column * 4] = orientation[column].x;
        axes.m[column * 4 + 1] = orientation[column].y;
        axes.m[column * 4 + 2] = orientation[column].z;
        axes.m[column * 4 + 3] = 0.0f;
    }
    engine::Mat4 turned;
    engine::Mat4::multiply(axes, turn, &turned);
    for (std::size_t column = 0; column < orientation.size(); ++column) {
        orientation[column] = engine::Vec3(turned.m[column * 4], turned.m[column * 4 + 1], turned.m[column * 4 + 2]);
    }
}

void DialogModel::PlaceInstance() {
    // Works on a copy, so the source instance keeps its own owner and query state. The owner, the
    // occlusion queries and their counters are reset, because results gathered in the world could
    // otherwise hide the model here.
    placement_ = instance.model;
    placement_.owner = nullptr;
    placement_.querySlots.clear();
    placement_.visibilityCounter = RenderInstance{}.visibilityCounter;
    placement_.queryDelay = 0;
    placement_.occlusionState = occlusion_state::kIdle;
    placement_.queryIndex = 0;
}

bool DialogModel::PrepareScene(RenderEntity& entity, RenderView& view) {
    // A Scale of 0, below 0 or not a number places the model nowhere.
    if (!(Scale > 0.0f) || !hasEntry(ModelList(), Model) || !hasEntry(ShaderList(), Shader)) {
        return false;
    }
    ModelViewScene& scene = GetModelViewScene();
    const std::int32_t modelHandle = handleOf(ModelList(), Model);
    const std::int32_t shaderHandle = handleOf(ShaderList(), Shader);
    // The handles are checked for loading before any output is written, so a false answer leaves
    // entity and view untouched.
    if (!scene.IsModelLoaded(modelHandle) || scene.GetShaderLoadState(shaderHandle) == kShaderLoading) {
        return false;
    }
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    scene.GetScreenSize(screenWidth, screenHeight);
    // The negated comparison also refuses a size that is not a number; ModelPosition divides by
    // both sizes.
    if (!(screenWidth > 0.0f) || !(screenHeight > 0.0f)) {
        return false;
    }
    float horizontalFov = 0.0f;
    float verticalFov = 0.0f;
    scene.GetFieldsOfView(horizontalFov, verticalFov);

    // Must come before ModelPosition, which reads the screen rectangle refreshed here.
    UpdateScreenRect();
    // Overwrites the whole of placement_, so it has to run before the transform is set, or the
    // copied transform would replace the new one.
    PlaceInstance();
    placement_.transform.setAxesScaleTranslation(orientation[0], orientation[1], orientation[2],
                                                 ModelPosition(horizontalFov, verticalFov, screenWidth, screenHeight),
                                                 scaleVector);
    entity.modelHandle = modelHandle;
    entity.shaderHandle = shaderHandle;
    entity.shaderIndex = Shader;
    entity.trafaretTexture = renderValue;
    entity.detailShaderHandle = handleOf(ShaderList(), secondShader);
    entity.active = renderFlag;
    entity.color = instance.color;
    for (std::size_t i = 0; i < std::size(instance.colorSlots); ++i) {
        entity.colorSlots[i] = instance.colorSlots[i];
    }
    // The record holds a bare pointer: it is valid while this item lives, and the next
    // PrepareScene rewrites what it points at.
    entity.instances.assign(1, &placement_);

    view.SetTime(scene.GetTimeMs());
    view.horizontalFieldOfView = horizontalFov;
    view.verticalFieldOfView = verticalFov;
    view.viewMatrix = engine::Mat4();
    MatrixLookAt(view.viewMatrix, engine::Vec3(0.0f, 0.0f, 0.0f), engine::Vec3(0.0f, 1.0f, 0.0f),
                 engine::Vec3(0.0f, 0.0f, 1.0f));
    return true;
}

std::int32_t DialogModel::Show(DialogItem* item) {
    if (item == nullptr || item->GetType() != DialogClass::Model) {
        return 1;
    }
    auto* model = static_cast<DialogModel*>(item);
    RenderEntity entity;
    RenderView view;
    if (!model->PrepareScene(entity, view)) {
        return 1;
    }
    ModelViewScene& scene = GetModelViewScene();
    // The far plane belongs to the shared scene, so it is saved here and put back after drawing;
    // an early return added in between would leave it changed for other views.
    const float savedFarPlane = scene.GetFarPlane();
    scene.SetFarPlane(kDrawFarPlane);
    // The 2D drawing queued so far lies under the model.
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        director->getRenderer()->flush();
    }
    {
        const ItemViewport* viewport = model->GetViewport();
        const DialogRectF clip = viewport != nullptr ? viewport->pixels : DialogRectF{};
        // The inner block ends the clip's lifetime before the far plane is restored, so the
        // clipping covers just this scene.
        ScissorClip scope(clip.x, clip.y, clip.w, clip.h);
        scene.BeginScene(view);
        scene.ClearDepth();
        // Emptied before, so that nothing queued earlier is drawn in this view, and again after,
        // so that this model does not stay in the lists.
        scene.ClearDrawLists();
        scene.AddModelToScene(entity);
        scene.RenderScene();
        scene.ClearDrawLists();
        scene.EndScene();
    }
    scene.SetFarPlane(savedFarPlane);
    return 1;
}

// Takes half the turn, as quaternions do: a halfAngle of 45 degrees (pi / 4, in radians) turns the
// model by 90.
void DialogModel::TurnAboutVertical(float halfAngle) {
    engine::Mat4 rotation;
    engine::Mat4::createRotation(engine::Quaternion(0.0f, 0.0f, std::sin(halfAngle), std::cos(halfAngle)), &rotation);
    for (engine::Vec3& axis : orientation) {
        // A copy is needed, since all three new components are computed from the old x, y and z.
        const engine::Vec3 v = axis;
        axis = engine::Vec3(rotation.at(0, 0) * v.x + rotation.at(0, 1) * v.y + rotation.at(0, 2) * v.z,
                            rotation.at(1, 0) * v.x + rotation.at(1, 1) * v.y + rotation.at(1, 2) * v.z,
                            rotation.at(2, 0) * v.x + rotation.at(2, 1) * v.y + rotation.at(2, 2) * v.z);
    }
}
