/*
 * Creates orders by kind, fills them from binary records, XML or another order, and steers a
 * person through Execute. The derived methods call their Order counterpart first, for the shared
 * state or kind, and then handle their own fields; the sequence of reads in each Load is the
 * record's layout. Execute keeps its progress in the order's fields between calls, so copying,
 * loading or resetting an order also changes where it resumes.
 */
#include "classes/entities/order.h"

#include "classes/common/game_random.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "classes/entities/person.h"

#include <cstdio>
#include <new>
#include <tinyxml2.h>

namespace {

// Gives 0 for a null element, a missing attribute or text without a leading number, so the result
// of Child can be passed in unchecked. Parsing stops at the first character that does not fit:
// "12abc" gives 12.
std::int32_t IntAttribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    int value = 0;
    return text != nullptr && std::sscanf(text, "%d", &value) == 1 ? value : 0;
}

// As with the integers, an absent value and a written 0 look the same to the caller.
float FloatAttribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* text = element != nullptr ? element->Attribute(name) : nullptr;
    float value = 0.0f;
    return text != nullptr && std::sscanf(text, "%f", &value) == 1 ? value : 0.0f;
}

const tinyxml2::XMLElement* Child(const tinyxml2::XMLElement& element, const char* name) {
    return element.FirstChildElement(name);
}

std::int32_t ChildInt(const tinyxml2::XMLElement& element, const char* name) {
    return IntAttribute(Child(element, name), "Value");
}

float ChildFloat(const tinyxml2::XMLElement& element, const char* name) {
    return FloatAttribute(Child(element, name), "Value");
}

// A missing child gives the zero vector; a missing axis gives 0 for that axis alone.
engine::Vec3 ChildVec3(const tinyxml2::XMLElement& element, const char* name) {
    const tinyxml2::XMLElement* child = Child(element, name);
    return {FloatAttribute(child, "X"), FloatAttribute(child, "Y"), FloatAttribute(child, "Z")};
}

// The kinds are compared first because one class can serve several kinds, as OrderMonster's
// constructor shows, and the cast alone would not tell them apart. The cast is still needed, since
// Reset can give an object a kind that does not belong to its class.
template <typename Kind>
const Kind* SameKind(const Order& self, const Order& source) {
    return source.GetKind() == self.GetKind() ? dynamic_cast<const Kind*>(&source) : nullptr;
}

} // namespace

// ----- Order -----

std::unique_ptr<Order> Order::Create(std::int32_t kind) {
    // Null when the allocation fails, so callers must check the result.
    Order* order = nullptr;
    switch (kind) {
    case kOrderStayAnim:
        order = new (std::nothrow) OrderStayAnim();
        break;
    case kOrderMonster:
        order = new (std::nothrow) OrderMonster();
        break;
    case kOrderTurret:
        order = new (std::nothrow) OrderTurret();
        break;
    case kOrderRocket:
        order = new (std::nothrow) OrderRocket();
        break;
    case kOrderMigrate:
        order = new (std::nothrow) OrderMigrate();
        break;
    case kOrderMine:
        order = new (std::nothrow) OrderMine();
        break;
    case kOrderExtract:
        order = new (std::nothrow) OrderExtract();
        break;
    default:
        // An unlisted kind gets a plain Order, whose Execute does nothing.
        order = new (std::nothrow) Order();
        break;
    }
    return std::unique_ptr<Order>(order);
}

// The kind and the runtime word stay the target's own. In the derived versions this call comes
// before the kind test, so an order copied from another kind takes over the state and nothing
// else.
void Order::CopyFrom(const Order& source) {
    state = source.state;
}

void Order::Execute(Person&) {}

void Order::Load(FileReader& reader) {
    ReadLe(reader, state);
}

// The state is an attribute of the order's own element, while the derived orders read their values
// from child elements.
void Order::LoadXml(const tinyxml2::XMLElement& element) {
    state = IntAttribute(&element, "State");
}

// Changes the kind but not the object's class, so Execute keeps running the code of the class that
// was created.
void Order::Reset(std::int32_t kind) {
    kind_ = kind;
    state = 0;
    runtime_ = 0;
}

// ----- stand and animate -----

void OrderStayAnim::CopyFrom(const Order& source) {
    Order::CopyFrom(source);
    if (const auto* same = SameKind<OrderStayAnim>(*this, source)) {
        nextAnimStep = same->nextAnimStep;
        pauseMin = same->pauseMin;
        pauseMax = same->pauseMax;
    }
}

