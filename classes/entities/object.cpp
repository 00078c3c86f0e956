/*
 * Gives world objects their place, facing, size and appearance, from loading a record to handing a
 * model to the renderer. The prototype supplies the shared model, shaders and size, and the object
 * adds its own position, basis and optional overrides. Setters store the new state and raise stale
 * marks; GetPosition, UpdateViewDistance and Draw do the dependent work later and clear them. Draw
 * waits for the model, builds the render entity once, refreshes its matrix after a change and
 * submits it. Changes made loudly also go through the world's spatial index, which can refuse a
 * move.
 */
#include "classes/entities/object.h"

#include "classes/common/game_math.h"
#include "classes/common/game_random.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/string_helper.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/entity_world.h"
#include "classes/entities/file_read.h"
#include "classes/entities/var_id.h"

#include "engine/core/log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <strings.h>

namespace {

// Bounds of the box search start here and shrink to the corners.
constexpr float kBoxSearchStart = 500000.0f;
// Objects of the global kind below this radius keep an axis-aligned box.
constexpr float kAxisAlignedRadius = 200.0f;
// Changes of scale below this are ignored.
constexpr float kScaleEpsilon = 0.0001f;
// Directions shorter than this (squared) are no direction.
constexpr float kMinTurnDirectionSquared = 0.001f;
// An almost opposite facing is first nudged by this many degrees.
constexpr float kOppositeCosine = -0.98f;
constexpr float kOppositeNudgeDegrees = 10.0f;
// Level-of-detail bases, in world units.
constexpr float kSmallObjectRadius = 500.0f;
constexpr std::int32_t kLodBaseSmall = 8000;
constexpr std::int32_t kLodBaseLarge = 12000;
constexpr std::int32_t kRobotLodStart = 5000;
constexpr float kLongViewRange = 0.8f;
// The near mark reaches this much beyond the interface's range.
constexpr float kNearMarkReach = 200.0f;
// Position mode of the occlusion update.
constexpr std::int32_t kOcclusionPositionMode = 2;
// The first shader handles name shaders, the later ones textures.
constexpr std::int32_t kUniformScale = 1000;
// April robots: the draws that pick their size factor.
constexpr std::int32_t kAprilPercentRange = 99;
constexpr std::int32_t kAprilGrowThreshold = 50;

float Length(const engine::Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

engine::Vec3 Scaled(const engine::Vec3& v, float f) {
    return {v.x * f, v.y * f, v.z * f};
}

engine::Vec3 VecAdd(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// A vector below the tolerance comes back unchanged, so a zero vector stays zero and is not
// divided by its own length.
engine::Vec3 NormalizedUnlessTiny(engine::Vec3 v) {
    if (Length(v) >= engine::kMathTolerance) {
        const float length = Length(v);
        v = Scaled(v, 1.0f / length);
    }
    return v;
}

// Rotation matrix of a unit axis and an angle in radians, row-major.
std::array<float, 9> AxisAngleMatrix(const engine::Vec3& axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
            t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

engine::Vec3 Apply(const std::array<float, 9>& r, const engine::Vec3& v) {
    return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
            r[6] * v.x + r[7] * v.y + r[8] * v.z};
}

// The draw r mapped to r * scale / 32767 in single precision.
float DrawFraction(std::int32_t draw, float scale) {
    return static_cast<float>(draw) * scale / static_cast<float>(GameRandom::kMaxDraw);
}

bool IsRobotCode(std::uint32_t code) {
    return class_code::IsKindOf(code, class_code::kRobot);
}

} // namespace

bool IsFiniteCoordinate(float value) {
    return std::isfinite(value);
}

// ----- ObjectPrototype -----

ObjectPrototype::ObjectPrototype() {
    flags_ |= prototype_flag::kObject;
}

// The answer decides how many bytes Load takes from the reader, so it has to agree with the record
// layout of these kinds. For them the model fields keep their defaults.
bool ObjectPrototype::ReadsModelFields() const {
    const std::uint32_t code = GetType();
    return !class_code::IsKindOf(code, 0x11140000u) && !class_code::IsKindOf(code, 0x11120000u) &&
           !class_code::IsKindOf(code, 0x11160000u) && !class_code::IsKindOf(code, 0x11500000u);
}

void ObjectPrototype::Load(FileReader& reader) {
    EntityPrototype::Load(reader);
    if (ReadsModelFields()) {
        ReadLe(reader, model);
        ReadLe(reader, shader);
        ReadLe(reader, detailShader);
        ReadLe(reader, detailParam);
        ReadLe(reader, useLod);
        ReadLe(reader, winterShader);
        ReadLeVec3(reader, size);
        ReadLeVec3(reader, scale);
        // GetSize, ChangePrototype and the April scaling divide by these components, so a zero in
        // the file is taken as 1.
        for (float* component : {&scale.x, &scale.y, &scale.z}) {
            if (*component == 0.0f) {
                *component = 1.0f;
            }
        }
        // Runs before the radius is computed, so that the radius follows the altered size.
        if (class_code::IsKindOf(GetType(), class_code::PrototypeCodeOf(class_code::kRobot)) &&
            entity_services::IsAprilFirst()) {
            ApplyAprilFoolsScale();
        }
    }
    radius = Length(size);
}

void ObjectPrototype::ApplyAprilFoolsScale() {
    GameRandom& random = GameRandom::Shared();
    // This is the shared generator, so reseeding it changes the later draws of its other users as
    // well.
    random.Seed(random.GetSeed() + static_cast<std::uint32_t>(entity_services::SecondsOfDay()));
    const std::int32_t r1 = random.NextDraw();
    const std::int32_t r2 = random.NextDraw();
    // The first draw becomes a percentage of 1 to 100. With a largest draw of 32767, 16000 gives
    // 48 + 1 = 49 and shrinks, while 16549 gives 50 + 1 = 51 and grows. Growing picks a factor
    // from 1.0 to 2.0, shrinking one from 0.3 to 1.0.
    const bool grow = r1 * kAprilPercentRange / GameRandom::kMaxDraw + 1 > kAprilGrowThreshold;
    const float factor = grow ? DrawFraction(r2, 1.0f) + 1.0f : DrawFraction(r2, 0.7f) + 0.3f;
    const engine::Vec3 oldScale = scale;
    scale = Scaled(scale, factor);
    // The size already contains the old scale, so that is divided out before the new one goes in.
    // Size 100 at scale 2 with factor 1.5 becomes scale 3 and size 150.
    size = {size.x / oldScale.x * scale.x, size.y / oldScale.y * scale.y, size.z / oldScale.z * scale.z};
}

Entity* ObjectPrototype::CreateEntity() {
    return new (std::nothrow) Object();
}

// The entity must be an Object or derived from it, because the cast is unchecked. Object::Load
// later replaces this radius when the record has its own scale.
void ObjectPrototype::InitEntity(Entity& entity, std::intptr_t data) {
    EntityPrototype::InitEntity(entity, data);
    static_cast<Object&>(entity).SetRadius(radius);
}

// Requests what drawing will need. The shader results are not looked at; only the model can make
// the answer false. A nonzero shaderIndex takes the place of the prototype's shader.
bool ObjectPrototype::IsReady(std::int32_t shaderIndex) {
    entity_services::GetResource(ResourceKind::Shaders, shaderIndex != 0 ? shaderIndex : shader);
    const EntityClientOptions options = entity_services::GetOptions();
    if (detailShader != 0 && !options.disableDetail) {
        entity_services::GetResource(ResourceKind::Shaders, detailShader);
    }
    if (winterShader != 0 && entity_services::IsWinterSeason()) {
        entity_services::GetResource(ResourceKind::Shaders, winterShader);
    }
    if (const std::int32_t invisible = GetInvisibleShader(); invisible != 0) {
        entity_services::GetResource(ResourceKind::Shaders, invisible);
    }
    if (model == 0) {
        return true;
    }
    const ResourceEntry* entry = entity_services::GetResource(ResourceKind::Models, model);
    // A missing entry or a handle below 1 counts as ready, so Draw goes ahead instead of waiting
    // for a model that has no handle to ask about.
    return entry == nullptr || entry->handle < 1 || entity_services::IsModelLoaded(entry->handle);
}

// ----- Object -----

Object::Object() {
    render_.instances.clear();
}

ObjectPrototype* Object::GetObjectPrototype() const {
    return PrototypeAs<ObjectPrototype>(*this, 0x11000000u);
}

void Object::Load(FileReader& reader) {
    Entity::Load(reader);
    ReadLeVec3(reader, position_);
    for (engine::Vec3& axis : basis_) {
        ReadLeVec3(reader, axis);
    }
    // The optional fields are in the record only when their flag is set, and in this order.
    // Skipping or swapping one would shift everything read after it.
    if (HasFlag(entity_flag::kOwnScale)) {
        ReadLeVec3(reader, scale_);
    }
    if (HasFlag(entity_flag::kOwnShader)) {
        ReadLe(reader, shaderIndex_);
    }
    hideMask_ = 0;
    if (HasFlag(entity_flag::kHideMask)) {
        ReadLe(reader, hideMask_);
    }
    const ObjectPrototype* prototype = GetObjectPrototype();
    if (prototype == nullptr) {
        return; // the storage drops an entity without a prototype
    }
    // With its own scale the object differs in size from its prototype, so the radius is taken
    // from GetSize, which needs both scale_ and the prototype in place.
    radius_ = HasFlag(entity_flag::kOwnScale) ? Length(GetSize()) : prototype->radius;
    if (GetVar(vars::object_rotate_x) != 0 || GetVar(vars::object_rotate_y) != 0 ||
        GetVar(vars::object_rotate_z) != 0) {
        flags_ |= entity_flag::kRotating | entity_flag::kNoShadow;
    }
    // A member of a group starts hidden: Draw returns at once while visible is 0.
    if (GetVar(vars::object_group) != 0) {
        render_.visible = 0;
    }
    UpdateShadowFlag();
}

void Object::ApplyLoadContext(const EntityLoadContext& context) {
    // A record with a hide mask is kept only at the qualities it names.
    const std::int32_t quality = context.graphicsQuality;
    // Bit n of the mask stands for quality n: a mask of 6 (binary 110) keeps the object at
    // qualities 1 and 2. The range test comes first so the shift stays within 0..7, and a quality
    // outside it counts as not shown. A mask of 0 restricts nothing.
    const bool shownAtQuality = quality >= 0 && quality < 8 && ((hideMask_ >> quality) & 1) != 0;
    if (GetObjectPrototype() != nullptr && hideMask_ != 0 && !shownAtQuality) {
        flags_ |= entity_flag::kDeleted;
    }
}

// Only sets the flag. Load also sets it for rotating objects, and clearing it here when the
// variable is 0 would undo that.
void Object::UpdateShadowFlag() {
    if (GetVar(vars::shadow_map_disable) != 0) {
        flags_ |= entity_flag::kNoShadow;
    }
}

// The prototype's flag selects the wire format: three floats, or a 16-bit grid column and row. On
// false the position passed in is left untouched.
bool Object::ReadNetworkPosition(NetBitStream& stream, engine::Vec3& position) {
    const ObjectPrototype* prototype = GetObjectPrototype();
    if (prototype != nullptr && prototype->HasFlag(prototype_flag::kExactNetworkPosition)) {
        engine::Vec3 exact;
        if (!stream.ReadFloat32(exact.x) || !stream.ReadFloat32(exact.y) || !stream.ReadFloat32(exact.z)) {
            return false;
        }
        position = exact;
        return true;
    }
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    if (!stream.ReadUInt16(column) || !stream.ReadUInt16(row)) {
        return false;
    }
    // Checked only after both numbers are read, so the stream stands at the next field even when
    // no position can be worked out.
    CellGrid* grid = world_ != nullptr ? world_->GetPassabilityGrid() : nullptr;
    if (grid == nullptr || prototype == nullptr) {
        return false;
    }
    position = grid->CellCentre(column, row);
    // The cell gives no height, so half the size puts the middle of the object that far above the
    // ground: a size of 60 gives z 30, or -30 with the negative flag.
    const float half = prototype->size.z / 2.0f;
    position.z = prototype->HasFlag(prototype_flag::kNegativeNetworkHeight) ? -half : half;
    return true;
}

void Object::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    Entity::ReadUpdate(stream, mask);
    // A message that failed is dropped whole; reading on would misplace
    // every later field.
    if ((mask & 0x2) == 0 || stream.IsFailed()) {
        return;
    }
    engine::Vec3 position;
    if (ReadNetworkPosition(stream, position)) {
        // Quiet: the position is stored without a move in the spatial index and without a moved
        // notice.
        SetPosition(position, true);
    }
}

void Object::CopyTo(Entity& target) const {
    Entity::CopyTo(target);
    static_cast<Object&>(target).position_ = position_;
}

void Object::EnterWorldUnlessHeld() {
    if (!IsHeld()) {
        EnterWorld();
    }
}

void Object::LeaveWorld() {
    if (!IsHeld() && world_ != nullptr) {
        world_->RemoveFromSpatialIndex(*this);
    }
    render_.Clear();
    // Set after Clear, as in BuildRenderEntity, so that clearing cannot take the fixed mode away.
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kFixedLod)) {
        render_.lodMode = RenderEntity::kLodModeFixed;
    }
}

