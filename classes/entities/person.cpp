/*
 * Gives a person its orders, reflexes, attached entities, colours and picture for drawing. A
 * person starts from its prototype's template order; Tick then runs the base step, the reflex and
 * the order in that sequence. Updates from the stream and variable changes land in stored fields,
 * and Draw carries them into render_, the shared record handed to the scene. Clearing
 * render_.built makes the next Draw build that record again, while moved_ and rotated_ ask for a
 * new transform alone. Attached entities are kept by id and looked up in the world at each use, so
 * one that has gone is skipped.
 */
#include "classes/entities/person.h"

#include "classes/common/net_bit_stream.h"
#include "classes/common/runtime_assert.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "classes/entities/group.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <new>

// Index of this file:
//   PersonPrototype: record, new persons
//   Person: orders and reflexes, record and update, world, attached
//           entities, transforms, colours, drawing

namespace {

constexpr std::int32_t kStatSpeed = 2;
// Tick clears extraStepDone_ when the step count divides by this, so at steps 0, 4, 8 and so on.
constexpr std::int32_t kExtraStepPeriod = 4;
constexpr std::uint32_t kGroupPrototypeCode = 0x11120000u;
constexpr float kScaleEpsilon = 0.0001f;
constexpr float kBlendLayerMin = 0.001f;
constexpr std::int32_t kInvisibleMode = 2;
// Multiplying a frame number by 257 and adding 1 puts the frame in the high byte and its successor
// in the low byte: 3 gives 772, which is 0x0304. This holds up to frame 254; at 255 the sum no
// longer fits 16 bits.
constexpr std::uint32_t kFramePairFactor = 257;

// The variables of the six model colour slots, in slot order.
const VarId* const kColorSlotVars[kPersonColorSlots] = {&vars::color_emission_rgba, &vars::color_pbr_scale,
                                                        &vars::color_metal_rgba,    &vars::color_main_rgba,
                                                        &vars::color_deco1_rgba,    &vars::color_deco2_rgba};

// Unknown kinds come back from Order::Create as plain orders, so a null here is a memory failure
// and is reported as fatal. `function` is the caller's name for that report.
std::unique_ptr<Order> MakeOrder(std::int32_t kind, const char* function) {
    std::unique_ptr<Order> order = Order::Create(kind);
    if (!order) {
        RuntimeAssert(kFatalOutOfMemory, __FILE__, __LINE__, function);
    }
    return order;
}

// Attached prototypes may attach further ones; the creations nest through
// the world's creation of each entity, so the depth is counted here.
std::int32_t attachNesting = 0;
// Set at the first refusal and not cleared here, so a deep chain of prototypes writes one log line
// per run instead of one per person.
bool attachLimitReported = false;

// The process-wide flash weight: nothing sets it yet, so a flash shows its
// colour at no strength.
float flashWeight = 0.0f;

// Index 0 is the lowest byte and 3 the highest, which the tint code uses as alpha: index 3 of
// 0x80FF0000 is 0x80.
std::uint8_t Channel(std::uint32_t rgba, int index) {
    return static_cast<std::uint8_t>((rgba >> (8 * index)) & 0xFFu);
}

} // namespace

// The downcast rests on the entity's type code, not on run-time type information. Null and
// entities of other kinds give null.
Person* AsPerson(Entity* entity) {
    return entity != nullptr && class_code::IsKindOf(entity->GetType(), class_code::kPerson)
               ? static_cast<Person*>(entity)
               : nullptr;
}

// ----- PersonPrototype -----

PersonPrototype::PersonPrototype() : order(MakeOrder(kOrderPlain, "PersonPrototype::PersonPrototype")) {}

// The reads follow the record's layout and can't be reordered: base part, speed, attached
// prototype, order kind, order fields. If the kind can't be read, the present order stays, so
// `order` still points at one for InitEntity to dereference.
void PersonPrototype::Load(FileReader& reader) {
    ActivePrototype::Load(reader);
    ReadLe(reader, speed);
    ReadLe(reader, attachedPrototype);
    std::int32_t kind = 0;
    if (!ReadLe(reader, kind)) {
        return;
    }
    order = MakeOrder(kind, "PersonPrototype::Load");
    order->Load(reader);
}

