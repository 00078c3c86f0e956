/*
 * Turns plain values such as hit points, world time, map position and flags into what the game
 * screen should show, without touching a dialog item. Most functions depend on their arguments
 * alone; HeartbeatTimer and InsuranceReminder carry a time from one frame to the next, and
 * UpdateIndicator writes to the value it is given. Zone indicators go from the interface mode to a
 * table of rules, then to the zone list, and last to the cell's bits.
 */
#include "classes/client/dialogsystem/workfunctions/game/hud_rules.h"

#include "classes/common/game_random.h"
#include "classes/entities/hero_levels.h"
#include "classes/world/zones.h"

#include <algorithm>
#include <cmath>

namespace hud {
namespace {

constexpr std::int32_t kFirstBarLevel = 1;
constexpr std::int32_t kLastBarLevel = 100;

// A ratio that stays finite: NaN and infinities from a damaged value give
// the low bound.
float ClampedRatio(float value, float maximum, float low) {
    // Written as a negation so that a NaN maximum takes this branch too.
    if (!(maximum > 0.0f)) {
        return low;
    }
    const float ratio = value / maximum;
    if (!std::isfinite(ratio)) {
        return low;
    }
    return std::min(1.0f, std::max(low, ratio));
}

// The rule of one zone indicator: a zone flag (0: none) and a cell bit (0:
// none). The player-versus-player rule goes through its own search.
struct ZoneRule {
    std::int32_t zoneFlag;
    std::uint16_t cellBit;
};

// The position in the table is the indicator's index, so reordering rows moves indicators. The
// last row has no zone flag and depends on the cell bit alone.
constexpr std::array<ZoneRule, kZoneIndicatorCount> kZoneRules = {{
    {zone_flag::kSafe, 0x08},
    {zone_flag::kPvp, 0x10},
    {zone_flag::kNoTeleport, 0x20},
    {zone_flag::kNoEnterGame, 0x40},
    {zone_flag::kConstCrime, 0},
    {zone_flag::kNoRecharge, 0},
    {0, 0x80},
}};

const Zone* LastZoneWithFlagAt(const ZoneList& zones, std::int32_t flag, std::int32_t x, std::int32_t y) {
    const auto& all = zones.GetZones();
    // Searched backwards so that, where zones overlap, the later one in the list wins.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if ((*it)->HasFlag(flag) && (*it)->Contains(x, y)) {
            return it->get();
        }
    }
    return nullptr;
}

const Zone* RuleZoneAt(const ZoneList& zones, const ZoneRule& rule, std::int32_t x, std::int32_t y) {
    if (rule.zoneFlag == 0) {
        return nullptr;
    }
    if (rule.zoneFlag == zone_flag::kPvp) {
        return zones.FindPvpZoneAt(x, y);
    }
    return LastZoneWithFlagAt(zones, rule.zoneFlag, x, y);
}

struct AutoModeNotice {
    VarId variable;
    const char* enableKey;
    const char* disableKey;
};

constexpr std::array<AutoModeNotice, 5> kAutoModeNotices = {{
    {vars::auto_aim, "interface_auto_aim_enable", "interface_auto_aim_disable"},
    {vars::auto_fire, "interface_auto_fire_enable", "interface_auto_fire_disable"},
    {vars::auto_repair, "interface_auto_repair_enable", "interface_auto_repair_disable"},
    {vars::auto_energy, "interface_auto_energy_enable", "interface_auto_energy_disable"},
    {vars::auto_collect, "interface_auto_collect_enable", "interface_auto_collect_disable"},
}};

} // namespace

float HitPointsBarValue(float hitPoints, float maxHitPoints) {
    return ClampedRatio(hitPoints, maxHitPoints, kMinHitPointsBar);
}

float EnergyBarValue(float energy, float maxEnergy) {
    return ClampedRatio(energy, maxEnergy, 0.0f);
}

float LevelBarValue(std::int32_t level, float experience) {
    const std::int32_t top = std::clamp(level, kFirstBarLevel, kLastBarLevel);
    const float high = HeroLevelThreshold(top);
    std::int32_t bottom = top - 1;
    // Stops at entry 0, so the table index cannot go negative even for a negative experience.
    while (bottom > 0 && HeroLevelThreshold(bottom) > experience) {
        --bottom;
    }
    const float low = HeroLevelThreshold(bottom);
    if (!(high > low)) {
        return 0.0f;
    }
    // With bounds 1000 and 2000, an experience of 1500 gives 500 / 1000 = 0.5.
    const float ratio = (experience - low) / (high - low);
    // Clamping does not remove a NaN, so it is caught before the clamp.
    if (std::isnan(ratio)) {
        return 0.0f;
    }
    return std::clamp(ratio, 0.0f, 1.0f);
}

