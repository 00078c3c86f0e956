// Particles: texture times colour, fading out over their age in alpha, in
// colour or both.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif

uniform sampler2D u_texture;
uniform vec4 u_color;
#ifndef COMPILE_WITHOUT_GAMMA
uniform vec3 u_gamma;
#endif

varying vec2 v_texCoord;
varying vec3 v_colour;
varying float v_age;

void main() {
    vec4 colour = texture2D(u_texture, v_texCoord) * u_color * vec4(v_colour, 1.0);
    float remaining = 1.0 - v_age;
#ifdef COMPILE_WITH_PARTICLE_FADE_ALPHA
    colour.a *= remaining;
#endif
#ifdef COMPILE_WITH_PARTICLE_FADE_RGB
    colour.rgb *= remaining;
#endif
#ifndef COMPILE_WITHOUT_GAMMA
    colour.rgb = pow(max(colour.rgb, vec3(0.0)), u_gamma);
#endif
    gl_FragColor = colour;
}
