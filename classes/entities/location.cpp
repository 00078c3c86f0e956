/*
 * Gives places their kind, two parameters of their own, their network state and, for cities, a
 * floating name with an emblem. The kind comes from a name in the prototype's record and is looked
 * up through the prototype each time; it decides what is shown, what counts as inside and how an
 * update is parsed. The label takes two passes that share two flags: DrawLabel lays out the name
 * and emblem and sets the flags, and UpdateLabel submits what they allow, so DrawLabel has to come
 * first.
 */
#include "classes/entities/location.h"

#include "classes/common/game_math.h"
#include "classes/common/net_bit_stream.h"
#include "classes/common/net_string_helper.h"
#include "classes/common/sprite_shader.h"
#include "classes/entities/entity_services.h"
#include "classes/entities/file_read.h"
#include "classes/entities/nation.h"

#include <array>
#include <new>

namespace location_kind {

// The position in the table is the kind, so the order must match the constants of location_kind:
// "City" at index 1 is kCity. A new name needs its constant at the same place, and kOther must
// stay outside the table's range.
std::int32_t OfName(const std::string& name) {
    static const std::array<const char*, 8> kNames = {"none",       "City",     "Shop",     "Empty",
                                                      "Government", "ShopBody", "Teleport", "OutOfGame"};
    for (std::size_t kind = 0; kind < kNames.size(); ++kind) {
        if (name == kNames[kind]) {
            return static_cast<std::int32_t>(kind);
        }
    }
    return kOther;
}

} // namespace location_kind

void LocationPrototype::Load(FileReader& reader) {
    ActivePrototype::Load(reader);
    locationKind = location_kind::OfName(ReadRecordString(reader));
}

Entity* LocationPrototype::CreateEntity() {
    return new (std::nothrow) Location();
}

namespace {

// A city's name shows up to this distance from the camera.
constexpr std::int32_t kCityLabelDistance = 5000;
constexpr float kCityLabelRaise = 500.0f;
constexpr float kEmblemEdge = 16.0f;
// The client's screen mode while the location screen is open.
constexpr std::int32_t kInsideLocationScreen = 4;
constexpr std::uint32_t kNationParam = 0x20000000;

} // namespace

