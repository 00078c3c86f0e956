#pragma once

#include <string>
#include <utility>
#include <vector>

// Particle-script texts made in memory ("shaders/particle.all" and its
// kind), for tests, fuzzing seeds and benchmarks.

namespace render_fixtures {

// One script, "every_keyword", that uses every keyword and every fixed word
// of their arguments at least once.
std::string everyKeywordParticles();

// One script per edge case of the keywords' clamps, named after the case:
// "rate_zero" (emitter_rate 0), "rate_high" (30000), "size_high" (20000),
// "size_negative" (-1), "direction_zero" (0 0 0), "spin_life" (life 2,
// spin_rate 90), "period_zero" (emitter_per_time 0), "life_zero" (life 0),
// "emitter_life_negative" (-1), "growby_low" (-20000), "spread_high" (2),
// "speeds_crossed" (minspeed 5, maxspeed 2), "capacity_50" (emitter life
// 0.5 s, life 1 s, 10 per 0.1 s) and "emit_all" (emitter_init_max, 64 per
// second over a life of 1 s); then "repeated" twice (size 2, then size 3).
std::string particleClampCases();

// Named texts the reader must survive: a name without "{", a body or a
// keyword cut off by the end of the text, a stray "}", quoted names, only
// comments, a token longer than the tokenizer keeps, control bytes.
std::vector<std::pair<std::string, std::string>> malformedParticleTexts();

// `count` scripts "fx_0" ... whose bodies cycle through the keywords; the
// large file of the benchmarks is 1,000 of them.
constexpr int kLargeParticleFileCount = 1000;
std::string manyParticleScripts(int count);

} // namespace render_fixtures
