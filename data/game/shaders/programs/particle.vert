// Particle quads: corners already placed, texture coordinates optionally
// transformed, the particle's colour in a_normal (rgb) and its age in
// a_tangent.x (0 at birth, 1 at death).
#if __VERSION__ >= 130
#define attribute in
#define varying out
#endif

attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
attribute vec3 a_tangent;

#ifdef COMPILE_WITH_PARTICLE_UV_TRANSFORMATION
uniform mat4 u_texCoordMod;
#endif
uniform float u_start_time_s;

varying vec2 v_texCoord;
varying vec3 v_colour;
varying float v_age;

void main() {
#ifdef COMPILE_WITH_PARTICLE_UV_TRANSFORMATION
    v_texCoord = (u_texCoordMod * vec4(a_texCoord, 0.0, 1.0)).xy;
#else
    v_texCoord = a_texCoord;
#endif
    v_colour = a_normal;
    // Ages count from the system's start; EN_Time.y is the time in seconds.
    v_age = clamp(a_tangent.x + (EN_Time.y - u_start_time_s) * a_tangent.y, 0.0, 1.0);
    gl_Position = EN_MVPMatrix * a_position;
}