// Only an object without a server id takes itself out of the world; one that has an id is left in
// place here.
void Object::Die() {
    if (serverId_ == 0 && world_ != nullptr) {
        world_->RemoveEntity(*this);
    }
}

void Object::EnterWorld() {
    // Comes before filing, so the rectangle is up to date when the spatial index receives the
    // object.
    UpdateGroundRect();
    if (world_ != nullptr) {
        world_->AddToSpatialIndex(*this);
    }
    UpdateShadowFlag();
}

void Object::Refresh() {
    FlushChanges();
    UpdateShadowFlag();
}

// Each nonzero variable turns the object about one of its own axes, in the order x, y, z. The
// values are thousandths: 1500 passes 1.5 to RotateAboutAxis.
bool Object::Tick() {
    static const std::pair<const VarId*, engine::Vec3> kRotations[] = {
        {&vars::object_rotate_x, {1, 0, 0}}, {&vars::object_rotate_y, {0, 1, 0}}, {&vars::object_rotate_z, {0, 0, 1}}};
    for (const auto& [id, axis] : kRotations) {
        if (const std::int32_t value = GetVar(*id); value != 0) {
            RotateAboutAxis(static_cast<float>(value) / 1000.0f, axis);
        }
    }
    return true;
}

// Every position setter ends here, so the marks cannot be forgotten. GetPosition clears
// heightStale_, Draw clears moved_ and UpdateViewDistance clears distanceStale_, each after
// redoing its own part.
void Object::StorePosition(const engine::Vec3& position) {
    position_ = position;
    heightStale_ = 1;
    moved_ = 1;
    distanceStale_ = 1;
    UpdateGroundRect();
}