// Stands until the person's step count reaches nextAnimStep, then starts one animation and draws
// the next pause. With pauses of 50 to 150, a middle draw at step 100 gives 100 * 0.5 + 50 = 100,
// so the person stands from step 101 to 199 and animates again at 200.
void OrderStayAnim::Execute(Person& person) {
    const std::int32_t step = person.GetStepCount();
    if (step < nextAnimStep) {
        person.SetMotion(kMotionStay, 1);
        person.MutableReflex() = Reflex::OfKind(kReflexStand);
        return;
    }
    const std::int32_t r = GameRandom::Shared().NextDraw();
    // A draw of 0 gives pauseMin and kMaxDraw gives pauseMax. The product is taken in double,
    // where the span times a large draw cannot overflow an integer.
    const double pause =
        static_cast<double>(pauseMax - pauseMin) * r / static_cast<double>(GameRandom::kMaxDraw) + pauseMin;
    nextAnimStep = step + static_cast<std::int32_t>(pause);
    person.SetMotion(kMotionDynStay, 1);
    person.MutableReflex() = Reflex::OfKind(kReflexIdle);
}

void OrderStayAnim::Load(FileReader& reader) {
    Order::Load(reader);
    ReadLe(reader, nextAnimStep);
    ReadLe(reader, pauseMin);
    ReadLe(reader, pauseMax);
}

void OrderStayAnim::LoadXml(const tinyxml2::XMLElement& element) {
    Order::LoadXml(element);
    // This is a step number to be compared with the person's step count, not a number of steps
    // left.
    nextAnimStep = ChildInt(element, "Counter");
    const tinyxml2::XMLElement* pause = Child(element, "Pause");
    pauseMin = IntAttribute(pause, "Min");
    pauseMax = IntAttribute(pause, "Max");
}

void OrderStayAnim::Reset(std::int32_t kind) {
    Order::Reset(kind);
    // Zero makes the order animate on its first Execute rather than wait, as step counts from 0 up
    // are not below it.
    nextAnimStep = 0;
    pauseMin = 0;
    pauseMax = 0;
}

// ----- turret -----

void OrderTurret::CopyFrom(const Order& source) {
    Order::CopyFrom(source);
    if (const auto* same = SameKind<OrderTurret>(*this, source)) {
        runtimeA = same->runtimeA;
        runtimeB = same->runtimeB;
        runtimeC = same->runtimeC;
        runtimeD = same->runtimeD;
        attackRadius = same->attackRadius;
        runtimeE = same->runtimeE;
    }
}

// The record holds just the radius after the state; the runtime fields keep what they had.
void OrderTurret::Load(FileReader& reader) {
    Order::Load(reader);
    ReadLe(reader, attackRadius);
}

void OrderTurret::LoadXml(const tinyxml2::XMLElement& element) {
    Order::LoadXml(element);
    // A missing element stores 0 here; it does not leave the default that Reset sets.
    attackRadius = ChildInt(element, "AttackRadius");
}

void OrderTurret::Reset(std::int32_t kind) {
    Order::Reset(kind);
    runtimeA = 0;
    runtimeB = 0;
    runtimeC = 0;
    runtimeD = 0;
    attackRadius = kDefaultAttackRadius;
    runtimeE = 0;
}

// ----- rocket -----

void OrderRocket::CopyFrom(const Order& source) {
    Order::CopyFrom(source);
    if (const auto* same = SameKind<OrderRocket>(*this, source)) {
        target = same->target;
        impactDirection = same->impactDirection;
        impactPrototype = same->impactPrototype;
        accel = same->accel;
    }
}

// State 0 sends the person towards the target and moves on to 1. State 1 waits for the reflex to
// become standing, which counts as the arrival, then creates the impact object and removes the
// person. Other states do nothing.
void OrderRocket::Execute(Person& person) {
    if (state == 0) {
        state = 1;
        person.SetReflex(Reflex::Move(target, accel, 0.0f));
        return;
    }
    if (state != 1 || person.GetReflex().Kind() != kReflexStand) {
        return;
    }
    EntityWorld* world = person.GetWorld();
    if (impactPrototype != 0 && world != nullptr) {
        Entity* impact = world->CreateEntityFromPrototypeIndex(impactPrototype);
        // The cast also covers a failed creation, as a null pointer casts to null. Direction,
        // scale and position are set before EnterWorld so that the object enters with its final
        // placement.
        if (auto* object = dynamic_cast<Object*>(impact)) {
            object->SetDirection(impactDirection, true);
            object->SetScale(person.GetScale());
            object->SetPosition(target, true);
            object->EnterWorld();
        }
    }
    // Comes after the impact, which takes its scale from the person, and runs even when no impact
    // prototype is set.
    if (EntityWorld* current = entity_services::GetFirstWorld()) {
        current->RemoveEntity(person);
    }
}

void OrderRocket::Load(FileReader& reader) {
    Order::Load(reader);
    // The target and the impact values are not in the record; ApplyUpdate supplies them, or
    // CopyFrom from another rocket order.
    ReadLe(reader, accel);
}

void OrderRocket::LoadXml(const tinyxml2::XMLElement& element) {
    Order::LoadXml(element);
    accel = ChildFloat(element, "Accel");
}

void OrderRocket::Reset(std::int32_t kind) {
    Order::Reset(kind);
    target = {};
    impactDirection = {};
    impactPrototype = 0;
    accel = 0.0f;
}

