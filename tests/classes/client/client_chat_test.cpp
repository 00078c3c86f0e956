/*
 * Feeds hand-built chat messages to a client and checks which lines reach the chat box and what
 * else changes with them. Notice and WriteHeader write the bytes, Lines dispatches them and
 * returns only the newly shown texts, and the tests compare these with the localised texts SetUp
 * installs. Beyond the lines, the tests look at party marks, desktop notices, game rules, premium
 * time and the console commands a notice may run. Field order in the streams matters throughout,
 * since a message is nothing but its values written one after another.
 */
#include "classes/common/command_buffer.h"
#include "classes/entities/robot.h"
#include "classes/entities/var_id.h"
#include "classes/platforms/desktop_notice.h"
#include "tests/classes/client/server_update_fixture.h"

#include <gtest/gtest.h>

#include <optional>

using server_update_fixture::ServerUpdateTest;
using server_update_fixture::UpdateActive;
using server_update_fixture::UpdateHero;

namespace {

// Both ids are registered as robots in SetUp. The tests use 99 and 77 as ids that belong to
// nobody, so keep those free when adding entities.
constexpr std::int32_t kSenderId = 10;
constexpr std::int32_t kRaiderId = 20;
constexpr std::uint8_t kChannel = 7;

// Writes the part shared by all chat messages. The caller must go on with the bit that tells
// whether variables follow, then the body that belongs to the type.
void WriteHeader(NetBitStream& s, std::int32_t sender, std::uint8_t type, std::uint8_t channel) {
    s.WriteUInt8(MsgChatMessage);
    s.WriteInt32(sender);
    s.WriteUInt8(type);
    s.WriteUInt8(channel);
}

// A result notice with no variables.
NetBitStream Notice(std::uint8_t code, std::uint8_t flag, std::int32_t a, std::int32_t b, const std::string& name,
                    std::int32_t sender = kSenderId) {
    NetBitStream s;
    WriteHeader(s, sender, ChatMessage::kResultNotice, kChannel);
    // A false bit means the body starts at once. A true bit would have to be followed by a count
    // and that many id and value pairs, as the test of expanded lines writes them.
    s.WriteBit(false);
    s.WriteUInt8(code);
    s.WriteUInt8(flag);
    s.WriteInt32(a);
    s.WriteInt32(b);
    s.WriteString(name);
    return s;
}

class ChatTest : public ServerUpdateTest {
protected:
    void SetUp() override {
        ServerUpdateTest::SetUp();
        LocalizationTable& texts = client.GetLocalization();
        // A case can only expect a text whose key is listed here. The entry "%s%n%d" deliberately
        // holds more conversions than its notice has values for.
        const std::pair<const char*, const char*> fixture[] = {
            {"chat_no_money", "No money"},
            {"chat_extract_resources", "Got %d of %d"},
            {"chat_robot_damage_from_unknown", "Hit for %d"},
            {"chat_robot_damage_itself", "Self %d"},
            {"chat_robot_damage_from_you", "You hit %s for %d"},
            {"chat_robot_damage_to_you", "%s hit you for %d"},
            {"notification_chat_robot_damage_to_you", "Under attack"},
            {"chat_robot_death", "%s died"},
            {"chat_monster_death", "%s fell"},
            {"chat_clan_invite", "%s invites you to a clan"},
            {"chat_trade_you_not_join_timeout", "%s: trade expired"},
            {"chat_party_you_not_join_timeout", "%s: party expired"},
            {"chat_ban", "Banned %dd %dh %dm: %s"},
            {"chat_buy_premium", "Premium %d days %d hours"},
            {"chat_game_settings_x_exp_up", "Experience x%d"},
            {"chat_game_settings_x_exp_down", "Experience down x%d"},
            {"chat_game_settings_full_params_enable", "Full on"},
            {"chat_game_settings_full_params_disable", "Full off"},
            {"chat_lock_next_send_cmd", "Wait %.1f s"},
            {"chat_he_offline", "%s%n%d"},
            {"chat_new_quest", "New quest"},
            {"chat_teleport_open", "%s opens in %d"},
            {"chat_party_join", "%s joined"},
            {"chat_my_receive_message", "from %s"},
        };
        for (const auto& [key, text] : fixture) {
            texts.Set(key, text);
        }
        // The sender of the players' lines is a real robot: the chat reads its
        // colour.
        Register(std::make_unique<Robot>(), kSenderId).SetName("Sender");
        // Register takes over the robot and returns a reference to it, so this pointer only
        // borrows the entity.
        raider = &Register(std::make_unique<Robot>(), kRaiderId);
        raider->SetName("Raider");
    }

