// The server's updates of entities and the world.
//
// Sections: shared helpers; the busy test; created entities and variables;
// moves; the used weapon; slots and the container; teleportation; the
// handler table.

#include "classes/client/client_updates.h"

#include "classes/client/client.h"
#include "classes/client/dispatch_helpers.h"
#include "classes/client/game_messages.h"
#include "classes/client/queued_packet.h"
#include "classes/common/game_random.h"
#include "classes/common/log_helper.h"
#include "classes/entities/item.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"

#include "engine/core/log.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kUpdateLog = "logs/clientlog.txt";
// Checked against a prototype's class code before it is cast to ItemPrototype.
constexpr std::uint32_t kItemPrototypeCode = 0x11140000u;
// Weapon slots of a robot and the ammunition slots that feed them.
constexpr std::int32_t kFirstWeaponSlot = 8;
constexpr std::int32_t kSecondWeaponSlot = 9;
// Slot 14 feeds the weapon in slot 8, slot 15 the one in slot 9.
constexpr std::int32_t kFirstAmmunitionSlot = 14;
constexpr std::int32_t kSecondAmmunitionSlot = 15;
// Positions of a shot come in tenths of world units.
constexpr float kShotPositionScale = 10.0f;
// The fraction byte of a walk's speed.
constexpr float kSpeedFractionSteps = 255.0f;
// A tracked robot that walks onto a sheltered cell this far from the
// player's robot is no longer selected.
constexpr float kFarSelectionDistance = 800.0f;
// The teleportation's resting camera until the new world places it.
constexpr float kTeleportCameraEyeX = -200.0f;
constexpr std::size_t kRobotMessageBytes = 256;

using dispatch_helpers::SizeOf;

// Null gives false, so a handler can pass the result of its lookup straight in.
bool IsObject(const Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kObject);
}

// The class code is tested first; that is what makes the static_cast valid. Null and other kinds
// give null.
Active* AsActiveEntity(Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kActive)
               ? static_cast<Active*>(entity)
               : nullptr;
}

// Height is left out: points 300 apart in x and 400 in y are 500 apart whatever their z.
float DistanceXY(const engine::Vec3& a, const engine::Vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Bit 0x200 of the cell under a point: set when `free`, else cleared; a
// point outside the grid changes nothing.
void MarkCellFree(CellGrid& grid, const engine::Vec3& at, bool free) {
    if (std::uint16_t* cell = grid.CellAt(at.x, at.y)) {
        *cell = free ? static_cast<std::uint16_t>(*cell | cell_bit::kNoObject)
                     : static_cast<std::uint16_t>(*cell & ~cell_bit::kNoObject);
    }
}

// The prototype a weapon or created-entity id names: 0 stands for the
// default one.
std::int32_t PrototypeIndexOf(std::uint16_t id) {
    // So 0 becomes the default prototype's index while 17 stays 17.
    return id == 0 ? EntityPrototype::kDefaultPrototypeIndex : id;
}

// Half the height an object stands on: its prototype's size, scaled for
// an object with its own scale. A prototype without a z scale cannot be
// divided by and gives the unscaled height.
float HalfHeightOf(const Object& object) {
    const ObjectPrototype* prototype = object.GetObjectPrototype();
    if (prototype == nullptr) {
        return 0.0f;
    }
    // The prototype's size already contains its own scale, which is divided out before the
    // object's scale goes in. With size 180, prototype scale 1.5 and own scale 2 the height is 180
    // / 1.5 * 2 = 240, and the result 120.
    float height = prototype->size.z;
    if (object.HasFlag(entity_flag::kOwnScale) && prototype->scale.z != 0.0f) {
        height = height / prototype->scale.z * object.GetScale().z;
    }
    return height / 2.0f;
}

} // namespace

// ----- the busy test -----

bool IsEntityBusy(Entity& entity) {
    // An entity that is not watched is free at once. A busy answer makes the handler return false
    // with nothing changed yet, so handlers ask before they read the rest of their message.
    if (!entity.HasFlag(entity_flag::kWatched)) {
        return false;
    }
    Person* person = AsPerson(&entity);
    // Entities that are no persons have no reflex to push on, and a person gets one extra step
    // until its mark is cleared. Without the mark, repeated questions would run the reflex faster
    // than the game's steps.
    if (person == nullptr || person->IsExtraStepDone()) {
        return true;
    }
    // The extra step may finish the reflex and end the watching. The flag is therefore read again
    // after it, and a person that has just come to rest can take the new message right away.
    Reflex::Work(*person);
    person->SetExtraStepDone(true);
    return entity.HasFlag(entity_flag::kWatched);
}

