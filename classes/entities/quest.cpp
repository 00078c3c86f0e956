/*
 * Reads quests from the prototype table and from server updates, adding a kind and two texts to
 * what the active classes already handle. The base part is read first in both cases, because its
 * bytes come first.
 */
#include "classes/entities/quest.h"

#include "classes/common/net_bit_stream.h"
#include "classes/common/net_string_helper.h"
#include "classes/entities/file_read.h"

#include <new>

void QuestPrototype::Load(FileReader& reader) {
    ActivePrototype::Load(reader);
    ReadLe(reader, questKind);
}

Entity* QuestPrototype::CreateEntity() {
    // Gives null instead of throwing when memory runs out.
    return new (std::nothrow) Quest();
}

float Quest::GetParam(std::uint32_t id) const {
    if (id == param_id::kHitPoints || id == param_id::kNation) {
        return Active::GetParam(id);
    }
    return 0.0f;
}

void Quest::ReadUpdate(NetBitStream& stream, std::uint8_t mask) {
    Active::ReadUpdate(stream, mask);
    if (stream.IsFailed()) {
        return;
    }
    // The quest log expands the texts itself, with the quest's own
    // variables.
    std::string text;
    // Both texts go into locals first, so a stream that fails on the second leaves the old pair
    // intact and sets no pending bit.
    std::string description;
    ReadBitStreamString(stream, text, false);
    ReadBitStreamString(stream, description, false);
    if (stream.IsFailed()) {
        return;
    }
    text_ = std::move(text);
    description_ = std::move(description);
    changed_ |= kTextParam;
}

void Quest::CopyTo(Entity& target) const {
    Active::CopyTo(target);
    // The cast is unchecked: the target must be a Quest.
    auto& copy = static_cast<Quest&>(target);
    copy.questValueA = questValueA;
    copy.questValueB = questValueB;
    copy.questValues = questValues;
}