bool HeartbeatTimer::Tick(std::uint32_t worldTimeMs) {
    // Unsigned subtraction survives the wrap: from 0xFFFFFF00 to 0x100 gives 0x200, which is 512
    // ms.
    const std::uint32_t silence = worldTimeMs - lastMs_;
    // Returning here also keeps the shared generator untouched until the minimum silence has
    // passed.
    if (silence <= kMinSilenceMs) {
        return false;
    }
    const auto limit = static_cast<std::uint32_t>(RandomRange(kMinSilenceMs, kMaxSilenceMs));
    if (silence <= limit) {
        return false;
    }
    lastMs_ = worldTimeMs;
    return true;
}

bool InsuranceReminder::FlashDue(std::uint32_t nowMs) const {
    return lastFlashMs_ == 0 || nowMs - lastFlashMs_ > kIntervalMs;
}

InsuranceAction InsuranceReminder::Tick(const InsuranceInput& input) {
    InsuranceAction action;
    if (input.heroLevel <= kFromHeroLevel) {
        return action;
    }
    if (input.robotDestroyed) {
        // Forgetting the last flash lets the next low insurance flash at once instead of waiting
        // out the interval.
        Clear();
        return action;
    }
    // The flash time is kept here, so an insurance that drops again within the interval is marked
    // but does not flash.
    if (input.insuranceLevel >= input.minInsuranceLevel) {
        action.mark = InsuranceAction::Mark::Uncheck;
        action.stopFlashing = true;
        return action;
    }
    action.mark = InsuranceAction::Mark::Check;
    if (input.heroLevel >= kFlashHeroLevel && FlashDue(input.worldTimeMs)) {
        lastFlashMs_ = input.worldTimeMs;
        action.startFlashing = true;
    }
    return action;
}

ZoneIndicators ZoneIndicatorStates(const ZoneList& zones, std::int32_t x, std::int32_t y, std::uint16_t cellFlags) {
    ZoneIndicators shown{};
    for (std::size_t i = 0; i < kZoneIndicatorCount; ++i) {
        const ZoneRule& rule = kZoneRules[i];
        // A zone that is found settles the indicator even when it is disabled; the cell bit is not
        // consulted then.
        if (const Zone* zone = RuleZoneAt(zones, rule, x, y)) {
            shown[i] = zone->enabled;
        } else {
            shown[i] = (cellFlags & rule.cellBit) != 0;
        }
    }
    return shown;
}

ZoneIndicators ZoneIndicatorsInMode(std::int32_t interfaceMode, const ZoneList& zones, std::int32_t x, std::int32_t y,
                                    std::uint16_t cellFlags) {
    if (interfaceMode == kLocationInterfaceMode) {
        return {};
    }
    return ZoneIndicatorStates(zones, x, y, cellFlags);
}

InfoIndicators InfoIndicatorStates(std::int32_t expMultiplier, bool fullParams, std::int32_t skyBoxListFlag) {
    // The order here must stay that of the indicator items: double, triple, anomaly, full
    // parameters.
    return {expMultiplier == 2, expMultiplier == 3, skyBoxListFlag == 0, fullParams};
}

IndicatorStep UpdateIndicator(std::int32_t& shownValue, bool show) {
    const std::int32_t wanted = show ? 1 : 0;
    // Without this check the animation would start again on every frame.
    if (shownValue == wanted) {
        return IndicatorStep::None;
    }
    shownValue = wanted;
    return show ? IndicatorStep::Begin : IndicatorStep::End;
}

std::int32_t HudCursor(bool aimTargetIsOtherRobot, std::uint32_t targetPrototypeFlags, bool pointerOverWorldView) {
    // Either one of the two flags is enough to rule the target out.
    const bool attackable = aimTargetIsOtherRobot && (targetPrototypeFlags & kUntargetablePrototypeFlags) == 0;
    return attackable && pointerOverWorldView ? kCursorAttack : kCursorNormal;
}

const char* AutoModeNoticeKey(VarId variable, std::int32_t newValue) {
    for (const AutoModeNotice& notice : kAutoModeNotices) {
        if (notice.variable == variable) {
            return newValue != 0 ? notice.enableKey : notice.disableKey;
        }
    }
    return nullptr;
}

} // namespace hud
