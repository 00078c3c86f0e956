// Message 103: changed parameters and texts of an entity.
//
// Sections: the two mask tables; reading one field;
// the message.

#include "classes/client/client_entity_changes.h"

#include "classes/client/client.h"
#include "classes/common/checked_format.h"
#include "classes/entities/location.h"
#include "classes/entities/quest.h"
#include "classes/entities/robot.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace entity_changes {

namespace {

using K = FieldKind;
// The two channels a table row can name. A row without a notice key leaves its channel at 0, which
// is not read, since WriteNumber looks at the channel only when there is a key.
constexpr std::uint8_t kNotice = Client::kNoticeChannel;
constexpr std::uint8_t kMoney = Client::kMoneyNoticeChannel;

// ----- the two mask tables -----

constexpr ChangeField kFirstFields[] = {
    {0x1, K::Name, 0x1, nullptr, 0},
    {0x4000000, K::QuestText, 0x4000000, nullptr, 0},
    {0x8000000, K::LocationText, 0x8000000, nullptr, 0},
    {0x2, K::UInt32, kHitPointsParam, nullptr, 0},
    {0x4, K::UInt16, 4, nullptr, 0},
    {0x8, K::UInt16, 8, nullptr, 0},
    {0x80, K::Float32, 128, nullptr, 0},
    {0x40, K::Float32, 64, "chat_entity_changes_hero_experience", kNotice},
    {0x100, K::UInt16, 256, "chat_entity_changes_hero_params_points", kNotice},
    {0x200, K::Int32, 512, nullptr, 0},
    {0x400, K::Int32, 1024, "chat_entity_changes_hero_money", kMoney},
    {0x1000000, K::Int32, 0x1000000, "chat_entity_changes_hero_money_1", kMoney},
    {0x800, K::UInt8, 2048, "chat_entity_changes_heroskills_precision", kNotice},
    {0x1000, K::UInt8, 4096, "chat_entity_changes_heroskills_extraction", kNotice},
    {0x2000, K::UInt8, 8192, "chat_entity_changes_heroskills_trade", kNotice},
    {0x4000, K::UInt8, 0x4000, "chat_entity_changes_heroskills_engineering", kNotice},
    {0x8000, K::UInt16, 0x8000, "chat_entity_changes_heroskills_weapon", kNotice},
    {0x40000, K::UInt16, 0x40000, "chat_entity_changes_heroskills_shield", kNotice},
    {0x80000, K::UInt16, 0x80000, "chat_entity_changes_heroskills_armour", kNotice},
    {0x100000, K::UInt16, 0x100000, "chat_entity_changes_heroskills_hold", kNotice},
    {0x200000, K::UInt16, 0x200000, "chat_entity_changes_heroskills_energy", kNotice},
    {0x400000, K::UInt8, 0x400000, "chat_entity_changes_hero_insurance", kNotice},
    {0x800000, K::UInt32, kAmountParam, nullptr, 0},
    {0x10, K::Float32, 16, "chat_entity_changes_robot_speed", kNotice},
    {0x2000000, K::UInt8, 0x2000000, nullptr, 0},
    {0x10000000, K::Int32, 0x10000000, nullptr, 0},
    {0x20000000, K::Int32, 0x20000000, nullptr, 0},
};

// The bits and parameter numbers repeat those of the first table, so a number means something only
// together with its table: 2 is hit points there and a different parameter here. These rows go
// through GetParamEx, SetParamEx and MarkChangedEx. The row order is the reading order, so a new
// row must go where its field stands in the message.
constexpr ChangeField kSecondFields[] = {
    {0x2, K::Float32, 2, "chat_entity_changes_hero_nation_experience", kNotice},
    {0x4, K::UInt32, 4, nullptr, 0},
    {0x8, K::UInt8, 8, nullptr, 0},
    {0x10, K::UInt8, 16, nullptr, 0},
    {0x20, K::Portrait, 0x20, nullptr, 0},
    {0x40, K::Float32, 64, "chat_entity_changes_heroskills_missile", kNotice},
    {0x80, K::Float32, 128, "chat_entity_changes_heroskills_bullet", kNotice},
    {0x100, K::Float32, 256, "chat_entity_changes_heroskills_empp", kNotice},
    {0x200, K::Float32, 512, "chat_entity_changes_heroskills_faser", kNotice},
    {0x400, K::Float32, 1024, "chat_entity_changes_heroskills_rk", kNotice},
    {0x800, K::Float32, 2048, "chat_entity_changes_heroskills_rkeng", kNotice},
    {0x1000, K::Float32, 4096, "chat_entity_changes_heroskills_howitzer", kNotice},
    {0x2000, K::Float32, 8192, "chat_entity_changes_heroskills_launcher", kNotice},
    {0x4000, K::Float32, 0x4000, "chat_entity_changes_heroskills_bulleteng", kNotice},
    {0x8000, K::SecondText, 0x8000, nullptr, 0},
    {0x10000, K::Float32, 0x10000, "chat_entity_changes_heroskills_missileeng", kNotice},
    {0x20000, K::Float32, 0x20000, "chat_entity_changes_heroskills_howitzereng", kNotice},
    {0x40000, K::Float32, 0x40000, "chat_entity_changes_heroskills_launchereng", kNotice},
    {0x80000, K::Float32, 0x80000, "chat_entity_changes_heroskills_mortar", kNotice},
    {0x100000, K::Float32, 0x100000, "chat_entity_changes_heroskills_bulletheavy", kNotice},
};

} // namespace

