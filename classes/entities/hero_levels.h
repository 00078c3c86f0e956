#pragma once

#include <cstdint>

// The hero's cumulative experience thresholds, kept as 32-bit floats as the
// server computes them. Level i is reached at threshold i.
inline constexpr std::int32_t kHeroLevelThresholds = 101;
inline constexpr std::int32_t kHeroLevelThresholdsExtended = 181;
inline constexpr std::int32_t kMaxHeroLevel = 101;

// Threshold i of the table (0..100; out of range gives the last).
float HeroLevelThreshold(std::int32_t index);
// Threshold i of the extended table (0..180; out of range gives the last).
float HeroLevelThresholdExtended(std::int32_t index);

// The smallest i in 1..100 with x below threshold i; 101 when there is none.
std::int32_t LevelForExperience(float experience);
// The smallest i in 1..180 with x below extended threshold i; 181 when there
// is none.
std::int32_t LevelForExperienceExtended(float experience);
