#pragma once

// The hero parameters window (dialog "ParamsHero"): the player's hero with
// its name and alias (both changed through chat commands), nation, crime
// status, level and experience, money, regls and premium account, its trade
// and craft bars, nine attribute lines with the effects of the robot's
// items and the fourteen weapon skills a page at a time. The player spreads
// free points over five attributes, takes points back against re-spec
// points or regls and sends the result (message 208) with Apply. Its state
// lives in DlgWrk::MenuDataParamsHeroMain.
// ToggleParamsHero and SwitchParamsHeroToRobot are declared in hud_panels.h.

#include <cstdint>
#include <string>

class DialogItem;
class DialogSystem;

std::int32_t Menu_ParamsHero(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

namespace params_hero {

// The level line of a weapon skill of `experience`: "L(p%)" from level 2
// on, p the progress to the next level with three decimals; empty below.
std::string SkillLevelText(float experience);
// The hero level "L", or "L(p%)" with one decimal above level 50 except at
// 100.
std::string HeroLevelText(std::int32_t level, float experience);
// The premium time left: whole days from a day on, whole hours from an
// hour on, else minutes; every part counted up.
std::string PremiumText(std::int32_t minutes);

} // namespace params_hero

// Puts the window's work function into the registry.
void RegisterParamsHeroWorkFunctions(DialogSystem& system);
