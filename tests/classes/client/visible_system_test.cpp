/*
 * Checks what VisibleSystem makes of the render settings text: sizes scaled for the interface, a
 * bitmap that keeps labels apart, the default sky box and coloured chat lines. Each test creates
 * its own system and starts it through InitFromText, with an environment that differs only in
 * scale and quality. The chat test also installs callbacks with SetServices before it calls
 * FormatChatLine, since sender, dialog state and wording come from them.
 */
#include "classes/client/visible_system.h"

#include "tools/render_fixtures/render_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

// The generated settings file (its header states every value), read for a
// 200 x 100 window.
class VisibleSystemTest : public ::testing::Test {
protected:
    VisibleSystemEnvironment environment(float scale = 1.0f, bool lowest = false) {
        VisibleSystemEnvironment env;
        env.interfaceScale = scale;
        env.windowWidth = 200;
        env.windowHeight = 100;
        env.lowestQuality = lowest;
        return env;
    }

    const std::string text = render_fixtures::clientRenderSettings();
};

TEST_F(VisibleSystemTest, HeightsAndPixelSizesFollowTheInterfaceScale) {
    // A written pixel size loses its fraction before it is scaled and again afterwards: 40.7
    // becomes 40, and 40 x 1.5 gives 60, where 40.7 x 1.5 would give 61. Likewise 5.2 ends as 7,
    // from 5 x 1.5 = 7.5.
    const struct {
        float scale;
        float nameHeight;
        std::int32_t healthWidth;        // written 40.7
        std::int32_t healthHeight;       // written 5.2
        std::int32_t monsterSymbolWidth; // written 10
    } cases[] = {
        {1.0f, 10.0f, 40, 5, 10}, {1.5f, 15.0f, 60, 7, 15}, {0.01f, 0.1f, 1, 1, 1}, // raised to one pixel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        VisibleSystem system;
        ASSERT_TRUE(system.InitFromText(text, nullptr, environment(c.scale)));
        // Heights stay fractional and are not raised: 10 x 0.01 is kept as 0.1, while the pixel
        // sizes below stop at 1.
        EXPECT_FLOAT_EQ(system.settings.name.height, c.nameHeight);
        EXPECT_EQ(system.settings.healthBar.widthPixels, c.healthWidth);
        EXPECT_EQ(system.settings.healthBar.heightPixels, c.healthHeight);
        EXPECT_EQ(system.settings.mapSymbols[RenderSettingsRecord::kMapMonster].widthPixels, c.monsterSymbolWidth);
        EXPECT_FLOAT_EQ(system.settings.teleportation.boxHeight, 20.0f * c.scale);
    }
}

TEST_F(VisibleSystemTest, TheBitmapCoversTheWindowAboveTheLowestQuality) {
    VisibleSystem system;
    system.InitFromText(text, nullptr, environment());
    ASSERT_TRUE(system.GetLabelOccupancy().HasBitmap());
    // One bit for each pixel gives 20000 / 8 = 2500 bytes, and 8 are added, so 2508 in all.
    EXPECT_EQ(system.GetLabelOccupancy().SizeBytes(), 200u * 100u / 8u + 8u);
    // The arguments are passed by reference: from x 190 a width of 30 would reach 220, so the call
    // writes back 10.
    std::int32_t x = 190, y = 10, w = 30, h = 5;
    EXPECT_TRUE(system.ReserveScreenRect(x, y, w, h));
    EXPECT_EQ(w, 10) << "cut to the window's right edge";
    std::int32_t x2 = 190, y2 = 10, w2 = 30, h2 = 5;
    EXPECT_FALSE(system.ReserveScreenRect(x2, y2, w2, h2)) << "the same place is taken";
    system.GetLabelOccupancy().Clear();
    EXPECT_TRUE(system.ReserveScreenRect(x2, y2, w2, h2));
}

TEST_F(VisibleSystemTest, AtTheLowestQualityThereIsNoBitmapAndEveryLabelFits) {
    VisibleSystem system;
    system.InitFromText(text, nullptr, environment());
    system.InitFromText(text, nullptr, environment(1.0f, true));
    EXPECT_FALSE(system.GetLabelOccupancy().HasBitmap()) << "a second start at the lowest quality drops it";
    // The same rectangle is asked for twice; with a bitmap the second request would be refused.
    for (int i = 0; i < 2; ++i) {
        std::int32_t x = 5, y = 5, w = 10, h = 10;
        EXPECT_TRUE(system.ReserveScreenRect(x, y, w, h));
    }
}

TEST_F(VisibleSystemTest, ASecondStartGrowsTheListsAndAMissingFileKeepsTheStartValues) {
    VisibleSystem system;
    // A failed start returns false and must leave usable values behind, here the default outline
    // alpha and an empty list.
    EXPECT_FALSE(system.InitFromText("", nullptr, environment()));
    EXPECT_EQ(system.settings.outlineColour.a, RenderSettingsRecord::kDefaultOutline.a);
    EXPECT_TRUE(system.settings.uniqueModifierIds.empty());
    ASSERT_TRUE(system.InitFromText(text, nullptr, environment()));
    ASSERT_TRUE(system.InitFromText(text, nullptr, environment(2.0f)));
    // Lists are appended to, not replaced: the text supplies 2 ids, and two successful starts make
    // 4.
    EXPECT_EQ(system.settings.uniqueModifierIds.size(), 4u);
    EXPECT_EQ(system.settings.skyBox.skies.size(), 2u);
    EXPECT_FLOAT_EQ(system.settings.name.height, 20.0f) << "scaled once, from the file's value";
}

