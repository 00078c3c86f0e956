/*
 * Checks the requests the client sends, from their exact bytes to the conditions under which they
 * are sent. The builder tests compare whole messages with bytes written out by hand. The other
 * tests set up a small world of heroes, robots and locations linked by their slots, then ask the
 * client to walk or to find a chat addressee. A fixed clock makes an accepted walk recognisable by
 * its return value.
 */
#include "classes/client/client_requests.h"

#include "classes/client/client.h"
#include "classes/entities/active.h"
#include "classes/entities/entity_services.h"
#include "tests/classes/client/message_bytes.h"
#include "tests/classes/client/test_active.h"

#include <gtest/gtest.h>

#include <list>

using message_bytes::Bytes;
using message_bytes::Hex;
using message_bytes::Join;
using message_bytes::Of;
using message_bytes::Text;

namespace {

ParamIncrements Increments(std::array<std::uint16_t, 5> values) {
    ParamIncrements increments;
    increments.values = values;
    return increments;
}

// The first byte is the message number: c9 is 201, cb 203, d0 208 and da 218. An empty expectation
// means that there is nothing to send, as for an empty chat text or increments that are all zero.
TEST(RequestBuilderTest, MessagesMatchHandWrittenBytes) {
    // In message 208 each record is a 32-bit mask followed by its non-zero increments as 16-bit
    // values. Increments one to five use bits 21, 20, 19, 18 and 15, so the first and fifth
    // together give 00208000.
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

// ----- checks of the client's request operations -----

namespace {

class FlaggedActivePrototype : public ActivePrototype {
public:
    FlaggedActivePrototype(std::int32_t id, std::uint32_t flags) {
        SetId(id);
        SetFlags(flags);
    }
};

// An accepted walk returns the clock's time and a refused one returns 0, so this must not be zero.
constexpr std::int32_t kNow = 123456;

class WalkRequestTest : public ::testing::Test {
protected:
    // The entity services are shared by the process, hence they are cleared both before and after
    // each test.
    void SetUp() override {
        SetEntityServices({});
        client.worldManager->Init();
        client.SetClientClock([] { return kNow; });
    }
    void TearDown() override { SetEntityServices({}); }

    // The raw pointer is taken before ownership moves to the world, which then supplies the index
    // that the id is built from. The returned reference stays usable because the entity itself is
    // not moved.
    TestActive& Add(std::uint32_t type, std::uint32_t prototypeFlags = 0) {
        prototypes.emplace_back(static_cast<std::int32_t>(prototypes.size() + 1), prototypeFlags);
        auto entity = std::make_unique<TestActive>(type);
        TestActive* raw = entity.get();
        raw->SetPrototype(&prototypes.back());
        raw->SetId(client.worldManager->entities.Add(std::move(entity)) | World::kActiveIdBit);
        return *raw;
    }
    // Links by id in the child's slot only; the holder is not told.
    static void Hold(Active& child, const Entity& holder) {
        SlotRecord slot;
        slot.holder = holder.GetId();
        child.SetSlot(slot);
    }

    Client client;
    // Entities keep pointers to these prototypes, and a list does not move its elements as it
    // grows, which a vector would.
    std::list<FlaggedActivePrototype> prototypes;
};

// The first row meets all conditions and each further row breaks one of them. Both kinds of walk
// must agree on the result.
TEST_F(WalkRequestTest, OnlyAFreeMobileRobotWithTheHeroInsideMayWalk) {
    const struct {
        const char* name;
        bool heroInRobot;
        bool robotIsRobot;
        bool robotInLocation;
        std::uint32_t robotFlags;
        std::int32_t result;
    } cases[] = {
        {"free robot", true, true, false, 0, kNow},
        {"hero on foot", false, true, false, 0, 0},
        {"held by something else than a robot", true, false, false, 0, 0},
        {"robot in a hangar", true, true, true, 0, 0},
        {"immobile robot", true, true, false, 0x400, 0},
    };
    // Entities from earlier rows stay in the world; the hero id set below decides which pair
    // counts.
    for (const auto& c : cases) {
        TestActive& hero = Add(class_code::kHero);
        TestActive& robot = Add(c.robotIsRobot ? class_code::kRobot : class_code::kItem, c.robotFlags);
        if (c.heroInRobot) {
            Hold(hero, robot);
        }
        if (c.robotInLocation) {
            Hold(robot, Add(class_code::kLocation));
        }
        client.player.heroEntityId = hero.GetId();
        EXPECT_EQ(client.SendRobotWalkTo(3, 4), c.result) << c.name;
        EXPECT_EQ(client.SendRobotWalkDirection(kKeyboardMoveOffset), c.result) << c.name;
    }
}

TEST_F(WalkRequestTest, NoWalkWithoutAHero) {
    client.player.heroEntityId = 0;
    EXPECT_EQ(client.SendRobotWalkTo(3, 4), 0);
}

// Addressee 0 means the selected robot whatever the flag says. Otherwise a server id passes
// through unchanged, and a local id must belong to a robot that has a server id: the hero is
// refused although it has 901.
TEST_F(WalkRequestTest, ChatAddresseesAreServerIdsOrRobotsWithOne) {
    TestActive& robot = Add(class_code::kRobot);
    robot.SetServerId(900);
    TestActive& hero = Add(class_code::kHero);
    hero.SetServerId(901);
    TestActive& unnamed = Add(class_code::kRobot);
    // The interface's selection, as a click on the robot leaves it.
    client.GetInterface().selectedObjectId = robot.GetId();
    const auto id = [](const Entity& entity) { return static_cast<std::int32_t>(entity.GetId()); };
    const struct {
        const char* name;
        std::int32_t addressee;
        bool isServerId;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"server id as given", 77, true, 77u},
        {"local robot", id(robot), false, 900u},
        {"selected robot", 0, false, 900u},
        {"selection ignores the flag", 0, true, 900u},
        {"not a robot", id(hero), false, std::nullopt},
        {"robot without server id", id(unnamed), false, std::nullopt},
        {"nobody", -1, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client.GetChatAddressee(c.addressee, c.isServerId), c.expected) << c.name;
    }
    client.SetSeams(nullptr);
}

} // namespace
