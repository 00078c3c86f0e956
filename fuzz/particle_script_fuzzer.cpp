// Reads arbitrary bytes as a particle-script file and checks that every
// script it made keeps its slot and the limits of its keywords.

#include "classes/vantor/renderer/particles.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkScript(const ParticleScript& s) {
    Require(s.emissionCount >= 1 && s.emissionCount <= 20000);
    Require(s.emissionPeriodMs >= 1);
    Require(s.emitterLifeMs >= 0);
    Require(s.lifeMs >= 1);
    Require(s.area <= 2);
    Require(s.size >= 0.0f && s.size <= 10000.0f);
    Require(s.growth >= -10000.0f && s.growth <= 10000.0f);
    Require(s.spread >= 0.0f && s.spread <= 1.0f);
    Require(s.minSpeed >= 0.0f && s.maxSpeed >= s.minSpeed);
    Require(s.drag >= 0.0f && s.motionBlurLag >= 0.0f);
    const double length = std::sqrt(double{s.direction[0]} * s.direction[0] + double{s.direction[1]} * s.direction[1] +
                                    double{s.direction[2]} * s.direction[2]);
    Require(std::fabs(length - 1.0) < 1e-3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ps_FreeScripts();
    // The reader works on a zero-terminated text: stop at the first zero.
    ps_ReadScript(std::string(reinterpret_cast<const char*>(data), size).c_str());
    for (std::int32_t slot = 1; slot <= kMaxParticleScript; ++slot) {
        const ParticleScript* script = ps_GetScript(slot);
        if (script == nullptr) {
            break;
        }
        checkScript(*script);
    }
    return 0;
}
