// Chat lines and result notices from the server (message 106).
//
// Sections: the notice table's pieces (keys chosen by a value, quiet cases,
// effects); the table; the message handler; the notice builder.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/workfunctions/game/hud_invitations.h"
#include "classes/client/dialogsystem/workfunctions/game/menu_game.h"
#include "classes/client/dispatch_helpers.h"
#include "classes/client/game_messages.h"
#include "classes/common/checked_format.h"
#include "classes/common/command_buffer.h"
#include "classes/common/log_helper.h"
#include "classes/entities/active.h"
#include "classes/entities/hero.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/robot.h"
#include "classes/platforms/desktop_notice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace {

// Chat lines, private messages and notices that reach the chat are logged here, after they have
// been added to it.
constexpr const char* kDispatchLog = "logs/clientlog.txt";
// How many keys a value-chosen notice knows (values 0 to 5).
constexpr std::size_t kKeysByValue = 6;
// Code 41 with this value comes again and again; it asks nothing of the
// player.
constexpr std::int32_t kRepeatedConfirmValue = 3;
// The damage report's filter: the hero's level (parameter 32) above which
// small hits from non-pilotable attackers are not reported, and the damage
// below which a hit is small.
constexpr std::uint32_t kHeroLevelParam = param_id::kLevel;
// Both limits are exclusive: a hero of level 90 falls under the middle rule, and one of level 50
// is not filtered at all.
constexpr std::int32_t kHighLevel = 90;
constexpr std::int32_t kHighLevelSmallDamage = 500;
constexpr std::int32_t kMiddleLevel = 50;
constexpr std::int32_t kMiddleLevelSmallDamage = 100;
// Minutes of a day and an hour; hours of a day; milliseconds of a second.
constexpr std::int32_t kMinutesPerDay = 1440;
constexpr std::int32_t kMinutesPerHour = 60;
constexpr std::int32_t kHoursPerDay = 24;
// A double, so that dividing the milliseconds keeps the fraction: 1500 becomes 1.5, not 1.
constexpr double kMsPerSecond = 1000.0;
// The requirement record of founding a clan, whose level the notice shows.
constexpr std::size_t kClanRequirement = 1;

using dispatch_helpers::IsActive;
using dispatch_helpers::SizeOf;

// What the table's pieces see of one result notice.
struct NoticeContext {
    // Both references point at objects owned by the caller, so a context must not outlive the
    // handling of one notice.
    Client& client;
    const ChatMessage& received;
    // The entity of server id A, when there is one.
    Entity* other = nullptr;

    // What A and B mean depends on the notice code: A may be an entity's server id, an index into
    // a key list, a prototype, an amount or a length of time.
    std::int32_t A() const { return received.valueA; }
    std::int32_t B() const { return received.valueB; }
    // Compares server ids, not pointers, because the message stores its sender only as a signed
    // number. False when no entity was found for A.
    bool OtherIsSender() const {
        return other != nullptr && static_cast<std::int32_t>(other->GetId()) == received.senderId;
    }
};

// How the notice's text takes its values: what the key's text is given as
// its format's arguments.
enum class NoticeArgs : std::uint8_t {
    kNone,         // the text as it is
    kAB,           // A, B
    kOtherName,    // the display name of the entity of server id A
    kDamage,       // B, or that name and B
    kPrototypeOfA, // the display name of prototype A
    kBan,          // A minutes as days, hours, minutes; the name
    kClanLevel,    // the level founding a clan needs
    kA,            // A
    kNameA,        // the name, A
    kDaysHoursOfA, // A hours as days and hours
    kSecondsOfA,   // A milliseconds as seconds
};

using KeyChoice = const char* (*)(const NoticeContext&);
using QuietCase = bool (*)(const NoticeContext&);
using Effect = void (*)(const NoticeContext&);