Entity* PersonPrototype::CreateEntity() {
    return new (std::nothrow) Person();
}

// `entity` must be a Person, as CreateEntity makes it; the cast isn't checked. The base part is
// set up before the order, motion and reflex are chosen.
void PersonPrototype::InitEntity(Entity& entity, std::intptr_t data) {
    ActivePrototype::InitEntity(entity, data);
    static_cast<Person&>(entity).StartFromTemplate(*order);
}

// ----- Person: orders and reflexes -----

Person::Person() : order_(MakeOrder(kOrderPlain, "Person::Person")) {}

Person::~Person() = default;

PersonPrototype* Person::GetPersonPrototype() const {
    return PrototypeAs<PersonPrototype>(*this, 0x11110000u);
}

bool Person::IsHero() const {
    return class_code::IsKindOf(GetType(), class_code::kHero);
}

// SetOrder chooses reflex and motion again from the order's kind, so a stay-and-animate template
// ends with the idle reflex and the dynamic stay motion, not with the standing pair set here.
void Person::StartFromTemplate(const Order& order) {
    blendFrame_ = frame_;
    SetMotion(kMotionStay, 1);
    reflex_ = Reflex::OfKind(kReflexStand);
    SetOrder(order);
}

// Replaces the order and restarts reflex and motion to suit it. Kinds that don't act here shrink
// to a plain order: a turret order (4) becomes kind 0 and CopyFrom then brings over `state` but
// none of the turret's fields. The result is true in every case.
bool Person::SetOrder(const Order& order) {
    if (order.GetKind() == kOrderStayAnim) {
        reflex_ = Reflex::OfKind(kReflexIdle);
        SetMotion(kMotionDynStay, 1);
    } else {
        reflex_ = Reflex::OfKind(kReflexStand);
        SetMotion(kMotionStay, 1);
    }
    // The old order is destroyed before `order` is read, so the argument must not be this person's
    // own order_.
    order_.reset();
    // Only these kinds act in the client; the others are the server's.
    const std::int32_t kind =
        order.GetKind() == kOrderStayAnim || order.GetKind() == kOrderRocket ? order.GetKind() : kOrderPlain;
    order_ = MakeOrder(kind, "Person::SetOrder");
    order_->CopyFrom(order);
    return true;
}

// Stores the reflex and starts the motion that goes with it. Kinds outside the switch, such as the
// move reflex, leave the current motion running.
bool Person::SetReflex(const Reflex& reflex) {
    reflex_ = reflex;
    switch (reflex.Kind()) {
    case kReflexStand:
        SetMotion(kMotionStay, 1);
        break;
    case kReflexIdle:
        SetMotion(kMotionDynStay, 1);
        break;
    case kReflexWalkPause:
        SetMotion(kMotionWalk, 1);
        break;
    default:
        break;
    }
    return true;
}

bool Person::SetReflexKind(std::int32_t kind) {
    return SetReflex(Reflex::OfKind(kind));
}

// The speed field is read only while the reflex is a move; any other reflex counts as standing
// still.
float Person::GetMoveSpeed() const {
    return reflex_.Kind() == kReflexMove ? reflex_.Float(Reflex::kSpeed) : 0.0f;
}

// First of two prefetch stages: it asks for the memory holding the order_ pointer, without
// following it. PreloadTickParts follows the pointer later, when reading it should no longer
// stall. Both are hints and change no state.
void Person::PreloadTick() const {
    Active::PreloadTick();
    __builtin_prefetch(&order_);
    __builtin_prefetch(&reflex_);
}

void Person::PreloadTickParts() const {
    if (order_) {
        __builtin_prefetch(order_.get());
    }
}

// The reflex works before the order, so the order's Execute sees the reflex as this tick left it.
bool Person::Tick() {
    Active::Tick();
    Reflex::Work(*this);
    // A copy has no order until one is set.
    if (order_) {
        order_->Execute(*this);
    }
    if (stepCount_ % kExtraStepPeriod == 0) {
        extraStepDone_ = false;
    }
    return true;
}