// ----- created entities and variables -----

bool Client::ReceiveUpdateCreatedEntity(QueuedPacket& packet) {
    // The message starts with the server id and a sixteen-bit prototype id; a mask byte and the
    // entity's state follow. The start is checked before anything is created, so a shorter message
    // leaves no entity behind.
    std::int32_t serverId = 0;
    std::uint16_t prototypeId = 0;
    packet.stream.ReadInt32(serverId);
    packet.stream.ReadUInt16(prototypeId);
    if (packet.stream.IsFailed()) {
        engine::log("created entity: message cut short");
        return true;
    }
    LogToFile(kUpdateLog, "<< Update: CreatedEntity id%8d pr:%4d\n", serverId, prototypeId);
    EntityPrototype* prototype = worldManager->GetPrototypeByIndex(PrototypeIndexOf(prototypeId));
    World* world = worldManager->GetCurrentWorld();
    if (prototype == nullptr || world == nullptr) {
        engine::log("created entity %d: no prototype %d or no world; nothing created", serverId, prototypeId);
        return true;
    }
    Entity* entity = world->CreateEntity(*prototype, 0);
    if (entity == nullptr) {
        return true;
    }
    // Ids 0 and -1 are not entered in the network id table, as several entities could carry them
    // and would replace one another there. The entity itself still stores the number it was given.
    if (serverId != 0 && serverId != -1) {
        worldManager->SetEntityNetworkId(serverId, entity);
    }
    entity->SetServerId(serverId);
    std::uint8_t mask = 0;
    // Read after the creation because the entity's own ReadUpdate takes over the rest of the
    // stream. Refresh follows it so that it works on the state just received.
    packet.stream.ReadByte(mask);
    entity->ReadUpdate(packet.stream, mask);
    entity->Refresh();
    // The test spares building the debug string when the log is off.
    if (FileLogOn()) {
        LogToFile(kUpdateLog, "<< Update: CreatedEntity %s, size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveUpdateActiveVariableChanged(QueuedPacket& packet) {
    Entity* entity = ReadQueuedEntity(packet);
    std::int32_t variable = 0;
    std::int32_t value = 0;
    packet.stream.ReadInt32(variable);
    packet.stream.ReadInt32(value);
    // A missing entity ends the message quietly, before the check for a short message, whose log
    // line needs the entity's name.
    if (entity == nullptr) {
        return true;
    }
    if (packet.stream.IsFailed()) {
        engine::log("variable change of %s: message cut short", entity->DebugString());
        return true;
    }
    // An entity that is not an Active keeps no server variables here; the change is dropped but
    // still logged below.
    if (Active* active = AsActiveEntity(entity)) {
        const auto id = static_cast<std::uint32_t>(variable);
        // Read before the new value is stored, since the notice shows the difference: 3 changed to
        // 5 is reported as 2. The subtraction is done in 64 bits because two 32-bit values can lie
        // further apart than 32 bits hold.
        const std::int32_t old = active->GetServerVars().Get(id);
        active->SetServerVar(id, value, true);
        if (id == vars::free_re_sp) {
            AddEntityChangeNotice("chat_entity_changes_hero_free_re_sp",
                                  static_cast<std::int64_t>(value) - static_cast<std::int64_t>(old), kNoticeChannel);
        }
    }
    if (FileLogOn()) {
        LogToFile(kUpdateLog, "<< Update: ActiveVariableChanged %s, size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    return true;
}

// ----- moves -----

bool Client::ReceiveUpdateObjectMoved(QueuedPacket& packet) {
    Entity* entity = ReadQueuedEntity(packet);
    if (!IsObject(entity)) {
        return true;
    }
    // False leaves the message unapplied while a movement is still running; applying it now would
    // put the object elsewhere in the middle of that movement.
    if (IsEntityBusy(*entity)) {
        return false;
    }
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    packet.stream.ReadUInt16(column);
    packet.stream.ReadUInt16(row);
    auto& object = static_cast<Object&>(*entity);
    // The cell is converted with the grid of the object's own world. An object in no world has no
    // grid, and the message ends there.
    CellGrid* ownGrid = object.GetWorld() != nullptr ? object.GetWorld()->GetPassabilityGrid() : nullptr;
    if (packet.stream.IsFailed() || ownGrid == nullptr) {
        engine::log("object move of %s: message cut short or no grid", entity->DebugString());
        return true;
    }
    // The message names a cell, not a point. The object goes to the cell's centre, raised by half
    // its height so that its base rests at height 0.
    engine::Vec3 target = ownGrid->CellCentre(column, row);
    target.z = HalfHeightOf(object);
    // Saved before SetPosition overwrites it; the cell left behind is found from this point.
    const engine::Vec3 old = object.GetStoredPosition();
    object.SetPosition(target, false);
    World* world = worldManager->GetCurrentWorld();
    const EntityPrototype* prototype = entity->GetPrototype();
    // Only a robot that nobody holds blocks a cell, and prototypes with the kNeverDead flag are
    // left out. For other objects the cell bits stay as they are.
    if (world != nullptr && AsRobot(entity) != nullptr && !entity->IsHeld() && prototype != nullptr &&
        !prototype->HasFlag(prototype_flag::kNeverDead)) {
        // The old cell is freed before the new one is taken. In the reverse order a move within
        // one cell would end with that cell marked free under the robot.
        MarkCellFree(world->passability, old, true);
        MarkCellFree(world->passability, target, false);
    }
    if (FileLogOn()) {
        LogToFile(kUpdateLog, "<< Update: ObjectMoved   %s, size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveUpdateMovedEntity(QueuedPacket& packet) {
    Robot* robot = AsRobot(ReadQueuedEntity(packet));
    if (robot == nullptr) {
        return true;
    }
    // A walk that arrives during the previous one has to wait: the target below is worked out from
    // the stored position, so steps must be applied one after another.
    if (IsEntityBusy(*robot)) {
        return false;
    }
    const EntityPrototype* prototype = robot->GetPrototype();
    World* world = worldManager->GetCurrentWorld();
    // These robots do not walk on the grid. The message counts as handled, not as waiting, so true
    // is returned and the three bytes stay unread.
    if (robot->IsHeld() || prototype == nullptr || prototype->HasFlag(prototype_flag::kNeverDead) || world == nullptr) {
        return true;
    }
    std::uint8_t direction = 0;
    std::uint8_t units = 0;
    std::uint8_t fraction = 0;
    packet.stream.ReadByte(direction);
    packet.stream.ReadByte(units);
    packet.stream.ReadByte(fraction);
    if (packet.stream.IsFailed()) {
        engine::log("walk of %s: message cut short", robot->DebugString());
        return true;
    }
    // Whole units plus a fraction in steps of 1/255: bytes 2 and 51 give 2.2, and 2 and 255 give
    // exactly 3.
    const float speed = static_cast<float>(units) + static_cast<float>(fraction) / kSpeedFractionSteps;
    Entity* playerRobot = gameInterface.GetHolder();
    // The interface keeps the time and speed of the player's own last step. The time is stepped
    // world time, so it moves in whole world steps.
    if (playerRobot == robot) {
        gameInterface.lastMoveTimeMs = GetWorldClock().steppedTimeMs;
        gameInterface.walkingSpeed = speed;
    }
    const bool inGame = gameInterface.IsInGame() != Interface::kNotInGame;
    // Here the robots are matched by server id and not by pointer. A step of the player's robot
    // updates a planned route, and walking gives up an attached container.
    if (inGame && playerRobot != nullptr && playerRobot->GetServerId() == robot->GetServerId()) {
        if (!gameInterface.routeCells.empty()) {
            gameInterface.UpdateRoute(true);
        }
        if (gameInterface.container.GetState() == Container::kAttached) {
            gameInterface.container.Detach(false);
        }
    }
    // The message carries a direction and no coordinates. The target is the neighbour of the cell
    // under the stored position, so a wrong position here would carry on into the steps that
    // follow.
    const engine::Vec3 at = robot->GetStoredPosition();
    PassabilityGrid& grid = world->passability;
    GridPos cell = grid.PositionToCell(at.x, at.y);
    // A direction outside the known ones leaves the cell unchanged; the robot then walks to the
    // centre of the cell it is in.
    if (direction < kDirectionCount) {
        cell = StepInDirection(direction, cell);
    }
    engine::Vec3 target = grid.CellCenter(cell);
    // The step is flat: the robot keeps its present height.
    target.z = at.z;
    // Freed first and taken second, so a target in the same cell ends up taken. The new cell is
    // marked now, before the robot has walked there.
    MarkCellFree(grid, at, true);
    MarkCellFree(grid, target, false);
    // The selection is dropped on the step that enters such a cell, not while the robot walks on
    // inside: the old cell must lack the bit and the new one have it. At 900 units from the
    // player's robot the selection goes, at 700 it stays.
    if (inGame && robot->GetId() == gameInterface.GetSelectedObjectId() && playerRobot != nullptr &&
        !world->TestCellBit15(at.x, at.y) && world->TestCellBit15(target.x, target.y) &&
        DistanceXY(target, static_cast<Object*>(playerRobot)->GetStoredPosition()) > kFarSelectionDistance) {
        gameInterface.ClearSelection();
    }
    // The robot is not placed at the target here. The reflex receives the target and the speed,
    // and the interface watches the robot.
    robot->SetReflex(Reflex::Move(target, 0.0f, speed));
    gameInterface.WatchEntity(*robot);
    if (FileLogOn()) {
        LogToFile(kUpdateLog, "<< Update: MovedEntity   %s, size %4d\n", robot->DebugString(), SizeOf(packet));
    }
    return true;
}

// ----- the used weapon -----

namespace {

// The item a robot fires from a weapon slot: the override list's, else the
// slot list's.
Item* FiredItem(const Robot& robot, std::int32_t slot) {
    const auto index = static_cast<std::size_t>(slot);
    // Both lists may be shorter than the slot number, so each is checked before it is read. An
    // override of 0 means none and falls through to the slot list.
    std::uint32_t id = index < robot.GetOverrides().size() ? robot.GetOverrides()[index] : 0;
    if (id == 0 && index < robot.GetSlots().size()) {
        id = robot.GetSlots()[index];
    }
    Entity* entity = id != 0 ? entity_services::GetEntityById(id) : nullptr;
    // An id whose entity is gone, or is no item, gives null just like an empty slot.
    return IsItem(entity) ? static_cast<Item*>(entity) : nullptr;
}

// The player's robot spends a charge: of the ammunition that feeds the
// fired weapon when its type matches, else of the weapon itself.
void SpendCharge(const Robot& robot, bool firstHand) {
    Item* fired = FiredItem(robot, firstHand ? kFirstWeaponSlot : kSecondWeaponSlot);
    if (fired == nullptr) {
        return;
    }
    // The weapon itself is the default. It stays in use when the ammunition slot is empty, holds
    // something else or holds ammunition for another kind of weapon.
    Item* used = fired;
    const std::uint32_t ammunitionId = robot.GetSlotItem(firstHand ? kFirstAmmunitionSlot : kSecondAmmunitionSlot);
    Entity* ammunition = ammunitionId != 0 ? entity_services::GetEntityById(ammunitionId) : nullptr;
    if (IsItem(ammunition)) {
        const ItemPrototype* ammunitionPrototype = static_cast<Item*>(ammunition)->GetItemPrototype();
        const ItemPrototype* weaponPrototype = fired->GetItemPrototype();
        // Both conditions matter: the item must be of the ammunition class, and its weapon kind
        // must equal the fired weapon's. Otherwise any item lying in the slot would be used up by
        // a shot.
        if (ammunitionPrototype != nullptr && weaponPrototype != nullptr &&
            ammunitionPrototype->itemClass == item_class::kAmmunition &&
            ammunitionPrototype->block.weaponKind == weaponPrototype->block.weaponKind) {
            used = static_cast<Item*>(ammunition);
        }
    }
    used->ConsumeAmmo();
}

// The muzzle of a hand: the prototype's mount, scaled like the prototype.
engine::Vec3 MuzzleOffset(const RobotPrototype& prototype, bool firstHand) {
    // Each axis is scaled on its own: a mount of (10, 4, 60) with scale 1.5 on all axes gives (15,
    // 6, 90). A robot's own scale plays no part.
    const engine::Vec3& mount = firstHand ? prototype.muzzleOffset1 : prototype.muzzleOffset2;
    return {mount.x * prototype.scale.x, mount.y * prototype.scale.y, mount.z * prototype.scale.z};
}

} // namespace

// A shot with a shooter becomes that robot's Shoot reflex and a sound; a shot without one becomes
// an effect at the target at once. False is returned only while the shooter is busy, before a
// charge is spent or anything else is changed.
bool UsedWeapon::CreateHitEffect(Client& client, QueuedPacket& packet) {
    NetBitStream& stream = packet.stream;
    std::int32_t shooterId = 0;
    stream.ReadInt32(shooterId);
    Robot* shooter = nullptr;
    std::uint8_t hand = 0;
    // Id 0 means that nobody is named. An id that finds no robot is a different case: the message
    // is dropped, with no effect at the target either.
    if (shooterId != 0) {
        shooter = AsRobot(client.LookUpQueuedEntity(packet, shooterId));
        if (shooter == nullptr) {
            return true;
        }
        if (IsEntityBusy(*shooter)) {
            return false;
        }
        // This byte is in the message only when a shooter is named. Reading it in the other case
        // would shift the position and the weapon id by one byte.
        stream.ReadByte(hand);
    }
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t z = 0;
    std::uint16_t weaponId = 0;
    stream.ReadUInt16(x);
    stream.ReadUInt16(y);
    stream.ReadUInt16(z);
    stream.ReadUInt16(weaponId);
    if (stream.IsFailed()) {
        engine::log("used weapon: message cut short");
        return true;
    }
    const bool firstHand = hand != 0;
    // Only the player's own robot has its charges counted here. This comes before the weapon
    // prototype is looked up, so the charge is spent even if that prototype is unknown.
    if (shooter != nullptr && shooter == client.gameInterface.GetHolder()) {
        SpendCharge(*shooter, firstHand);
    }
    // The words are signed: 65526 is read as -10. Here x and y are multiplied by ten, giving -100,
    // while z is taken as whole world units without scaling.
    engine::Vec3 target(static_cast<float>(static_cast<std::int16_t>(x)) * kShotPositionScale,
                        static_cast<float>(static_cast<std::int16_t>(y)) * kShotPositionScale,
                        static_cast<float>(static_cast<std::int16_t>(z)));
    EntityPrototype* weapon = client.worldManager->GetPrototypeByIndex(PrototypeIndexOf(weaponId));
    // The id comes from the message and may name a prototype of any kind, so the class code is
    // checked before the cast below.
    if (weapon == nullptr || !class_code::IsKindOf(weapon->GetType(), kItemPrototypeCode)) {
        return true;
    }
    auto& weaponPrototype = static_cast<ItemPrototype&>(*weapon);
    if (shooter != nullptr) {
        const RobotPrototype* prototype = shooter->GetRobotPrototype();
        // Without a prototype there is no mount to read, and the shot starts with a zero offset.
        const engine::Vec3 muzzle = prototype != nullptr ? MuzzleOffset(*prototype, firstHand) : engine::Vec3();
        const bool firework = prototype != nullptr && prototype->GetVars().Get(vars::robot_is_firework) != 0;
        shooter->SetReflex(Reflex::Shoot(weapon->GetId(), target, muzzle, firstHand, firework));
        client.gameInterface.WatchEntity(*shooter);
        // The sound is played at the shooter's position, not at the target.
        weaponPrototype.PlayActionSound(kActionShot, shooter->GetStoredPosition());
    } else {
        CreateLandingEffect(client, weaponPrototype, target);
    }
    if (FileLogOn()) {
        LogToFile(kUpdateLog, "<< Update: UsedWeapon    %s, size %4d\n",
                  shooter != nullptr ? shooter->DebugString() : "", SizeOf(packet));
    }
    return true;
}

void UsedWeapon::CreateLandingEffect(Client& client, const ItemPrototype& weapon, engine::Vec3 target) {
    const std::int32_t effect = weapon.block.hitEffect;
    World* world = client.worldManager->GetCurrentWorld();
    // These tests stand before the random draw: a weapon without an effect, a missing world or
    // effects refused by the options take no number from the sequence.
    if (effect == 0 || world == nullptr || !client.GetOptions().CanShowEffect()) {
        return;
    }
    // The lift draws from the game's one sequence: its place among the
    // draws is part of what the game does.
    const std::int32_t draw = GameRandom::Shared().NextDraw();
    // The draw is scaled to a lift between 0 and kMaxLift, so a draw of half kMaxDraw raises the
    // effect by half of it. The view test comes after the draw and uses the lifted point, so an
    // effect out of view has still used up its number.
    target.z += static_cast<float>(draw) * kMaxLift / static_cast<float>(GameRandom::kMaxDraw);
    // An effect out of view is skipped unless the weapon's weapon_hit_always variable is set.
    if (!world->IsInView(effect, target) && weapon.GetVars().Get(vars::weapon_hit_always) == 0) {
        return;
    }
    bool placed = false;
    Entity* created = client.CreateEffect(effect, target, placed);
    // Three outcomes: nothing was created, the effect was created and placed, or it was created
    // without finding a place. Only the last goes on, to be reported and removed again.
    if (created == nullptr || placed) {
        return;
    }
    const EntityPrototype* prototype = created->GetPrototype();
    char text[kRobotMessageBytes];
    // Written before the entity is removed, as it reads the entity's id and its prototype's name.
    // A text longer than the buffer is cut off and still ends with a zero.
    std::snprintf(text, sizeof text, "UsedWeapon::CreateHitEffect bad position x:%d y:%d prot:%s index:%d",
                  static_cast<std::int32_t>(target.x), static_cast<std::int32_t>(target.y),
                  prototype != nullptr ? prototype->GetName().c_str() : "",
                  static_cast<std::int32_t>(created->GetId()));
    client.gameInterface.AddRobotMessage("%s", text);
    world->RemoveEntity(*created);
}

// ----- slots and the container -----

namespace {

// Whether a holder can take an entity at a slot index: never below 0, and
// within a robot's slots for a robot.
bool IsSlotIndexOfHolder(const Active& holder, std::int32_t index) {
    // A robot's indices run from 0 to kRobotSlotCount - 1. Holders of other kinds have no upper
    // limit here.
    if (index < 0) {
        return false;
    }
    return AsRobot(&holder) == nullptr || index < kRobotSlotCount;
}

} // namespace

bool Client::ReceiveUpdateReplaceEntity(QueuedPacket& packet) {
    Active* entity = AsActiveEntity(ReadQueuedEntity(packet));
    std::int32_t holderId = 0;
    packet.stream.ReadInt32(holderId);
    // The record's fields are kind, index, value and holder id. As set here it means "no holder",
    // and it is used unchanged when the message names holder 0, which then has no further fields.
    SlotRecord placement{0, -1, 0, 0};
    if (holderId != 0) {
        std::uint8_t kind = 0;
        std::int32_t value = 0;
        std::uint16_t slot = 0;
        packet.stream.ReadByte(kind);
        packet.stream.ReadInt32(value);
        packet.stream.ReadUInt16(slot);
        Active* holder = AsActiveEntity(worldManager->GetEntityByNetworkId(holderId));
        // An unknown holder leaves the entity where it is. Going on with the empty record would
        // take it out of its present place instead.
        if (entity == nullptr || holder == nullptr || packet.stream.IsFailed()) {
            return true;
        }
        // Slots are counted from 1 in the message: slot 9 becomes index 8, and slot 0 becomes -1,
        // which the next test refuses. The holder is stored by its own id, not by the network id
        // that was received.
        placement = SlotRecord{kind, static_cast<std::int32_t>(slot) - 1, value, holder->GetId()};
        if (!IsSlotIndexOfHolder(*holder, placement.index)) {
            engine::log("replace entity %s: slot %d is no slot of its holder; refused", entity->DebugString(), slot);
            return true;
        }
    }
    // Needed for the path without a holder: a message cut off before the holder id may look like
    // holder 0, and must not release the entity.
    if (entity == nullptr || packet.stream.IsFailed()) {
        return true;
    }
    entity->ApplySlotRecord(placement);
    // When the player's own robot changes its place, the movement keys pressed before are
    // forgotten, so they do not steer it from the new one.
    if (entity == gameInterface.GetHolder()) {
        gameInterface.moveKeys.Clear();
    }
    if (FileLogOn()) {
        LogToFile(kUpdateLog, "<< Update: ReplaceEntity %s,  size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    return true;
}

bool Client::ReceiveUpdateAttachContainer(QueuedPacket& packet) {
    Active* entity = AsActiveEntity(ReadQueuedEntity(packet));
    if (entity == nullptr) {
        return true;
    }
    // The interface's container is told which entity was attached; this handler keeps no state of
    // its own.
    gameInterface.container.NotifyAttached(*entity);
    if (FileLogOn()) {
        LogToFile(kUpdateLog, "<< Update: AttachContainer %s,  size %4d\n", entity->DebugString(), SizeOf(packet));
    }
    return true;
}

// ----- teleportation -----

bool Client::ReceiveUpdateTeleportation(QueuedPacket& packet) {
    // Runs first, so that the old dialogs are gone before their world is, and so that the
    // Teleportation dialog opened further down is not closed with them.
    dialogSystem->CloseAllDialogs();
    gameInterface.partyList.clear();
    player.inGameState = Interface::kNotInGame;
    // Entities are taken out of their worlds while the table still lists them. Empty places,
    // deleted entities and those in no world are passed over.
    for (std::size_t position = 0; position < worldManager->entities.Size(); ++position) {
        Entity* entity = worldManager->entities.At(position);
        if (entity != nullptr && !entity->IsDeleted() && entity->GetWorld() != nullptr) {
            entity->GetWorld()->RemoveEntity(*entity);
        }
    }
    // The table is emptied after the loop that walks it, and the world is unloaded once its
    // entities have left it.
    worldManager->entities.Clear();
    worldManager->UnloadWorld();
    // The hero keeps its server id: the new world's entities name it again.
    const std::int32_t heroServerId = player.heroServerId;
    gameInterface.Reset();
    player.heroServerId = heroServerId;
    // Set after the interface's Reset, so these values are the last ones written.
    GameCamera& camera = gameInterface.camera;
    camera.firstValue = GameCamera::kDefaultFirstValue;
    camera.fieldOfView = GameCamera::kDefaultFieldOfView;
    // The eye is put in place before LookAt, which is given only the point to look at: from x -200
    // at the world manager's camera height towards the origin.
    camera.eye = engine::Vec3(kTeleportCameraEyeX, 0.0f, worldManager->cameraHeight);
    camera.LookAt(engine::Vec3(0.0f, 0.0f, 0.0f));
    camera.verticalSpeed = 0.0f;
    dialogSystem->OpenDialog("Teleportation");
    // The teleportation screen loads the world this names once it has
    // flushed the old world's work and caches.
    ReceiveHeroLoginData(packet.stream);
    LogToFile(kUpdateLog, "<< Update: Teleportation  size %4d\n", SizeOf(packet));
    // Back to the logged-in state: the connection stays, but the client is not in a world until
    // the new one is loaded.
    connectionState = kLoggedIn;
    // Last: every message after this one belongs to the world being left.
    receivePaused = true;
    return true;
}

// ----- the handler table -----

void InstallEntityUpdateHandlers(Client& client) {
    // Member functions are wrapped in lambdas to fit the handler's form of client and packet. A
    // handler's result passes through unchanged, so the false of a busy entity reaches the
    // dispatch.
    client.SetMessageHandler(MsgEntityCreated,
                             [](Client& c, QueuedPacket& p) { return c.ReceiveUpdateCreatedEntity(p); });
    client.SetMessageHandler(MsgVariableChanged,
                             [](Client& c, QueuedPacket& p) { return c.ReceiveUpdateActiveVariableChanged(p); });
    client.SetMessageHandler(MsgObjectMoved, [](Client& c, QueuedPacket& p) { return c.ReceiveUpdateObjectMoved(p); });
    client.SetMessageHandler(MsgRobotWalk, [](Client& c, QueuedPacket& p) { return c.ReceiveUpdateMovedEntity(p); });
    client.SetMessageHandler(MsgRobotTeleport,
                             [](Client& c, QueuedPacket& p) { return c.ReceiveUpdateTeleportation(p); });
    // Already takes a client and a packet, so it is installed without a wrapper.
    client.SetMessageHandler(MsgWeaponUsed, &UsedWeapon::CreateHitEffect);
    client.SetMessageHandler(MsgEntityReplaced,
                             [](Client& c, QueuedPacket& p) { return c.ReceiveUpdateReplaceEntity(p); });
    client.SetMessageHandler(MsgContainerAttached,
                             [](Client& c, QueuedPacket& p) { return c.ReceiveUpdateAttachContainer(p); });
    // The dispatch looks the entity of 103 up first and keeps its id.
    client.SetMessageHandler(MsgEntityChanged, [](Client& c, QueuedPacket& p) {
        // Looked up again by id, because the entity may have gone since the dispatch found it. In
        // that case the message counts as handled and nothing happens.
        if (Entity* entity = c.worldManager->GetEntityById(p.handlerValue)) {
            c.ReceiveUpdateChangedEntity(p.stream, *entity);
        }
        return true;
    });
}