// One row of the table. AddServerChatNotice uses the members in a fixed order: `quiet` first, then
// `choose` or `key`, the formatting, `effect`, and last `addsLine`. The rows use designated
// initializers, which must follow the declaration order here, so moving a member means rewriting
// the rows that name it.
struct NoticeRule {
    std::uint8_t code = 0;
    // The key, unless `choose` picks one (null: an empty notice).
    const char* key = nullptr;
    // Runs before `effect`, so it can compare the received value with the client state that the
    // effect is about to overwrite.
    KeyChoice choose = nullptr;
    NoticeArgs args = NoticeArgs::kNone;
    // The text is formatted once more with the received name.
    bool secondPass = false;
    // The server's side effects on the client.
    Effect effect = nullptr;
    // Cases that are consumed without a notice and without the effect.
    QuietCase quiet = nullptr;
    // When false, the notice is neither shown nor logged, and only its effect remains.
    bool addsLine = true;
};

// ----- keys chosen by a value -----

using ValueKeys = std::array<const char*, kKeysByValue>;

// The position in the list is the invitation kind that arrives as A: 0 party, 1 trade, 2 clan, 3
// clan piece, 4 clan union, 5 nation. kInvitedKeys has the same order and must keep it, since both
// are indexed by the same kind of value.
constexpr ValueKeys kInviteKeys = {"chat_party_invite",      "chat_trade_invite",      "chat_clan_invite",
                                   "chat_clan_piece_invite", "chat_clan_union_invite", "chat_nation_invite"};
constexpr ValueKeys kInvitedKeys = {"chat_party_invite_you",      "chat_trade_invite_you",
                                    "chat_clan_invite_you",       "chat_clan_piece_invite_you",
                                    "chat_clan_union_invite_you", "chat_nation_invite_you"};
// Only the trade entry has its own text; the other kinds share the party wording. kYouNotJoinKeys
// follows the same pattern.
constexpr ValueKeys kHeNotJoinKeys = {"chat_party_he_not_join_timeout", "chat_trade_he_not_join_timeout",
                                      "chat_party_he_not_join_timeout", "chat_party_he_not_join_timeout",
                                      "chat_party_he_not_join_timeout", "chat_party_he_not_join_timeout"};
constexpr ValueKeys kYouNotJoinKeys = {"chat_party_you_not_join_timeout", "chat_trade_you_not_join_timeout",
                                       "chat_party_you_not_join_timeout", "chat_party_you_not_join_timeout",
                                       "chat_party_you_not_join_timeout", "chat_party_you_not_join_timeout"};
// A null entry means the kind has no text for this refusal. A trade (1) or a nation (5) then gives
// an empty notice, not a missing-message text.
constexpr ValueKeys kNotLeaderKeys = {"chat_party_cant_invite_you_not_leader", nullptr,
                                      "chat_clan_cant_invite_you_not_leader",  "chat_clan_cant_invite_you_not_leader",
                                      "chat_clan_cant_invite_you_not_leader",  nullptr};
constexpr ValueKeys kAlreadyInKeys = {"chat_party_cant_invite_he_already_in",
                                      "chat_trade_cant_invite_he_already_in",
                                      "chat_clan_cant_invite_he_already_in",
                                      nullptr,
                                      nullptr,
                                      nullptr};
constexpr ValueKeys kNotInvitedKeys = {"chat_party_cant_confirm_you_not_invite",
                                       "chat_trade_cant_confirm_you_not_invite",
                                       "chat_clan_cant_confirm_you_not_invite",
                                       nullptr,
                                       nullptr,
                                       nullptr};
// Not indexed by invitation kind, unlike the lists above: here 0 is a clan piece, 1 a war and 2 a
// union.
constexpr ValueKeys kClanRelationKeys = {
    "chat_clan_make_piece", "chat_clan_declare_war", "chat_clan_make_union", nullptr, nullptr, nullptr};

// The list is a template argument, so each instantiation is a plain function that fits the
// `choose` pointer in the table. Values outside 0 to 5 give null, just as an empty entry does:
// with kNotLeaderKeys, A = 0 gives the party text, while A = 1 and A = 6 both give null.
template <const ValueKeys& Keys>
const char* KeyByA(const NoticeContext& c) {
    return c.A() >= 0 && static_cast<std::size_t>(c.A()) < Keys.size() ? Keys[static_cast<std::size_t>(c.A())]
                                                                       : nullptr;
}

const char* DeathKey(const NoticeContext& c) {
    return c.received.flag != 0 ? "chat_robot_death" : "chat_monster_death";
}

// The damage report's cases, in the order they are decided.
enum class DamageCase : std::uint8_t { kUnknownAttacker, kMissing, kItself, kFromYou, kFiltered, kToYou };

