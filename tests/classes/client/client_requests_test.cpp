#include "classes/client/client_requests.h"
#include "tests/classes/client/message_bytes.h"

#include <gtest/gtest.h>

using namespace message_bytes;

namespace {

ParamIncrements Increments(std::array<std::uint16_t, 5> values) {
    ParamIncrements increments;
    increments.values = values;
    return increments;
}

TEST(RequestBuilderTest, MessagesMatchHandWrittenBytes) {
    const struct {
        const char* name;
        NetBitStream stream;
        Bytes expected;
    } cases[] = {
        {"201 walk to a cell", BuildRobotWalkToMessage(0x0102, 0x0304), Hex("c9 08 0102 0304")},
        {"201 keyboard step", BuildRobotWalkDirectionMessage(kKeyboardMoveOffset + 3), Hex("c9 0c")},
        // Presence bit 1, then the id shifted by one bit, then padding.
        {"203 to an addressee", BuildChatMessage("hi", 2, 0x12345678u),
         Join({Hex("cb 00 00 00 01 00"), Text("hi"), Hex("02 89 1a 2b 3c 00")})},
        {"203 without addressee", BuildChatMessage("hi", 0, std::nullopt),
         Join({Hex("cb 00 00 00 01 00"), Text("hi"), Hex("00 00")})},
        {"203 empty text", BuildChatMessage("", 2, 5u), Bytes{}},
        {"208 only the second record's third increment",
         BuildApplyParamsMessage(Increments({}), Increments({0, 0, 7, 0, 0})), Hex("d0 00000000 00080000 0007")},
        {"208 first and fifth", BuildApplyParamsMessage(Increments({1, 0, 0, 0, 2}), Increments({0, 3, 0, 4, 0})),
         Hex("d0 00208000 0001 0002 00140000 0003 0004")},
        {"208 nothing to apply", BuildApplyParamsMessage(Increments({}), Increments({})), Bytes{}},
        {"218 slot 0 goes out as 1", BuildReplaceItemMessage(0xA0B0C0D0u, 2, 0, 77, 5),
         Hex("da a0b0c0d0 02 0001 0000004d 00000005")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Of(c.stream), c.expected) << c.name;
    }
}

} // namespace
