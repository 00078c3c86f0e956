// The interface's reactions to what it observes, its chat lines, and the
// small operations the update, the world input and the menus share:
// weapon ranges, marker hostility, click and route markers, world-variable
// ramps and prototype changes.
//
// Sections: observer events; chat lines; chat input; weapons and markers;
// timers.

#include "classes/client/interface/interface.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_chat.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_history_chat.h"
#include "classes/client/dialogsystem/workfunctions/menu_data.h"
#include "classes/client/visible_system.h"
#include "classes/common/checked_format.h"
#include "classes/common/client_services.h"
#include "classes/entities/active.h"
#include "classes/entities/robot.h"
#include "classes/platforms/desktop_notice.h"
#include "classes/platforms/platform.h"
#include "classes/world/world.h"

#include "engine/core/log.h"
#include "engine/platform/file_utils.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Stats of a weapon item: its maximum and minimum range.
constexpr std::int32_t kStatMaxRange = 45;
// GetStat reads stats 45 and 44 with a fallback argument of 0.0f, once for each filled weapon
// slot.
constexpr std::int32_t kStatMinRange = 44;
// The robot's weapon slots.
constexpr std::int32_t kWeaponSlot1 = 8;
constexpr std::int32_t kWeaponSlot2 = 9;
// A formatted chat line holds at most this many characters.
constexpr std::size_t kChatLineBytes = 2048;
// AddSystemMessage and AddRobotMessage both write to this channel, so their lines share one bit of
// the chat box's mask.
constexpr std::uint8_t kSystemChannel = 9;
// AddRobotMessage builds kPrivate messages too, but on channel 9. Comparing with this channel as
// well as the type keeps the robot's own lines off the desktop.
constexpr std::uint8_t kPrivateChannel = 4;
// The chat box's channel bits: one per channel, channel 0 the last.
constexpr std::uint32_t kChannelBits = 32;
// The prototype flag of objects that live only while near.
constexpr std::uint32_t kTemporaryPrototypeFlag = 0x2000;
// Parameter of a robot's clan.
constexpr std::uint32_t kClanParam = 0x10000000u;
// The snow's height above the camera's eye.
constexpr float kSnowAboveEye = 80.0f;
// The chooser's filter of command files, and the chat command that runs one.
constexpr const char* kCommandFileMask = "*.cmd";
const std::string kExecCommand = "/exec ";
// What the death of the player's robot opens, and the item windows it shuts.
constexpr const char* kRobotDeathDialog = "RobotDeath";
constexpr const char* kCargoDialog = "InvCargo";
constexpr const char* kInstalledDialog = "InvInst";

// Accepts null, so a caller may cast to Active as soon as this returns true.
bool IsActive(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive);
}

// The word is the entity's address. Use this only for events whose object word is an entity, as
// the created and removed events here are.
Entity* EntityOfWord(NotifyWord word) {
    return reinterpret_cast<Entity*>(word);
}

// An entity without a prototype counts as not temporary, and so does null.
bool IsTemporary(const Entity* entity) {
    const EntityPrototype* prototype = entity != nullptr ? entity->GetPrototype() : nullptr;
    return prototype != nullptr && prototype->HasFlag(kTemporaryPrototypeFlag);
}

// vsnprintf ends the text inside the buffer, so a longer line is cut to 2047 bytes plus the
// terminator. The caller keeps charge of va_start and va_end.
std::string FormatLine(const char* format, va_list arguments) {
    char line[kChatLineBytes];
    std::vsnprintf(line, sizeof line, format, arguments);
    return line;
}

} // namespace

// ----- observer events -----