bool Object::SetPosition(const engine::Vec3& position, bool quiet) {
    // Written as negated range tests so that a NaN, which fails every comparison, is refused too.
    // Height has no bound other than being finite.
    if (!(position.x >= -kMaxWorldCoordinate && position.x <= kMaxWorldCoordinate) ||
        !(position.y >= -kMaxWorldCoordinate && position.y <= kMaxWorldCoordinate) || !IsFiniteCoordinate(position.z)) {
        return false;
    }
    if (quiet || IsHeld()) {
        StorePosition(position);
        return true;
    }
    // The index is asked first because it may refuse. Storing the position before that would leave
    // the object filed in one place and standing in another.
    if (world_ != nullptr && !world_->MoveInSpatialIndex(*this, position)) {
        return false; // the index could not refile it: it stays where it is filed
    }
    StorePosition(position);
    Notify(kEventMoved, ToNotifyWord(this), 0);
    return true;
}

// The basis is stored as given, without normalizing. The ground rectangle is recomputed because a
// turned box covers different ground.
bool Object::SetOrientation(const Basis& basis, bool quiet) {
    basis_ = basis;
    rotated_ = 1;
    UpdateGroundRect();
    if (!quiet && !IsHeld()) {
        Notify(kEventMoved, ToNotifyWord(this), 0);
    }
    return true;
}