// With the hero at level 95, a hit of 300 is small because it is under 500. At level 60 the same
// hit is reported, and only damage under 100 is small. Without a player entity there is no level
// to judge by, so nothing counts as small.
bool IsSmallHitForHero(const NoticeContext& c) {
    const Entity* hero = c.client.gameInterface.GetPlayerEntity();
    if (hero == nullptr) {
        return false;
    }
    const auto level = static_cast<std::int32_t>(hero->GetParam(kHeroLevelParam));
    return (level > kHighLevel && c.B() < kHighLevelSmallDamage) ||
           (level > kMiddleLevel && c.B() < kMiddleLevelSmallDamage);
}

// Decides the case for the quiet check, the key and the desktop notice alike, so the three always
// agree on one report. It only reads the context and client state, and may be called repeatedly.
// The order of the tests matters, because each later test relies on the earlier ones having
// failed.
DamageCase ClassifyDamage(const NoticeContext& c) {
    // Must come before the null test: for A = 0 no entity is looked up, so `other` is null as
    // well, and the report would be dropped as kMissing instead of shown with an unknown attacker.
    if (c.A() == 0) {
        return DamageCase::kUnknownAttacker;
    }
    if (c.other == nullptr) {
        return DamageCase::kMissing;
    }
    if (c.OtherIsSender()) {
        return DamageCase::kItself;
    }
    // Decided before the filter, so damage reported with flag 0 is shown however small it is.
    if (c.received.flag == 0) {
        return DamageCase::kFromYou;
    }
    // An entity without a prototype counts as non-pilotable, so its small hits are filtered too.
    const EntityPrototype* prototype = c.other->GetPrototype();
    const bool pilotable = prototype != nullptr && prototype->HasFlag(prototype_flag::kPilotable);
    return !pilotable && IsSmallHitForHero(c) ? DamageCase::kFiltered : DamageCase::kToYou;
}

const char* DamageKey(const NoticeContext& c) {
    switch (ClassifyDamage(c)) {
    case DamageCase::kUnknownAttacker:
        return "chat_robot_damage_from_unknown";
    case DamageCase::kItself:
        return "chat_robot_damage_itself";
    case DamageCase::kFromYou:
        return "chat_robot_damage_from_you";
    // In practice this is kToYou: DamageIsQuiet has already consumed kMissing and kFiltered before
    // a key is asked for.
    default:
        return "chat_robot_damage_to_you";
    }
}

const char* TeleportCloseKey(const NoticeContext& c) {
    return c.A() != 0 ? "chat_teleport_close_open_from" : "chat_teleport_close";
}

// Compares A with the factor still stored in the rules, which SetExperienceFactor replaces
// afterwards. With a stored factor of 2, A = 3 gives the "up" text, A = 1 the "down" text, and A =
// 2 gives null, so a repeated setting is not announced as a change.
const char* ExperienceFactorKey(const NoticeContext& c) {
    const std::int32_t factor = c.client.worldManager->rules.expMultiplier;
    if (c.A() == factor) {
        return nullptr;
    }
    return c.A() > factor ? "chat_game_settings_x_exp_up" : "chat_game_settings_x_exp_down";
}

// Works like ExperienceFactorKey: the setting is announced only if it differs from the stored one,
// so this must run before SetFullParams.
const char* FullParamsKey(const NoticeContext& c) {
    const bool enable = c.A() != 0;
    if (enable == c.client.worldManager->rules.fullParams) {
        return nullptr;
    }
    return enable ? "chat_game_settings_full_params_enable" : "chat_game_settings_full_params_disable";
}

// ----- quiet cases -----

bool DeathIsQuiet(const NoticeContext& c) {
    // Also protects the formatting: the death text uses NoticeArgs::kOtherName, which dereferences
    // `other` without a test of its own.
    return c.A() == 0 || c.other == nullptr;
}

bool DamageIsQuiet(const NoticeContext& c) {
    const DamageCase kind = ClassifyDamage(c);
    return kind == DamageCase::kMissing || kind == DamageCase::kFiltered;
}

// A quiet case skips the effect as well, so with this value ClearInvitation does not run and a
// pending invitation stays as it is.
bool ConfirmIsQuiet(const NoticeContext& c) {
    return c.A() == kRepeatedConfirmValue;
}