// `record` is the address of a RocketOrderUpdate passed as an integer and must stay valid during
// the call. Both the message and the order held now have to be of the rocket kind, which is what
// makes the casts below valid; otherwise the update is dropped.
void Person::UpdateOrder(std::intptr_t kind, std::intptr_t record) {
    if (kind != kOrderRocket || record == 0 || !order_ || order_->GetKind() != kOrderRocket) {
        return;
    }
    static_cast<OrderRocket&>(*order_).ApplyUpdate(*reinterpret_cast<const RocketOrderUpdate*>(record));
}

// ----- Person: record and update -----

float Person::GetStat(std::int32_t id, float base, bool withEffects) {
    // Speed is answered here without the base class, so `withEffects` has no influence on it. A
    // base of 1.5 and a prototype speed of 2 give 3.5; with no prototype the base comes back
    // unchanged.
    if (id == kStatSpeed) {
        const PersonPrototype* prototype = GetPersonPrototype();
        return prototype != nullptr ? base + prototype->speed : base;
    }
    return Active::GetStat(id, base, withEffects);
}

// A hero's record has no order part, so reading must stop after the base or it would consume bytes
// that belong to what follows. Unlike SetOrder, this keeps the kind as recorded, even one that
// doesn't act here. A failed read of the kind leaves the old order in place.
void Person::Load(FileReader& reader) {
    Active::Load(reader);
    if (IsHero()) {
        return;
    }
    std::int32_t kind = 0;
    if (!ReadLe(reader, kind)) {
        return;
    }
    order_.reset();
    order_ = MakeOrder(kind, "Person::Load");
    order_->Load(reader);
}

// Reads a count byte, so at most 255 parts, then the parts in a fixed field order. They gather in
// a local list that replaces the member once all have arrived. A count of 0 is a complete list and
// empties the member.
void Person::ReadTrafaretParts(NetBitStream& stream) {
    std::uint8_t count = 0;
    if (!stream.ReadByte(count)) {
        return;
    }
    std::vector<TrafaretPart> parts;
    parts.reserve(count);
    for (int i = 0; i < count; ++i) {
        TrafaretPart part;
        std::uint16_t prototype = 0;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        if (!stream.ReadUInt16(prototype) || !stream.ReadByte(part.tintR) || !stream.ReadByte(part.tintG) ||
            !stream.ReadByte(part.tintB) || !stream.ReadUInt16(x) || !stream.ReadUInt16(y) ||
            !stream.ReadByte(part.turns) || !stream.ReadByte(part.count)) {
            return; // a list cut short keeps the one before
        }
        part.prototypeId = prototype;
        // The coordinates are signed but travel as unsigned words: 0xFFFE becomes -2.
        part.x = static_cast<std::int16_t>(x);
        part.y = static_cast<std::int16_t>(y);
        parts.push_back(part);
    }
    trafaretParts_ = std::move(parts);
}

// A handle of 0 means no texture, so a second call releases nothing. The copy in render_ is
// cleared too, or the scene would be given a released handle.
void Person::ReleaseTrafaret() {
    if (trafaretTexture_ != 0) {
        entity_services::ReleaseTrafaretTexture(trafaretTexture_);
    }
    trafaretTexture_ = 0;
    render_.trafaretTexture = 0;
}