// Builds a basis without roll: the second axis is the direction turned a quarter left in the
// ground plane, the third their cross product. Direction (1, 0, 0) gives (0, 1, 0) and (0, 0, 1).
bool Object::SetDirection(const engine::Vec3& direction, bool quiet) {
    Basis basis;
    basis[0] = NormalizedUnlessTiny(direction);
    basis[1] = NormalizedUnlessTiny(engine::Vec3(-direction.y, direction.x, 0.0f));
    basis[2] = NormalizedUnlessTiny(direction.cross(engine::Vec3(-direction.y, direction.x, 0.0f)));
    return SetOrientation(basis, quiet);
}

// Changes both in one step, so listeners get one notice and a refused move leaves the old facing
// as well as the old place.
bool Object::SetPositionAndOrientation(const engine::Vec3& position, const Basis& basis, bool quiet) {
    if (!(position.x >= -kMaxWorldCoordinate && position.x <= kMaxWorldCoordinate) ||
        !(position.y >= -kMaxWorldCoordinate && position.y <= kMaxWorldCoordinate) || !IsFiniteCoordinate(position.z)) {
        return false;
    }
    const bool tell = !quiet && !IsHeld();
    if (tell && world_ != nullptr && !world_->MoveInSpatialIndex(*this, position)) {
        return false; // the index could not refile it: it stays where it is filed
    }
    // The basis goes in before StorePosition, which computes the ground rectangle from it.
    basis_ = basis;
    rotated_ = 1;
    StorePosition(position);
    if (tell) {
        Notify(kEventMoved, ToNotifyWord(this), 0);
    }
    return true;
}

