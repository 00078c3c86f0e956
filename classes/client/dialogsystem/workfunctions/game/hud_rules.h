#pragma once

#include "classes/entities/var_id.h"

#include <array>
#include <cstdint>

class ZoneList;

// The game screen's per-frame decisions, apart from its dialog items so that
// each can be checked without a window: the bars, the level bar, the
// heartbeat, the insurance reminder and the zone and information indicators.
// Section index: bars; heartbeat; insurance reminder; indicators; cursor and
// notices.
namespace hud {

// --- Bars ---------------------------------------------------------------

// Hit points are never shown below this, so a living robot keeps a sliver.
inline constexpr float kMinHitPointsBar = 0.05f;

// Hit points over their maximum, kept in kMinHitPointsBar..1. A maximum of 0
// or below (statistics not received yet) shows the minimum.
float HitPointsBarValue(float hitPoints, float maxHitPoints);
// Energy over its maximum, kept in 0..1; a maximum of 0 or below shows 0.
float EnergyBarValue(float energy, float maxEnergy);
// The part of the hero's current level already earned, 0..1. A level from
// the server outside 1..100 is taken as the nearest of them; when the
// experience lies below the level's start the start steps down the table,
// never past its first entry; a level whose bounds are equal shows 0.
float LevelBarValue(std::int32_t level, float experience);

// --- Heartbeat ----------------------------------------------------------

// Keeps the connection alive when the server has been silent: after
// kMinSilenceMs of world time each frame draws a fresh limit from the shared
// generator, so the request goes out at a random moment up to kMaxSilenceMs.
class HeartbeatTimer {
public:
    static constexpr std::uint32_t kMinSilenceMs = 73000;
    static constexpr std::uint32_t kMaxSilenceMs = 90000;

    // The server spoke (or the game screen opened) at this world time.
    void Reset(std::uint32_t worldTimeMs) { lastMs_ = worldTimeMs; }
    // True when a heartbeat is to be sent this frame; the time is then reset.
    // The world clock is 32-bit and may wrap: the silence is the unsigned
    // difference.
    bool Tick(std::uint32_t worldTimeMs);
    std::uint32_t LastMs() const { return lastMs_; }

private:
    std::uint32_t lastMs_ = 0;
};

// --- Insurance reminder -------------------------------------------------

struct InsuranceInput {
    std::int32_t heroLevel = 0;
    std::int32_t insuranceLevel = 0;
    std::int32_t minInsuranceLevel = 0; // the world's rules
    bool robotDestroyed = false;
    std::uint32_t worldTimeMs = 0;
};

// What the Insure button is to do this frame.
struct InsuranceAction {
    enum class Mark { Keep, Check, Uncheck };
    Mark mark = Mark::Keep;
    bool startFlashing = false;
    bool stopFlashing = false;
};

// Marks an insurance below the world's minimum, and flashes the mark for
// high-level heroes at most once per kIntervalMs of world time.
class InsuranceReminder {
public:
    static constexpr std::int32_t kFromHeroLevel = 10;  // levels above this are reminded
    static constexpr std::int32_t kFlashHeroLevel = 90; // levels from this one see flashing
    static constexpr std::uint32_t kIntervalMs = 120000;

    InsuranceReminder() = default;
    // Goes on from the time of the last flash kept elsewhere.
    explicit InsuranceReminder(std::uint32_t lastFlashMs) : lastFlashMs_(lastFlashMs) {}

    // Called once a frame. Time 0 stands for "never flashed".
    InsuranceAction Tick(const InsuranceInput& input);
    void Clear() { lastFlashMs_ = 0; }
    std::uint32_t LastFlashMs() const { return lastFlashMs_; }

private:
    bool FlashDue(std::uint32_t nowMs) const;

    std::uint32_t lastFlashMs_ = 0;
};

// --- Indicators ---------------------------------------------------------

inline constexpr std::size_t kZoneIndicatorCount = 7; // Zone01..Zone07
inline constexpr std::size_t kInfoIndicatorCount = 4; // InfoXExp2, InfoXExp3, InfoAnomaly, InfoMaxParams

using ZoneIndicators = std::array<bool, kZoneIndicatorCount>;
using InfoIndicators = std::array<bool, kInfoIndicatorCount>;

// Which zone indicators show for a point (the centre of the robot's
// passability cell) and that cell's flags. For each indicator the zone list
// is searched from its end for a zone of the indicator's rule holding the
// point: a zone found shows the indicator while it is enabled; without one
// the cell's bit for the rule decides (indicators without a bit stay off).
ZoneIndicators ZoneIndicatorStates(const ZoneList& zones, std::int32_t x, std::int32_t y, std::uint16_t cellFlags);

// Inside a location every zone indicator goes out.
inline constexpr std::int32_t kLocationInterfaceMode = 4;

// The zone indicators for the interface mode: none inside a location, else
// ZoneIndicatorStates.
ZoneIndicators ZoneIndicatorsInMode(std::int32_t interfaceMode, const ZoneList& zones, std::int32_t x, std::int32_t y,
                                    std::uint16_t cellFlags);

// The information indicators: double and triple experience, the anomaly sky
// (sky list flag 0) and full parameters.
InfoIndicators InfoIndicatorStates(std::int32_t expMultiplier, bool fullParams, std::int32_t skyBoxListFlag);

// What an indicator's animation is to start.
enum class IndicatorStep { None, Begin, End };

// An indicator keeps its shown state (0 or 1) in its user value; a frame
// starts only when the state changes, which is then stored.
IndicatorStep UpdateIndicator(std::int32_t& shownValue, bool show);

// The same over a row of indicators and their shown values.
template <std::size_t N>
std::array<IndicatorStep, N> UpdateIndicators(std::array<std::int32_t, N>& shownValues,
                                              const std::array<bool, N>& show) {
    std::array<IndicatorStep, N> steps{};
    for (std::size_t i = 0; i < N; ++i) {
        steps[i] = UpdateIndicator(shownValues[i], show[i]);
    }
    return steps;
}

// --- Cursor and notices -------------------------------------------------

inline constexpr std::int32_t kCursorNormal = 2;
inline constexpr std::int32_t kCursorAttack = 150;
// Robot prototype flags that make a robot no target.
inline constexpr std::uint32_t kUntargetablePrototypeFlags = 0x10000 | 0x400;

// The cursor over the game screen: the attack cursor while the aim target
// is another player's robot that can be attacked and the pointer is over
// the world view.
std::int32_t HudCursor(bool aimTargetIsOtherRobot, std::uint32_t targetPrototypeFlags, bool pointerOverWorldView);

// The localized key of the system message for a change of one of the hero's
// automatic modes ("interface_auto_aim_enable" ...); null for any other
// variable.
const char* AutoModeNoticeKey(VarId variable, std::int32_t newValue);

} // namespace hud