    // The notice lines of one message.
    std::vector<std::string> Lines(const NetBitStream& message) {
        // Remembering the count before dispatching separates the new lines from those of earlier
        // messages. It stays in a member so that a test can afterwards fetch the same lines with
        // their channel and sender.
        first = client.gameInterface.chatBox.lines.size();
        Dispatch(message);
        return ShownChatTexts(client.gameInterface, first);
    }
    // The chat box's first line of the last Lines.
    std::size_t first = 0;

    Robot* raider = nullptr;
};

// One row of the notice table: the values to send and the line they should give. An empty string
// and no value differ here: "" expects a line without text, while std::nullopt expects the chat
// box to gain nothing.
struct NoticeCase {
    const char* name;
    std::uint8_t code;
    std::uint8_t flag;
    std::int32_t a;
    std::int32_t b;
    const char* received;
    std::optional<std::string> line; // none: no line at all
};

TEST_F(ChatTest, ResultNoticesFormatTheirTextsAndApplyTheirEffects) {
    // The numbers show how values are split: 1501 minutes are 1440 + 60 + 1, so 1d 1h 1m; 50 hours
    // are 2 * 24 + 2; 2500 is shown as 2.5 seconds. For damage, the flag turns the direction: with
    // 0 the entity in A was hit, with 1 it is the attacker. In the last row only "%s" has a value,
    // so "%n" and "%d" must stay in the line as plain text.
    const NoticeCase cases[] = {
        {"plain key", 1, 0, 0, 0, "", "No money"},
        {"A and B", 21, 0, 3, 7, "", "Got 3 of 7"},
        {"damage from nobody", 14, 0, 0, 40, "", "Hit for 40"},
        {"damage by the player", 14, 0, kRaiderId, 40, "", "You hit Raider for 40"},
        {"damage to the sender itself", 14, 1, kSenderId, 40, "", "Self 40"},
        {"damage from an unknown robot", 14, 1, 99, 40, "", std::nullopt},
        {"death of a robot", 13, 1, kRaiderId, 0, "", "Raider died"},
        {"death of nobody", 13, 1, 0, 0, "", std::nullopt},
        // Invitations reach the game screen's invitation panel (its own tests).
        {"clan invitation", 29, 0, 2, 0, "Bob", "Bob invites you to a clan"},
        {"invitation of no kind", 29, 0, 6, 0, "Bob", ""},
        {"trade timeout", 34, 0, 1, 0, "Bob", "Bob: trade expired"},
        {"clan timeout", 34, 0, 2, 0, "Bob", "Bob: party expired"},
        {"repeated confirmation", 41, 0, 3, 0, "", std::nullopt},
        {"other confirmation", 41, 0, 5, 0, "", ""},
        {"ban of 1501 minutes", 97, 0, 1501, 0, "spam", "Banned 1d 1h 1m: spam"},
        {"premium of 50 hours", 127, 0, 50, 0, "", "Premium 2 days 2 hours"},
        {"lock in seconds", 130, 0, 2500, 0, "", "Wait 2.5 s"},
        {"name and A", 121, 0, 9, 0, "Gate", "Gate opens in 9"},
        // The quests button it flashes is the game screen's (its own tests).
        {"new quest", 22, 0, 0, 0, "", "New quest"},
        {"unlisted code", 58, 0, 0, 0, "", "message not found '58'"},
        {"conversions the code does not supply", 27, 0, 0, 0, "Bob", "Bob%n%d"},
    };
    AddPlayer();
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = Lines(Notice(c.code, c.flag, c.a, c.b, c.received));
        if (c.line) {
            // This has to be an ASSERT: the next statement takes the front of the shown lines,
            // which would be undefined if there were none.
            ASSERT_EQ(lines, std::vector<std::string>{*c.line});
            const ShownChatLine shown = ShownChat(client.gameInterface, first).front();
            EXPECT_EQ(shown.channel, kChannel);
            EXPECT_EQ(shown.sender, "") << "a notice names nobody";
        } else {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_TRUE(client.packetQueue.empty());
    }
}

// The party's robots carry the party mark: a join marks the player's robot
// and the newcomer, a leave takes it from the one who left.
TEST_F(ChatTest, APartyJoinMarksBothRobotsAndALeaveUnmarksTheOneWhoLeft) {
    // The player's robot is found by way of the hero: heroEntityId names the hero, and the holder
    // of its slot is the robot. Without the slot record the join would have no robot of the
    // player's to mark.
    UpdateHero& hero = Register(std::make_unique<UpdateHero>(), 1);
    Robot& own = Register(std::make_unique<Robot>(), 2);
    SlotRecord slot;
    slot.holder = own.GetId();
    hero.SetSlot(slot);
    client.player.heroEntityId = hero.GetId();

    EXPECT_EQ(Lines(Notice(42, 0, kRaiderId, 0, "Bob")), std::vector<std::string>{"Bob joined"});
    EXPECT_TRUE(own.GetHideFlag());
    EXPECT_TRUE(raider->GetHideFlag());
    // Relies on the join above having set both marks. Only the robot named in A loses its mark, so
    // the player's own stays set.
    Lines(Notice(46, 0, kRaiderId, 0, "Bob"));
    EXPECT_TRUE(own.GetHideFlag());
    EXPECT_FALSE(raider->GetHideFlag());
}

// Varies one factor at a time around a hit of 300 at level 95, which a plain robot's attack does
// not get shown. A larger hit of 600, a pilotable attacker or a hero of level 60 each bring the
// line back, while 99 is still too small at level 60. The exact limits are not pinned down, only
// that they lie between these values.
TEST_F(ChatTest, DamageToTheHeroIsFilteredOnlyForSmallHitsOfNonPilotableAttackers) {
    UpdateHero& hero = AddPlayer();
    hero.level = 95.0f;
    UpdateActive& pilot = AddActive(class_code::kRobot, 30, prototype_flag::kPilotable);
    pilot.SetName("Pilot");
    client.GetOptions().systemNotifications = true;
    std::vector<std::string> notices;
    // The handler writes into a local vector, so the previous one must be put back before the test
    // ends; otherwise a later notice would write into a destroyed object.
    const DesktopNoticeHandler previous = SetDesktopNoticeHandler(
        [&notices](const std::string& title, const std::string& text) { notices.push_back(title + " " + text); });
    // A window behind others: notices show.
    NotifyWindow window;
    window.hasView = [] { return true; };
    SetNotifyWindow(window);

    EXPECT_TRUE(Lines(Notice(14, 1, kRaiderId, 300, "")).empty());
    // A filtered hit must not raise a desktop notice either. The vector is not cleared afterwards,
    // so the next check also proves that the hit of 600 raised exactly one.
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Lines(Notice(14, 1, kRaiderId, 600, "")), std::vector<std::string>{"Raider hit you for 600"});
    EXPECT_EQ(notices, std::vector<std::string>{"Under attack \u00abRaider\u00bb"});
    EXPECT_EQ(Lines(Notice(14, 1, 30, 300, "")), std::vector<std::string>{"Pilot hit you for 300"});
    hero.level = 60.0f;
    EXPECT_EQ(Lines(Notice(14, 1, kRaiderId, 300, "")), std::vector<std::string>{"Raider hit you for 300"});
    EXPECT_TRUE(Lines(Notice(14, 1, kRaiderId, 99, "")).empty());

