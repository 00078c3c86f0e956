// Surfaces: texture times stage colour, optional detail, blend, normal map,
// emission, specular, occlusion, PBR mask and setting colours; then light,
// shadows, snow, fog and gamma.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif
#ifdef COMPILE_WITH_EARLY_FRAGMENT_TESTS
layout(early_fragment_tests) in;
#endif

uniform sampler2D u_texture;
uniform vec4 u_color;
#ifdef COMPILE_WITH_DETAIL
uniform sampler2D u_Detail;
uniform float u_DetailFactor;
#endif
#ifdef COMPILE_WITH_BLEND
uniform sampler2D u_Blend;
#endif
#ifdef USE_NORMAL_MAPPING
uniform sampler2D u_normalTex;
#endif
#ifdef COMPILE_WITH_EMISSION
uniform sampler2D u_emissionTex;
uniform float u_emissionScale;
#endif
#ifdef COMPILE_WITH_SPECULAR
uniform sampler2D u_specularTex;
#endif
#ifdef COMPILE_WITH_SPECULAR_SHININESS
uniform vec2 u_specularShininess;
#endif
#ifdef COMPILE_WITH_OCCLUSION
uniform sampler2D u_occlusionTex;
#endif
#ifdef COMPILE_WITH_MASK_PBR
uniform sampler2D u_maskPbrTex;
uniform vec4 u_colors_pbr;
#endif
#ifdef COMPILE_WITH_SETTING_COLORS
uniform vec4 u_colors[3];
uniform sampler2D u_color_mask;
uniform vec4 u_colors_emission;
#endif
#ifdef COMPILE_WITH_UNIFORM_PARAMS
uniform vec4 u_params;
#endif
#ifdef COMPILE_WITH_WINTER
uniform sampler2D u_snow;
#endif
#ifndef COMPILE_WITHOUT_FOG
uniform vec3 u_fog_color;
uniform vec3 u_fog_distance_squared;
uniform vec3 u_camera;
#endif
#ifndef COMPILE_WITHOUT_LIGHT
uniform vec3 u_light_direction;
uniform vec3 u_light_position;
uniform vec3 u_light_color;
uniform float u_light_ambient;
uniform vec3 u_eye_view;
#endif
#if !defined(COMPILE_WITHOUT_LIGHT) && !defined(COMPILE_WITHOUT_SHADOW_MAP)
uniform sampler2DShadow u_shadow_map;
uniform vec2 u_texel_size;
uniform float u_shadow_bias;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_LOW
uniform sampler2DShadow u_shadow_map_low;
uniform vec2 u_texel_size_low;
uniform float u_shadow_bias_low;
#endif
#endif
#ifndef COMPILE_WITHOUT_GAMMA
uniform vec3 u_gamma;
#endif
uniform vec4 u_weapon_range;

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

#if !defined(COMPILE_WITHOUT_LIGHT) && !defined(COMPILE_WITHOUT_SHADOW_MAP)
#ifdef COMPILE_WITH_SHADOW_MAP_SMOOTHING
const int kSmoothing = COMPILE_WITH_SHADOW_MAP_SMOOTHING;
#else
const int kSmoothing = 0;
#endif

// The shadow maps compare for themselves: 1 where the reference depth lies
// before the depth the map holds.
#if __VERSION__ >= 130
#define SHADOW_LIT(map, uv, ref) texture(map, vec3(uv, ref))
#else
#define SHADOW_LIT(map, uv, ref) shadow2D(map, vec3(uv, ref)).r
#endif
// 1 in light, 0 in shadow; a (2n+1)^2 box of taps when smoothing is n.
float shadowFactor(sampler2DShadow map, vec4 lightSpace, vec2 texel, float bias) {
    // No light matrix (shadows switched off since the program was built):
    // nothing is in shadow.
    if (lightSpace.w <= 0.0)
        return 1.0;
    vec3 coord = lightSpace.xyz / lightSpace.w * 0.5 + 0.5;
    float lit = 0.0;
    for (int x = -kSmoothing; x <= kSmoothing; ++x) {
        for (int y = -kSmoothing; y <= kSmoothing; ++y) {
            lit += SHADOW_LIT(map, coord.xy + vec2(float(x), float(y)) * texel, coord.z - bias);
        }
    }
    float taps = float((2 * kSmoothing + 1) * (2 * kSmoothing + 1));
    return lit / taps;
}
#endif

vec3 surfaceNormal() {
#ifdef USE_NORMAL_MAPPING
    vec4 encoded = texture2D(u_normalTex, v_texCoord);
#ifdef USE_NORMAL_MAPPING_DXT5nm
    vec2 xy = encoded.ag * 2.0 - 1.0;
    vec3 local = vec3(xy, sqrt(max(0.0, 1.0 - dot(xy, xy))));
#else
    vec3 local = encoded.rgb * 2.0 - 1.0;
#endif
    return normalize(mat3(v_tangent, v_binormal, v_normal) * local);
#else
    return normalize(v_normal);
#endif
}

