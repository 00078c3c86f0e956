// Shadow-map rendering; the discard variant cuts out texels whose alpha is
// below the surface's threshold.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif

#ifdef COMPILE_WITH_SHADOW_MAP_DISCARD
uniform sampler2D u_texture;
uniform float u_shadow_map_discard;
#endif

varying vec2 v_texCoord;

void main() {
#ifdef COMPILE_WITH_SHADOW_MAP_DISCARD
    if (texture2D(u_texture, v_texCoord).a < u_shadow_map_discard)
        discard;
#endif
    gl_FragColor = vec4(1.0);
}
