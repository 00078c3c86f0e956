#pragma once

// What the robot shop ("LocShopBody") and the robot storehouse
// ("LocRobotStoreHouse") share: one robot of a list at a time, with its
// statistics and its model turning in the model view, stepped through with
// the previous and next buttons.

#include "classes/entities/observers.h"

#include <cstdint>
#include <memory>
#include <vector>

class DialogItem;
class Entity;
namespace DlgWrk {
enum class LocationBuilding : std::uint8_t;
}

// The robot list of an open robot window: the observers of the list's
// owner and of the container (robot shop only), the robot shown (by index
// and by entity id, 0 when none) and the number of robots listed.
struct RobotListState {
    std::unique_ptr<ObserverDestroy> ownerObserver;
    std::unique_ptr<ObserverDestroy> containerObserver;
    std::int32_t index = 0;
    std::int32_t shownId = 0;
    std::int32_t count = 0;
};

// The open robot window of one kind (there is at most one): its root, its
// list state and the close it waits to make.
struct RobotWindow {
    DialogItem* root = nullptr;
    std::unique_ptr<RobotListState> state;
    bool closePending = false;
};

namespace robot_list {

// Items by their id relative to the window's root.
inline constexpr std::int32_t kModelView = 9;
inline constexpr std::int32_t kPreviousRobot = 10;
inline constexpr std::int32_t kNextRobot = 11;
inline constexpr std::int32_t kPriceOrPosition = 8;
// The model's turn each frame: half of about 0.004 radians.
inline constexpr float kTurnHalfAngle = 0.00198f;

// A new state; a failed allocation is fatal.
std::unique_ptr<RobotListState> CreateState(const char* function);

// The entities of the owner's list of `kind` and `key`, empty places left
// out; the count taken and the shown index clamped to it.
std::vector<Entity*> CollectRobots(RobotListState& state, Entity* owner, std::int32_t kind, std::int32_t key);
// The robot at the shown index, or null for an empty list.
Entity* RobotAtIndex(const RobotListState& state, const std::vector<Entity*>& robots);

// The robot in the model view and its texts; the shown id taken.
void ShowRobot(RobotListState& state, DialogItem* root, Entity& robot);
// The model view emptied, the texts cleared and "-" in +8.
void ShowNoRobot(RobotListState& state, DialogItem* root);
// The robot shop's two prices.
void ShowPrices(DialogItem* root, Entity& robot);

// The model view takes the client's model and shader lists.
void GiveResourceLists(DialogItem* root);
// One frame's turn of the model.
void TurnModel(DialogItem* root);
// The previous and next buttons; true for a click on one of them.
bool StepClick(RobotListState& state, std::int32_t offset);

// The shown robot when it may be named in a request: it exists, is not
// deleted, has a server id and is a robot.
Entity* RequestableRobot(std::int32_t entityId);

// What tells one robot window from the other.
struct WindowKind {
    const char* dialog;
    // The building button the window marks while it is open.
    DlgWrk::LocationBuilding building;
    void (*create)(DialogItem* root);
    void (*refresh)();
    // A click on a child other than the step buttons.
    std::int32_t (*click)(std::intptr_t child);
    std::int32_t (*observed)(std::intptr_t event, std::intptr_t record);
};

// The work function of a robot window: Create, Destroy (the container
// given back, the building unmarked), Refresh, the frame's turn and
// pending close, the step buttons, the hover and the observer events.
std::int32_t Work(RobotWindow& window, const WindowKind& kind, DialogItem* item, std::uint32_t message,
                  std::intptr_t param1, std::intptr_t param2);

} // namespace robot_list
