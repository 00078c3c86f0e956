#pragma once

#include "classes/entities/entity.h"
#include "classes/entities/render_entity.h"

#include "engine/core/vec.h"

#include <array>
#include <cstdint>

// Places farther from the origin than this, in world units, are refused.
inline constexpr float kMaxWorldCoordinate = 65136.0f;
// Motion and rotation angles come in degrees; this is the game's own factor.
inline constexpr float kDegreesToRadians = 0.017453292f;

using Basis = std::array<engine::Vec3, 3>; // forward, side, up

inline Basis IdentityBasis() {
    return {engine::Vec3(1, 0, 0), engine::Vec3(0, 1, 0), engine::Vec3(0, 0, 1)};
}

struct GroundRect {
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    bool operator==(const GroundRect&) const = default;
};

struct BoundingBox {
    engine::Vec3 min;
    engine::Vec3 max;
};

// The prototype of everything with a place and a model.
class ObjectPrototype : public EntityPrototype {
public:
    ObjectPrototype();

    std::uint32_t GetType() const override { return 0x11000000u; }
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    void InitEntity(Entity& entity, std::intptr_t data) override;
    // False while the prototype's model is known but not loaded; touches the
    // shaders it will need on the way.
    virtual bool IsReady(std::int32_t shaderIndex);
    // The shader the prototype's entities are drawn with while invisible
    // (robots'); 0 for none.
    virtual std::int32_t GetInvisibleShader() const { return 0; }

    std::int32_t model = 0;
    std::int32_t shader = 0;
    std::int32_t detailShader = 0;
    std::uint8_t detailParam = 0;
    engine::Vec3 size{1.0f, 1.0f, 1.0f};
    engine::Vec3 scale{1.0f, 1.0f, 1.0f};
    std::uint8_t useLod = 1;
    std::int32_t winterShader = 0;
    float radius = 1.0f;

protected:
    // Whether this class's record carries the model fields.
    bool ReadsModelFields() const;
    void ApplyAprilFoolsScale();
};

// An entity with a place in the world.
class Object : public Entity {
public:
    // A level-of-detail step that hides the model.
    static constexpr std::int32_t kLodHidden = 127;

    Object();

    std::uint32_t GetType() const override { return class_code::kObject; }
    void Draw(std::intptr_t context, std::intptr_t toWorldBatch) override;
    void EnterWorldUnlessHeld() override;
    void LeaveWorld() override;
    void Die() override;
    void EnterWorld() override;
    void Refresh() override;
    void Load(FileReader& reader) override;
    // Drops a record hidden at the load's graphics quality.
    void ApplyLoadContext(const EntityLoadContext& context) override;
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;
    void CopyTo(Entity& target) const override;

    virtual void UpdateLabel() {}
    virtual void DrawLabel(std::intptr_t) {}
    virtual bool Tick();
    // For a caller that ticks many objects in a row: starts loading the
    // object's own fields that Tick reads, and then (a little later, once
    // those are in) what they point to. Changes nothing.
    virtual void PreloadTick() const {}
    virtual void PreloadTickParts() const {}
    // False, changing nothing, for a place outside the world or not a number.
    virtual bool SetPosition(const engine::Vec3& position, bool quiet);
    virtual bool SetOrientation(const Basis& basis, bool quiet);
    virtual bool SetDirection(const engine::Vec3& direction, bool quiet);
    virtual bool SetPositionAndOrientation(const engine::Vec3& position, const Basis& basis, bool quiet);
    virtual void SetScale(const engine::Vec3& scale);
    virtual void ChangePrototype(EntityPrototype* prototype);

    ObjectPrototype* GetObjectPrototype() const;
    // x, y as stored; z absolute (terrain height added unless flag 0x2000).
    engine::Vec3 GetPosition();
    const engine::Vec3& GetStoredPosition() const { return position_; }
    engine::Vec3 GetSize() const;
    float GetHeightExtent() const { return GetSize().z; }
    engine::Vec3 GetRenderScale() const;
    std::int32_t GetShaderIndex() const;
    BoundingBox GetBoundingBox(const engine::Vec3& centre) const;
    void UpdateGroundRect();
    std::int32_t UpdateViewDistance(const engine::Vec3& camera, bool force);
    // Turns the facing by at most `maxDegrees` towards `direction`; true when
    // it faces it afterwards.
    bool TurnTowards(float maxDegrees, const engine::Vec3& direction);
    void RotateAboutAxis(float angle, const engine::Vec3& axis);

    const Basis& GetBasis() const { return basis_; }
    const GroundRect& GetGroundRect() const { return groundRect_; }
    const engine::Vec3& GetScale() const { return scale_; }
    float GetRadius() const { return radius_; }
    void SetRadius(float radius) { radius_ = radius; }
    std::int32_t GetViewDistance() const { return viewDistance_; }
    RenderEntity& GetRenderEntity() { return render_; }
    const RenderEntity& GetRenderEntity() const { return render_; }
    bool IsMoved() const { return moved_ != 0; }
    // Asks for the lines that the spatial queries and the view's tests read
    // (the height mark, radius, place, height and ground rectangle) while
    // earlier objects are still being tested: a loop over thousands of
    // objects otherwise waits for memory at each one.
    void PrefetchPlace() const {
        __builtin_prefetch(&heightStale_);
        __builtin_prefetch(&radius_);
        __builtin_prefetch(&groundRect_);
    }

protected:
    // A server variable, for classes that keep them (0 here).
    virtual std::int32_t GetServerVar(std::uint32_t) const { return 0; }
    // Reads a network position (mask bit 1) into `position`; false when the
    // message is short or there is no grid to place it on.
    bool ReadNetworkPosition(NetBitStream& stream, engine::Vec3& position);
    void StorePosition(const engine::Vec3& position);
    void BuildRenderEntity(bool asObject);
    void RebuildTransform();
    void UpdateShadowFlag();

    std::uint8_t heightStale_ = 1;
    std::uint8_t moved_ = 1;
    std::uint8_t rotated_ = 1;
    std::uint8_t distanceStale_ = 1;
    std::int32_t viewDistance_ = 0;
    std::uint8_t hideMask_ = 0; // the qualities a record is shown at
    RenderEntity render_;
    RenderInstance instance_;
    engine::Vec3 scale_{1.0f, 1.0f, 1.0f};
    std::int32_t shaderIndex_ = 0;
    float radius_ = 0.0f;
    engine::Vec3 position_;
    float height_ = 0.0f;
    Basis basis_ = IdentityBasis();
    GroundRect groundRect_;
};

// A float that can stand in a position: not a NaN and not infinite.
bool IsFiniteCoordinate(float value);