// ----- effects -----

void NotifyDamageToYou(const NoticeContext& c) {
    // kToYou is reached only with an entity present, so `other` can be used below. Reports dealt
    // by the player, coming from the player itself or filtered out raise no desktop notice.
    if (ClassifyDamage(c) != DamageCase::kToYou || !c.client.GetOptions().systemNotifications) {
        return;
    }
    NotifyUser(c.client.GetText("notification_chat_robot_damage_to_you"),
               "\u00ab" + c.other->GetDisplayName() + "\u00bb");
}

void FlashQuestsButton(const NoticeContext& c) {
    // With the quest dialog already open there is no need to draw attention to its button.
    if (!c.client.dialogSystem->IsDialogOpen("Quests")) {
        MenuGameFlashQuests(c.client);
    }
}

// Uses the same list as the notice's text, so a query is opened only for a kind that also has a
// text. A value such as 6 opens nothing.
void ShowInvitation(const NoticeContext& c) {
    if (KeyByA<kInviteKeys>(c) != nullptr) {
        ShowInvitationQuery(c.A(), c.received.name);
    }
}

// Serves code 34 and code 41. Only the query of the kind given in A is cleared, so pending queries
// of the other kinds survive.
void ClearInvitation(const NoticeContext& c) {
    switch (c.A()) {
    case kInvitationParty:
        ClearPartyQuery();
        break;
    case kInvitationTrade:
        ClearTradeQuery();
        break;
    case kInvitationClan:
        ClearClanQuery();
        break;
    case kInvitationNation:
        ClearNationQuery();
        break;
    default:
        break;
    }
    // Stops for values without a case above too, since this line follows the switch and not a
    // single case.
    HudStopInvitationFlash();
}

// Entities that are not robots are left alone, so callers may pass whatever entity the notice
// names.
void SetPartyMark(Entity* entity, bool on) {
    if (Robot* robot = AsRobot(entity)) {
        robot->SetHideFlag(on);
    }
}

// Marks both sides: the client's own holder and the entity that A names. When someone else leaves,
// MarkPartyLeft takes the mark only from that entity, so the own mark and those of the remaining
// members stay.
void MarkPartyJoined(const NoticeContext& c) {
    SetPartyMark(c.client.gameInterface.GetHolder(), true);
    SetPartyMark(c.other, true);
}

void MarkPartyLeft(const NoticeContext& c) {
    SetPartyMark(c.other, false);
}

// Used when the player leaves, is expelled or the party is destroyed. No single entity is named
// then, so the marks are cleared for the whole world.
void ClearPartyMarks(const NoticeContext&) {
    ClearWorldEntityMarks();
}

