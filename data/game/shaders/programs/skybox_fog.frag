// The sky box fading into the fog colour towards the horizon.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif

uniform sampler2D u_texture;
uniform vec3 u_fog_color;
#ifndef COMPILE_WITHOUT_GAMMA
uniform vec3 u_gamma;
#endif

varying vec2 v_texCoord;
varying vec3 v_direction;

void main() {
    vec4 colour = texture2D(u_texture, v_texCoord);
    // Full fog at the horizon, none from 30 degrees up.
    float height = normalize(v_direction).y;
    colour.rgb = mix(u_fog_color, colour.rgb, clamp(height * 2.0, 0.0, 1.0));
#ifndef COMPILE_WITHOUT_GAMMA
    colour.rgb = pow(max(colour.rgb, vec3(0.0)), u_gamma);
#endif
    gl_FragColor = colour;
}
