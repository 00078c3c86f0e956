// The terrain: either the classic way (a base texture, four blended
// textures and a detail texture) or up to COMPILE_WITH_TERRAIN_LAYERS
// layers laid over the base colour by their weights in the blend mask (a
// texture array, four layers a slice in r, g, b, a); then light, shadows,
// snow, fog and gamma.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif
#ifdef COMPILE_WITH_EARLY_FRAGMENT_TESTS
layout(early_fragment_tests) in;
#endif

#if defined(COMPILE_WITH_TERRAIN_LAYERS) && COMPILE_WITH_TERRAIN_LAYERS > 1
#define TERRAIN_LAYER_COUNT COMPILE_WITH_TERRAIN_LAYERS
#endif

#ifdef TERRAIN_LAYER_COUNT
#if __VERSION__ >= 130
uniform sampler2DArray u_texture_layer_blend;
#endif
uniform sampler2D u_texture_layers[TERRAIN_LAYER_COUNT];
uniform float u_layersUV[TERRAIN_LAYER_COUNT];
uniform vec2 u_layersDetail[TERRAIN_LAYER_COUNT];
uniform vec3 u_layers_color[TERRAIN_LAYER_COUNT];
uniform vec3 u_layers_base_color;
uniform float u_layers_shininess[TERRAIN_LAYER_COUNT];
#ifdef USE_NORMAL_MAPPING
uniform sampler2D u_texture_layers_n[TERRAIN_LAYER_COUNT];
#endif
#ifdef COMPILE_WITH_MASK_PBR
uniform sampler2D u_texture_layers_pbr_mask[TERRAIN_LAYER_COUNT];
#endif
#if __VERSION__ >= 130
#ifdef COMPILE_WITH_TERRAIN_ATLAS
uniform sampler2DArray u_texture_atlas;
#endif
#ifdef COMPILE_WITH_TERRAIN_ATLAS_NORMAL
uniform sampler2DArray u_texture_atlas_normal;
#endif
#ifdef COMPILE_WITH_TERRAIN_ATLAS_PBR_MASK
uniform sampler2DArray u_texture_atlas_pbr_mask;
#endif
#endif
#else
uniform sampler2D u_texture_layer_blend;
uniform sampler2D u_texture;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform sampler2D u_texture3;
uniform sampler2D u_texture4;
uniform sampler2D u_Detail;
uniform float u_DetailUV;
uniform float u_DetailFactor;
#endif
#ifdef USE_NORMAL_MAPPING
uniform sampler2D u_normalTex;
#endif
#ifdef COMPILE_WITH_SPECULAR_SHININESS
uniform vec2 u_specularShininess;
#endif
#ifdef COMPILE_WITH_WINTER
uniform sampler2D u_snow;
#endif
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec3 u_fog_distance_squared;
#ifndef COMPILE_WITHOUT_LIGHT
uniform vec3 u_light_direction;
uniform vec3 u_light_color;
uniform float u_light_ambient;
#endif
#if !defined(COMPILE_WITHOUT_LIGHT) && !defined(COMPILE_WITHOUT_SHADOW_MAP_TERRAIN)
uniform sampler2DShadow u_shadow_map;
uniform vec2 u_texel_size;
uniform float u_shadow_bias;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN_LOW
uniform sampler2DShadow u_shadow_map_low;
uniform vec2 u_texel_size_low;
uniform float u_shadow_bias_low;
#endif
#endif
#ifndef COMPILE_WITHOUT_GAMMA
uniform vec3 u_gamma;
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

#if !defined(COMPILE_WITHOUT_LIGHT) && !defined(COMPILE_WITHOUT_SHADOW_MAP_TERRAIN)
// The shadow maps compare for themselves: 1 where the reference depth lies
// before the depth the map holds.
#if __VERSION__ >= 130
#define SHADOW_LIT(map, uv, ref) texture(map, vec3(uv, ref))
#else
#define SHADOW_LIT(map, uv, ref) shadow2D(map, vec3(uv, ref)).r
#endif
float shadowFactor(sampler2DShadow map, vec4 lightSpace, vec2 texel, float bias) {
    // No light matrix (shadows switched off since the program was built):
    // nothing is in shadow.
    if (lightSpace.w <= 0.0)
        return 1.0;
    vec3 coord = lightSpace.xyz / lightSpace.w * 0.5 + 0.5;
    return SHADOW_LIT(map, coord.xy + 0.5 * texel, coord.z - bias);
}
#endif

#ifdef TERRAIN_LAYER_COUNT
vec3 layerColour(sampler2D albedoMap, int layer, out float shininess) {
    vec3 albedo = texture2D(albedoMap, v_texCoord * u_layersUV[layer]).rgb;
    vec3 detail = texture2D(albedoMap, v_texCoord * u_layersDetail[layer].x).rgb;
    shininess = u_layers_shininess[layer];
    return mix(albedo, albedo * detail * 2.0, u_layersDetail[layer].y);
}
#endif

#ifdef TERRAIN_LAYER_COUNT
// The weight of layer i: slice i / 4, channel i % 4 of the blend mask.
#if __VERSION__ >= 130
#define LAYER_WEIGHTS(slice) texture(u_texture_layer_blend, vec3(v_texCoord, float(slice)))
#else
// No texture arrays before GLSL 1.30: the first layer covers the ground.
#define LAYER_WEIGHTS(slice) vec4(slice == 0 ? 1.0 : 0.0, 0.0, 0.0, 0.0)
#endif
#define LAYER(i, weights, channel) { float layerShine; vec3 layer = layerColour(u_texture_layers[i], i, layerShine); colour = mix(colour, layer, weights.channel); shininess = mix(shininess, layerShine, weights.channel); }
#endif