// Paints the parts into one picture and makes it the robot's texture. `force` lifts just the need
// for a built render record; without parts, outside the game, or with colour disabled for someone
// other than the player's robot, the texture is released instead.
void Person::ComposeTexture(bool force) {
    const EntityInterfaceView view = entity_services::GetInterfaceView();
    const bool colored = !entity_services::GetOptions().disableColor || IsPlayerRobot();
    if ((!render_.built && !force) || trafaretParts_.empty() || !view.inGame || !colored) {
        ReleaseTrafaret();
        return;
    }
    std::vector<std::uint8_t> picture = trafaret::EmptyPicture();
    bool painted = false;
    for (TrafaretPart& part : trafaretParts_) {
        const auto* prototype = part.prototypeId != 0
                                    ? dynamic_cast<const ActivePrototype*>(GetPrototypeByIndex(part.prototypeId))
                                    : nullptr;
        // Prototype 0 marks an empty slot, which paints nothing.
        if (part.prototypeId == 0) {
            continue;
        }
        const ResourceEntry* entry =
            prototype != nullptr ? entity_services::GetResource(ResourceKind::Models, prototype->icon) : nullptr;
        trafaret::Icon icon;
        if (!entity_services::LoadTrafaretIcon(trafaret::IconPath(entry != nullptr ? entry->name : "", part.count),
                                               icon)) {
            continue;
        }
        trafaret::PaintPart(part, icon, picture);
        painted = true;
    }
    // A picture nothing painted still replaces the old one: the robot then
    // shows no trafaret instead of its last.
    if (painted) {
        trafaret::Correct(entity_services::TrafaretCorrection(), picture);
    }
    // An unnamed person borrows its prototype's name. The id appended below keeps persons with the
    // same name from sharing a texture name.
    std::string name = name_;
    if (name.empty() && prototype_ != nullptr) {
        name = entity_services::GetPrototypeName(*prototype_);
    }
    const std::intptr_t texture =
        entity_services::CreateTrafaretTexture("person/" + name + "_" + std::to_string(id_), picture.data());
    // The service may hand back the handle already held. Releasing it then would free the very
    // texture stored next, so the old one is released only when the handle differs.
    if (texture != trafaretTexture_) {
        ReleaseTrafaret();
    }
    trafaretTexture_ = texture;
    render_.trafaretTexture = texture;
}

void Person::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    Active::ReadUpdate(stream, mask);
    // The parts are in the stream only for robots and only when this mask bit is set. Reading them
    // after the base part has failed would take meaningless bytes for a list.
    if (class_code::IsKindOf(GetType(), class_code::kRobot) && (mask & 0x20) && !stream.IsFailed()) {
        ReadTrafaretParts(stream);
        if (!trafaretParts_.empty()) {
            ComposeTexture(false);
        }
    }
    // These are only the stored copies. They reach render_ through ApplyTint and ApplyColors when
    // the record is built, or through OnVarChanged.
    colorRgba_ = static_cast<std::uint32_t>(serverVars_.Get(vars::color_rgba));
    colorRgbaFlash_ = static_cast<std::uint32_t>(serverVars_.Get(vars::color_rgba_flash));
    for (std::size_t slot = 0; slot < kPersonColorSlots; ++slot) {
        colorOverrides_[slot] = static_cast<std::uint32_t>(serverVars_.Get(*kColorSlotVars[slot]));
    }
    textColor_ = static_cast<std::uint32_t>(serverVars_.Get(vars::color_text_rgba));
    textOutlineColor_ = static_cast<std::uint32_t>(serverVars_.Get(vars::color_text_rgba_outline));
}

// `target` must be a Person. Its order is dropped, not shared, since order_ has a single owner.
// This override doesn't hand over the attached ids and watchers, which stay with the source.
void Person::CopyTo(Entity& target) const {
    Active::CopyTo(target);
    auto& copy = static_cast<Person&>(target);
    copy.order_.reset();
    copy.trafaretParts_ = trafaretParts_;
}

// ----- Person: world -----

void Person::OnCreated() {
    const PersonPrototype* prototype = GetPersonPrototype();
    if (IsHero() || prototype == nullptr || prototype->attachedPrototype == 0) {
        return;
    }
    // Creating an attached entity can bring control back here for that entity. Without the limit,
    // a prototype that attaches itself, directly or through others, would recurse until the stack
    // ran out.
    if (attachNesting >= kMaxAttachDepth) {
        if (!attachLimitReported) {
            attachLimitReported = true;
            engine::log("Person prototype %d: attached prototypes nest deeper than %d; the rest are not created",
                        prototype->GetId(), kMaxAttachDepth);
        }
        return;
    }
    // The count has to go up and down around the same call, so that siblings attached at one level
    // don't add to the depth.
    ++attachNesting;
    CreateAttached(prototype->attachedPrototype);
    --attachNesting;
}

