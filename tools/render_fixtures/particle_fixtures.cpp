/*
 * Builds particle-script texts in memory and returns them as strings, without touching a file.
 * Three functions return text written out by hand: the keyword set, the limit values and a list of
 * named broken inputs. The fourth assembles as many scripts as asked from three fixed bodies. They
 * share no changing state, so they can be called in any order, and equal arguments give equal
 * text.
 */
#include "tools/render_fixtures/particle_fixtures.h"

namespace render_fixtures {

// emitter_life, emitter_area and direction appear more than once because each line shows another
// form of the argument; removing a seeming duplicate loses a form.
std::string everyKeywordParticles() {
    return R"(// Every keyword and every fixed word of their arguments.
every_keyword
{
    shader "fx/every keyword"
    emitter_init_max
    emitter_per_time 0.25
    emitter_rate 12
    emitter_life infinite
    emitter_life 3
    emitter_area sphere 0.5
    emitter_area box 1 2 3
    emitter_area point
    spin_rate 45
    size 0.5
    growby 2
    acceleration 0 0 -9.8
    fade_alpha
    fade_rgb
    colour 1 0.5 0.25 0.75
    life 1.5
    direction out
    direction 0 1 1
    spread 0.2
    minspeed 3
    maxspeed 6
    motionblur 0.05
    drag 0.5
}
)";
}

// The 50 in capacity_50 follows from its numbers: an emitter life of 0.5 s holds five periods of
// 0.1 s, with 10 particles in each.
std::string particleClampCases() {
    return "rate_zero { emitter_rate 0 }\n"
           "rate_high { emitter_rate 30000 }\n"
           "size_high { size 20000 }\n"
           "size_negative { size -1 }\n"
           "direction_zero { direction 0 0 0 }\n"
           "spin_life { life 2 spin_rate 90 }\n"
           "period_zero { emitter_per_time 0 }\n"
           "life_zero { life 0 }\n"
           "emitter_life_negative { emitter_life -1 }\n"
           "growby_low { growby -20000 }\n"
           "spread_high { spread 2 }\n"
           "speeds_crossed { minspeed 5 maxspeed 2 }\n"
           "capacity_50 { emitter_life 0.5 life 1 emitter_rate 10 emitter_per_time 0.1 }\n"
           "emit_all { emitter_init_max emitter_rate 64 emitter_per_time 1 life 1 emitter_life 1 }\n"
           "repeated { size 2 }\n"
           "repeated { size 3 }\n";
}

// The length 30 given for control_bytes covers its literal up to and including the newline, so it
// must change with that text.
std::vector<std::pair<std::string, std::string>> malformedParticleTexts() {
    return {
        {"missing_brace", "first { size 2 }\nbroken size 4 }\nnever { }\n"},
        {"cut_body", "cut { size 2 drag"},
        {"cut_keyword", "cut { emitter_area box 1"},
        {"stray_brace", "a { } } b { }\n"},
        {"quoted_names", "\"spaced name\" { shader \"my shader\" }\n\"\" { }\n"},
        {"only_comments", "// nothing\n// still nothing\n"},
        {"long_token", "long { shader " + std::string(5000, 'x') + " size 2 }\n"},
        {"control_bytes", std::string("bin { size \x01\x02\x7f 3 colour \x1b 1 }\n", 30)},
        {"numbers_not_numbers", "nan { life nan size inf emitter_rate 1e40 emitter_life -1e40 }\n"},
    };
}

std::string manyParticleScripts(int count) {
    // Each body is one literal split over lines (parenthesised for the compiler).
    static const char* const kBodies[] = {
        ("shader smoke\n    emitter_rate 4\n    emitter_per_time 0.5\n    emitter_life infinite\n"
         "    emitter_area sphere 20\n    spread 0.3\n    minspeed 20\n    maxspeed 40\n    drag 0.5\n"
         "    life 2.5\n    size 30\n    growby 60\n    colour 0.6 0.6 0.6 0.8\n    fade_alpha\n"),
        ("shader sparks\n    emitter_init_max\n    emitter_rate 24\n    emitter_life 0.3\n    direction out\n"
         "    minspeed 200\n    maxspeed 400\n    acceleration 0 0 -300\n    life 0.6\n    size 4\n"
         "    colour 1 0.8 0.3 1\n    fade_rgb\n    motionblur 0.05\n"),
        ("shader \"fx/fire glow\"\n    emitter_area box 10 10 2\n    emitter_rate 8\n    emitter_per_time 0.1\n"
         "    direction 0 0.2 1\n    spin_rate 120\n    life 1\n    size 8\n    growby -4\n"),
    };
    std::string text = "// Generated particle scripts.\n";
    // The bodies start without an indent and end in a newline, so the indent is added here and the
    // closing brace gets its own line. Script 4 takes body 4 % 3 = 1; a count of zero or less
    // leaves just the heading comment.
    for (int i = 0; i < count; ++i)
        text += "fx_" + std::to_string(i) + "\n{\n    " + kBodies[i % 3] + "}\n";
    return text;
}

} // namespace render_fixtures