void Object::SetScale(const engine::Vec3& scale) {
    if (std::fabs(scale.x - scale_.x) < kScaleEpsilon && std::fabs(scale.y - scale_.y) < kScaleEpsilon &&
        std::fabs(scale.z - scale_.z) < kScaleEpsilon) {
        return;
    }
    scale_ = scale;
    // Without the flag, GetRenderScale multiplies this scale by the prototype's instead of
    // replacing it: 1.5 on a prototype scale of 2 draws at 3. GetSize then answers with the
    // prototype's size.
    flags_ &= ~entity_flag::kOwnScale;
    render_.built = 0;
}

void Object::ChangePrototype(EntityPrototype* prototype) {
    // Only a different prototype of the same type is accepted; anything else leaves the object as
    // it is.
    if (prototype == nullptr || prototype_ == nullptr || prototype->GetType() != prototype_->GetType() ||
        prototype->GetId() == prototype_->GetId()) {
        return;
    }
    prototype_ = prototype;
    render_.built = 0;
    const ObjectPrototype* objectPrototype = GetObjectPrototype();
    if (objectPrototype == nullptr) {
        return;
    }
    // The new model may be taller or lower, so the object is set to half its new height. Size 120
    // at prototype scale 2 with an own scale of 3 is 180 high and gets z 90.
    float sizeZ = objectPrototype->size.z;
    if (HasFlag(entity_flag::kOwnScale)) {
        sizeZ = sizeZ / objectPrototype->scale.z * scale_.z;
    }
    SetPosition(engine::Vec3(position_.x, position_.y, sizeZ / 2.0f), false);
}

// The stored z is a height above the terrain unless kAbsoluteHeight is set: z 30 over terrain at
// 100 answers 130. The sum is cached until the position changes, which saves the terrain lookup
// and is why this method is not const.
engine::Vec3 Object::GetPosition() {
    if (heightStale_) {
        height_ = position_.z;
        if (world_ != nullptr && !HasFlag(entity_flag::kAbsoluteHeight)) {
            height_ += world_->GetTerrainHeight(position_.x, position_.y);
        }
        heightStale_ = 0;
    }
    return {position_.x, position_.y, height_};
}

// The prototype's size includes the prototype's scale, so an own scale first divides that out.
// Without a prototype the answer is a unit cube.
engine::Vec3 Object::GetSize() const {
    const ObjectPrototype* prototype = GetObjectPrototype();
    if (prototype == nullptr) {
        return {1.0f, 1.0f, 1.0f};
    }
    if (!HasFlag(entity_flag::kOwnScale)) {
        return prototype->size;
    }
    return {prototype->size.x / prototype->scale.x * scale_.x, prototype->size.y / prototype->scale.y * scale_.y,
            prototype->size.z / prototype->scale.z * scale_.z};
}

engine::Vec3 Object::GetRenderScale() const {
    const ObjectPrototype* prototype = GetObjectPrototype();
    if (HasFlag(entity_flag::kOwnScale) || prototype == nullptr) {
        return scale_;
    }
    return {prototype->scale.x * scale_.x, prototype->scale.y * scale_.y, prototype->scale.z * scale_.z};
}

// The first valid source wins: the server's variable for active kinds, then the object's own
// shader, then the prototype's. A server value out of range or with handle -1 is passed over
// rather than leaving the object without a shader.
std::int32_t Object::GetShaderIndex() const {
    if (class_code::IsKindOf(GetType(), class_code::kActive)) {
        const std::int32_t server = GetServerVar(vars::object_shader);
        if (server > 0 && server <= entity_services::ResourceCount(ResourceKind::Shaders)) {
            const ResourceEntry* entry = entity_services::GetResource(ResourceKind::Shaders, server);
            if (entry != nullptr && entry->handle != -1) {
                return server;
            }
        }
    }
    if (HasFlag(entity_flag::kOwnShader)) {
        return shaderIndex_;
    }
    const ObjectPrototype* prototype = GetObjectPrototype();
    return prototype ? prototype->shader : 0;
}