void Interface::OnObserverEvent(ObserverEventArgs* record, Observer* observer, std::int32_t event) {
    switch (event) {
    case kEventDestroyed:
        // The observer is recognised by its address among the interface's own slots. Resetting a
        // slot lets go of the very observer that is reporting, so after a reset the pointer may be
        // compared but must not be dereferenced.
        if (observer == selectedObserver.get()) {
            selectedObjectId = 0;
            RemoveClickMarker();
            selectedObserver.reset();
        } else if (observer == followedObserver.get()) {
            // The observer and the id are cleared here because StopFollowing only stops the move
            // and leaves both as they are.
            followedObserver.reset();
            followedObjectId = 0;
            StopFollowing();
        } else if (observer == attackObserver.get()) {
            attackObserver.reset();
            attackTargetId = 0;
            RemoveClickMarker();
        } else if (observer == worldObserver.get()) {
            worldObserver.reset();
        }
        // The test for a filled slot keeps a null observer from matching an empty one.
        if (robotObserver && observer == robotObserver.get()) {
            robotObserver.reset();
        }
        break;
    case kEventMoved:
        OnObservedMove(observer);
        break;
    case kEventEntityCreated: {
        Entity* entity = record != nullptr ? EntityOfWord(record->object) : nullptr;
        if (IsTemporary(entity)) {
            // New ids go to the back, so the front is the oldest. Each arrival adds one id and
            // takes out at most one, which holds the list at kMaxTemporaryObjects.
            temporaryObjects.push_back(entity->GetId());
            if (temporaryObjects.size() > kMaxTemporaryObjects) {
                RemoveOldestTemporaryObject();
            }
        }
        break;
    }
    case kEventEntityRemoved: {
        Entity* entity = record != nullptr ? EntityOfWord(record->object) : nullptr;
        if (IsTemporary(entity)) {
            const auto at = std::find(temporaryObjects.begin(), temporaryObjects.end(), entity->GetId());
            // Not finding the id is normal: RemoveOldestTemporaryObject takes it out of the list
            // before it removes the entity.
            if (at != temporaryObjects.end()) {
                temporaryObjects.erase(at);
            }
        }
        break;
    }
    default:
        break;
    }
}

// Temporary objects are mostly the world's own (shots' effects), which the
// world keeps apart from the actives the manager holds.
Entity* Interface::FindTemporaryObject(World& world, std::uint32_t id) const {
    if ((id & World::kActiveIdBit) == 0) {
        return world.FindOwnEntity(id);
    }
    return client_.worldManager->GetEntityById(static_cast<std::int32_t>(id));
}

// The list must not be empty, since front() has no meaning then; the one call here follows a
// push_back. The id leaves the list even when no world is current or the entity can't be found, so
// the list shrinks on each call.
void Interface::RemoveOldestTemporaryObject() {
    const std::uint32_t oldest = temporaryObjects.front();
    temporaryObjects.erase(temporaryObjects.begin());
    World* world = GetCurrentWorld();
    Entity* entity = world != nullptr ? FindTemporaryObject(*world, oldest) : nullptr;
    if (entity != nullptr) {
        world->RemoveEntity(*entity); // reports event 38, which finds nothing more to take out
    }
}

void Interface::OnObservedMove(Observer* observer) {
    // The second test matters when both pointers are null: an empty slot would otherwise equal a
    // null observer.
    if (observer == selectedObserver.get() && selectedObserver) {
        Entity* selected = GetSelectedObject();
        if (selected != nullptr && class_code::IsKindOf(selected->GetType(), class_code::kObject)) {
            auto& object = static_cast<Object&>(*selected);
            engine::Vec3 at = object.GetPosition();
            // The marker sits half the object's height above its position: at z 10 with a height
            // extent of 4 it goes to z 12. PlaceClickMarker takes the previous marker away first,
            // so the marker follows the object.
            at.z += object.GetHeightExtent() * 0.5f;
            PlaceClickMarker(at);
        }
    }
    if (robotObserver && observer == robotObserver.get()) {
        RemoveFarTemporaryObject();
    }
}

// The robot walked on: the first temporary object whose box lies wholly
// outside the square the actives are drawn in around it goes, one per move.
void Interface::RemoveFarTemporaryObject() {
    // Nothing is cleared while the robot is held by something or no world is current, as there is
    // then no position in the world to measure from.
    Entity* robot = GetHolder();
    World* world = GetCurrentWorld();
    if (robot == nullptr || robot->IsHeld() || world == nullptr ||
        !class_code::IsKindOf(robot->GetType(), class_code::kObject)) {
        return;
    }
    const engine::Vec3 centre = static_cast<Object&>(*robot).GetPosition();
    const float range = client_.GetVisionRange();
    // Half the side of the square. The option widens it from half the vision range at 0 to the
    // full range at 1: a range of 100 with the option at 0.5 gives 50 + 25 = 75.
    const float half = range * 0.5f + range * 0.5f * client_.GetOptions().renderRangeActive;
    for (const std::uint32_t id : temporaryObjects) {
        Entity* entity = FindTemporaryObject(*world, id);
        // An id that resolves to nothing, or to something that isn't an object, is passed over and
        // stays in the list.
        if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kObject)) {
            continue;
        }
        auto& object = static_cast<Object&>(*entity);
        const BoundingBox box = object.GetBoundingBox(object.GetPosition());
        // Only x and y count, and a box that touches the edge stays. With the robot at x 200 and
        // half at 75, an object goes when its box ends below 125 or begins above 275.
        const bool outside = box.max.x < centre.x - half || box.min.x > centre.x + half ||
                             box.max.y < centre.y - half || box.min.y > centre.y + half;
        if (outside) {
            world->RemoveEntity(*entity); // reports event 38, which takes it out of the list
            // The loop must end here: the removal erases from temporaryObjects while it is being
            // walked, which invalidates the loop's iterators.
            return;
        }
    }
}