    SetDesktopNoticeHandler(previous);
    SetNotifyWindow({});
    client.GetOptions().systemNotifications = false;
}

TEST_F(ChatTest, OnlyAWhisperReceivedOnThePrivateChannelReachesTheDesktopAndOnlyWhenAsked) {
    client.GetLocalization().Set("notification_chat_receive_private", "Message from %s");
    std::vector<std::string> notices;
    const DesktopNoticeHandler previous = SetDesktopNoticeHandler(
        [&notices](const std::string& title, const std::string& text) { notices.push_back(title + ": " + text); });
    NotifyWindow window;
    window.hasView = [] { return true; };
    SetNotifyWindow(window);
    // The first row meets every condition, and each later row breaks just one of them: the option,
    // the direction, the sender's name or the channel. A new condition needs a row of its own that
    // differs from the first in nothing else.
    const struct {
        const char* name;
        bool option;
        bool received;
        const char* sender;
        std::uint8_t channel;
        bool notified;
    } cases[] = {
        {"received whisper", true, true, "Eve", 4, true},           {"the option off", false, true, "Eve", 4, false},
        {"the player's own whisper", true, false, "Eve", 4, false}, {"no sender name", true, true, "", 4, false},
        {"another channel", true, true, "Eve", 2, false},
    };
    for (const auto& c : cases) {
        notices.clear();
        client.GetOptions().systemNotifications = c.option;
        NetBitStream whisper;
        WriteHeader(whisper, kSenderId, ChatMessage::kPrivate, c.channel);
        whisper.WriteBit(false);
        whisper.WriteString("meet me");
        whisper.WriteString(c.sender);
        // The direction comes last in a whisper, after the text and the name: 1 for one the player
        // received, 0 for one the player sent.
        whisper.WriteUInt8(c.received ? 1 : 0);
        // The line is kept either way.
        EXPECT_EQ(Lines(whisper), std::vector<std::string>{"meet me"}) << c.name;
        EXPECT_EQ(notices,
                  c.notified ? std::vector<std::string>{"Message from Eve: meet me"} : std::vector<std::string>{})
            << c.name;
    }
    SetDesktopNoticeHandler(previous);
    SetNotifyWindow({});
    client.GetOptions().systemNotifications = false;
}

