/*
 * Turns a stage's wave functions, texture modifiers, colour sources and frame list into values for
 * one moment in time. The functions ending in At take the seconds as an argument and don't touch
 * the render layer state, while the r_ functions feed them the current view's time and store
 * texture matrices and colours in that shared state. The texture matrix accumulates, so
 * r_ResetTextureTransform has to come before r_ApplyTexMods whenever a stage should start from the
 * identity.
 */
#include "classes/vantor/renderer/shader_stages.h"

#include "classes/vantor/renderer/render_layer_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;
constexpr float kByteMax = 255.0f;

// Uses floor rather than truncation so that negative input still wraps upwards: -0.25 gives 0.75.
float fraction(float x) {
    return x - std::floor(x);
}

// Expects f as a position within one period, from 0 to 1. A wave without a function yields 1, so
// it evaluates to the constant base + amplitude.
float waveShape(WaveFunction function, float f) {
    switch (function) {
    case WaveFunction::kSin:
        return std::sin(kTwoPi * f);
    case WaveFunction::kTriangle: {
        // Rises, falls, then rises again: f = 0.25 gives 1, 0.5 gives 0 and 0.75 gives -1, in step
        // with the sine.
        const float g = 4.0f * f;
        return g < 1.0f ? g : (g < 3.0f ? 2.0f - g : g - 4.0f);
    }
    case WaveFunction::kSawtooth:
        return 2.0f * f - 1.0f;
    case WaveFunction::kInverseSawtooth:
        return 2.0f * (1.0f - f) - 1.0f;
    case WaveFunction::kSquare:
        return f < 0.5f ? 1.0f : -1.0f;
    default:
        return 1.0f;
    }
}

float viewSeconds() {
    return GetRenderLayerState().currentView.timeSeconds;
}

engine::Mat4 rotationZ(float degrees) {
    engine::Mat4 r;
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// The pivot only stays fixed if the two translations enclose the rotation in this order.
void rotateAbout(engine::Mat4& transform, float x, float y, float degrees) {
    transform.translate(x, y, 0.0f);
    engine::Mat4::multiply(transform, rotationZ(degrees), &transform);
    transform.translate(-x, -y, 0.0f);
}

void scroll(engine::Mat4& transform, float s, float t, float seconds) {
    // Drops whole tiles from the offset, which a repeating texture does not show, so it stays
    // small however long the clock runs. A speed of 0.25 after 10 seconds gives 2.5, hence a shift
    // of -0.5.
    transform.translate(-fraction(s * seconds), -fraction(t * seconds), 0.0f);
}

void magnify(engine::Mat4& transform, const std::array<float, 4>& p, float seconds) {
    float g = (seconds + p[2]) * p[1];
    // Ramps from 1 towards p[0] in each period, then jumps back: with p[0] = 3, half way through
    // gives 2.
    g = (g - std::trunc(g)) * (p[0] - 1.0f) + 1.0f;
    transform.scale(1.0f / g, 1.0f / g, 1.0f);
    transform.translate(g / 2.0f, g / 2.0f, 1.0f);
}

void applyTexMod(const TexMod& mod, float seconds, engine::Mat4& transform) {
    const std::array<float, 4>& p = mod.arguments;
    switch (mod.type) {
    case TexModType::kRotate:
        rotateAbout(transform, p[0], p[1], -seconds * p[2]);
        break;
    case TexModType::kScroll:
        scroll(transform, p[0], p[1], seconds);
        break;
    // Rounds time down to multiples of 1/p[2] seconds: with a rate of 2, 1.3 seconds counts as
    // 1.0, so the texture moves in jumps.
    case TexModType::kStepScroll:
        // A step rate of 0 would divide by zero: the texture stands still.
        scroll(transform, p[0], p[1], p[2] != 0.0f ? std::floor(p[2] * seconds) / p[2] : 0.0f);
        break;
    case TexModType::kTurb: {
        // p[0] is added after the factor of two pi, so it is an angle in radians, unlike a wave's
        // phase, which is added to the seconds.
        const float a = kTwoPi * seconds * p[2] + p[0];
        transform.scale(1.0f + p[1] * std::cos(a), 1.0f + p[1] * std::sin(a), 1.0f);
        break;
    }
    case TexModType::kScale:
        transform.scale(p[0], p[1], 1.0f);
        break;
    case TexModType::kTranslate:
        transform.translate(-p[0], -p[1], 1.0f);
        break;
    case TexModType::kAngle:
        rotateAbout(transform, p[0], p[1], -p[2]);
        break;
    case TexModType::kMagn:
        magnify(transform, p, seconds);
        break;
    default:
        break;
    }
}

// Clamps before the cast, because converting an out-of-range float to a byte is undefined. The
// fraction is cut off, not rounded: 0.5 becomes 127.
std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value * kByteMax, 0.0f, kByteMax));
}

bool fixedRgb(ColourSource source) {
    return source == ColourSource::kVertex || source == ColourSource::kWhite || source == ColourSource::kLighting;
}

bool fixedAlpha(AlphaSource source) {
    return source == AlphaSource::kVertex || source == AlphaSource::kWhite;
}

