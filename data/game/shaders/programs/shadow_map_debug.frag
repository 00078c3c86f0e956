// The shadow map's depth as grey.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif

uniform sampler2D u_shadow_map;

varying vec2 v_texCoord;

void main() {
    float depth = texture2D(u_shadow_map, v_texCoord).r;
    gl_FragColor = vec4(vec3(depth), 1.0);
}