vec4 groundColour(out float shininess) {
#ifdef TERRAIN_LAYER_COUNT
    vec3 colour = u_layers_base_color;
    shininess = 0.0;
    // Sampler arrays take constant indices only, so the layers are unrolled.
    vec4 w0 = LAYER_WEIGHTS(0);
    LAYER(0, w0, r)
    LAYER(1, w0, g)
#if TERRAIN_LAYER_COUNT > 2
    LAYER(2, w0, b)
#endif
#if TERRAIN_LAYER_COUNT > 3
    LAYER(3, w0, a)
#endif
#if TERRAIN_LAYER_COUNT > 4
    vec4 w1 = LAYER_WEIGHTS(1);
    LAYER(4, w1, r)
#endif
#if TERRAIN_LAYER_COUNT > 5
    LAYER(5, w1, g)
#endif
#if TERRAIN_LAYER_COUNT > 6
    LAYER(6, w1, b)
#endif
#if TERRAIN_LAYER_COUNT > 7
    LAYER(7, w1, a)
#endif
#if TERRAIN_LAYER_COUNT > 8
    vec4 w2 = LAYER_WEIGHTS(2);
    LAYER(8, w2, r)
#endif
#if TERRAIN_LAYER_COUNT > 9
    LAYER(9, w2, g)
#endif
#if TERRAIN_LAYER_COUNT > 10
    LAYER(10, w2, b)
#endif
#if TERRAIN_LAYER_COUNT > 11
    LAYER(11, w2, a)
#endif
#if TERRAIN_LAYER_COUNT > 12
    vec4 w3 = LAYER_WEIGHTS(3);
    LAYER(12, w3, r)
#endif
#if TERRAIN_LAYER_COUNT > 13
    LAYER(13, w3, g)
#endif
#if TERRAIN_LAYER_COUNT > 14
    LAYER(14, w3, b)
#endif
#if TERRAIN_LAYER_COUNT > 15
    LAYER(15, w3, a)
#endif
#if __VERSION__ >= 130 && defined(COMPILE_WITH_TERRAIN_ATLAS)
    // The atlas stacks the layers' albedos the same way.
    vec3 atlasColour = u_layers_base_color;
    for (int i = 0; i < TERRAIN_LAYER_COUNT; ++i) {
        vec4 weights = texture(u_texture_layer_blend, vec3(v_texCoord, float(i / 4)));
        float weight = weights[i - (i / 4) * 4];
        atlasColour = mix(atlasColour, texture(u_texture_atlas, vec3(v_texCoord * u_layersUV[i], float(i))).rgb, weight);
    }
    colour = atlasColour;
#endif
    return vec4(colour, 1.0);
#else
    vec4 blend = texture2D(u_texture_layer_blend, v_texCoord);
    vec4 colour = texture2D(u_texture, v_texCoord);
    colour = mix(colour, texture2D(u_texture1, v_texCoord), blend.r);
    colour = mix(colour, texture2D(u_texture2, v_texCoord), blend.g);
    colour = mix(colour, texture2D(u_texture3, v_texCoord), blend.b);
    colour = mix(colour, texture2D(u_texture4, v_texCoord), blend.a);
    vec3 detail = texture2D(u_Detail, v_texCoord * u_DetailUV).rgb * 2.0;
    colour.rgb = mix(colour.rgb, colour.rgb * detail, u_DetailFactor);
    shininess = 0.0;
    return colour;
#endif
}

void main() {
#ifdef COMPILE_WITH_CLIP_MODE
    // Reflections: nothing below the water plane.
    if (v_worldPosition.y < 0.0)
        discard;
#endif
    float shininess;
    vec4 colour = groundColour(shininess);
#ifdef USE_NORMAL_MAPPING
    vec3 normal = normalize(v_normal + (texture2D(u_normalTex, v_texCoord).rgb * 2.0 - 1.0));
#else
    vec3 normal = normalize(v_normal);
#endif
#ifdef COMPILE_WITH_WINTER
    colour.rgb = mix(colour.rgb, texture2D(u_snow, v_texCoord * 16.0).rgb, clamp(normal.y, 0.0, 1.0) * 0.6);
#endif
#ifndef COMPILE_WITHOUT_LIGHT
    float lit = 1.0;
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN
    lit = shadowFactor(u_shadow_map, v_lightSpace, u_texel_size, u_shadow_bias);
#ifndef COMPILE_WITHOUT_SHADOW_MAP_TERRAIN_LOW
    lit = min(lit, shadowFactor(u_shadow_map_low, v_lightSpaceLow, u_texel_size_low, u_shadow_bias_low));
#endif
#endif
    float diffuse = max(dot(normal, -normalize(u_light_direction)), 0.0);
    colour.rgb *= u_light_color * (u_light_ambient + diffuse * lit);
#ifdef COMPILE_WITH_SPECULAR_SHININESS
    colour.rgb += u_light_color * pow(diffuse, u_specularShininess.x) * u_specularShininess.y * shininess * lit;
#endif
#endif
    vec3 toCamera = v_worldPosition - u_camera;
    float fog = clamp((dot(toCamera, toCamera) - u_fog_distance_squared.x) /
                          max(u_fog_distance_squared.y - u_fog_distance_squared.x, 1.0),
                      0.0, 1.0);
    colour.rgb = mix(colour.rgb, u_fog_color, fog);
#ifndef COMPILE_WITHOUT_GAMMA
    colour.rgb = pow(max(colour.rgb, vec3(0.0)), u_gamma);
#endif
    gl_FragColor = colour;
}