TEST_F(VisibleSystemTest, ItsSkyBoxIsTheDefaultWhileItLives) {
    {
        VisibleSystem system;
        system.InitFromText(text, nullptr, environment());
        // The addresses are compared because the default is the system's own settings member, not
        // a copy. It has to be withdrawn when the system is destroyed at the end of this block, or
        // the pointer would dangle.
        ASSERT_EQ(GetDefaultSkyBoxSettings(), &system.settings.skyBox);
        EXPECT_EQ(GetDefaultSkyBoxSettings()->farClip, 9000.0f);
    }
    EXPECT_EQ(GetDefaultSkyBoxSettings(), nullptr);
}

// --- chat lines

struct ChatCase {
    const char* name;
    ChatMessage message;
    std::optional<ChatSender> sender;
    bool tradeOpen;
    const char* expected;
};

ChatSender sender(const char* name, bool owned, bool party, bool differs) {
    ChatSender s;
    s.name = name;
    s.prototypeName = "Walker";
    s.ownedByPlayer = owned;
    s.inPlayerParty = party;
    s.colourDiffersOrUnknown = differs;
    return s;
}

// The two texts differ so that the output tells which one was used: type 0 gives "hello", type 5
// gives "offer" with the name from senderName.
ChatMessage message(std::int32_t type, std::uint8_t channel, std::int32_t senderId, bool received = false) {
    ChatMessage m;
    m.type = type;
    m.channel = channel;
    m.senderId = senderId;
    m.text = "hello";
    m.secondText = "offer";
    m.senderName = "Bob";
    m.received = received;
    return m;
}

// Styles: My 10, Party 20, Team 30, Common 40, Private 50 (red); the
// separator is blue; channel n is red n.
TEST_F(VisibleSystemTest, FormatChatLineColoursSenderSeparatorAndText) {
    // For type 0 the sender picks the style: owned gives 10 even if the party flag is set too,
    // party gives 20, otherwise differing colours give 40 and equal ones 30. For type 5 the
    // channel matters: 4, or 3 while the trade dialog is open, gives 50 with the "from" or "to"
    // wording.
    const ChatCase cases[] = {
        {"own robot", message(0, 2, 7), sender("Pilot", true, true, false), false,
         R"(\c<10 0 0>Pilot\b\c<0 0 255>> \b\c<2 0 0>hello\b)"},
        {"party", message(0, 2, 7), sender("Pilot", false, true, false), false,
         R"(\c<20 0 0>Pilot\b\c<0 0 255>> \b\c<2 0 0>hello\b)"},
        {"other colours", message(0, 2, 7), sender("Pilot", false, false, true), false,
         R"(\c<40 0 0>Pilot\b\c<0 0 255>> \b\c<2 0 0>hello\b)"},
        {"same colours", message(0, 2, 7), sender("Pilot", false, false, false), false,
         R"(\c<30 0 0>Pilot\b\c<0 0 255>> \b\c<2 0 0>hello\b)"},
        {"no own name", message(0, 2, 7), sender("", false, false, false), false,
         R"(\c<30 0 0>Walker\b\c<0 0 255>> \b\c<2 0 0>hello\b)"},
        {"unknown sender", message(0, 2, 7), std::nullopt, false, R"(\c<0 0 255>> \b\c<2 0 0>hello\b)"},
        {"no sender id", message(0, 2, 0), sender("Pilot", true, false, false), false,
         R"(\c<0 0 255>> \b\c<2 0 0>hello\b)"},
        {"notice on channel 1", message(5, 1, 0), std::nullopt, true,
         R"(\c<40 0 0>Bob\b\c<0 0 255>> \b\c<1 0 0>offer\b)"},
        {"trade channel, not trading", message(5, 3, 9), std::nullopt, false,
         R"(\c<40 0 0>Bob\b\c<0 0 255>> \b\c<3 0 0>offer\b)"},
        {"trade channel while trading, received", message(5, 3, 9, true), std::nullopt, true,
         R"(\c<50 0 0>from Bob\b\c<0 0 255>> \b\c<3 0 0>offer\b)"},
        {"private, sent", message(5, 4, 9), std::nullopt, false,
         R"(\c<50 0 0>to Bob %d\b\c<0 0 255>> \b\c<4 0 0>offer\b)"},
        {"no sender id: neither name nor text", message(5, 4, 0), std::nullopt, false, R"(\c<0 0 255>> \b\c<4 0 0>\b)"},
        {"a channel without a colour", message(0, 0, 0), std::nullopt, false, R"(\c<0 0 255>> \b\c<0 0 0>hello\b)"},
    };
    for (const ChatCase& c : cases) {
        SCOPED_TRACE(c.name);
        VisibleSystem system;
        system.InitFromText(text, nullptr, environment());
        VisibleSystemServices services;
        // The id is checked only if the lookup is used. The row with sender id 0 supplies a sender
        // all the same, and its expected line still has no name.
        services.findChatSender = [&c](std::int32_t id) {
            EXPECT_EQ(id, c.message.senderId);
            return c.sender;
        };
        services.isDialogOpen = [&c](const char* dialog) { return std::string(dialog) == "Trade" && c.tradeOpen; };
        // The sent text carries printf directives that must come out as they are.
        services.getText = [](const char* key) {
            return std::string(key) == "chat_my_receive_message" ? std::string("from %s") : std::string("to %s %d");
        };
        system.SetServices(services);
        // The opening bracket shows that the line is appended and that existing text stays.
        std::string out = "[";
        system.FormatChatLine(c.message, out);
        EXPECT_EQ(out, std::string("[") + c.expected);
    }
}

} // namespace
