#pragma once

#include "classes/entities/active.h"
#include "classes/entities/robot_label.h"

#include <cstdint>

// A resource field that robots mine.
class DepositPrototype : public ActivePrototype {
public:
    std::uint32_t GetType() const override { return class_code::PrototypeCodeOf(class_code::kDeposit); }
    // The active record, int32 kind, then three int32 values nothing reads.
    void Load(FileReader& reader) override;
    Entity* CreateEntity() override;

    std::int32_t depositKind = 0;
};

// A deposit's amount, which the server counts down, is parameter 4 and never
// goes above the maximum the last update brought.
class Deposit : public Active {
public:
    static constexpr std::uint32_t kAmountParam = 4;
    // The label shows while the deposit is nearer than this to the camera.
    static constexpr std::int32_t kLabelDistance = 6000;
    // The label's anchor, above the deposit's position.
    static constexpr float kLabelRaise = 200.0f;

    std::uint32_t GetType() const override { return class_code::kDeposit; }
    float GetParam(std::uint32_t id) const override;
    void SetParam(std::uint32_t id, float value, std::uint8_t notify) override;
    // The active update, int32 maximum, then the uint16 amount.
    void ReadUpdate(NetBitStream& stream, std::uint8_t mask) override;

    // "<name> <amount>/<maximum>", the label's text; the prototype's name
    // stands in for an entity without one.
    std::string LabelText() const;
    // The label follows the deposit in the draw pass and shows while the
    // deposit is near.
    void DrawLabel(std::intptr_t placement) override;
    void UpdateLabel() override;
    const LabelHandle& GetAmountLabel() const { return amountLabel_; }

    std::int32_t GetMaxAmount() const { return maxAmount_; }
    std::int32_t GetAmount() const { return amount_; }

private:
    std::int32_t maxAmount_ = 0;
    std::int32_t amount_ = 0;
    LabelHandle amountLabel_;
};
