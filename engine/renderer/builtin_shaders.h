#pragma once

namespace engine::builtin_shaders {

// The GLSL of one built-in program. Lit programs get the light macros in
// front of both sources; normal-mapped ones also USE_NORMAL_MAPPING.
struct ProgramSource {
    const char* name;
    const char* vertex;
    const char* fragment;
    bool lit;
    bool normalMapping;
};

// The built-in program of a type number; null outside the table.
const ProgramSource* programSource(int type);

} // namespace engine::builtin_shaders
