// Surfaces of models and particles-free geometry: position, texture
// coordinates, lighting inputs and the shadow-map coordinates.
#if __VERSION__ >= 130
#define attribute in
#define varying out
#endif

attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;
#ifdef USE_NORMAL_MAPPING
attribute vec3 a_tangent;
attribute vec3 a_binormal;
#endif

uniform mat4 u_matrix_model;
uniform mat3 u_matrix_normal;
#ifdef COMPILE_WITH_UV_TRANSFORMATION
uniform mat4 u_texCoordMod;
#endif
#ifdef COMPILE_WITH_DETAIL
uniform float u_DetailUV;
#endif
uniform vec3 u_eye;
uniform vec4 u_weapon_range;
#ifndef COMPILE_WITHOUT_SHADOW_MAP
uniform mat4 u_matrix_light_space;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_LOW
uniform mat4 u_matrix_light_space_low;
#endif
#endif

varying vec2 v_texCoord;
varying vec3 v_normal;
varying vec3 v_toEye;
varying vec3 v_worldPosition;
#ifdef COMPILE_WITH_DETAIL
varying vec2 v_detailCoord;
#endif
#ifdef USE_NORMAL_MAPPING
varying vec3 v_tangent;
varying vec3 v_binormal;
#endif
#ifndef COMPILE_WITHOUT_SHADOW_MAP
varying vec4 v_lightSpace;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_LOW
varying vec4 v_lightSpaceLow;
#endif
#endif
varying float v_weaponRing;

void main() {
    vec4 world = u_matrix_model * a_position;
    v_worldPosition = world.xyz;
#ifdef COMPILE_WITH_UV_TRANSFORMATION
    v_texCoord = (u_texCoordMod * vec4(a_texCoord, 0.0, 1.0)).xy;
#else
    v_texCoord = a_texCoord;
#endif
#ifdef COMPILE_WITH_DETAIL
    v_detailCoord = a_texCoord * u_DetailUV;
#endif
    v_normal = normalize(u_matrix_normal * a_normal);
#ifdef USE_NORMAL_MAPPING
    v_tangent = normalize(u_matrix_normal * a_tangent);
    v_binormal = normalize(u_matrix_normal * a_binormal);
#endif
    v_toEye = u_eye - world.xyz;
#ifndef COMPILE_WITHOUT_SHADOW_MAP
    v_lightSpace = u_matrix_light_space * world;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_LOW
    v_lightSpaceLow = u_matrix_light_space_low * world;
#endif
#endif
    // Squared ground distance to the hero against the squared weapon ranges
    // (scaled by 0.001 on both sides); the fragment draws a thin ring.
    vec2 ground = world.xz - u_eye.xz;
    float distance2 = dot(ground, ground) * 0.001;
    v_weaponRing = u_weapon_range.x > 0.0 ? distance2 / u_weapon_range.x : 0.0;
    gl_Position = EN_MVPMatrix * a_position;
}
