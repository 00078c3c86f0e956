// The sky box: its texture, unlit, with gamma.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif

uniform sampler2D u_texture;
#ifndef COMPILE_WITHOUT_GAMMA
uniform vec3 u_gamma;
#endif

varying vec2 v_texCoord;
varying vec3 v_direction;

void main() {
    vec4 colour = texture2D(u_texture, v_texCoord);
#ifndef COMPILE_WITHOUT_GAMMA
    colour.rgb = pow(max(colour.rgb, vec3(0.0)), u_gamma);
#endif
    gl_FragColor = colour;
}
