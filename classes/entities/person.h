#pragma once

#include "classes/entities/active.h"
#include "classes/entities/order.h"
#include "classes/entities/reflex.h"
#include "classes/entities/trafaret_texture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PersonPrototype : public ActivePrototype {
public:
    static constexpr float kDefaultSpeed = 5.0f;

    PersonPrototype();

    std::uint32_t GetType() const override { return 0x11110000u; }
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;
    void InitEntity(Entity& entity, std::intptr_t data) override;

    float speed = kDefaultSpeed;
    // The template order; never null.
    std::unique_ptr<Order> order;
    std::int32_t attachedPrototype = 0;
};

// The model colour slots a person overrides, in slot order.
inline constexpr std::size_t kPersonColorSlots = 6;
inline constexpr std::size_t kColorSlotEmission = 0;
inline constexpr std::size_t kColorSlotPbr = 1;
inline constexpr std::size_t kColorSlotMetal = 2;
inline constexpr std::size_t kColorSlotMain = 3;
inline constexpr std::size_t kColorSlotDeco1 = 4;
inline constexpr std::size_t kColorSlotDeco2 = 5;

// An active that acts on its own: a standing order and the reflex it is
// carrying out now, colours from its server variables, and entities created
// with it that follow it.
class Person : public Active {
public:
    // Attached prototypes that attach further ones are followed this deep;
    // a prototype that attaches itself would otherwise never end.
    static constexpr std::int32_t kMaxAttachDepth = 8;
    // Places beyond this distance from the origin are refused.
    static constexpr float kMaxPlace = 65136.0f;

    Person();
    ~Person() override;

    std::uint32_t GetType() const override { return class_code::kPerson; }
    void Draw(std::intptr_t context, std::intptr_t toWorldBatch) override;
    void OnCreated() override;
    void LeaveWorld() override;
    void Die() override;
    void EnterWorld() override;
    void Refresh() override;
    // kind: an OrderKind; record: a RocketOrderUpdate*.
    void UpdateOrder(std::intptr_t kind, std::intptr_t record) override;
    void OnObserverEvent(std::int32_t event, ObserverEventArgs* args) override;
    float GetStat(std::int32_t id, float base, bool withEffects) override;
    void Load(FileReader& reader) override;
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;
    void CopyTo(Entity& target) const override;
    bool Tick() override;
    void PreloadTick() const override;
    void PreloadTickParts() const override;
    bool SetPosition(const engine::Vec3& position, bool quiet) override;
    bool SetOrientation(const Basis& basis, bool quiet) override;
    bool SetDirection(const engine::Vec3& direction, bool quiet) override;
    bool SetPositionAndOrientation(const engine::Vec3& position, const Basis& basis, bool quiet) override;
    void SetScale(const engine::Vec3& scale) override;
    void ChangePrototype(EntityPrototype* prototype) override;
    void OnVarChanged(std::uint32_t id, std::int32_t value) override;

    // Robots redraw their label on these.
    virtual void TextColorChanged(std::uint32_t oldValue);
    virtual void OutlineColorChanged(std::uint32_t oldValue);

    // The start of a new person of a prototype: the blend frame from the
    // frame, Stay, a standing reflex and the template order.
    void StartFromTemplate(const Order& order);
    // Takes a copy of the order's kind and values; always true.
    bool SetOrder(const Order& order);
    bool SetReflex(const Reflex& reflex);
    bool SetReflexKind(std::int32_t kind);
    // Recomputes the drawn colours and the name colours from what the
    // server sent, else the variables: undoes every preview below.
    void ApplyColors();
    void ApplyTint();
    // The drawn colour of one kind, for a preview; 0 takes the variable.
    void SetMainColor(std::uint32_t value) { SetColorSlot(kColorSlotMain, value); }
    void SetMetalColor(std::uint32_t value) { SetColorSlot(kColorSlotMetal, value); }
    void SetPbrScale(std::uint32_t value) { SetColorSlot(kColorSlotPbr, value); }
    void SetEmissionColor(std::uint32_t value) { SetColorSlot(kColorSlotEmission, value); }
    void SetDeco1Color(std::uint32_t value) { SetColorSlot(kColorSlotDeco1, value); }
    void SetDeco2Color(std::uint32_t value) { SetColorSlot(kColorSlotDeco2, value); }
    std::uint32_t GetCurrentColor(std::size_t slot) const { return render_.colorSlots[slot]; }
    std::uint32_t GetNameColor1() const { return nameColor1_; }
    std::uint32_t GetNameColor2() const { return nameColor2_; }
    // Robots rebuild their stats when told; other persons keep none.
    virtual void MarkStatsStale() {}
    // The trafaret's wire form: uint8 n, then n parts.
    void ReadTrafaretParts(NetBitStream& stream);
    // Builds or releases the composed trafaret: only for a built render
    // entity (or when forced) in the game, and with colours off only for the
    // player's robot.
    void ComposeTexture(bool force);

