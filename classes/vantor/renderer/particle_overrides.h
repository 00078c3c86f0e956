#pragma once

#include "classes/vantor/renderer/particles.h"

#include <memory>

class Object;

// An effect's own particle script: the effect object's variables (its own,
// else its prototype's) whose names begin with "effect_tmpl_" change a copy
// of the slot's script. Main thread only.

// The slot's script as this effect uses it: the shared one, or a private
// copy changed by the effect's variables (then `owns` holds it). Overrides
// that the emission divides by or is sized with keep the keywords' floors
// (period and life at least 1, rate 1 to 20000); a shader index outside the
// shader list gives no shader; the others are taken as they come.
const ParticleScript* GetParticleSystemPrototype(const Object* effect, const ParticleScript* script,
                                                 std::unique_ptr<ParticleScript>& owns);
