// The terrain grid: world positions straight from the height samples, the
// texture coordinates of the whole map and the shadow-map coordinates.
#if __VERSION__ >= 130
#define attribute in
#define varying out
#endif

attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;

uniform vec3 u_camera;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN
uniform mat4 u_matrix_light_space;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN_LOW
uniform mat4 u_matrix_light_space_low;
#endif
#endif

varying vec2 v_texCoord;
varying vec3 v_normal;
varying vec3 v_worldPosition;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN
varying vec4 v_lightSpace;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN_LOW
varying vec4 v_lightSpaceLow;
#endif
#endif

void main() {
    v_texCoord = a_texCoord;
    v_normal = a_normal;
    v_worldPosition = a_position.xyz;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN
    v_lightSpace = u_matrix_light_space * a_position;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN_LOW
    v_lightSpaceLow = u_matrix_light_space_low * a_position;
#endif
#endif
    gl_Position = EN_MVPMatrix * a_position;
}