// ----- chat lines -----

void Interface::AddChatMessage(const ChatMessage& message) {
    // Stays empty when there is no visible system to format it, and the chat box then gets
    // nothing.
    std::string line;
    if (client_.visibleSystem) {
        client_.visibleSystem->FormatChatLine(message, line);
    }
    // A whisper from another player reaches the desktop while the window
    // may be hidden; the player's own whispers never do.
    if (client_.GetOptions().systemNotifications && message.type == ChatMessage::kPrivate && message.received &&
        !message.senderName.empty() && message.channel == kPrivateChannel) {
        NotifyUser(FormatChecked(client_.GetText("notification_chat_receive_private"), {message.senderName}),
                   message.secondText);
    }
    // This comes before the test for an empty line, so the history and its window hear of messages
    // that the chat box doesn't show.
    chatHistory.Append(message.channel, line);
    // An open history window lists the channel again.
    HistoryChatOnNewMessage(message.channel);
    if (line.empty()) {
        return;
    }
    // Channel n has bit n - 1; channel 0 wraps round to bit 31.
    const std::uint32_t shift = (static_cast<std::uint32_t>(message.channel) + kChannelBits - 1) % kChannelBits;
    // Channel 9 gives shift 8 and the value 256; channel 4 gives shift 3 and the value 8. Channel
    // 0 lands on the sign bit and makes the value negative, so the mask test below must compare
    // with != 0 and not > 0.
    const auto bits = static_cast<std::int32_t>(1u << shift);
    chatBox.AddLine(bits, line);
    // The box receives the line either way. The mask decides whether it also goes to the log or
    // its channel is marked instead.
    if ((chatBox.channelMask & bits) != 0) {
        AppendChatLog(line);
    } else {
        MarkChatChannel(message.channel);
    }
}

// The format follows printf, and the arguments must match it. The line travels in text as a kLine
// message, whereas AddRobotMessage uses secondText.
void Interface::AddSystemMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ChatMessage message(ChatMessage::kLine, kSystemChannel, 0);
    message.text = FormatLine(format, arguments);
    va_end(arguments);
    AddChatMessage(message);
}

