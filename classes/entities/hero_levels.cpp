/*
 * Turns an experience total into a level by scanning a table of rising thresholds. Two tables are
 * offered, a shorter and an extended one; they share their first hundred entries and end in the
 * same very large value, so both lookups agree until experience passes the shared part. The two
 * level functions hand their threshold function to one common search, which sees only an index and
 * a value and does not know how the tables are joined.
 */
#include "classes/entities/hero_levels.h"

#include <array>

namespace {

// Thresholds 0..99 are shared by both tables.
constexpr std::array<float, 100> kShared = {
    0.0f,           42.0f,          262.0f,         934.0f,         2576.0f,        6042.0f,        12482.0f,
    23755.0f,       42057.0f,       70412.0f,       112486.0f,      173049.0f,      257900.0f,      374013.0f,
    529866.0f,      735502.0f,      1002943.0f,     1346514.0f,     1782723.0f,     2331320.0f,     3015310.0f,
    3861457.0f,     4857782.0f,     6050447.0f,     7473864.0f,     9161439.0f,     11150160.0f,    13473019.0f,
    16180856.0f,    19321884.0f,    22949274.0f,    27119612.0f,    31881352.0f,    37313784.0f,    43488600.0f,
    50465636.0f,    58324152.0f,    67171168.0f,    77102960.0f,    88774520.0f,    101945888.0f,   116749496.0f,
    133393360.0f,   152075264.0f,   172969680.0f,   196306832.0f,   222387184.0f,   251444144.0f,   283781376.0f,
    319795552.0f,   356089408.0f,   395691872.0f,   438913504.0f,   485931296.0f,   537005312.0f,   592498624.0f,
    659804096.0f,   733936896.0f,   815667840.0f,   905615296.0f,   1004575680.0f,  1113425408.0f,  1233134848.0f,
    1364776704.0f,  1509716992.0f,  1669117440.0f,  1844448256.0f,  2037349120.0f,  2249654016.0f,  2483413760.0f,
    2740936192.0f,  3024818432.0f,  3337997312.0f,  3683797760.0f,  4066005248.0f,  4381438464.0f,  4716900864.0f,
    5073391616.0f,  5451511296.0f,  5853209088.0f,  6278686720.0f,  6729552896.0f,  7207527424.0f,  7712799232.0f,
    8246595584.0f,  8811382784.0f,  9407330304.0f,  10036443136.0f, 10700182528.0f, 11400053760.0f, 12136865792.0f,
    12912928768.0f, 13729894400.0f, 14588626944.0f, 15491682304.0f, 16440869888.0f, 17458941952.0f, 18494879744.0f,
    19581171712.0f, 20719740928.0f,
};
// Entry 0 is threshold 100, so a table index has 100 taken off before it is used here. The 80
// entries cover thresholds 100 to 179.
constexpr std::array<float, 80> kExtendedOnly = {
    21912561664.0f,   23161657344.0f,   24469114880.0f,   25837070336.0f,   27267725312.0f,   28763332608.0f,
    30326208512.0f,   31958726656.0f,   33663324160.0f,   35442499584.0f,   37298819072.0f,   39234899968.0f,
    41253445632.0f,   43357208576.0f,   45549019136.0f,   47831769088.0f,   50208423936.0f,   52682018816.0f,
    55255666688.0f,   57932537856.0f,   60715896832.0f,   63609069568.0f,   66615463936.0f,   69738561536.0f,
    72981929984.0f,   76349194240.0f,   79844098048.0f,   83470442496.0f,   87232102400.0f,   91133059072.0f,
    95177375744.0f,   99369181184.0f,   103712727040.0f,  108212322304.0f,  112872382464.0f,  117697404928.0f,
    122691993600.0f,  127860842496.0f,  133208719360.0f,  138740531200.0f,  144461234176.0f,  150375907328.0f,
    156489744384.0f,  162808020992.0f,  169336111104.0f,  176079503360.0f,  183043784704.0f,  190234673152.0f,
    197657968640.0f,  205319585792.0f,  249665404928.0f,  267037655040.0f,  285388308480.0f,  304759996416.0f,
    325196578816.0f,  346743406592.0f,  369447108608.0f,  393355755520.0f,  418518892544.0f,  444987473920.0f,
    472813993984.0f,  502052421632.0f,  532758298624.0f,  564988739584.0f,  598802432000.0f,  634259701760.0f,
    671422611456.0f,  710354796544.0f,  751121727488.0f,  793790447616.0f,  838429966336.0f,  885110996992.0f,
    933906087936.0f,  984889622528.0f,  1038137950208.0f, 1093729386496.0f, 1151744081920.0f, 1212264218624.0f,
    1275373944832.0f, 1341159505920.0f,
};
// Serves as threshold 100 of the shorter table and 180 of the extended one, and also answers every
// index out of range, negative ones included.
constexpr float kLastThreshold = 1e16f;

// The smallest i in 1..last with x below threshold i; last + 1 when none.
template <typename Threshold>
std::int32_t FirstLevelBelow(float experience, std::int32_t last, Threshold threshold) {
    // Threshold 0 is not tested, so zero or negative experience gives 1. An experience of 300 is
    // not below 42 or 262 but is below 934, so the result is 3. A total equal to a threshold has
    // already passed it.
    for (std::int32_t i = 1; i <= last; ++i) {
        if (experience < threshold(i)) {
            return i;
        }
    }
    return last + 1;
}

} // namespace

float HeroLevelThreshold(std::int32_t index) {
    if (index >= 0 && index < static_cast<std::int32_t>(kShared.size())) {
        return kShared[static_cast<std::size_t>(index)];
    }
    return kLastThreshold;
}

float HeroLevelThresholdExtended(std::int32_t index) {
    if (index >= 0 && index < static_cast<std::int32_t>(kShared.size())) {
        return kShared[static_cast<std::size_t>(index)];
    }
    // Index 150 becomes 50 here and gives 249665404928. A negative index stays negative and falls
    // through to the last threshold.
    const std::int32_t own = index - static_cast<std::int32_t>(kShared.size());
    if (own >= 0 && own < static_cast<std::int32_t>(kExtendedOnly.size())) {
        return kExtendedOnly[static_cast<std::size_t>(own)];
    }
    return kLastThreshold;
}

std::int32_t LevelForExperience(float experience) {
    // The last index is one less than the count, here 100. An experience of 30000000000 is past
    // threshold 99 and below 1e16, so it gives level 100.
    return FirstLevelBelow(experience, kHeroLevelThresholds - 1, HeroLevelThreshold);
}

std::int32_t LevelForExperienceExtended(float experience) {
    // The same 30000000000 gives 106 here, as it lies between extended thresholds 105 and 106.
    return FirstLevelBelow(experience, kHeroLevelThresholdsExtended - 1, HeroLevelThresholdExtended);
}