BoundingBox Object::GetBoundingBox(const engine::Vec3& centre) const {
    const engine::Vec3 size = GetSize();
    const engine::Vec3 half(size.x / 2.0f, size.y / 2.0f, size.z / 2.0f);
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kGlobal) && radius_ < kAxisAlignedRadius) {
        return {{centre.x - half.x, centre.y - half.y, centre.z - half.z},
                {centre.x + half.x, centre.y + half.y, centre.z + half.z}};
    }
    // Starts inside out, so the corners pull min down and max up.
    BoundingBox box{{kBoxSearchStart, kBoxSearchStart, kBoxSearchStart},
                    {-kBoxSearchStart, -kBoxSearchStart, -kBoxSearchStart}};
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the corner number choose the signs: corner 5 (binary 101) is +x, -y,
        // +z.
        const float cx = (corner & 1) ? half.x : -half.x;
        const float cy = (corner & 2) ? half.y : -half.y;
        const float cz = (corner & 4) ? half.z : -half.z;
        const engine::Vec3 p =
            VecAdd(centre, VecAdd(Scaled(basis_[0], cx), VecAdd(Scaled(basis_[1], cy), Scaled(basis_[2], cz))));
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    return box;
}

void Object::UpdateGroundRect() {
    if (prototype_ != nullptr && prototype_->HasFlag(prototype_flag::kGlobal)) {
        return;
    }
    // The stored position is enough here, as only x and y are used and the terrain changes just
    // the height.
    const BoundingBox box = GetBoundingBox(position_);
    // The prototype's size and scale come from the data files and may reach
    // past the 32-bit range.
    groundRect_ = {SaturatingInt(box.min.x), SaturatingInt(box.min.y), SaturatingInt(box.max.x),
                   SaturatingInt(box.max.y)};
}

// Answers the cached distance unless it is stale or force is set. The stale mark follows the
// object's moves only, so after a camera move the caller has to pass force.
std::int32_t Object::UpdateViewDistance(const engine::Vec3& camera, bool force) {
    if (!force && !distanceStale_) {
        return viewDistance_;
    }
    const engine::Vec3 position = GetPosition();
    const float distance = Length(engine::Vec3(camera.x - position.x, camera.y - position.y, camera.z - position.z));
    distanceStale_ = 0;
    // The limit is the largest float below 2^31, so a huge distance cannot overflow the
    // conversion.
    viewDistance_ = static_cast<std::int32_t>(std::min(distance, 2147483520.0f));
    const EntityClientOptions options = entity_services::GetOptions();
    // The distance is already updated here; only the level of detail is left alone, for lack of a
    // built model or because it is frozen.
    if (!render_.built || options.lodFrozen) {
        return viewDistance_;
    }
    const std::int32_t oldStep = render_.lodStep;
    std::int32_t step = 0;
    const ObjectPrototype* prototype = GetObjectPrototype();
    if (prototype != nullptr && prototype->useLod && !options.lodAlwaysZero) {
        const std::int32_t quality = options.graphicsQuality;
        if (!IsRobotCode(GetType())) {
            std::int32_t base = radius_ < kSmallObjectRadius ? kLodBaseSmall : kLodBaseLarge;
            if (viewDistance_ > base) {
                if (quality == 0) {
                    step = kLodHidden;
                } else {
                    float range = world_ != nullptr ? world_->GetRange() : 0.0f;
                    if (!(range > 0.0f)) {
                        range = options.viewRange;
                    }
                    // Long view triples the base at any quality above 0. Otherwise quality 3
                    // triples it, quality 4 doubles it and the others keep it.
                    if (range > kLongViewRange && entity_services::GetInterfaceView().longView) {
                        base *= 3;
                    } else {
                        base *= quality == 3 ? 3 : (quality == 4 ? 2 : 1);
                    }
                    // With a base of 8000 a distance of 20000 gives step 1, so the first change
                    // comes at twice the base. At quality 3 the base is 24000, and the negative
                    // difference divides to 0.
                    step = (viewDistance_ - base) / base;
                }
            }
        } else if (entity_services::GetPlayerHolder() != this) {
            // The player's own robot is left at step 0 whatever the distance.
            if (quality == 0) {
                step = kLodHidden;
            } else if (viewDistance_ > kRobotLodStart) {
                const std::int32_t divisor = quality == 3 ? 7000 : (quality == 4 ? 10000 : 5000);
                // The 1 makes the first change come just past the start distance. At quality 3 a
                // distance of 19500 gives 14500 / 7000 + 1 = 3.
                step = (viewDistance_ - kRobotLodStart) / divisor + 1;
            }
        }
    }
    const std::int32_t levels = entity_services::ModelLevelCount(render_.modelHandle);
    // Keeps the step within the model's levels. With no levels the upper limit is -1, and the
    // outer max still gives 0.
    step = std::max(0, std::min(step, levels - 1));
    render_.lodStep = step;
    if (step != oldStep && render_.lodMode != RenderEntity::kLodModeFixed) {
        render_.surfaceState = 1;
    }
    return viewDistance_;
}