// The stage's own colour as bytes; false when it gives none or plain white.
bool stageBytes(const ShaderStage& stage, float seconds, std::array<std::uint8_t, 4>& bytes) {
    // Starts from white so that a channel group without a wave or constant source stays at 255.
    bytes = {255, 255, 255, 255};
    bool produced = false;
    if (stage.rgbSource == ColourSource::kWave) {
        bytes[0] = bytes[1] = bytes[2] = toByte(EvalWaveAt(stage.rgbWave, seconds));
        produced = true;
    } else if (stage.rgbSource == ColourSource::kConstant) {
        bytes[0] = toByte(stage.rgbWave.base);
        bytes[1] = toByte(stage.rgbWave.amplitude);
        bytes[2] = toByte(stage.rgbWave.phase);
        produced = true;
    }
    if (stage.alphaSource == AlphaSource::kWave) {
        bytes[3] = toByte(EvalWaveAt(stage.alphaWave, seconds));
        produced = true;
    } else if (stage.alphaSource == AlphaSource::kConstant) {
        bytes[3] = toByte(stage.alphaWave.base);
        produced = true;
    }
    // Compares after the conversion to bytes, so a wave that happens to reach full white at this
    // moment also counts as no colour.
    return produced && bytes != std::array<std::uint8_t, 4>{255, 255, 255, 255};
}

void copy4(const std::array<float, 4>& from, float to[4]) {
    std::copy(from.begin(), from.end(), to);
}

void loadStageDefaults(const ShaderStage& stage) {
    RenderLayerState& state = GetRenderLayerState();
    copy4(stage.emissionColour, state.emissionColour);
    // The order metallic, occlusion, emission, smoothness is the layout of pbrValues; keep it in
    // step with whatever reads that array.
    copy4({stage.pbrMetallic, stage.pbrAo, stage.pbrEmission, stage.pbrSmoothness}, state.pbrValues);
    copy4(stage.metalColour, state.metalColour);
    copy4(stage.mainColour, state.mainColour);
    copy4(stage.decoColour, state.decoColour);
    copy4(stage.deco2Colour, state.deco2Colour);
}

} // namespace

float EvalWaveAt(const WaveForm& wave, float seconds) {
    // Phase is in seconds and is scaled by the frequency too: phase 0.5 at frequency 2 shifts the
    // wave by one whole period.
    const float x = (wave.phase + seconds) * wave.frequency;
    return wave.base + wave.amplitude * waveShape(wave.function, fraction(x));
}

float r_EvalWave(const WaveForm& wave) {
    return EvalWaveAt(wave, viewSeconds());
}

// Multiplies onto the transform passed in. The identity flag is only ever cleared here, so the
// caller must set it beforehand; without modifiers both stay as they were.
void ApplyTexModsAt(const ShaderStage& stage, float seconds, engine::Mat4& transform, bool& identity) {
    const std::int32_t count = std::clamp<std::int32_t>(stage.texModCount, 0, kMaxStageTexMods);
    // Runs from the last modifier to the first; the order matters because rotation, scaling and
    // translation do not commute.
    for (std::int32_t i = count - 1; i >= 0; --i) {
        applyTexMod(stage.texMods[static_cast<std::size_t>(i)], seconds, transform);
        identity = false;
    }
}

void r_ApplyTexMods(const ShaderStage& stage) {
    RenderLayerState& state = GetRenderLayerState();
    ApplyTexModsAt(stage, viewSeconds(), state.textureMatrix, state.textureMatrixIsIdentity);
}

void r_ResetTextureTransform() {
    RenderLayerState& state = GetRenderLayerState();
    state.textureMatrix = engine::Mat4();
    state.textureMatrixIsIdentity = true;
}

// Wraps by the number of loaded textures, not by frameCount. At 4 frames per second, 2.6 seconds
// is step 10, which with 4 textures selects index 2. An empty list also returns 0, so check for
// that before indexing.
std::size_t StageFrameIndexAt(const ShaderStage& stage, float seconds) {
    const std::size_t loaded = stage.frameTextures.size();
    if (loaded == 0)
        return 0;
    const double step = std::floor(static_cast<double>(stage.framesPerSecond) * seconds);
    // Written as a negation so that NaN takes this exit as well as negative steps.
    if (!(step >= 0.0))
        return 0;
    return static_cast<std::size_t>(std::fmod(step, static_cast<double>(loaded)));
}

// Red is in the lowest byte and alpha in the highest: 0x80FF0000 unpacks to 0, 0, 1 and about 0.5.
void UnpackColour(std::uint32_t rgba, float out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>((rgba >> (8 * i)) & 0xFFu) / kByteMax;
}

StageColour StageColourAt(std::uint32_t surfaceFlags, std::uint32_t colourOverride, const ShaderStage* stage,
                          float seconds) {
    StageColour colour;
    // The override wins over the stage's sources and is never reported as default, even when it is
    // white.
    if (surfaceFlags & surface_flag::kColourOverride) {
        UnpackColour(colourOverride, colour.rgba);
        colour.isDefault = false;
        return colour;
    }
    std::array<std::uint8_t, 4> bytes{};
    if (stage != nullptr && !(fixedRgb(stage->rgbSource) && fixedAlpha(stage->alphaSource)) &&
        stageBytes(*stage, seconds, bytes)) {
        for (int i = 0; i < 4; ++i)
            colour.rgba[i] = static_cast<float>(bytes[static_cast<std::size_t>(i)]) / kByteMax;
        colour.isDefault = false;
    }
    return colour;
}

void r_StageColour(std::uint32_t surfaceFlags, std::uint32_t colourOverride, const ShaderStage* stage) {
    // Without a stage, the material colours of the previous call remain in the state; only the
    // stage colour is renewed.
    if (stage != nullptr)
        loadStageDefaults(*stage);
    const StageColour colour = StageColourAt(surfaceFlags, colourOverride, stage, viewSeconds());
    RenderLayerState& state = GetRenderLayerState();
    std::copy(std::begin(colour.rgba), std::end(colour.rgba), state.stageColour);
    state.stageColourIsWhite = colour.isDefault;
}
