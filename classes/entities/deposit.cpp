/*
 * Keeps the amount and maximum of a resource field and shows them in a label over it. ReadUpdate
 * takes the maximum from the stream and hands the amount to SetParam, which caps it and marks the
 * change. The label works in two steps: DrawLabel sets its text and screen position, and
 * UpdateLabel submits it while the deposit is near.
 */
#include "classes/entities/deposit.h"

#include "classes/common/game_math.h"
#include "classes/common/net_bit_stream.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/file_read.h"

#include <algorithm>
#include <new>

void DepositPrototype::Load(FileReader& reader) {
    ActivePrototype::Load(reader);
    ReadLe(reader, depositKind);
    // The values are read only to move the reader past them, so that whatever is read next starts
    // at the right place.
    for (int i = 0; i < 3; ++i) {
        std::int32_t unused = 0;
        ReadLe(reader, unused);
    }
}

Entity* DepositPrototype::CreateEntity() {
    return new (std::nothrow) Deposit();
}

float Deposit::GetParam(std::uint32_t id) const {
    if (id == param_id::kHitPoints || id == param_id::kNation) {
        return Active::GetParam(id);
    }
    return id == kAmountParam ? static_cast<float>(amount_) : 0.0f;
}

void Deposit::SetParam(std::uint32_t id, float value, std::uint8_t notify) {
    if (id != kAmountParam) {
        Active::SetParam(id, value, notify);
        return;
    }
    // With a maximum of 500, a value of 620 is stored as 500.
    const std::int32_t amount = std::min(maxAmount_, SaturatingInt(value));
    if (amount == amount_) {
        return;
    }
    amount_ = amount;
    if (notify != 0) {
        // The parameter id also serves as its bit in changed_, here 4.
        changed_ |= kAmountParam;
    }
}

void Deposit::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    Active::ReadUpdate(stream, mask);
    std::int32_t maxAmount = 0;
    if (stream.IsFailed() || !stream.ReadInt32(maxAmount)) {
        return;
    }
    // The maximum must be stored before SetParam runs, since the amount is capped against it: with
    // the initial maximum of 0, an amount of 300 would become 0.
    maxAmount_ = maxAmount;
    std::uint16_t amount = 0;
    if (stream.ReadUInt16(amount)) {
        SetParam(kAmountParam, amount, 1);
    }
}

std::string Deposit::LabelText() const {
    std::string name = GetName();
    if (name.empty() && prototype_ != nullptr) {
        name = entity_services::GetPrototypeName(*prototype_);
    }
    return name + " " + std::to_string(amount_) + "/" + std::to_string(maxAmount_);
}

void Deposit::DrawLabel(std::intptr_t) {
    if (amountLabel_.GetLabel() == nullptr) {
        amountLabel_.AcquireByFontName(entity_services::GetInterfaceView().worldLabelFont);
        amountLabel_.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    amountLabel_.SetText(LabelText().c_str());
    engine::Vec3 anchor = GetPosition();
    anchor.z += kLabelRaise;
    float x = 0.0f;
    float y = 0.0f;
    if (entity_services::WorldToScreen(anchor, x, y)) {
        // Centres the text just set: at x 400 a label 80 wide starts at 360. When WorldToScreen
        // returns false, the label keeps its last position.
        amountLabel_.SetPosition(x - amountLabel_.GetContentSize().width * 0.5f, y);
    }
}

void Deposit::UpdateLabel() {
    if (viewDistance_ < kLabelDistance && entity_services::GetInterfaceView().worldLabels) {
        VisitLabelInGroup(amountLabel_, 2);
    }
}
