/*
 * Turns variable names into 32-bit ids, so that maps can be keyed by number instead of text.
 * MakeTable builds the lookup table during compilation, ComputeVarId runs a name through it byte
 * by byte, and VarId wraps the result as a constant that passes wherever a plain id is expected.
 * The same function serves names known only at run time, as in VarMap::GetByName, so both routes
 * give the same id for the same spelling.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The 32-bit id of a variable name: the CRC-32 register over the name's
// bytes with the reflected table of polynomial 0xEDB88320, started at 0 and
// not inverted at the end. The empty name has id 0, which a map never stores.

namespace var_id_detail {

// Bit-reflected form, which is why both the table and the hash shift right. Ids also arrive
// ready-made from files and streams, so another value here would stop names from matching them.
constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Each entry is the effect of one byte after eight single-bit steps. For i = 128 seven shifts
// bring the value to 1, and the eighth finds the low bit set and leaves kPolynomial itself. Entry
// 0 stays 0.
constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1u) ? (value >> 1) ^ kPolynomial : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

// Has to be a compile-time constant, because the VarId constants below are computed from it during
// compilation.
inline constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

} // namespace var_id_detail

// Bytes are hashed as they stand, so upper and lower case give different ids. With the register
// starting at 0 and entry 0 being 0, leading zero bytes would leave no trace in the id.
constexpr std::uint32_t ComputeVarId(std::string_view name) {
    std::uint32_t id = 0;
    for (char c : name) {
        // The low byte of the register and the next character choose the entry, and the mask keeps
        // the index below 256. For the name "a" the register is still 0, so the id is simply
        // kTable[0x61].
        id = (id >> 8) ^ var_id_detail::kTable[(id ^ static_cast<std::uint8_t>(c)) & 0xFFu];
    }
    return id;
}

// A variable id computed from its name; converts to the plain 32-bit id.
struct VarId {
    // A default VarId holds 0, the same id as the empty name.
    std::uint32_t value = 0;

    constexpr VarId() = default;
    // Explicit, so that text is not silently hashed where an id is expected. The name is only read
    // here and not kept, so it need not outlive the call.
    constexpr explicit VarId(std::string_view name) : value(ComputeVarId(name)) {}
    // Implicit on purpose of use: it lets a constant from vars go straight into VarMap::Get or
    // VarMap::Set.
    constexpr operator std::uint32_t() const { return value; }
};

// The built-in names, computed at compile time so that they exist before any
// prototype is read.
namespace vars {

// Equals the number of constants below and fixes the size of kBuiltInNames, so a new name means
// changing the constant list, this count and the array together. An array initialised with too few
// names still compiles and ends in empty ones, whose id is 0.
inline constexpr std::size_t kBuiltInCount = 79;
// The names in their table order, for lookups and checks.
extern const std::array<std::string_view, kBuiltInCount> kBuiltInNames;

// The id comes from the quoted text, not from the identifier. Renaming the constant is harmless to
// stored data, while changing the text yields another id that no longer finds existing entries.
inline constexpr VarId effect_change_type{"effect_change_type"};
inline constexpr VarId effect_tmpl_area_as_object_size{"effect_tmpl_area_as_object_size"};
inline constexpr VarId weapon_hit_always{"weapon_hit_always"};
inline constexpr VarId robot_is_firework{"robot_is_firework"};
inline constexpr VarId robot_not_upgraded_up{"robot_not_upgraded_up"};
inline constexpr VarId color_slots{"color_slots"};
inline constexpr VarId free_re_sp{"free_re_sp"};
inline constexpr VarId always_restore_no_death{"always_restore_no_death"};
inline constexpr VarId robot_repair_always{"robot_repair_always"};
inline constexpr VarId robot_reload_x34{"robot_reload_x34"};
inline constexpr VarId robot_reload_x56{"robot_reload_x56"};
inline constexpr VarId robot_reload_x78{"robot_reload_x78"};
inline constexpr VarId robot_max_health{"robot_max_health"};
inline constexpr VarId robot_slots_ex_enable{"robot_slots_ex_enable"};
inline constexpr VarId sale_cost_money{"sale_cost_money"};
inline constexpr VarId sale_cost_money1{"sale_cost_money1"};
inline constexpr VarId active_set_shelter{"active_set_shelter"};
inline constexpr VarId active_fake_prot_id{"active_fake_prot_id"};
inline constexpr VarId active_real_prot_id{"active_real_prot_id"};
// Numbered names do not get consecutive ids, so one cannot be reached by adding to another. The
// texts ending in 1 and 2 differ only in the last byte, '1' ^ '2' = 3, and their ids therefore
// differ by an XOR with kTable[3].
inline constexpr VarId active_change_motion1{"active_change_motion1"};
inline constexpr VarId active_change_motion2{"active_change_motion2"};
inline constexpr VarId active_change_motion3{"active_change_motion3"};
inline constexpr VarId active_change_motion4{"active_change_motion4"};
inline constexpr VarId active_play_motion_as_stay{"active_play_motion_as_stay"};
inline constexpr VarId active_play_motion_as_stay_count{"active_play_motion_as_stay_count"};
inline constexpr VarId object_scale{"object_scale"};
inline constexpr VarId object_rotate_x{"object_rotate_x"};
inline constexpr VarId object_rotate_y{"object_rotate_y"};
inline constexpr VarId object_rotate_z{"object_rotate_z"};
inline constexpr VarId shadow_map_use_discard{"shadow_map_use_discard"};
inline constexpr VarId shadow_map_disable{"shadow_map_disable"};
inline constexpr VarId object_shader{"object_shader"};
inline constexpr VarId object_group{"object_group"};
inline constexpr VarId object_uniform1{"object_uniform1"};
inline constexpr VarId object_uniform2{"object_uniform2"};
inline constexpr VarId object_uniform3{"object_uniform3"};
inline constexpr VarId object_uniform4{"object_uniform4"};
inline constexpr VarId object_group_show{"object_group_show"};
inline constexpr VarId item_no_move_to_other_player{"item_no_move_to_other_player"};
inline constexpr VarId item_prot_uncraft_group{"item_prot_uncraft_group"};
inline constexpr VarId item_prot_design_craft_level{"item_prot_design_craft_level"};
inline constexpr VarId item_prot_design_rand_weapon_min_damage{"item_prot_design_rand_weapon_min_damage"};
inline constexpr VarId item_prot_design_view_item_color{"item_prot_design_view_item_color"};
inline constexpr VarId item_prot_design_view_item_scale_div1000{"item_prot_design_view_item_scale_div1000"};
inline constexpr VarId item_always_holiday_mode{"item_always_holiday_mode"};
// ReadShotWeapon treats any value other than 0 as set, and ShotWeapon::IsLauncher then answers
// true whatever the weapon kind.
inline constexpr VarId item_prot_as_launcher_effects{"item_prot_as_launcher_effects"};
// Read as a flag in the same way, into ShotWeapon::alwaysAttackMotion.
inline constexpr VarId item_always_run_motion_attack{"item_always_run_motion_attack"};
inline constexpr VarId item_use_next_used_time{"item_use_next_used_time"};
inline constexpr VarId item_use_next_new_position{"item_use_next_new_position"};
inline constexpr VarId param_item_no_universal{"param_item_no_universal"};
inline constexpr VarId quest_has_setting{"quest_has_setting"};
inline constexpr VarId quest_new{"quest_new"};
inline constexpr VarId reflex_walk_stay_wait_ms{"reflex_walk_stay_wait_ms"};
inline constexpr VarId nation_gov{"nation_gov"};
inline constexpr VarId nation_leader{"nation_leader"};
inline constexpr VarId use_max_upgrade_speed{"use_max_upgrade_speed"};
inline constexpr VarId use_max_upgrade_hero_defence{"use_max_upgrade_hero_defence"};
inline constexpr VarId use_max_upgrade_shield{"use_max_upgrade_shield"};
inline constexpr VarId use_max_upgrade_armour{"use_max_upgrade_armour"};
inline constexpr VarId use_max_upgrade_health{"use_max_upgrade_health"};
inline constexpr VarId use_invisible{"use_invisible"};
inline constexpr VarId use_invisible_for_fake_prot{"use_invisible_for_fake_prot"};
inline constexpr VarId auto_aim{"auto_aim"};
inline constexpr VarId auto_fire{"auto_fire"};
inline constexpr VarId auto_repair{"auto_repair"};
inline constexpr VarId auto_collect{"auto_collect"};
inline constexpr VarId auto_energy{"auto_energy"};
inline constexpr VarId camera_fly_always{"camera_fly_always"};
inline constexpr VarId color_emission_rgba{"color_emission_rgba"};
inline constexpr VarId color_pbr_scale{"color_pbr_scale"};
inline constexpr VarId color_metal_rgba{"color_metal_rgba"};
inline constexpr VarId color_main_rgba{"color_main_rgba"};
inline constexpr VarId color_deco1_rgba{"color_deco1_rgba"};
inline constexpr VarId color_deco2_rgba{"color_deco2_rgba"};
// A name that begins another one, as with the flash variant next, still has an unrelated entry of
// its own; lookups match whole ids, not prefixes.
inline constexpr VarId color_rgba{"color_rgba"};
inline constexpr VarId color_rgba_flash{"color_rgba_flash"};
inline constexpr VarId color_text_rgba{"color_text_rgba"};
inline constexpr VarId color_text_rgba_outline{"color_text_rgba_outline"};
inline constexpr VarId world_no_aim_player{"world_no_aim_player"};

} // namespace vars
