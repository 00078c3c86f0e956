// Particle quads: corners already placed in eye space, so the projection
// alone places them; the life left (1 at birth, 0 at death) comes as the
// one value of attribute 1, the engine's colour slot. Texture coordinates
// are optionally transformed.
#if __VERSION__ >= 130
#define attribute in
#define varying out
#endif

attribute vec4 a_position;
attribute float a_color;
attribute vec2 a_texCoord;

#ifdef COMPILE_WITH_PARTICLE_UV_TRANSFORMATION
uniform mat4 u_texCoordMod;
#endif

varying vec2 v_texCoord;
varying vec3 v_colour;
varying float v_age;

void main() {
#ifdef COMPILE_WITH_PARTICLE_UV_TRANSFORMATION
    v_texCoord = (u_texCoordMod * vec4(a_texCoord, 0.0, 1.0)).xy;
#else
    v_texCoord = a_texCoord;
#endif
    v_colour = vec3(1.0);
    v_age = clamp(1.0 - a_color, 0.0, 1.0);
    gl_Position = EN_MVPMatrix * vec4(a_position.xyz, 1.0);
}