// Turns by at most maxDegrees per call and answers true once the facing is reached or the
// direction is too short to mean anything. The direction should have unit length, since its dot
// product with the facing is compared with cosines.
bool Object::TurnTowards(float maxDegrees, const engine::Vec3& direction) {
    if (direction.dot(direction) < kMinTurnDirectionSquared) {
        return true;
    }
    engine::Vec3 facing = basis_[0];
    const float cosine = facing.dot(direction);
    if (cosine >= std::cos(maxDegrees * kDegreesToRadians)) {
        SetDirection(direction, false);
        return true;
    }
    // Beyond about 168.5 degrees the cross product is close to zero and gives no dependable axis.
    // Turning the start facing 10 degrees in the ground plane first settles which way to go round.
    if (cosine < kOppositeCosine) {
        const float angle = kOppositeNudgeDegrees * kDegreesToRadians;
        facing = {facing.x * std::cos(angle) - facing.y * std::sin(angle),
                  facing.y * std::cos(angle) + facing.x * std::sin(angle), facing.z};
    }
    engine::Vec3 axis = facing.cross(direction);
    axis = NormalizedUnlessTiny(axis);
    SetDirection(Apply(AxisAngleMatrix(axis, maxDegrees * kDegreesToRadians), facing), false);
    return false;
}

void Object::RotateAboutAxis(float angle, const engine::Vec3& axis) {
    // The degree factor applies twice: the rotation speed of the variables
    // is tuned to it.
    const float half = angle * kDegreesToRadians * 0.5f * kDegreesToRadians;
    // An angle of 1 comes to about 0.0003 radians here.
    const std::array<float, 9> r = AxisAngleMatrix(axis, 2.0f * half);
    Basis rotated;
    for (int column = 0; column < 3; ++column) {
        // Each new axis is a mix of the old ones, weighted by a matrix column, so the turn is
        // about the object's own axes and not the world's.
        rotated[column] = VecAdd(Scaled(basis_[0], r[0 * 3 + column]),
                                 VecAdd(Scaled(basis_[1], r[1 * 3 + column]), Scaled(basis_[2], r[2 * 3 + column])));
    }
    // Quiet, because Tick comes through here repeatedly and a turn in place should not send a
    // moved notice each time. Draw still sees it through rotated_.
    SetOrientation(rotated, true);
}

// Each scaled basis axis fills four consecutive elements, and the translation takes 12 to 14. The
// scale comes from render_, so BuildRenderEntity must have filled it first.
void Object::RebuildTransform() {
    const engine::Vec3 position = GetPosition();
    const engine::Vec3 scale = render_.scale;
    engine::Mat4& m = instance_.transform;
    for (int axis = 0; axis < 3; ++axis) {
        const float s = axis == 0 ? scale.x : (axis == 1 ? scale.y : scale.z);
        m.m[axis * 4 + 0] = basis_[axis].x * s;
        m.m[axis * 4 + 1] = basis_[axis].y * s;
        m.m[axis * 4 + 2] = basis_[axis].z * s;
        m.m[axis * 4 + 3] = 0.0f;
    }
    m.m[12] = position.x;
    m.m[13] = position.y;
    m.m[14] = position.z;
    m.m[15] = 1.0f;
}