// Takes the flagged fields and keeps the others: an update with kTarget alone leaves the direction
// and the prototype as they were.
void OrderRocket::ApplyUpdate(const RocketOrderUpdate& update) {
    if (update.flags & RocketOrderUpdate::kTarget) {
        target = update.target;
    }
    if (update.flags & RocketOrderUpdate::kDirection) {
        impactDirection = update.direction;
    }
    if (update.flags & RocketOrderUpdate::kPrototype) {
        impactPrototype = update.prototype;
    }
    // Done for any update, even one without flags, so that the next Execute issues a new move with
    // the current target.
    state = 0;
}

// ----- monster and migration -----

OrderMonster::OrderMonster(std::int32_t kind) : Order(kind) {
    // The word belongs to the monster kind; another kind built on this class starts with 0.
    runtime_ = kind == kOrderMonster ? kRuntimeWord : 0;
}

void OrderMonster::CopyFrom(const Order& source) {
    Order::CopyFrom(source);
    if (const auto* same = SameKind<OrderMonster>(*this, source)) {
        counter = same->counter;
        runtimeA = same->runtimeA;
        runtimeB = same->runtimeB;
        targetIndex = same->targetIndex;
        runtimeC = same->runtimeC;
        stayToWalk = same->stayToWalk;
        radiusStayToAttack = same->radiusStayToAttack;
        radiusAttackToStay = same->radiusAttackToStay;
        centerRange = same->centerRange;
        radiusRange = same->radiusRange;
        runtimeList = same->runtimeList;
        runtimeD = same->runtimeD;
    }
}

void OrderMonster::Load(FileReader& reader) {
    Order::Load(reader);
    ReadLe(reader, counter);
    ReadLe(reader, stayToWalk);
    ReadLe(reader, radiusStayToAttack);
    ReadLe(reader, radiusAttackToStay);
    ReadLe(reader, targetIndex);
    ReadLeVec3(reader, centerRange);
    // The range radius is in the record just for the kinds that have one. Reading it for another
    // kind would consume bytes that belong to whatever follows.
    if (HasRangeRadius()) {
        ReadLe(reader, radiusRange);
        // The monster's counter starts from this whatever the record holds.
        counter = kLoadedCounter;
    }
}

void OrderMonster::LoadXml(const tinyxml2::XMLElement& element) {
    Order::LoadXml(element);
    counter = ChildInt(element, "Counter");
    stayToWalk = ChildFloat(element, "StayToWalk");
    radiusStayToAttack = ChildInt(element, "RadiusStayToAttack");
    radiusAttackToStay = ChildInt(element, "RadiusAttackToStay");
    // The target is in the attribute Index, unlike the neighbouring values, which are in Value.
    targetIndex = IntAttribute(Child(element, "TargetId"), "Index");
    centerRange = ChildVec3(element, "CenterRange");
    // Unlike the binary load, this leaves the counter as the element gave it.
    if (HasRangeRadius()) {
        radiusRange = ChildInt(element, "RadiusRange");
    }
}

void OrderMonster::Reset(std::int32_t kind) {
    Order::Reset(kind);
    // Must follow the base Reset, which stores the new kind tested here and sets the runtime word
    // to 0.
    runtime_ = kind_ == kOrderMonster ? kRuntimeWord : 0;
    counter = 0;
    runtimeA = 0;
    runtimeB = 0;
    targetIndex = 0;
    runtimeC = 0;
    stayToWalk = kDefaultStayToWalk;
    radiusStayToAttack = kDefaultRadius;
    radiusAttackToStay = kDefaultRadius;
    centerRange = {};
    radiusRange = 0;
    runtimeD = 0;
}

// ----- mine and extraction -----

void OrderMine::CopyFrom(const Order& source) {
    Order::CopyFrom(source);
    if (const auto* same = SameKind<OrderMine>(*this, source)) {
        runtimeA = same->runtimeA;
        runtimeB = same->runtimeB;
    }
}

void OrderMine::Reset(std::int32_t kind) {
    Order::Reset(kind);
    // Both fields start from the class's constants, so a reset mine order differs from one filled
    // with zeros.
    runtimeA = kDefaultA;
    runtimeB = kDefaultB;
}

void OrderExtract::CopyFrom(const Order& source) {
    Order::CopyFrom(source);
    if (const auto* same = SameKind<OrderExtract>(*this, source)) {
        counter = same->counter;
        runtimeA = same->runtimeA;
    }
}

void OrderExtract::Load(FileReader& reader) {
    Order::Load(reader);
    // The runtime field is not in the record and keeps its value; CopyFrom does carry it over.
    ReadLe(reader, counter);
}

void OrderExtract::LoadXml(const tinyxml2::XMLElement& element) {
    Order::LoadXml(element);
    // Without a Counter child this becomes 0, not the default that Reset gives.
    counter = ChildInt(element, "Counter");
}

void OrderExtract::Reset(std::int32_t kind) {
    Order::Reset(kind);
    counter = kDefaultCounter;
    runtimeA = 0;
}
