// Plain textured geometry (the sky box): position and texture coordinates.
#if __VERSION__ >= 130
#define attribute in
#define varying out
#endif

attribute vec4 a_position;
attribute vec2 a_texCoord;

varying vec2 v_texCoord;
varying vec3 v_direction;

void main() {
    v_texCoord = a_texCoord;
    v_direction = a_position.xyz;
    gl_Position = EN_MVPMatrix * a_position;
}