void Object::BuildRenderEntity(bool asObject) {
    const ObjectPrototype* prototype = GetObjectPrototype();
    const ResourceEntry* model = prototype && prototype->model != 0
                                     ? entity_services::GetResource(ResourceKind::Models, prototype->model)
                                     : nullptr;
    const std::int32_t shaderIndex = GetShaderIndex();
    const ResourceEntry* shader = entity_services::GetResource(ResourceKind::Shaders, shaderIndex);
    // Clear comes before the fields are filled, since it would wipe them.
    render_.Clear();
    render_.modelHandle = model ? model->handle : 0;
    render_.shaderHandle = shader ? shader->handle : 0;
    render_.shaderIndex = shaderIndex;
    if (prototype_->HasFlag(prototype_flag::kFixedLod)) {
        render_.lodMode = RenderEntity::kLodModeFixed;
    } else {
        // The first level's surfaces are new to the renderer as a changed
        // level's are: what waits for them drawn (the robot's label) waits
        // from here, else an object that keeps its first level never has
        // its surfaces counted.
        render_.surfaceState = 1;
    }
    instance_.owner = this;
    // The render entity points into this object, so the object must stay at its address while the
    // instance is listed.
    render_.instances.push_back(&instance_);
    render_.scale = GetRenderScale();
    const EntityClientOptions options = entity_services::GetOptions();
    if (asObject) {
        // With no shader of its own, the object takes the index of the table entry whose name
        // matches the model's first shader, ignoring case. Indices start at 1, and without a match
        // the index stays 0.
        if (shaderIndex == 0) {
            std::vector<std::int32_t> shaders;
            entity_services::GetModelShaders(render_.modelHandle, shaders);
            const std::string name = shaders.empty() ? std::string() : entity_services::ShaderName(shaders.front());
            const std::int32_t count = entity_services::ResourceCount(ResourceKind::Shaders);
            for (std::int32_t index = 1; index <= count; ++index) {
                const ResourceEntry* entry = entity_services::GetResource(ResourceKind::Shaders, index);
                if (entry != nullptr && strcasecmp(entry->name.c_str(), name.c_str()) == 0) {
                    render_.shaderIndex = index;
                    break;
                }
            }
        }
        render_.shadowDiscard = GetVar(vars::shadow_map_use_discard);
        // The first variable switches all four: if it is 0 the others are not read. Values are
        // thousandths, so 250 becomes 0.25.
        if (GetVar(vars::object_uniform1) != 0) {
            render_.hasUniforms = 1;
            const VarId* ids[] = {&vars::object_uniform1, &vars::object_uniform2, &vars::object_uniform3,
                                  &vars::object_uniform4};
            for (int i = 0; i < 4; ++i) {
                render_.uniforms[i] = static_cast<float>(GetVar(*ids[i])) / static_cast<float>(kUniformScale);
            }
        }
    }
    const std::int32_t serverColor = GetServerVar(vars::color_rgba);
    // A nonzero colour from the server wins over the object's own variable.
    render_.color = static_cast<std::uint32_t>(serverColor != 0 ? serverColor : GetVar(vars::color_rgba));
    if (prototype && prototype->detailShader != 0 && !options.disableDetail) {
        const ResourceEntry* detail = entity_services::GetResource(ResourceKind::Shaders, prototype->detailShader);
        render_.detailShaderHandle = detail ? detail->handle : 0;
        render_.detailParam = prototype->detailParam;
    }
    if (asObject && prototype && prototype->winterShader != 0 && entity_services::IsWinterSeason()) {
        const ResourceEntry* winter = entity_services::GetResource(ResourceKind::Shaders, prototype->winterShader);
        render_.winterShaderHandle = winter ? winter->handle : 0;
    }
    // A built entity is one the renderer takes; Clear left it inactive, and
    // without this no placed object or plain active would ever reach a scene.
    render_.active = 1;
    render_.built = 1;
}

void Object::Draw(std::intptr_t, std::intptr_t toWorldBatch) {
    ObjectPrototype* prototype = GetObjectPrototype();
    if (!render_.visible || prototype == nullptr) {
        return;
    }
    bool builtNow = false;
    if (!render_.built) {
        // Not ready yet: nothing is built, and the next Draw asks again.
        if (!prototype->IsReady(GetShaderIndex())) {
            return;
        }
        BuildRenderEntity(true);
        builtNow = true;
    }
    // Remembered because the rebuild below clears moved_, while the distance marks further down
    // still depend on it.
    const bool wasMoved = moved_ != 0;
    if (builtNow || moved_ || rotated_) {
        moved_ = 0;
        rotated_ = 0;
        RebuildTransform();
    }
    const engine::Vec3 position = GetPosition();
    if (builtNow || wasMoved) {
        const EntityInterfaceView view = entity_services::GetInterfaceView();
        const engine::Vec3 d(view.cameraPosition.x - position.x, view.cameraPosition.y - position.y,
                             view.cameraPosition.z - position.z);
        const float distance = Length(d);
        // The radius is added, so the far mark sets in before the centre reaches the limit: with a
        // far distance of 1000 and a radius of 100, it starts beyond 900.
        render_.beyondFar = view.farClip && radius_ + distance > view.farDistance;
        if (HasFlag(entity_flag::kNearCandidate) && entity_services::GetOptions().attackRadius && !view.longView) {
            // Half the radius is taken off the distance: radius 200 and range 500 mark the object
            // while its centre is nearer than 800.
            render_.nearMark = distance - radius_ / 2.0f < view.range + kNearMarkReach;
        }
    }
    // Runs on every draw that gets this far, moved or not, before the entity goes to one of the
    // two outputs.
    entity_services::UpdateOcclusion(render_, kOcclusionPositionMode, position);
    if (toWorldBatch) {
        entity_services::AddToWorldBatch(render_);
    } else {
        entity_services::AddModelToScene(render_);
    }
}