    PersonPrototype* GetPersonPrototype() const;
    Order* GetOrder() const { return order_.get(); }
    const Reflex& GetReflex() const { return reflex_; }
    Reflex& MutableReflex() { return reflex_; }
    bool IsExtraStepDone() const { return extraStepDone_; }
    void SetExtraStepDone(bool done) { extraStepDone_ = done; }
    std::uint32_t GetColorRgba() const { return colorRgba_; }
    std::uint32_t GetColorRgbaFlash() const { return colorRgbaFlash_; }
    const std::array<std::uint32_t, kPersonColorSlots>& GetColorOverrides() const { return colorOverrides_; }
    std::uint32_t GetTextColor() const { return textColor_; }
    std::uint32_t GetTextOutlineColor() const { return textOutlineColor_; }
    const std::vector<TrafaretPart>& GetTrafaretParts() const { return trafaretParts_; }
    std::vector<TrafaretPart>& MutableTrafaretParts() { return trafaretParts_; }
    const std::vector<std::uint32_t>& GetAttachedIds() const { return attachedIds_; }
    std::intptr_t GetTrafaretTexture() const { return trafaretTexture_; }

protected:
    float GetMoveSpeed() const override;
    void ReleaseTrafaret();
    // A dead person that stays (it has a server id) stops acting.
    void OnDeathSettled() override;
    // Whether a robot out of hit points comes back without dying first.
    virtual bool RestoresWithoutDeath() const { return IsAlwaysRestoreNoDeath(); }
    // Whether the own group's colour tints it (robots of the player's group).
    virtual bool IsOwnGroup() const { return false; }
    // Robots redraw their label after a move.
    virtual void MarkLabelStale() {}
    // The shader index drawn while invisible; 0 keeps the usual one.
    virtual std::int32_t GetInvisibleShaderIndex() const { return 0; }
    bool IsHero() const;
    void CreateAttached(std::int32_t prototypeId);
    void BuildPersonRender(std::int32_t invisibleMode);
    void ApplyFlashTint();
    void PoseRender();
    // The entity of an attached id, when it still exists and is an object.
    Object* AttachedObject(std::uint32_t id) const;
    void SetColorSlot(std::size_t slot, std::uint32_t value);
    std::uint32_t ColorOfVariable(std::size_t slot) const;

    std::vector<TrafaretPart> trafaretParts_;
    std::unique_ptr<Order> order_;
    Reflex reflex_ = Reflex::OfKind(kReflexStand);
    bool extraStepDone_ = false;
    std::uint32_t colorRgba_ = 0;
    std::uint32_t colorRgbaFlash_ = 0;
    std::intptr_t trafaretTexture_ = 0;
    std::vector<std::uint32_t> attachedIds_;
    std::vector<std::unique_ptr<ObserverEntity>> attachedWatchers_;
    std::array<std::uint32_t, kPersonColorSlots> colorOverrides_{};
    std::uint32_t textColor_ = 0;
    std::uint32_t textOutlineColor_ = 0;
    // The name label's colours as shown; a preview may differ from the
    // two above until ApplyColors.
    std::uint32_t nameColor1_ = 0;
    std::uint32_t nameColor2_ = 0;
};

// The person of an entity, or null for any other class.
Person* AsPerson(Entity* entity);