// Group members are made in the person's own world, a single entity in the first world. An unknown
// prototype or a missing world attaches nothing.
void Person::CreateAttached(std::int32_t prototypeId) {
    EntityPrototype* attached = PrototypesManager::Instance().GetPrototypeForRecord(prototypeId);
    if (attached == nullptr) {
        return;
    }
    std::vector<Entity*> created;
    if (class_code::IsKindOf(attached->GetType(), kGroupPrototypeCode)) {
        // The members of a group, made in the person's own world.
        if (world_ != nullptr) {
            CreateGroupMembers(static_cast<const GroupPrototype&>(*attached), *world_, created);
        }
    } else if (EntityWorld* world = entity_services::GetFirstWorld()) {
        if (Entity* entity = world->CreateEntityFromPrototypeIndex(prototypeId)) {
            created.push_back(entity);
        }
    }
    // Id and watcher are appended together, so the same index in both lists means the same entity.
    // OnObserverEvent relies on this.
    for (Entity* entity : created) {
        attachedIds_.push_back(entity->GetId());
        attachedWatchers_.push_back(std::make_unique<ObserverEntity>(entity, this));
    }
}

// Forgets an attached entity that was destroyed. The watcher is found by its address, and the
// entry at the same index goes from both lists: removing index 1 of three moves the third to index
// 1 in each.
void Person::OnObserverEvent(std::int32_t event, ObserverEventArgs* args) {
    if (event != kEventDestroyed || args == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < attachedWatchers_.size(); ++i) {
        if (attachedWatchers_[i].get() != args->observer) {
            continue;
        }
        attachedWatchers_.erase(attachedWatchers_.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < attachedIds_.size()) {
            attachedIds_.erase(attachedIds_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Erasing destroyed the watcher that args->observer points to, so the search must not go
        // on comparing with it.
        return;
    }
}

// Gives null when the id is no longer in the world or names something that isn't an Object. The
// transform setters skip such entries.
Object* Person::AttachedObject(std::uint32_t id) const {
    Entity* entity = FindEntityOfWorld(world_, id);
    if (entity == nullptr || !class_code::IsKindOf(entity->GetType(), class_code::kObject)) {
        return nullptr;
    }
    return static_cast<Object*>(entity);
}

void Person::LeaveWorld() {
    ReleaseTrafaret();
    // With the watchers gone first, removing the entities below can't lead back into
    // OnObserverEvent, which would erase from attachedIds_ while the loop walks it.
    attachedWatchers_.clear();
    for (std::uint32_t id : attachedIds_) {
        Entity* entity = FindEntityOfWorld(world_, id);
        if (entity != nullptr && entity->GetWorld() != nullptr) {
            entity->GetWorld()->RemoveEntity(*entity);
        }
    }
    // Comes last because the lookups above need world_ as it was. The ids stay in the list, and
    // EnterWorld looks them up again.
    Active::LeaveWorld();
}

void Person::Die() {
    if (!IsHero()) {
        reflex_ = Reflex::OfKind(kReflexDying);
    }
    Active::Die();
}

void Person::EnterWorld() {
    if (!IsHero()) {
        for (std::uint32_t id : attachedIds_) {
            if (Entity* entity = FindEntityOfWorld(world_, id)) {
                entity->EnterWorld();
            }
        }
    }
    if (class_code::IsKindOf(GetType(), class_code::kRobot)) {
        // Standing takes all of these: not deleted, not of a prototype flagged as never dead, of
        // the active kind, and with hit points left.
        const bool standing = !IsDeleted() &&
                              (prototype_ == nullptr || !prototype_->HasFlag(prototype_flag::kNeverDead)) &&
                              class_code::IsKindOf(GetType(), class_code::kActive) && hitPoints_ > 0;
        // A robot that enters already down gets the death motion with an empty reflex, so it
        // doesn't pass through the dying reflex that Die sets.
        if (!standing && RestoresWithoutDeath()) {
            reflex_ = Reflex{};
            SetMotion(kMotionDeath, 3);
        }
    }
    Active::EnterWorld();
}

void Person::OnDeathSettled() {
    reflex_ = Reflex{};
}

// Marks the cell under the person as not free before the base refresh. Heroes, held persons and
// persons without a prototype leave the cells alone.
void Person::Refresh() {
    if (!IsHero() && !IsHeld() && prototype_ != nullptr &&
        !prototype_->HasFlag(prototype_flag::kNeverDead | prototype_flag::kKeepsCell)) {
        SetCellFree(position_, false);
    }
    Active::Refresh();
}

void Person::ChangePrototype(EntityPrototype* prototype) {
    Active::ChangePrototype(prototype);
    // The walk keeps its target in the stored height over the ground, not
    // in the absolute height GetPosition adds the terrain to.
    if (reflex_.Kind() == kReflexMove) {
        reflex_.SetFloat(Reflex::kTargetZ, GetStoredPosition().z);
    }
}

// ----- Person: transforms -----

bool Person::SetPosition(const engine::Vec3& position, bool quiet) {
    // Attached objects receive the same position as the person, with no offset. They are moved
    // first, then the person.
    for (std::uint32_t id : attachedIds_) {
        if (Object* object = AttachedObject(id)) {
            object->SetPosition(position, quiet);
        }
    }
    return Object::SetPosition(position, quiet);
}

bool Person::SetOrientation(const Basis& basis, bool quiet) {
    for (std::uint32_t id : attachedIds_) {
        if (Object* object = AttachedObject(id)) {
            object->SetOrientation(basis, quiet);
        }
    }
    // When quiet or held, the basis is written directly, without Object::SetOrientation. rotated_
    // must then be set here, or Draw would keep the old transform.
    if (!quiet && !IsHeld()) {
        return Object::SetOrientation(basis, false);
    }
    basis_ = basis;
    rotated_ = 1;
    if (prototype_ == nullptr || !prototype_->HasFlag(prototype_flag::kGlobal)) {
        UpdateGroundRect();
    }
    return true;
}

bool Person::SetDirection(const engine::Vec3& direction, bool quiet) {
    for (std::uint32_t id : attachedIds_) {
        if (Object* object = AttachedObject(id)) {
            object->SetDirection(direction, quiet);
        }
    }
    return Object::SetDirection(direction, quiet);
}

bool Person::SetPositionAndOrientation(const engine::Vec3& position, const Basis& basis, bool quiet) {
    for (std::uint32_t id : attachedIds_) {
        if (Object* object = AttachedObject(id)) {
            object->SetPositionAndOrientation(position, basis, quiet);
        }
    }
    return Object::SetPositionAndOrientation(position, basis, quiet);
}

void Person::SetScale(const engine::Vec3& scale) {
    // The attached objects are scaled before the early return below, so they get the new scale
    // even when the person's own doesn't change.
    for (std::uint32_t id : attachedIds_) {
        if (Object* object = AttachedObject(id)) {
            object->SetScale(scale);
        }
    }
    // A change under 0.0001 on all three axes is ignored, which spares a rebuild: going from 1.0
    // to 1.00005 does nothing. The stored scale stays as it was, so small steps add up until one
    // passes the limit.
    if (std::fabs(scale.x - scale_.x) < kScaleEpsilon && std::fabs(scale.y - scale_.y) < kScaleEpsilon &&
        std::fabs(scale.z - scale_.z) < kScaleEpsilon) {
        return;
    }
    scale_ = scale;
    flags_ &= ~entity_flag::kOwnScale;
    render_.built = 0;
}

// ----- Person: colours -----

std::uint32_t Person::ColorOfVariable(std::size_t slot) const {
    return static_cast<std::uint32_t>(GetVar(*kColorSlotVars[slot]));
}

// 0 means no override, and the slot then takes the colour of its variable. An override of exactly
// 0 therefore can't be told from none.
void Person::SetColorSlot(std::size_t slot, std::uint32_t value) {
    render_.colorSlots[slot] = value != 0 ? value : ColorOfVariable(slot);
}

void Person::ApplyColors() {
    for (std::size_t slot = 0; slot < kPersonColorSlots; ++slot) {
        SetColorSlot(slot, colorOverrides_[slot]);
    }
    nameColor1_ = textColor_;
    nameColor2_ = textOutlineColor_;
    TextColorChanged(textColor_);
    OutlineColorChanged(textOutlineColor_);
}

// The first colour that isn't 0 wins: flash, then own colour, then the option's colour for the
// player's own group. When none applies the tint is 0.
void Person::ApplyTint() {
    if (colorRgbaFlash_ != 0) {
        render_.color = colorRgbaFlash_;
    } else if (colorRgba_ != 0) {
        render_.color = colorRgba_;
    } else if (IsOwnGroup()) {
        render_.color = entity_services::GetOptions().mySetColor;
    } else {
        render_.color = 0;
    }
}

void Person::TextColorChanged(std::uint32_t) {}

void Person::OutlineColorChanged(std::uint32_t) {}

void Person::OnVarChanged(std::uint32_t id, std::int32_t value) {
    Active::OnVarChanged(id, value);
    // Variables are signed but colours use all 32 bits; the cast keeps the bits, so -1 becomes
    // 0xFFFFFFFF.
    const auto v = static_cast<std::uint32_t>(value);
    if (id == vars::color_rgba || id == vars::color_rgba_flash) {
        (id == vars::color_rgba ? colorRgba_ : colorRgbaFlash_) = v;
        ApplyTint();
        return;
    }
    for (std::size_t slot = 0; slot < kPersonColorSlots; ++slot) {
        if (id == *kColorSlotVars[slot]) {
            colorOverrides_[slot] = v;
            SetColorSlot(slot, v);
            return;
        }
    }
    if (id == vars::color_text_rgba) {
        TextColorChanged(textColor_);
        textColor_ = v;
        nameColor1_ = v;
    } else if (id == vars::color_text_rgba_outline) {
        OutlineColorChanged(textOutlineColor_);
        textOutlineColor_ = v;
        nameColor2_ = v;
    }
}

// ----- Person: drawing -----

void Person::BuildPersonRender(std::int32_t invisibleMode) {
    // The common part is built first, and the person's tint, colours and shaders are then laid
    // over it.
    BuildRenderEntity(false);
    render_.active = 1;
    ApplyTint();
    ApplyColors();
    // Index 0 means there is no invisible shader. In that case, or when the resource is missing,
    // the shader from the common part stays.
    const std::int32_t invisibleShader = invisibleMode == kInvisibleMode ? GetInvisibleShaderIndex() : 0;
    if (invisibleShader != 0) {
        if (const ResourceEntry* shader = entity_services::GetResource(ResourceKind::Shaders, invisibleShader)) {
            render_.shaderHandle = shader->handle;
            render_.shaderIndex = invisibleShader;
        }
    }
    const ObjectPrototype* prototype = GetObjectPrototype();
    if (prototype != nullptr && prototype->detailShader != 0 && !entity_services::GetOptions().disableDetail &&
        invisibleMode != kInvisibleMode) {
        const ResourceEntry* detail = entity_services::GetResource(ResourceKind::Shaders, prototype->detailShader);
        render_.detailShaderHandle = detail != nullptr ? detail->handle : 0;
        render_.detailParam = prototype->detailParam;
    }
    // Must come before ComposeTexture: called without force, that releases the trafaret while
    // built is still 0.
    render_.built = 1;
    if (!trafaretParts_.empty() && invisibleMode != kInvisibleMode) {
        ComposeTexture(false);
    }
}

// Blends the flash over the own colour. Without a flash it returns at once, which keeps the tint
// chosen by ApplyTint.
void Person::ApplyFlashTint() {
    const std::uint32_t f = colorRgbaFlash_;
    if (f == 0) {
        return;
    }
    const std::uint32_t c = colorRgba_;
    const float w = flashWeight;
    if (c == 0) {
        const auto alpha = static_cast<std::uint32_t>(static_cast<float>(Channel(f, 3)) * w);
        render_.color = (f & 0x00FFFFFFu) | (std::min<std::uint32_t>(alpha, 255u) << 24);
        return;
    }
    // e is the flash's share and k what the own colour keeps. With both alphas 255 and a weight of
    // 0.5, each is 0.5, so the channels are averaged and the alpha is full. With a weight of 0, e
    // is 0 and the own colour remains, its channels scaled by its alpha.
    const float e = static_cast<float>(Channel(f, 3)) * w / 255.0f;
    const float k = static_cast<float>(Channel(c, 3)) * (1.0f - e) / 255.0f;
    std::uint32_t tint = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const float mixed = std::min(1.0f, static_cast<float>(Channel(c, channel)) / 255.0f * k +
                                               static_cast<float>(Channel(f, channel)) / 255.0f * e);
        tint |= static_cast<std::uint32_t>(mixed * 255.0f) << (8 * channel);
    }
    tint |= static_cast<std::uint32_t>(std::min(1.0f, k + e) * 255.0f) << 24;
    render_.color = tint;
}

void Person::PoseRender() {
    // Converting a NaN or an infinity to an integer is undefined in C++, so such a frame is drawn
    // as frame 0.
    const float frame = std::isfinite(frame_) ? frame_ : 0.0f;
    const auto i = static_cast<std::int32_t>(frame);
    std::uint32_t packed = (static_cast<std::uint32_t>(i) * kFramePairFactor + 1u) << 16;
    render_.frameA = i;
    render_.frameB = i + 1;
    // The fraction is counted from frameB: 3.25 gives frames 3 and 4 and a fraction of -0.75.
    render_.frameFraction = frame - static_cast<float>(i + 1);
    render_.blendWeight = 0.0f;
    // A negligible or non-finite blend is left out. Its weight stays 0 and the low half of the
    // packed word stays empty.
    if (blendWeight_ > kBlendLayerMin && std::isfinite(blendFrame_) && std::isfinite(blendWeight_)) {
        const auto j = static_cast<std::int32_t>(blendFrame_);
        // The blend pair fills the low 16 bits under the main pair: main frame 3 and blend frame 7
        // pack to 0x03040708.
        packed += static_cast<std::uint32_t>(j) * kFramePairFactor + 1u;
        render_.blendWeight = blendWeight_;
        render_.blendFrameA = j;
        render_.blendFrameB = j + 1;
        render_.blendFraction = blendFrame_ - static_cast<float>(j + 1);
    }
    render_.packedFrames = packed;
}

void Person::Draw(std::intptr_t, std::intptr_t) {
    ObjectPrototype* prototype = GetObjectPrototype();
    if (!render_.visible || prototype == nullptr) {
        return;
    }
    // Readiness matters only before the first build; a record already built is drawn without
    // asking again.
    if (!render_.built && !prototype->IsReady(GetShaderIndex())) {
        return;
    }
    std::int32_t mode = serverVars_.Get(vars::use_invisible);
    // Modes 1 and 2 are drawn alike, so the code after this compares with one value.
    if (mode == 1) {
        mode = kInvisibleMode;
    }
    const bool rebuild = !render_.built || mode == kInvisibleMode;
    if (rebuild) {
        BuildPersonRender(mode);
    }
    // Has to read moved_ before the block below clears it.
    if (moved_) {
        MarkLabelStale();
    }
    if (rebuild || moved_ || rotated_) {
        moved_ = 0;
        rotated_ = 0;
        RebuildTransform();
    }
    // Tint and pose are renewed at each draw, because the frame can change without any rebuild.
    ApplyFlashTint();
    PoseRender();
    entity_services::AddModelToScene(render_);
    // Leaves the record unbuilt, so the first draw after invisibility ends builds the normal
    // shaders again.
    if (mode == kInvisibleMode) {
        render_.built = 0;
    }
}