// The steps build on each other, because each notice is compared with the rule the one before left
// behind. From 1, a multiplier of 1 changes nothing, 3 reads as a rise and 2 then reads as a drop.
// Silent here means a line with empty text, not a missing line. For code 129 any non-zero value
// counts as on, so 7 leaves the enabled rule as it is.
TEST_F(ChatTest, GameRuleNoticesChangeTheRulesAndStaySilentWhenNothingChanges) {
    GameEntrySettings& rules = client.worldManager->rules;
    rules.expMultiplier = 1;
    rules.fullParams = true;
    EXPECT_EQ(Lines(Notice(128, 0, 1, 0, "")), std::vector<std::string>{""});
    EXPECT_EQ(rules.expMultiplier, 1);
    EXPECT_EQ(Lines(Notice(128, 0, 3, 0, "")), std::vector<std::string>{"Experience x3"});
    EXPECT_EQ(rules.expMultiplier, 3);
    EXPECT_EQ(Lines(Notice(128, 0, 2, 0, "")), std::vector<std::string>{"Experience down x2"});
    EXPECT_EQ(Lines(Notice(129, 0, 7, 0, "")), std::vector<std::string>{""});
    EXPECT_EQ(Lines(Notice(129, 0, 0, 0, "")), std::vector<std::string>{"Full off"});
    EXPECT_FALSE(rules.fullParams);
}

TEST_F(ChatTest, PremiumNoticeAddsTheHoursAsMinutesWithoutOverflow) {
    UpdateHero& hero = AddPlayer();
    Lines(Notice(127, 0, 50, 0, ""));
    EXPECT_EQ(hero.GetPremiumMinutes(), 3000);
    // 0x7FFFFFFF hours times 60 does not fit into 32 bits, and 3000 minutes are already there. The
    // total has to stop at the largest value instead of wrapping to a negative one.
    Lines(Notice(127, 0, 0x7FFFFFFF, 0, ""));
    EXPECT_EQ(hero.GetPremiumMinutes(), 0x7FFFFFFF);
}

class ServerCommandNoticeTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        for (const char* name : {"ui", "quit", "game_clip"}) {
            client.RegisterConsoleCommand(name, [this, name] {
                ran.push_back(std::string(name) + ":" + cmd_Args());
                if (std::string(name) == "game_clip") {
                    // A clip hands its script's command text back to the buffer.
                    cmd_QueueText("quit;ui back;");
                }
            });
        }
    }
    std::string RunLogged(const NetBitStream& message) {
        // Capturing starts before the dispatch so that a refusal is caught whether it is logged
        // while the notice is read or while the queue runs. The queue has to be run here, or the
        // commands would not have reached ran when the test looks.
        testing::internal::CaptureStderr();
        lines = Lines(message);
        cmd_ExecuteQueued();
        return testing::internal::GetCapturedStderr();
    }

    std::vector<std::string> ran;
    std::vector<std::string> lines;
};