// The span refers to a constant array that lives as long as the program, so it may be kept.
std::span<const ChangeField> FirstMaskFields() {
    return kFirstFields;
}

std::span<const ChangeField> SecondMaskFields() {
    return kSecondFields;
}

} // namespace entity_changes

using entity_changes::ChangeField;
using entity_changes::FieldKind;

namespace {

// ----- reading one field -----

// Reads a numeric field as the float a parameter keeps; nothing when the
// message ends before it.
std::optional<float> ReadNumber(NetBitStream& stream, FieldKind kind) {
    // The kind fixes how much is taken from the stream. A wrong width here would not fail by
    // itself; it would shift the start of the fields that follow.
    switch (kind) {
    case FieldKind::UInt8: {
        std::uint8_t v = 0;
        return stream.ReadByte(v) ? std::optional<float>(static_cast<float>(v)) : std::nullopt;
    }
    case FieldKind::UInt16: {
        std::uint16_t v = 0;
        return stream.ReadUInt16(v) ? std::optional<float>(static_cast<float>(v)) : std::nullopt;
    }
    case FieldKind::UInt32: {
        std::uint32_t v = 0;
        // A float holds whole numbers exactly only up to 16777216, so a larger 32-bit value may be
        // rounded: 16777217 is kept as 16777216.
        return stream.ReadUInt32(v) ? std::optional<float>(static_cast<float>(v)) : std::nullopt;
    }
    case FieldKind::Int32: {
        std::int32_t v = 0;
        return stream.ReadInt32(v) ? std::optional<float>(static_cast<float>(v)) : std::nullopt;
    }
    case FieldKind::Float32: {
        float v = 0.0f;
        return stream.ReadFloat32(v) ? std::optional<float>(v) : std::nullopt;
    }
    // Texts and portraits are not single numbers. ReadField sends them elsewhere first, because an
    // empty result from here counts as a message cut short.
    default:
        return std::nullopt;
    }
}

// The whole change from `current` to `next`, truncated toward zero and
// kept within what a notice can show.
std::int64_t ChangeOf(float current, float next) {
    // Subtracting as doubles avoids a rounding to float before the truncation. From 10.2 to 12.9
    // the change is 2, and back again it is -2. A gain of 0.5 gives 0, for which
    // AddEntityChangeNotice shows nothing.
    const double change = std::trunc(static_cast<double>(next) - static_cast<double>(current));
    // An infinite or NaN difference has no whole part, and converting it to an integer would be
    // undefined; 0 means no notice.
    if (!std::isfinite(change)) {
        return 0;
    }
    // The limits are applied while the value is still a double, because converting one beyond the
    // integer's range is undefined. A change of 3000000000 becomes 2147483647.
    return static_cast<std::int64_t>(std::clamp(change, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// A portrait list read past, for an entity that keeps none: same layout.
bool SkipPortraitParts(NetBitStream& stream) {
    std::uint8_t count = 0;
    if (!stream.ReadByte(count)) {
        return false;
    }
    // Each entry is three 16-bit words and five single bytes. The values are dropped; what counts
    // is that the stream ends up just behind the list, where the next field begins. This must stay
    // in step with what Person::ReadTrafaretParts reads. A count of 0 takes only the count byte.
    for (std::uint8_t i = 0; i < count; ++i) {
        std::uint16_t word = 0;
        std::uint8_t byte = 0;
        if (!stream.ReadUInt16(word) || !stream.ReadByte(byte) || !stream.ReadByte(byte) || !stream.ReadByte(byte) ||
            !stream.ReadUInt16(word) || !stream.ReadUInt16(word) || !stream.ReadByte(byte) || !stream.ReadByte(byte)) {
            return false;
        }
    }
    return true;
}

bool IsKind(const Entity& entity, std::uint32_t code) {
    return class_code::IsKindOf(entity.GetType(), code);
}

} // namespace

// ----- the message -----

// Reads and applies the fields of one message; stops at the first field the
// message cuts off, so that nothing is written from it or after it.
class EntityChangeReader {
public:
    EntityChangeReader(Client& client, NetBitStream& stream, Entity& entity)
        : client_(client), stream_(stream), entity_(entity) {}

    void Read() {
        std::uint8_t flags = 0;
        if (!stream_.ReadByte(flags)) {
            engine::log("changed entity %s: message cut short before its flags", entity_.DebugString());
            return;
        }
        ReadForm(flags);
        // ReadTable logs its own cut with the mask bit. This line covers the rest: a short form
        // without its value, or a mask that is itself incomplete.
        if (stream_.IsFailed() && !reported_) {
            engine::log("changed entity %s: message cut short", entity_.DebugString());
        }
    }

    // True once the amount parameter has been written, by the short form or by mask bit 0x800000,
    // even if the value is the same as before.
    bool AmountWritten() const { return amountWritten_; }

private:
    void ReadForm(std::uint8_t flags) {
        // The form bits are tested in this order and the first one set wins, so the masks are read
        // only when none of the three is set. The "short" bits only choose the width: flags 0x04
        // bring hit points in 32 bits, 0x0C in 16; flags 0x10 bring the amount in 8 bits, 0x30 in
        // 16.
        if (flags & entity_changes::kHitPointsOnly) {
            const FieldKind kind = (flags & entity_changes::kHitPointsShort) ? FieldKind::UInt16 : FieldKind::UInt32;
            if (const std::optional<float> value = ReadNumber(stream_, kind)) {
                WriteHitPoints(*value);
            }
        } else if (flags & entity_changes::kAmountOnly) {
            const FieldKind kind = (flags & entity_changes::kAmountShort) ? FieldKind::UInt16 : FieldKind::UInt8;
            if (const std::optional<float> value = ReadNumber(stream_, kind)) {
                entity_.SetParam(entity_changes::kAmountParam, *value, 1);
                amountWritten_ = true;
            }
        } else if (flags & entity_changes::kParam8Only) {
            if (const std::optional<float> value = ReadNumber(stream_, FieldKind::UInt16)) {
                entity_.SetParam(entity_changes::kParam8, *value, 1);
            }
        } else {
            ReadMasks(flags);
        }
    }

    void ReadMasks(std::uint8_t flags) {
        // A mask whose flag is clear stays 0 and selects no rows. Both masks stand before the
        // first field: with flags 0x03 the stream holds mask, mask, then the fields of the first
        // table and those of the second.
        std::int32_t first = 0;
        std::int32_t second = 0;
        if (((flags & entity_changes::kFirstMask) && !stream_.ReadInt32(first)) ||
            ((flags & entity_changes::kSecondMask) && !stream_.ReadInt32(second))) {
            return;
        }
        // After a cut in the first table the position in the stream means nothing any more, so the
        // second table is not tried.
        if (ReadTable(entity_changes::FirstMaskFields(), static_cast<std::uint32_t>(first), false)) {
            ReadTable(entity_changes::SecondMaskFields(), static_cast<std::uint32_t>(second), true);
        }
    }

    // False once a field was cut off.
    bool ReadTable(std::span<const ChangeField> fields, std::uint32_t mask, bool secondSet) {
        // The loop follows the table and not the mask. Mask 0x8000002 therefore reads the location
        // text before the hit points, and a set bit without a row, such as 0x20 in the first mask,
        // takes nothing from the stream.
        for (const ChangeField& field : fields) {
            if ((mask & field.bit) != 0 && !ReadField(field, secondSet)) {
                engine::log("changed entity %s: message cut short at mask bit 0x%x", entity_.DebugString(), field.bit);
                // Keeps Read from logging the same cut a second time.
                reported_ = true;
                return false;
            }
        }
        return true;
    }

    bool ReadField(const ChangeField& field, bool secondSet) {
        switch (field.kind) {
        case FieldKind::Name:
        case FieldKind::QuestText:
        case FieldKind::LocationText:
        case FieldKind::SecondText:
            return ReadText(field);
        case FieldKind::Portrait:
            return ReadPortrait(field);
        default:
            break;
        }
        // The value is complete before anything is written, so a cut field leaves its parameter as
        // it was and raises no notice.
        const std::optional<float> value = ReadNumber(stream_, field.kind);
        if (!value) {
            return false;
        }
        WriteNumber(field, *value, secondSet);
        return true;
    }

    bool ReadText(const ChangeField& field) {
        // Success is reported without touching the stream, so the next field is read from the same
        // place. The portrait and the second text differ: their data is present for every entity
        // and has to be consumed even where nobody keeps it.
        if ((field.kind == FieldKind::QuestText && !IsKind(entity_, class_code::kQuest)) ||
            (field.kind == FieldKind::LocationText && !IsKind(entity_, class_code::kLocation))) {
            return true; // the class keeps no such text: the field is not there
        }
        std::string text;
        if (!stream_.ReadString(text)) {
            return false;
        }
        // Expansion has to come before the switch, whose cases move the text away.
        if (field.kind != FieldKind::QuestText) {
            client_.ExpandText(text);
        }
        switch (field.kind) {
        case FieldKind::Name:
            entity_.SetName(std::move(text));
            entity_.MarkChanged(field.parameter);
            break;
        case FieldKind::QuestText:
            // The class code has decided that the field is present; the cast decides whether the
            // object can take it. The change is marked in either case.
            if (auto* quest = dynamic_cast<Quest*>(&entity_)) {
                quest->SetDescription(std::move(text));
            }
            entity_.MarkChanged(field.parameter);
            break;
        case FieldKind::LocationText:
            if (auto* location = dynamic_cast<Location*>(&entity_)) {
                location->SetText(std::move(text));
            }
            entity_.MarkChanged(field.parameter);
            break;
        // Only SecondText gets here, as ReadField passes on just the four text kinds. Its row
        // belongs to the second table, hence MarkChangedEx.
        default:
            if (Robot* robot = AsRobot(&entity_)) {
                robot->SetTitle(std::move(text));
            }
            entity_.MarkChangedEx(field.parameter);
            break;
        }
        return true;
    }

    bool ReadPortrait(const ChangeField& field) {
        Person* person = AsPerson(&entity_);
        if (person == nullptr) {
            return SkipPortraitParts(stream_);
        }
        // The parts go straight from the stream into the person, so a cut is noticed through the
        // stream's failed state afterwards. The texture is composed only from a list that was read
        // to its end.
        person->ReadTrafaretParts(stream_);
        if (stream_.IsFailed()) {
            return false;
        }
        person->ComposeTexture(true);
        entity_.MarkChangedEx(field.parameter);
        return true;
    }

    void WriteNumber(const ChangeField& field, float value, bool secondSet) {
        if (field.noticeKey != nullptr) {
            // The old value must be fetched before the new one is stored below; afterwards the
            // difference would be 0 and no notice would appear.
            const float current = secondSet ? entity_.GetParamEx(field.parameter) : entity_.GetParam(field.parameter);
            client_.AddEntityChangeNotice(field.noticeKey, ChangeOf(current, value), field.channel);
        }
        // The second set is tested first because parameter 2 exists in both: in the wrong order
        // the second table's value for bit 0x2 would be written as hit points.
        if (secondSet) {
            entity_.SetParamEx(field.parameter, value, 1);
        } else if (field.parameter == entity_changes::kHitPointsParam) {
            WriteHitPoints(value);
        } else {
            entity_.SetParam(field.parameter, value, 1);
            // Once true it stays true, whatever fields follow.
            amountWritten_ = amountWritten_ || field.parameter == entity_changes::kAmountParam;
        }
    }

    // A dead robot that comes back without dying stands up before its hit
    // points return.
    void WriteHitPoints(float value) {
        // The short form and mask bit 0x2 both end here, so the revival is handled alike for the
        // two. All the conditions must hold: a dead robot that receives 0 hit points, or one that
        // neither source lets return without dying, keeps its motion and reflex and only gets the
        // new value.
        Robot* robot = AsRobot(&entity_);
        if (robot != nullptr && value > 0.0f && robot->IsDead() && RestoresWithoutDeath(*robot)) {
            robot->SetMotion(kMotionStay, 1);
            robot->SetReflex(Reflex::OfKind(kReflexStand));
        }
        entity_.SetParam(entity_changes::kHitPointsParam, value, 1);
    }

    static bool RestoresWithoutDeath(const Robot& robot) {
        const RobotPrototype* prototype = robot.GetRobotPrototype();
        // Either the robot itself or its prototype can allow this; a robot without a prototype
        // relies on its own setting alone.
        return robot.IsAlwaysRestoreNoDeath() || (prototype != nullptr && prototype->restoreWithoutDeath != 0);
    }

    Client& client_;
    NetBitStream& stream_;
    Entity& entity_;
    bool amountWritten_ = false;
    bool reported_ = false;
};

void Client::ReceiveUpdateChangedEntity(NetBitStream& stream, Entity& entity) {
    EntityChangeReader reader(*this, stream, entity);
    reader.Read();
    // Called once after all fields, and also after a message that was cut short, since the fields
    // before the cut have already been written. The inventory menus are refreshed after this, and
    // only if the amount was among the fields.
    entity.FlushChanges();
    if (reader.AmountWritten()) {
        gameInterface.RefreshInventoryMenus();
    }
}

void Client::AddEntityChangeNotice(const char* key, std::int64_t change, std::uint8_t channel) {
    if (change == 0) {
        return;
    }
    ChatMessage notice;
    notice.type = 0;
    notice.channel = channel;
    notice.senderId = 0;
    // ChangeOf already keeps to this range, but the parameter is 64 bits wide and other callers
    // are not bound to it; the format takes a 32-bit number.
    const auto shown = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        change, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    notice.text = FormatChecked(GetText(key), {shown});
    // With no text to show, no chat line is added.
    if (notice.text.empty()) {
        return;
    }
    gameInterface.AddChatMessage(notice);
}