void main() {
    vec4 colour = texture2D(u_texture, v_texCoord);
#ifdef COMPILE_WITH_COLOR
    colour *= u_color;
#endif
#ifdef COMPILE_WITH_DETAIL
    colour.rgb *= mix(vec3(1.0), texture2D(u_Detail, v_detailCoord).rgb * 2.0, u_DetailFactor);
#endif
#ifdef COMPILE_WITH_BLEND
    colour.a *= texture2D(u_Blend, v_texCoord).a;
#endif
#ifdef COMPILE_WITH_SETTING_COLORS
    vec4 mask = texture2D(u_color_mask, v_texCoord);
    colour.rgb = mix(colour.rgb, colour.rgb * u_colors[0].rgb, mask.r);
    colour.rgb = mix(colour.rgb, colour.rgb * u_colors[1].rgb, mask.g);
    colour.rgb = mix(colour.rgb, colour.rgb * u_colors[2].rgb, mask.b);
#endif
#ifdef COMPILE_WITH_UNIFORM_PARAMS
    colour *= u_params;
#endif
#ifdef COMPILE_WITH_WINTER
    vec3 normal0 = normalize(v_normal);
    colour.rgb = mix(colour.rgb, texture2D(u_snow, v_texCoord).rgb, clamp(normal0.y, 0.0, 1.0) * 0.5);
#endif
#ifndef COMPILE_WITHOUT_LIGHT
    vec3 normal = surfaceNormal();
    float diffuse = max(dot(normal, -normalize(u_light_direction)), 0.0);
    float lit = 1.0;
#ifndef COMPILE_WITHOUT_SHADOW_MAP
    lit = shadowFactor(u_shadow_map, v_lightSpace, u_texel_size, u_shadow_bias);
#ifndef COMPILE_WITHOUT_SHADOW_MAP_LOW
    lit = min(lit, shadowFactor(u_shadow_map_low, v_lightSpaceLow, u_texel_size_low, u_shadow_bias_low));
#endif
#endif
    vec3 light = u_light_color * (u_light_ambient + diffuse * lit);
#ifdef COMPILE_WITH_OCCLUSION
    light *= texture2D(u_occlusionTex, v_texCoord).r;
#endif
    colour.rgb *= light;
#ifdef COMPILE_WITH_SPECULAR
    // The eye's view direction stands in for the per-pixel one on far surfaces.
    vec3 toEye = normalize(mix(-u_eye_view, v_toEye, 0.5));
    vec3 halfway = normalize(toEye + normalize(u_light_position - v_worldPosition));
    float strength = texture2D(u_specularTex, v_texCoord).r;
#ifdef COMPILE_WITH_SPECULAR_SHININESS
    float shine = pow(max(dot(normal, halfway), 0.0), u_specularShininess.x) * u_specularShininess.y;
#else
    float shine = pow(max(dot(normal, halfway), 0.0), 16.0);
#endif
    colour.rgb += u_light_color * shine * strength * lit;
#endif
#ifdef COMPILE_WITH_MASK_PBR
    vec4 pbr = texture2D(u_maskPbrTex, v_texCoord);
    colour.rgb = mix(colour.rgb, colour.rgb * u_colors_pbr.rgb, pbr.r * u_colors_pbr.a);
#endif
#endif
#ifdef COMPILE_WITH_EMISSION
    colour.rgb += texture2D(u_emissionTex, v_texCoord).rgb * u_emissionScale;
#endif
#ifdef COMPILE_WITH_SETTING_COLORS
    colour.rgb += u_colors_emission.rgb * mask.a;
#endif
    // A thin ring where the ground meets the weapon range.
    colour.rgb += vec3(0.6, 0.1, 0.1) * step(0.98, v_weaponRing) * step(v_weaponRing, 1.0);
#ifndef COMPILE_WITHOUT_FOG
    vec3 toCamera = v_worldPosition - u_camera;
    float distance2 = dot(toCamera, toCamera);
    float fog = clamp((distance2 - u_fog_distance_squared.x) / max(u_fog_distance_squared.y - u_fog_distance_squared.x, 1.0), 0.0, 1.0);
    colour.rgb = mix(colour.rgb, u_fog_color, fog);
#endif
#ifndef COMPILE_WITHOUT_GAMMA
    colour.rgb = pow(max(colour.rgb, vec3(0.0)), u_gamma);
#endif
    gl_FragColor = colour;
}