TEST_F(ServerCommandNoticeTest, RunsOnlyAllowedCommandsAndAddsNoLine) {
    // The semicolon separates two commands. Refusing the second must not take the first with it,
    // and the refusal shows up in the log only, not in the chat.
    const std::string log = RunLogged(Notice(131, 0, 0, 0, "ui open X;quit"));
    EXPECT_EQ(ran, std::vector<std::string>{"ui:open X"});
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(log.find("\"quit\" is not allowed"), std::string::npos) << log;
}

TEST_F(ServerCommandNoticeTest, AScriptedClipsCommandTextIsFilteredToo) {
    const std::string log = RunLogged(Notice(131, 0, 0, 0, "game_clip intro"));
    // The clip's handler queues "quit;ui back;" while it runs itself. The restriction must carry
    // over to that text although it did not come in the notice: "quit" is dropped, and "ui back"
    // after it still runs.
    EXPECT_EQ(ran, (std::vector<std::string>{"game_clip:intro", "ui:back"}));
    EXPECT_NE(log.find("\"quit\" is not allowed"), std::string::npos) << log;
}

TEST_F(ChatTest, ChatAndPrivateLinesAreExpandedWithTheirOwnVariables) {
    client.GetLocalization().Set("greeting", "hello");
    NetBitStream line;
    WriteHeader(line, kSenderId, ChatMessage::kLine, 2);
    // Announces variables: a count of 1, then the id computed from "gold" and its value 25. The
    // text then turns "{greeting}" into the localised word and "[gold]" into 25.
    line.WriteBit(true);
    line.WriteInt32(1);
    line.WriteInt32(static_cast<std::int32_t>(ComputeVarId("gold")));
    line.WriteInt32(25);
    line.WriteString("{greeting} [gold]");
    Dispatch(line);
    std::vector<ShownChatLine> shown = ShownChat(client.gameInterface);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "hello 25");
    EXPECT_EQ(shown[0].channel, 2);
    EXPECT_EQ(shown[0].sender, "Sender") << "a player's line shows its sender";

    NetBitStream whisper;
    WriteHeader(whisper, kSenderId, ChatMessage::kPrivate, 4);
    whisper.WriteBit(false);
    whisper.WriteString("psst {greeting}");
    // The name written in the whisper wins over the name of the robot in the header, which is
    // "Sender". The line shows it through the text "from %s".
    whisper.WriteString("Eve");
    whisper.WriteUInt8(1);
    Dispatch(whisper);
    // Without a start index all lines since the beginning are returned, so the whisper is the
    // second one.
    shown = ShownChat(client.gameInterface);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "psst hello");
    EXPECT_EQ(shown[1].sender, "from Eve") << "a whisper received names its sender";
    EXPECT_EQ(shown[1].channel, 4);
}

// Each message has one defect: a sender that exists but is an effect, an id nobody holds, a type
// the chat does not know, and a body that ends too early. The first two are otherwise well-formed
// lines, so the sender alone must be the reason they are dropped.
TEST_F(ChatTest, MessagesFromNonActivesUnknownSendersOrCutShortAddNothing) {
    AddActive(class_code::kEffect, 50);
    NetBitStream notActive;
    WriteHeader(notActive, 50, ChatMessage::kLine, 2);
    notActive.WriteBit(false);
    notActive.WriteString("hi");
    EXPECT_TRUE(Lines(notActive).empty());

    NetBitStream unknown;
    WriteHeader(unknown, 77, ChatMessage::kLine, 2);
    unknown.WriteBit(false);
    unknown.WriteString("hi");
    EXPECT_TRUE(Lines(unknown).empty());

    NetBitStream otherType;
    WriteHeader(otherType, kSenderId, 9, 2);
    otherType.WriteBit(false);
    EXPECT_TRUE(Lines(otherType).empty());

    NetBitStream cut = Notice(1, 0, 0, 0, "");
    // Taking six bytes off the end cuts away the name and reaches into the number before it, so
    // the reader runs out of data after a complete header. A half-read notice must not show the
    // text of code 1.
    NetBitStream shortened(cut.GetData(), cut.GetNumberOfBytesUsed() - 6, true);
    EXPECT_TRUE(Lines(shortened).empty());
    EXPECT_TRUE(client.packetQueue.empty());
}

} // namespace
