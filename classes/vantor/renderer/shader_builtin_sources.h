#pragma once

// The frame-buffer programs' sources, built into the program and already in
// modern GLSL: a full-screen quad drawn as a 4-vertex triangle strip from
// gl_VertexID alone, and its plain copy, FXAA and multisample-resolve
// fragments.
struct ShaderBuiltinSource {
    const char* fileName;
    const char* text;
};

extern const ShaderBuiltinSource kShaderBuiltinSources[6];
