// A shadow map shown on a screen quad for debugging.
#if __VERSION__ >= 130
#define attribute in
#define varying out
#endif

attribute vec4 a_position;
attribute vec2 a_texCoord;

varying vec2 v_texCoord;

void main() {
    v_texCoord = a_texCoord;
    gl_Position = EN_MVPMatrix * a_position;
}