void Location::DrawLabel(std::intptr_t) {
    // Both flags are cleared before the first return, or UpdateLabel would go on submitting the
    // label of an earlier frame once the city is too far away or off the screen.
    labelShown_ = false;
    emblemShown_ = false;
    const EntityInterfaceView view = entity_services::GetInterfaceView();
    if (GetLocationKind() != location_kind::kCity || viewDistance_ > kCityLabelDistance ||
        view.screenMode == kInsideLocationScreen) {
        return;
    }
    const std::string text = GetDisplayName();
    if (text.empty()) {
        return;
    }
    // The label is acquired once and kept; later draws change only its text and place. If none was
    // obtained, labelShown_ stays false and the next draw tries again.
    if (nameLabel_.GetLabel() == nullptr) {
        nameLabel_.AcquireByFontName(view.worldLabelFont);
        nameLabel_.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    nameLabel_.SetText(text.c_str());
    const engine::Size size = nameLabel_.GetContentSize();
    engine::Vec3 anchor = GetPosition();
    anchor.z += kCityLabelRaise;
    float x = 0.0f;
    float y = 0.0f;
    if (!entity_services::WorldToScreen(anchor, x, y)) {
        return;
    }
    // The name is centred on the projected point and the emblem ends where the name starts: at x
    // 400 with a width of 120 the name begins at 340, and an emblem of edge 16 covers 324 to 340.
    const float left = x - size.width * 0.5f;
    nameLabel_.SetPosition(left, y);
    labelShown_ = nameLabel_.GetLabel() != nullptr;
    Nation* nation = entity_services::GetNation(static_cast<std::int32_t>(GetParam(kNationParam)));
    SpriteShader* emblem = nation != nullptr ? nation->GetShader() : nullptr;
    // The emblem is optional: without a nation, a shader or a frame to show, the name still
    // appears alone.
    if (emblem != nullptr && emblem->GetFrameCount() != 0) {
        const float edge = kEmblemEdge * view.labelScale;
        emblemShown_ = emblemQuad_.Fill(*emblem, left - edge, y, edge, edge);
    }
}

void Location::UpdateLabel() {
    const EntityInterfaceView view = entity_services::GetInterfaceView();
    // The worldLabels switch is tested only in this pass, so DrawLabel still lays the label out
    // while labels are turned off.
    if (GetLocationKind() != location_kind::kCity || view.screenMode == kInsideLocationScreen || !view.worldLabels) {
        return;
    }
    if (labelShown_) {
        VisitLabelInGroup(nameLabel_, 2);
    }
    if (emblemShown_) {
        SubmitQuadInGroup(emblemQuad_, 5);
    }
}

std::int32_t Location::GetLocationKind() const {
    const auto* prototype = PrototypeAs<LocationPrototype>(*this, class_code::PrototypeCodeOf(class_code::kLocation));
    return prototype != nullptr ? prototype->locationKind : location_kind::kNone;
}

bool Location::TestHolderChain() const {
    const std::int32_t kind = GetLocationKind();
    return kind == location_kind::kCity || kind == location_kind::kTeleport || kind == location_kind::kOutOfGame;
}

float Location::GetParam(std::uint32_t id) const {
    if (id == kValueParam) {
        return static_cast<float>(value512_);
    }
    if (id == kHighValueParam) {
        return static_cast<float>(valueHigh_);
    }
    return Active::GetParam(id);
}

void Location::SetParam(std::uint32_t id, float value, std::uint8_t notify) {
    // Only the two parameters stored here have a field; any other id goes to the base class.
    std::int32_t* field = id == kValueParam ? &value512_ : id == kHighValueParam ? &valueHigh_ : nullptr;
    if (field == nullptr) {
        Active::SetParam(id, value, notify);
        return;
    }
    // Compared before the conversion: a value with a fraction never equals
    // what is stored and marks the parameter each time.
    if (static_cast<float>(*field) == value) {
        return;
    }
    *field = SaturatingInt(value);
    if (notify != 0) {
        // The parameter's id is also its bit in changed_, so each id handled here must be a single
        // bit, as 512 and 0x80000000 are.
        changed_ |= id;
    }
}

void Location::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    Active::ReadUpdate(stream, mask);
    if (stream.IsFailed()) {
        return;
    }
    // The text is in the stream for cities only, so the kind must be known by now; a wrong kind
    // would shift every value read after it.
    if (GetLocationKind() == location_kind::kCity) {
        std::string text;
        // Read into a local first, so that a failed read leaves the present text as it was.
        ReadBitStreamString(stream, text, true);
        if (stream.IsFailed()) {
            return;
        }
        locationText_ = std::move(text);
        changed_ |= kTextParam;
    }
    std::int32_t value = 0;
    if (!stream.ReadInt32(value)) {
        return;
    }
    // Notify is 0, so a value from the stream is stored without raising its pending bit. If the
    // stream ends early, the values already read stay and the later ones keep their old state.
    SetParam(kValueParam, static_cast<float>(value), 0);
    if (!stream.ReadInt32(value)) {
        return;
    }
    SetParam(kHighValueParam, static_cast<float>(value), 0);
    if (stream.ReadInt32(value)) {
        locationFlags_ = value;
    }
}

void Location::CopyTo(Entity& target) const {
    Active::CopyTo(target);
    // The cast is unchecked, so the target must be a Location.
    auto& copy = static_cast<Location&>(target);
    copy.value512_ = value512_;
    copy.valueHigh_ = valueHigh_;
    copy.locationValues = locationValues;
}

std::int32_t LocationKindOf(const Entity& entity) {
    const auto* location = dynamic_cast<const Location*>(&entity);
    return location != nullptr ? location->GetLocationKind() : location_kind::kNone;
}