void AddPremiumTime(const NoticeContext& c) {
    Entity* hero = c.client.gameInterface.GetPlayerEntity();
    // The kind test is what makes the static_cast to Hero below valid. For a missing player entity
    // or one of another kind, the notice is still shown but no time is added.
    if (hero == nullptr || !class_code::IsKindOf(hero->GetType(), class_code::kHero)) {
        return;
    }
    // A is in hours and is multiplied in 64 bits, because the product can exceed 32 bits:
    // 40,000,000 hours are 2,400,000,000 minutes, above the limit of 2,147,483,647. The clamp then
    // brings it to that limit instead of letting it wrap to a negative time.
    const std::int64_t minutes = static_cast<std::int64_t>(c.A()) * kMinutesPerHour;
    static_cast<Hero*>(hero)->AddPremiumTime(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        minutes, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

void SetExperienceFactor(const NoticeContext& c) {
    c.client.worldManager->rules.expMultiplier = static_cast<std::uint8_t>(c.A());
}

void SetFullParams(const NoticeContext& c) {
    c.client.worldManager->rules.fullParams = c.A() != 0;
}

// For code 131 the name field carries command text, not a name. The handler has already expanded
// its variables by the time it is run.
void RunServerCommands(const NoticeContext& c) {
    cmd_ExecuteServerText(c.received.name);
}

// ----- the table -----

constexpr NoticeRule Text(std::uint8_t code, const char* key) {
    return NoticeRule{.code = code, .key = key};
}

// For texts that contain the received name. NoticeArgs stays kNone, so the first formatting step
// returns the text unchanged and the second pass is the one that fills in the name.
constexpr NoticeRule Named(std::uint8_t code, const char* key) {
    return NoticeRule{.code = code, .key = key, .secondPass = true};
}

// Searched by code, so the rows need not be in order or without gaps; 58, 107 and 117 have no row.
// A row with `args` kOtherName needs a quiet case that rules out a missing entity. Where both
// `choose` and an effect depend on the same setting, as in 128 and 129, the choice sees the old
// value and the effect stores the new one.
constexpr NoticeRule kNoticeRules[] = {
    Text(1, "chat_no_money"),
    Text(2, "chat_not_enough_jets"),
    Text(3, "chat_robot_buy_need_money"),
    Text(4, "chat_robot_store_need_space"),
    Text(5, "chat_robot_buy_low_level"),
    Text(6, "chat_shot_near"),
    Text(7, "chat_shot_far"),
    Text(8, "chat_shot_havnt_energy"),
    Text(9, "chat_shot_havnt_bullets"),
    Text(10, "chat_shot_missed"),
    Text(11, "chat_shot_from_safe_zone"),
    Text(12, "chat_shot_to_safe_zone"),
    {.code = 13, .choose = DeathKey, .args = NoticeArgs::kOtherName, .quiet = DeathIsQuiet},
    {.code = 14, .choose = DamageKey, .args = NoticeArgs::kDamage, .effect = NotifyDamageToYou, .quiet = DamageIsQuiet},
    Text(15, "chat_teleport_from_no_teleport_zone"),
    Text(16, "chat_item_need_energy"),
    Text(17, "chat_teleport_interrupted"),
    Text(18, "chat_extract_empty"),
    Text(19, "chat_extract_need_energy"),
    Text(20, "chat_extract_interrupted"),
    {.code = 21, .key = "chat_extract_resources", .args = NoticeArgs::kAB},
    {.code = 22, .key = "chat_new_quest", .effect = FlashQuestsButton},
    Text(23, "chat_quest_complete"),
    Text(24, "chat_quest_cancel_reject"),
    Text(25, "chat_item_level_low"),
    Text(26, "chat_item_wrong_case"),
    Named(27, "chat_he_offline"),
    Named(28, "chat_wrong_nick"),
    {.code = 29, .choose = KeyByA<kInviteKeys>, .secondPass = true, .effect = ShowInvitation},
    {.code = 30, .choose = KeyByA<kInvitedKeys>, .secondPass = true},
    Named(31, "chat_party_he_not_join"),
    Named(32, "chat_party_you_not_join"),
    {.code = 33, .choose = KeyByA<kHeNotJoinKeys>, .secondPass = true},
    {.code = 34, .choose = KeyByA<kYouNotJoinKeys>, .secondPass = true, .effect = ClearInvitation},
    Named(35, "chat_party_cant_invite_wait_you_confirm"),
    Named(36, "chat_party_cant_invite_wait_he_response"),
    {.code = 37, .choose = KeyByA<kNotLeaderKeys>, .secondPass = true},
    Named(38, "chat_party_cant_invite_he_wait_confirm"),
    {.code = 39, .choose = KeyByA<kAlreadyInKeys>, .secondPass = true},
    Text(40, "chat_party_cant_invite_yourself"),
    {.code = 41, .choose = KeyByA<kNotInvitedKeys>, .effect = ClearInvitation, .quiet = ConfirmIsQuiet},
    {.code = 42, .key = "chat_party_join", .secondPass = true, .effect = MarkPartyJoined},
    Text(43, "chat_party_joined"),
    Named(44, "chat_party_cant_leave_wait_confirm"),
    Text(45, "chat_party_cant_leave_you_not_in"),
    {.code = 46, .key = "chat_party_he_leave", .secondPass = true, .effect = MarkPartyLeft},
    {.code = 47, .key = "chat_party_you_leave", .effect = ClearPartyMarks},
    {.code = 48, .key = "chat_party_destroy", .effect = ClearPartyMarks},
    Text(49, "chat_party_created"),
    Named(50, "chat_party_change_leader"),
    Text(51, "chat_party_cant_expel_not_in"),
    Named(52, "chat_party_cant_expel_not_leader"),
    Named(53, "chat_party_cant_expel_he_not_in"),
    {.code = 54, .key = "chat_party_expel", .effect = ClearPartyMarks},
    Named(55, "chat_party_list"),
    Text(56, "chat_party_you_no_consist"),
    Named(57, "chat_party_have_max_size"),
    Text(59, "chat_enter_loc_reject_pirates"),
    Text(60, "chat_enter_loc_reject_pirates_by_pirates"),
    Text(61, "chat_enter_loc_reject_rangers"),
    Text(62, "chat_enter_loc_reject_rangers_by_rangers"),
    Text(63, "chat_tel_reject_pirates"),
    Text(64, "chat_tel_reject_pirates_by_pirates"),
    Text(65, "chat_tel_reject_rangers"),
    Text(66, "chat_tel_reject_rangers_by_rangers"),
    Text(67, "chat_broken_weapon"),
    Text(68, "chat_broke_weapon"),
    Text(69, "chat_broke_accum"),
    Text(70, "chat_broke_generator"),
    Text(71, "chat_broke_repair"),
    Text(72, "chat_broke_shield"),
    Text(73, "chat_broke_armour"),
    Text(74, "chat_broke_computer"),
    Text(75, "chat_broke_extractor"),
    Text(76, "chat_broke_hold"),
    Text(77, "chat_broke_engine"),
    Text(78, "chat_destr_weapon"),
    Text(79, "chat_destr_accum"),
    Text(80, "chat_destr_generator"),
    Text(81, "chat_destr_repair"),
    Text(82, "chat_destr_shield"),
    Text(83, "chat_destr_armour"),
    Text(84, "chat_destr_computer"),
    Text(85, "chat_destr_extractor"),
    Text(86, "chat_destr_hold"),
    Text(87, "chat_destr_engine"),
    Text(88, "chat_destr_bullets"),
    {.code = 89, .key = "chat_lose_item", .args = NoticeArgs::kPrototypeOfA},
    Text(90, "chat_trade_cant_invite_already_in"),
    Text(91, "chat_trade_freeze"),
    Named(92, "chat_trade_nonreachable"),
    Text(93, "chat_research_item_modifier_true"),
    Text(94, "chat_research_item_modifier_false"),
    Text(95, "chat_research_item_modifier_break"),
    Text(96, "chat_research_item_modifier_max_level"),
    {.code = 97, .key = "chat_ban", .args = NoticeArgs::kBan},
    Text(98, "chat_clan_joined"),
    Text(99, "chat_clan_create"),
    Text(100, "chat_clan_you_not_in"),
    Text(101, "chat_clan_you_leave"),
    Named(102, "chat_clan_cant_expel_you_not_leader"),
    Text(103, "chat_clan_expel"),
    Text(104, "chat_clan_destroy"),
    Named(105, "chat_clan_leader_change"),
    {.code = 106, .key = "chat_clan_wrong_lvl", .args = NoticeArgs::kClanLevel},
    Text(108, "chat_clan_name_already_used"),
    {.code = 109, .choose = KeyByA<kClanRelationKeys>, .secondPass = true},
    Text(110, "chat_set_object_need_energy"),
    Text(111, "chat_ban_on"),
    Text(112, "chat_ban_off"),
    Text(113, "chat_research_robot_modifier_true"),
    Text(114, "chat_research_robot_modifier_false"),
    Text(115, "chat_research_robot_modifier_break"),
    Text(116, "chat_transfer_complete"),
    {.code = 118, .choose = TeleportCloseKey, .args = NoticeArgs::kA},
    {.code = 119, .key = "chat_clan_wrong_invite_time", .args = NoticeArgs::kNameA},
    {.code = 120, .key = "chat_teleport_open_from", .args = NoticeArgs::kNameA},
    {.code = 121, .key = "chat_teleport_open", .args = NoticeArgs::kNameA},
    {.code = 122, .key = "chat_teleport_close_on", .args = NoticeArgs::kNameA},
    Text(123, "chat_change_weapon_ok"),
    Named(124, "chat_player_other_nation"),
    Named(125, "chat_nation_only"),
    Text(126, "chat_item_skill_level_low"),
    {.code = 127, .key = "chat_buy_premium", .args = NoticeArgs::kDaysHoursOfA, .effect = AddPremiumTime},
    {.code = 128, .choose = ExperienceFactorKey, .args = NoticeArgs::kA, .effect = SetExperienceFactor},
    {.code = 129, .choose = FullParamsKey, .effect = SetFullParams},
    {.code = 130, .key = "chat_lock_next_send_cmd", .args = NoticeArgs::kSecondsOfA},
    {.code = 131, .effect = RunServerCommands, .addsLine = false},
};

// A linear search that returns the first match, so a second row with the same code would never be
// used. Null means the code is unknown, and the caller then shows the number itself.
const NoticeRule* FindNoticeRule(std::int32_t code) {
    const auto* found = std::find_if(std::begin(kNoticeRules), std::end(kNoticeRules),
                                     [code](const NoticeRule& rule) { return rule.code == code; });
    return found != std::end(kNoticeRules) ? found : nullptr;
}

std::string PrototypeNameOf(Client& client, std::int32_t index) {
    // Index 0 stands for the default prototype and is replaced before the range test, which would
    // otherwise reject it. Anything outside 1 to kLastIndex gives an empty name, and the notice is
    // still shown.
    const std::int32_t id = index == 0 ? EntityPrototype::kDefaultPrototypeIndex : index;
    const EntityPrototype* prototype = id >= 1 && id <= PrototypesManager::kLastIndex
                                           ? PrototypesManager::Instance().GetPrototypeByIndex(id)
                                           : nullptr;
    return prototype != nullptr ? client.GetPrototypeName(*prototype) : std::string();
}

std::int32_t ClanLevel(const Client& client) {
    const GameRequirement* requirement = client.worldManager->rules.GetRequirement(kClanRequirement);
    // Without a requirement record the notice shows level 0.
    return requirement != nullptr ? requirement->reqLevel : 0;
}

// The number and types of the arguments must fit the placeholders of the text behind the key, so a
// change to a row's `args` goes together with its text. The switch has no default, which lets the
// compiler warn when a new NoticeArgs value is not handled.
std::string FormatNotice(const NoticeContext& c, NoticeArgs args, const std::string& text) {
    const std::int32_t a = c.A();
    const std::string& name = c.received.name;
    switch (args) {
    case NoticeArgs::kNone:
        return text;
    case NoticeArgs::kAB:
        return FormatChecked(text, {a, c.B()});
    case NoticeArgs::kOtherName:
        return FormatChecked(text, {c.other->GetDisplayName()});
    case NoticeArgs::kDamage:
        // Mirrors DamageKey: the texts for an unknown attacker and for damage to itself take only
        // the amount, the other two take the name first and then the amount.
        if (c.other == nullptr || c.OtherIsSender()) {
            return FormatChecked(text, {c.B()});
        }
        return FormatChecked(text, {c.other->GetDisplayName(), c.B()});
    case NoticeArgs::kPrototypeOfA:
        return FormatChecked(text, {PrototypeNameOf(c.client, a)});
    case NoticeArgs::kBan:
        // A = 1530 minutes gives 1530 / 1440 = 1 day, then 90 left over / 60 = 1 hour, and 1530 %
        // 60 = 30 minutes.
        return FormatChecked(text,
                             {a / kMinutesPerDay, (a % kMinutesPerDay) / kMinutesPerHour, a % kMinutesPerHour, name});
    case NoticeArgs::kClanLevel:
        return FormatChecked(text, {ClanLevel(c.client)});
    case NoticeArgs::kA:
        return FormatChecked(text, {a});
    case NoticeArgs::kNameA:
        return FormatChecked(text, {name, a});
    case NoticeArgs::kDaysHoursOfA:
        // A = 50 hours gives 2 days and 2 hours. AddPremiumTime converts the same A to minutes for
        // the hero.
        return FormatChecked(text, {a / kHoursPerDay, a % kHoursPerDay});
    case NoticeArgs::kSecondsOfA:
        return FormatChecked(text, {static_cast<double>(a) / kMsPerSecond});
    }
    return text;
}

} // namespace

// ----- the message handler -----

bool Client::ReceiveUpdateChatMessage(QueuedPacket& packet) {
    NetBitStream& stream = packet.stream;
    Entity* sender = ReadQueuedEntity(packet);
    std::uint8_t type = 0;
    std::uint8_t channel = 0;
    stream.ReadByte(type);
    stream.ReadByte(channel);
    // The sender may be null here and then counts as id 0. It is not rejected yet, because the
    // variables that follow are read into this message first.
    ChatMessage message(type, channel, sender != nullptr ? static_cast<std::int32_t>(sender->GetId()) : 0);
    message.variables.ReadBits(stream);
    // One check for the head as a whole, since the results of the two byte reads above are not
    // looked at. It comes before the sender test so that a damaged packet is reported as a failure
    // and not as an inactive sender.
    if (stream.IsFailed()) {
        return false;
    }
    // A message from an inactive sender is dropped before its body is read, and this includes
    // result notices with their effects.
    if (!IsActive(sender)) {
        return true;
    }
    switch (type) {
    case ChatMessage::kLine:
        if (!stream.ReadString(message.text)) {
            return false;
        }
        // Expanded before the message is added, so both the chat and the log get the finished
        // text.
        ExpandText(message.text, &message.variables);
        gameInterface.AddChatMessage(message);
        LogToFile(kDispatchLog, "<< Update: ChatMsg (%s), size %4d\n", message.text.c_str(), SizeOf(packet));
        return true;
    case ChatMessage::kResultNotice: {
        std::uint8_t code = 0;
        std::uint8_t flag = 0;
        // The || chain stops at the first failed read, and nothing is applied from a partly read
        // notice.
        if (!stream.ReadByte(code) || !stream.ReadByte(flag) || !stream.ReadInt32(message.valueA) ||
            !stream.ReadInt32(message.valueB) || !stream.ReadString(message.name)) {
            return false;
        }
        message.code = code;
        message.flag = flag;
        // Has to precede AddServerChatNotice, which uses the name in texts, in invitation queries
        // and as command text.
        ExpandText(message.name, &message.variables);
        return AddServerChatNotice(packet, message);
    }
    case ChatMessage::kPrivate: {
        std::uint8_t received = 0;
        if (!stream.ReadString(message.secondText) || !stream.ReadString(message.senderName) ||
            !stream.ReadByte(received)) {
            return false;
        }
        message.received = received != 0;
        ExpandText(message.secondText, &message.variables);
        ExpandText(message.senderName, &message.variables);
        gameInterface.AddChatMessage(message);
        LogToFile(kDispatchLog, "<< Update: ChatPrivMsg (%s), size %4d\n", message.secondText.c_str(), SizeOf(packet));
        return true;
    }
    default:
        // Unknown types count as consumed, and their body stays unread.
        return true;
    }
}

// ----- the notice builder -----

bool Client::AddServerChatNotice(QueuedPacket& packet, const ChatMessage& received) {
    // The shown line is a new message of the ordinary kind on the same channel, with sender id 0.
    // The received one only supplies the values.
    ChatMessage notice(ChatMessage::kLine, received.channel, 0);
    const NoticeRule* rule = FindNoticeRule(received.code);
    if (rule == nullptr) {
        // Keeps an unknown code visible: code 58, for example, appears in the chat as "message not
        // found '58'".
        notice.text = FormatChecked("message not found '%d'", {received.code});
    } else {
        NoticeContext context{*this, received};
        if (received.valueA != 0) {
            // Done for any non-zero A, also where A is an amount or a time. `other` therefore
            // means something only in rows whose A is a server id, and other rows must not use it.
            context.other = worldManager->GetEntityByNetworkId(received.valueA);
        }
        if (rule->quiet != nullptr && rule->quiet(context)) {
            return true;
        }
        // A null key skips the formatting only. The effect below still runs, and an empty line is
        // added unless the row says otherwise.
        const char* key = rule->choose != nullptr ? rule->choose(context) : rule->key;
        if (key != nullptr) {
            notice.text = FormatNotice(context, rule->args, GetText(key));
            if (rule->secondPass) {
                notice.text = FormatChecked(notice.text, {received.name});
            }
        }
        if (rule->effect != nullptr) {
            // Runs after the text is built, because the key choices for 128 and 129 compare with
            // the settings that these effects overwrite.
            rule->effect(context);
        }
        if (!rule->addsLine) {
            return true;
        }
    }
    gameInterface.AddChatMessage(notice);
    LogToFile(kDispatchLog, "<< Update: ChatMsgId (%s), size %4d\n", notice.text.c_str(), SizeOf(packet));
    return true;
}