void Interface::AddRobotMessage(const char* format, ...) {
    const Entity* robot = GetHolder();
    // Leaving before va_start means there is no argument list to close on this path.
    if (robot == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    ChatMessage message(ChatMessage::kPrivate, kSystemChannel, static_cast<std::int32_t>(robot->GetId()));
    message.secondText = FormatLine(format, arguments);
    va_end(arguments);
    AddChatMessage(message);
}

// ----- chat input -----

DialogItem* Interface::GetChatField() const {
    DialogSystem* dialogs = client_.dialogSystem.get();
    if (dialogs == nullptr) {
        return nullptr;
    }
    const std::int32_t id = dialogs->GetGameMenuData().data.chatInputId;
    // An id of 0 means that no chat input is registered, so it is never looked up.
    return id != 0 ? dialogs->FindItem(id) : nullptr;
}

void Interface::SendToChatField(std::uint32_t message, const std::string& text) {
    if (DialogItem* field = GetChatField()) {
        // The worker gets a bare pointer into text, and OnCommandFileChosen passes a temporary
        // string. The pointer is good only until that call ends, so whoever keeps the text needs a
        // copy. The dialog system can't be null here, because GetChatField found an item through
        // it.
        client_.dialogSystem->CallWorker(field->Id, message, reinterpret_cast<std::intptr_t>(text.c_str()), 0);
    }
}

void Interface::SelectCommandFile() {
    Tarnhold::Platform::GetFileOpenDataIn request;
    request.title = client_.GetText("interface_select_command_file");
    request.initialFolder = engine::FileUtils::getInstance()->getWritablePath();
    request.filters.emplace_back(client_.GetText("interface_select_command_file_mask"), kCommandFileMask);
    // The chat's "/exec" reads the file; the chooser only names it.
    request.readContents = false;
    // The chooser may answer after the interface is gone. The callback holds a plain this, so it
    // checks the token first; a weak reference lets the token expire with its owner.
    std::weak_ptr<char> life = lifeToken_;
    request.callback = [this, life](const Tarnhold::Platform::GetFileOpenDataOut& result) {
        if (!life.expired()) {
            OnCommandFileChosen(result.path);
        }
    };
    Tarnhold::Platform::getInstance()->getFileOpen(request);
}

void Interface::OnCommandFileChosen(const std::string& path) {
    // An empty path means there is no file to name, and whatever stands in the chat field is left
    // alone.
    if (path.empty()) {
        return;
    }
    std::string shown = path;
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    // Searching for an empty string would succeed at position 0, hence the separate test. With the
    // writable folder "/data/", the path "/data/run.cmd" becomes "/exec run.cmd"; a path that
    // doesn't contain the folder is shown whole.
    if (const std::size_t at = writable.empty() ? std::string::npos : shown.find(writable); at != std::string::npos) {
        shown.erase(at, writable.size());
    }
    SendToChatField(DialogMessage::SetText, kExecCommand + shown);
}

// ----- weapons and markers -----

Entity* Interface::GetRobotWeapon(std::int32_t slot) const {
    Robot* robot = GetPlayerRobot();
    if (robot == nullptr) {
        return nullptr;
    }
    // The slot holds an id, with 0 for an empty slot. The id may also no longer resolve, or
    // resolve to something other than an item, and both give null.
    const std::uint32_t id = robot->GetSlotItem(slot);
    Entity* item = id != 0 ? client_.worldManager->GetEntityById(static_cast<std::int32_t>(id)) : nullptr;
    return item != nullptr && class_code::IsKindOf(item->GetType(), class_code::kItem) ? item : nullptr;
}

// Weapon numbers count from 0 and stand for robot slots 8 and 9; other numbers give null.
Entity* Interface::GetPlayerWeapon(std::int32_t weaponId) const {
    switch (weaponId) {
    case 0:
        return GetRobotWeapon(kWeaponSlot1);
    case 1:
        return GetRobotWeapon(kWeaponSlot2);
    default:
        return nullptr;
    }
}

void Interface::ShowRobotDeath(std::intptr_t deathRecord) {
    // A dead robot goes nowhere and aims at nothing.
    StopMove();
    ClearRouteObjects();
    routeCells.clear();
    RemoveClickMarker();
    SelectObject(0);
    SetAttackTarget(nullptr);
    // The movement and target state above is cleared even without a dialog system. The item
    // windows are shut before the death dialog opens.
    if (DialogSystem* dialogs = client_.dialogSystem.get()) {
        dialogs->CloseDialog(kCargoDialog);
        dialogs->CloseDialog(kInstalledDialog);
        dialogs->OpenDialog(kRobotDeathDialog, deathRecord, 0);
    }
}

void Interface::UpdateWeaponRanges() {
    // Starting from a fresh record keeps the ranges of a weapon that has left its slot from
    // lingering.
    weaponRanges = WeaponRanges{};
    if (Entity* weapon = GetRobotWeapon(kWeaponSlot1)) {
        weaponRanges.max1 = weapon->GetStat(kStatMaxRange, 0.0f, true);
        weaponRanges.min1 = weapon->GetStat(kStatMinRange, 0.0f, true);
        weaponRanges.hasWeapon = true;
    }
    if (Entity* weapon = GetRobotWeapon(kWeaponSlot2)) {
        weaponRanges.max2 = weapon->GetStat(kStatMaxRange, 0.0f, true);
        weaponRanges.min2 = weapon->GetStat(kStatMinRange, 0.0f, true);
        weaponRanges.hasWeapon = true;
    }
    if (weaponRanges.hasWeapon) {
        // The longer reach counts: maximum ranges of 300 and 500 give 500, although the first
        // weapon can't reach that far.
        weaponRanges.attackRange = std::max(weaponRanges.max1, weaponRanges.max2);
    }
}

// Nations are judged first, then grades, then clans, and the first hostile answer wins. The
// relation callbacks are optional: without friendlyNations only the same nation is friendly, and
// without clansHostile clans never make a target hostile.
bool Interface::HostileByRelations(Active& own, Active& target) const {
    const MarkerRelations& relations = services_.markerRelations;
    const bool friendly = own.GetNation() == target.GetNation() ||
                          (relations.friendlyNations && relations.friendlyNations(own.GetNation(), target.GetNation()));
    if (!friendly) {
        return true;
    }
    const std::int32_t ownGrade = own.GradeParam512();
    const std::int32_t targetGrade = target.GradeParam512();
    // Grades: 0 below zero, 1 at zero, 2 up to the threshold, 3 above.
    if (ownGrade != 1) {
        // Among friendly nations the hostile pairs are 0 with 3, 2 with 2, and 3 with 0. A grade
        // of 1 on either side is in no pair, and two 3s aren't hostile by grade either.
        if ((ownGrade == 0 && targetGrade == 3) || (ownGrade == 2 && targetGrade == 2) ||
            (ownGrade == 3 && targetGrade == 0)) {
            return true;
        }
    }
    const auto ownClan = static_cast<std::int32_t>(own.GetParam(kClanParam));
    const auto targetClan = static_cast<std::int32_t>(target.GetParam(kClanParam));
    // Clan 0 stands for no clan. Clans 7 and 0, or 7 and 7, never reach the callback; 7 and 8 do.
    return ownClan != 0 && targetClan != 0 && ownClan != targetClan && relations.clansHostile &&
           relations.clansHostile(ownClan, targetClan);
}

// Leaves its answer in markerHostile, which PlaceClickMarker reads to choose the marker's
// prototype. It must therefore run before the marker is placed.
void Interface::UpdateMarkerHostility(Entity* ownRobot, Entity* target) {
    if (!IsActive(ownRobot) || !IsActive(target)) {
        markerHostile = false;
        return;
    }
    auto& own = static_cast<Active&>(*ownRobot);
    auto& other = static_cast<Active&>(*target);
    bool hostile = HostileByRelations(own, other);
    const MarkerRelations& relations = services_.markerRelations;
    const bool bothRobots = class_code::IsKindOf(own.GetType(), class_code::kRobot) &&
                            class_code::IsKindOf(other.GetType(), class_code::kRobot);
    // 0 forces friendly and 1 forces hostile, whatever the relations say. The 2 used when either
    // side isn't a robot matches neither and passes the decision on to the tests below.
    const std::int32_t colour = bothRobots ? static_cast<Robot&>(other).CompareColorWithPlayer() : 2;
    if (colour == 0) {
        hostile = false;
    } else if (colour == 1) {
        hostile = true;
    } else if (relations.isInZone && relations.isInZone(own)) {
        hostile = true;
    } else if ((relations.hasPartyMark && relations.hasPartyMark(other)) ||
               (other.IsInteractive() && !IsPlayerAttackAllowed())) {
        hostile = false;
    }
    markerHostile = hostile;
}

void Interface::PlaceClickMarker(const engine::Vec3& point) {
    // The old marker goes first, so if the new one can't be created none is left.
    RemoveClickMarker();
    std::unique_ptr<Entity> marker =
        CreateObject(markerHostile ? kHostileMarkerPrototype : kFriendlyMarkerPrototype, point);
    if (marker != nullptr) {
        clickMarkers.push_back(std::move(marker));
    }
}

// Takes away only the newest marker, and does nothing when there is none.
void Interface::RemoveClickMarker() {
    if (!clickMarkers.empty()) {
        clickMarkers.pop_back();
    }
}

// Drops the objects only; routeCells is separate, and ShowRobotDeath clears it on its own.
void Interface::ClearRouteObjects() {
    routeObjects.clear();
}

// ----- timers -----

void Interface::SchedulePrototypeChange(Entity& entity, EntityPrototype* prototype, float delaySeconds) {
    // The entry keeps the entity's id and not a reference, so it doesn't dangle if the entity goes
    // before the delay is over. Several changes for one entity queue up in the order of the calls.
    scheduledPrototypeChanges[entity.GetId()].push_back({prototype, entity.GetId(), delaySeconds});
}

void Interface::SetWorldVariableRamp(std::uint32_t variableId, std::int32_t target) {
    // A target of -1 cancels the ramp, so no variable can be ramped to -1.
    if (target == -1) {
        worldVariableRamps.erase(variableId);
        return;
    }
    // A ramp already running for this variable is replaced and begins again from 0.0f.
    worldVariableRamps[variableId] = WorldVariableRamp{0.0f, target};
}

void Interface::UpdateSnowObject() {
    const engine::Vec3 at(camera.eye.x, camera.eye.y, camera.eye.z + kSnowAboveEye);
    // Once the snow exists, each call only moves it with the camera, and the season is no longer
    // asked. An eye at z 20 puts it at z 100.
    if (snowObject) {
        if (class_code::IsKindOf(snowObject->GetType(), class_code::kObject)) {
            static_cast<Object&>(*snowObject).SetPosition(at, true);
        }
        return;
    }
    if (!IsWinterSeasonOnce()) {
        return;
    }
    // The snow belongs to no world: it is the interface's own.
    snowObject = CreateObject(kSnowPrototype, at);
    // If creation fails the pointer stays null and the next call tries again. The world is cleared
    // before OnCreated, so that OnCreated already runs on an object without one.
    if (snowObject) {
        snowObject->SetWorld(nullptr);
        snowObject->OnCreated();
    }
}

// Only the walking ends here; the followed id and its observer are the caller's to clear.
void Interface::StopFollowing() {
    StopMove();
}
