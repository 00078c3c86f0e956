#pragma once

// The dialog item through which the 3D world reaches the screen: its worker
// keeps a record per item, hands the mouse to the interface, answers the
// inventory menus' drop requests and watches the interface's container for
// the item. Its show function is the world render pass (world_view_pass.h).

#include "classes/common/game_camera.h"

#include "engine/core/vec.h"

#include <cstdint>
#include <functional>
#include <memory>

class DialogItem;
class DialogSystem;
class Entity;
class ObserverDialog;

// One per world-view item, from its Create to its Destroy.
struct WorldViewState {
    WorldViewState();
    ~WorldViewState();
    WorldViewState(const WorldViewState&) = delete;
    WorldViewState& operator=(const WorldViewState&) = delete;

    // Watches the interface's container for this item; none when idle.
    std::unique_ptr<ObserverDialog> observer;
    std::uint8_t lastFreeCamera = 0;
    std::uint8_t lastShadowFront = 0;
    std::uint8_t lastMapMatrix = 0;
    // The camera of the last frame, to see it change; zero until then.
    GameCamera lastCamera;
    std::uint16_t snapColumn = 0;
    std::uint16_t snapRow = 0;
    engine::Vec3 nearCentre;
    std::int32_t lastScaleIndex = 0;
    engine::Vec3 lastLightDirection;
};

// The drop request codes the item answers (DialogMessage::Command).
namespace WorldViewCommand {
inline constexpr std::intptr_t MayDrop = 4;
inline constexpr std::intptr_t DropItem = 6;
inline constexpr std::intptr_t DropStack = 7;
inline constexpr std::intptr_t OfferContainer = 19;
} // namespace WorldViewCommand

std::int32_t Item_WorldView(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

// The item's record; null before its Create and after its Destroy.
WorldViewState* FindWorldViewState(const DialogItem* item);

// Puts the worker and the show function in place of the registry's stand-ins.
void RegisterWorldViewWorkFunctions(DialogSystem& system);
