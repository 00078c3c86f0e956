/*
 * Parses shader script text into ShaderScript records, one per name, and later loads the textures
 * those records mention. Text flows from shader_Read through a single Tokens cursor into the
 * shader, stage and keyword readers, each of which must consume exactly the words belonging to its
 * keyword. Registration is a second step: r_RegisterShader turns the parsed file names into
 * texture pointers according to the render settings at that moment. All functions share one table
 * set, where a name maps to a small integer handle that indexes the record. Unregistering drops
 * the textures but keeps records and handles, while freeing drops records, names and handles.
 */
#include "classes/vantor/renderer/shader_scripts.h"

#include "classes/common/command_buffer.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/texture_loader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <utility>

// Sections: the tables; the token reader; stage keywords; shader keywords
// and the file; merge marks; registration; queries.

static_assert(kMaxShaderHandle == ShaderRef::kMaxShaderHandle);

namespace {

// --- the tables ---

struct ShaderTables {
    // Indexed by handle. Slot 0 stays empty because handle 0 means "not found", and the records
    // are owned here, so pointers handed out die when a slot is refilled or reset.
    std::array<std::unique_ptr<ShaderScript>, kShaderSlotCount> scripts;
    std::unordered_map<std::string, std::int32_t> handles;
    std::int32_t nextHandle = 1;
    // Optional replacements for r_LoadTexture and r_GetTextureLoadState; an empty function means
    // the real one is called.
    ShaderTextureLoad load;
    ShaderTextureState state;
};

ShaderTables& tables() {
    static ShaderTables instance;
    return instance;
}

engine::Texture2D* loadTexture(const std::string& name, std::uint32_t flags) {
    const ShaderTables& t = tables();
    return t.load ? t.load(name, flags) : r_LoadTexture(name, flags);
}

std::int32_t textureState(engine::Texture2D* texture) {
    const ShaderTables& t = tables();
    return t.state ? t.state(texture) : r_GetTextureLoadState(texture);
}

bool same(const std::string& word, const char* fixed) {
    return strcasecmp(word.c_str(), fixed) == 0;
}

// A float as an integer within [low, high]; NaN counts as low.
std::int64_t clampToInteger(float value, std::int64_t low, std::int64_t high) {
    // The negated comparison is what catches NaN, since any comparison with NaN is false. With the
    // range 0 to 100, -3 gives 0, 2.9 gives 2 and 250 gives 100.
    if (!(value > static_cast<float>(low)))
        return low;
    // Returning before the cast keeps it within range. UINT32_MAX rounds up to 4294967296 as a
    // float, so a value that reaches it gives exactly UINT32_MAX rather than the rounded bound.
    if (value >= static_cast<float>(high))
        return high;
    return static_cast<std::int64_t>(value);
}

float clampUnit(float value) {
    // NaN fails the comparison and becomes 0.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// --- the token reader ---

// The script's tokens; once the text is exhausted every word reads empty and
// every number 0.
class Tokens {
public:
    // Keeps a pointer into the text, so the string must outlive the reader and stay unmodified
    // while it is in use.
    explicit Tokens(const std::string& text) : cursor_(text.c_str()) {}

    bool Next(std::string& word) {
        word = cmd_ParseToken(cursor_);
        // The end is recognised by the cursor turning null, not by an empty word, so the parse
        // loops test this result rather than the word.
        return cursor_ != nullptr;
    }
    std::string Word() {
        std::string word;
        Next(word);
        return word;
    }
    // The word is consumed even when it isn't numeric, in which case strtof gives 0. A missing
    // argument therefore swallows the following word, whatever it is.
    float Number() {
        std::string word = Word();
        return std::strtof(word.c_str(), nullptr);
    }
    bool Exhausted() const { return cursor_ == nullptr; }

private:
    const char* cursor_;
};

// --- stage keywords ---

struct NamedValue {
    const char* word;
    std::uint32_t value;
};

constexpr NamedValue kSourceFactors[] = {
    {"gl_one", GL_ONE},
    {"gl_zero", GL_ZERO},
    {"gl_dst_color", GL_DST_COLOR},
    {"gl_src_color", GL_SRC_COLOR},
    {"gl_src_alpha", GL_SRC_ALPHA},
    {"gl_dst_alpha", GL_DST_ALPHA},
    {"gl_one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
    {"gl_one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
    {"gl_one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
    {"gl_one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
};
// The destination accepts neither destination-colour factor.
constexpr NamedValue kDestinationFactors[] = {
    {"gl_one", GL_ONE},
    {"gl_zero", GL_ZERO},
    {"gl_src_color", GL_SRC_COLOR},
    {"gl_src_alpha", GL_SRC_ALPHA},
    {"gl_dst_alpha", GL_DST_ALPHA},
    {"gl_one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
    {"gl_one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
    {"gl_one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
};

// Leaves the value untouched when no entry matches, so the caller has to put its default there
// first.
template <std::size_t N>
void lookUp(const NamedValue (&table)[N], const std::string& word, std::uint32_t& value) {
    for (const NamedValue& entry : table) {
        if (same(word, entry.word)) {
            value = entry.value;
            return;
        }
    }
}

// The three shorthands take one word; anything else is taken as a source factor and a second word
// is read as the destination. For example, "gl_one gl_dst_color" gives GL_ONE as source, but the
// destination stays GL_ONE_MINUS_SRC_ALPHA because its table has no such factor.
void readBlendFunc(Tokens& tokens, ShaderStage& stage) {
    stage.flags |= stage_flag::kBlend;
    const std::string first = tokens.Word();
    if (same(first, "add")) {
        stage.blendSrc = GL_ONE, stage.blendDst = GL_ONE;
    } else if (same(first, "blend")) {
        stage.blendSrc = GL_SRC_ALPHA, stage.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (same(first, "lightmap")) {
        stage.blendSrc = GL_DST_COLOR, stage.blendDst = GL_ZERO;
    } else {
        // Defaults for words missing from the tables; both lookups below rely on them.
        stage.blendSrc = GL_SRC_ALPHA, stage.blendDst = GL_ONE_MINUS_SRC_ALPHA;
        lookUp(kSourceFactors, first, stage.blendSrc);
        lookUp(kDestinationFactors, tokens.Word(), stage.blendDst);
    }
}

// Reads a function word and four numbers. An unknown function gives kNone, yet the numbers are
// still consumed so that the next keyword is read from the right place.
void readWave(Tokens& tokens, WaveForm& wave) {
    static constexpr std::pair<const char*, WaveFunction> kFunctions[] = {
        {"sin", WaveFunction::kSin},
        {"triangle", WaveFunction::kTriangle},
        {"sawtooth", WaveFunction::kSawtooth},
        {"invsawtooth", WaveFunction::kInverseSawtooth},
        {"inversesawtooth", WaveFunction::kInverseSawtooth},
        {"square", WaveFunction::kSquare},
    };
    const std::string word = tokens.Word();
    wave.function = WaveFunction::kNone;
    for (const auto& [name, function] : kFunctions) {
        if (same(word, name))
            wave.function = function;
    }
    wave.base = tokens.Number();
    wave.amplitude = tokens.Number();
    wave.phase = tokens.Number();
    wave.frequency = tokens.Number();
}

void readRgbSource(Tokens& tokens, ShaderStage& stage) {
    const std::string word = tokens.Word();
    // Leaves the source as it was, which in the first stage is the lighting set by readStage. An
    // unrecognised word takes the last branch instead and does set kVertex.
    if (same(word, "vertex"))
        return;
    if (same(word, "wave")) {
        stage.rgbSource = ColourSource::kWave;
        readWave(tokens, stage.rgbWave);
    } else if (same(word, "white")) {
        stage.rgbSource = ColourSource::kWhite;
    } else if (same(word, "lighting")) {
        stage.rgbSource = ColourSource::kLighting;
    } else if (same(word, "constant")) {
        stage.rgbSource = ColourSource::kConstant;
        // A constant colour reuses the wave's fields: base, amplitude and phase hold red, green
        // and blue, each limited to 0 to 1. Code reading rgbWave must look at rgbSource first to
        // know which meaning applies.
        stage.rgbWave.base = clampUnit(tokens.Number());
        stage.rgbWave.amplitude = clampUnit(tokens.Number());
        stage.rgbWave.phase = clampUnit(tokens.Number());
    } else {
        stage.rgbSource = ColourSource::kVertex;
    }
}

void readAlphaSource(Tokens& tokens, ShaderStage& stage) {
    const std::string word = tokens.Word();
    if (same(word, "vertex"))
        return;
    if (same(word, "wave")) {
        stage.alphaSource = AlphaSource::kWave;
        readWave(tokens, stage.alphaWave);
    } else if (same(word, "white")) {
        stage.alphaSource = AlphaSource::kWhite;
    } else if (same(word, "constant")) {
        stage.alphaSource = AlphaSource::kConstant;
        // As with the colour, the constant shares storage with the wave and lies in its base
        // field.
        stage.alphaWave.base = clampUnit(tokens.Number());
    } else {
        stage.alphaSource = AlphaSource::kVertex;
    }
}

void readFour(Tokens& tokens, std::array<float, 4>& values) {
    for (float& value : values)
        value = tokens.Number();
}

// The first word selects the target and thereby how many numbers follow: four for a colour, one
// for a pbr value. After an unknown word nothing more is read, so its numbers reach
// readStageKeyword as keywords and are ignored there.
void readColor(Tokens& tokens, ShaderStage& stage) {
    const std::string word = tokens.Word();
    const std::pair<const char*, std::array<float, 4>*> playerColours[] = {
        {"metal", &stage.metalColour},
        {"main", &stage.mainColour},
        {"deco", &stage.decoColour},
        {"deco2", &stage.deco2Colour},
    };
    for (const auto& [name, colour] : playerColours) {
        if (same(word, name)) {
            // Only the four player colours raise this flag; the emission colour below doesn't.
            stage.flags |= stage_flag::kPlayerColours;
            readFour(tokens, *colour);
            return;
        }
    }
    if (same(word, "emission")) {
        readFour(tokens, stage.emissionColour);
        return;
    }
    const std::pair<const char*, float*> pbrValues[] = {
        {"pbr_mettalic", &stage.pbrMetallic},
        {"pbr_ao", &stage.pbrAo},
        {"pbr_emission", &stage.pbrEmission},
        {"pbr_smoothness", &stage.pbrSmoothness},
    };
    for (const auto& [name, value] : pbrValues) {
        if (same(word, name)) {
            *value = tokens.Number();
            return;
        }
    }
}

void readTexMod(Tokens& tokens, ShaderStage& stage) {
    struct TexModWord {
        const char* word;
        TexModType type;
        // How many numbers follow the word in the script; this must match the format exactly or
        // the rest of the stage is read out of step.
        int argumentCount;
    };
    static constexpr TexModWord kTypes[] = {
        {"rotate", TexModType::kRotate, 3},         {"scroll", TexModType::kScroll, 2},
        {"stepscroll", TexModType::kStepScroll, 3}, {"turb", TexModType::kTurb, 3},
        {"scale", TexModType::kScale, 2},           {"translate", TexModType::kTranslate, 2},
        {"angle", TexModType::kAngle, 3},           {"magn", TexModType::kMagn, 3},
    };
    const std::string word = tokens.Word();
    for (const TexModWord& entry : kTypes) {
        if (!same(word, entry.word))
            continue;
        TexMod mod;
        mod.type = entry.type;
        for (int i = 0; i < entry.argumentCount; ++i)
            mod.arguments[i] = tokens.Number();
        // The capacity is tested after the arguments have been read, so a modifier beyond the
        // limit is dropped without its numbers being mistaken for keywords.
        if (stage.texModCount < static_cast<std::int32_t>(kMaxStageTexMods)) {
            stage.texMods[stage.texModCount++] = mod;
            stage.flags |= stage_flag::kTexMods;
        }
        return;
    }
}

// "frames": fps, a count, then that many names, of which the first 31 stay.
// A negative count reads none.
void readFrames(Tokens& tokens, ShaderStage& stage) {
    stage.flags |= stage_flag::kAnimatedFrames;
    stage.framesPerSecond = std::max(tokens.Number(), 0.0f);
    // The full count drives the reading loop, while frameCount is the capped one. With a cap of 31
    // and a count of 40, all 40 names are consumed and 31 are kept.
    const std::int64_t count = clampToInteger(tokens.Number(), 0, UINT32_MAX);
    stage.frameCount = static_cast<std::uint32_t>(std::min<std::int64_t>(count, kMaxStageFrameCount));
    std::string name;
    // Testing Next as well ends the loop with the text, so a huge count in a short file can't
    // spin. In that case frameCount may exceed the number of names stored.
    for (std::int64_t i = 0; i < count && tokens.Next(name); ++i) {
        if (i < static_cast<std::int64_t>(stage.frameCount))
            stage.frameNames.push_back(name);
    }
}

void readSpecular(Tokens& tokens, ShaderStage& stage) {
    // The word is either a mode or a texture file name. Unlike the keywords, "none" and "alpha"
    // are compared with exact case, and an empty word leaves the mode unchanged. Two parameters
    // are read in every case.
    stage.specular.fileName = tokens.Word();
    const std::string& name = stage.specular.fileName;
    if (name == "none")
        stage.specularMode = SpecularMode::kNone;
    else if (name == "alpha")
        stage.specularMode = SpecularMode::kAlpha;
    else if (!name.empty())
        stage.specularMode = SpecularMode::kTexture;
    stage.specularParams[0] = tokens.Number();
    stage.specularParams[1] = tokens.Number();
}

// Named slots take one file name and are handled first by the table; the remaining words each have
// their own argument layout.
void readTex(Tokens& tokens, ShaderStage& stage) {
    const std::string slot = tokens.Word();
    const std::pair<const char*, ShaderTextureSlot*> namedSlots[] = {
        {"normal", &stage.normal},        {"albedo", &stage.albedo},       {"mask_pbr", &stage.maskPbr},
        {"color_mask", &stage.colorMask}, {"occlusion", &stage.occlusion},
    };
    for (const auto& [word, target] : namedSlots) {
        if (same(slot, word)) {
            target->fileName = tokens.Word();
            return;
        }
    }
    if (same(slot, "map")) {
        // Appends rather than replaces, so several "map" lines in a stage build up a list in the
        // same vector that "frames" fills.
        stage.frameNames.push_back(tokens.Word());
    } else if (same(slot, "emission")) {
        stage.emission.fileName = tokens.Word();
        stage.emissionScale = tokens.Number();
    } else if (same(slot, "specular")) {
        readSpecular(tokens, stage);
    } else if (same(slot, "clamp")) {
        // Clamp and repeat switch the same bit, so the later of the two in the stage decides.
        stage.textureFlags |= texture_flag::kClamp;
    } else if (same(slot, "repeat")) {
        stage.textureFlags &= ~texture_flag::kClamp;
    } else if (same(slot, "no_mipmap")) {
        stage.textureFlags |= texture_flag::kNoMipmaps;
    } else if (same(slot, "frames")) {
        readFrames(tokens, stage);
    } else if (same(slot, "uniform")) {
        ShaderTextureSlot uniform;
        uniform.uniformName = tokens.Word();
        uniform.fileName = tokens.Word();
        stage.uniformTextures.push_back(std::move(uniform));
    }
}

// Applies one keyword and consumes its arguments. An unknown keyword is skipped alone; the words
// after it then come back here as keywords themselves.
void readStageKeyword(const std::string& keyword, Tokens& tokens, ShaderStage& stage) {
    if (same(keyword, "tex") || same(keyword, "texture")) {
        readTex(tokens, stage);
    } else if (same(keyword, "blendfunc")) {
        readBlendFunc(tokens, stage);
    } else if (same(keyword, "depthwrite")) {
        const std::string word = tokens.Word();
        if (same(word, "on"))
            stage.flags |= stage_flag::kDepthWrite;
        else if (same(word, "off"))
            stage.flags &= ~stage_flag::kDepthWrite;
    } else if (same(keyword, "shadow")) {
        const std::string word = tokens.Word();
        if (same(word, "on"))
            stage.flags &= ~stage_flag::kNoShadow;
        else if (same(word, "off"))
            stage.flags |= stage_flag::kNoShadow;
        else if (same(word, "discard"))
            stage.shadowDiscardThreshold = clampUnit(tokens.Number());
    } else if (same(keyword, "rgbsrc")) {
        readRgbSource(tokens, stage);
    } else if (same(keyword, "alphasrc")) {
        readAlphaSource(tokens, stage);
    } else if (same(keyword, "color")) {
        readColor(tokens, stage);
    } else if (same(keyword, "texmod")) {
        readTexMod(tokens, stage);
    } else if (same(keyword, "compilewith")) {
        // Both parts are appended without a separator, so repeated "compilewith" lines accumulate
        // into one program name and one define text.
        stage.programName += tokens.Word();
        stage.programDefines += tokens.Word();
    } else if (keyword.size() == 8 && strncasecmp(keyword.c_str(), "uniform", 7) == 0 && keyword[7] >= '1' &&
               keyword[7] <= '4') {
        // The digit is one-based in the script and zero-based here: "uniform3" writes index 2 and
        // raises the count to 3, even if uniform1 and uniform2 were never given.
        const std::int32_t index = keyword[7] - '1';
        stage.uniformValues[index] = tokens.Number();
        stage.uniformCount = std::max(stage.uniformCount, index + 1);
    }
}

// A stage block up to its closing brace. Beyond the ninth stage the block is
// read into a scratch stage and dropped, so the rest of the file still parses.
void readStage(Tokens& tokens, ShaderScript& shader) {
    ShaderStage scratch;
    ShaderStage* stage = &scratch;
    if (shader.stages.size() < kMaxShaderStages) {
        const bool first = shader.stages.empty();
        // The pointer into the vector stays valid for the block because no stage is added until
        // readStage returns.
        stage = &shader.stages.emplace_back();
        // The first stage starts out lit and later ones take the vertex colour, unless the block
        // says otherwise.
        stage->rgbSource = first ? ColourSource::kLighting : ColourSource::kVertex;
    }
    std::string token;
    while (tokens.Next(token)) {
        if (token == "}") {
            // Done at the closing brace so that it holds whatever the order of the keywords was: a
            // lit stage ends with white alpha, overriding an "alphasrc" in the block.
            if (stage->rgbSource == ColourSource::kLighting)
                stage->alphaSource = AlphaSource::kWhite;
            return;
        }
        readStageKeyword(token, tokens, *stage);
    }
}

// --- shader keywords and the file ---

void readShaderKeyword(const std::string& keyword, Tokens& tokens, ShaderScript& shader) {
    if (same(keyword, "cull")) {
        const std::string word = tokens.Word();
        if (same(word, "front"))
            shader.flags |= shader_flag::kCullFace, shader.cullFace = GL_FRONT;
        else if (same(word, "back"))
            shader.flags |= shader_flag::kCullFace, shader.cullFace = GL_BACK;
        else if (same(word, "none"))
            shader.flags &= ~shader_flag::kCullFace, shader.cullFace = GL_BACK;
    } else if (same(keyword, "sort")) {
        // Fractions are cut off and out-of-range numbers are pulled to the nearest bound, so "sort
        // -5" gives 0.
        shader.sort = static_cast<std::int32_t>(clampToInteger(tokens.Number(), 0, kMaxShaderSort));
    } else if (same(keyword, "sky")) {
        shader.flags |= shader_flag::kSky;
    } else if (same(keyword, "glprogramm")) {
        std::string name = tokens.Word();
        if (!name.empty()) {
            shader.programName = std::move(name);
            shader.flags |= shader_flag::kProgram;
        }
    }
}

void computeMergeMarks(ShaderScript& shader);

// The body after "{"; true when its closing brace was read.
bool readShaderBody(Tokens& tokens, ShaderScript& shader) {
    std::string token;
    while (tokens.Next(token)) {
        if (token == "{")
            readStage(tokens, shader);
        else if (token == "}")
            return true;
        else
            readShaderKeyword(token, tokens, shader);
    }
    return false;
}

// A fresh record under the name: a repeated name keeps its handle. Null when
// the table is full. `wasRegistered` tells whether the replaced one was.
ShaderScript* startShader(const std::string& name, bool& wasRegistered) {
    ShaderTables& t = tables();
    wasRegistered = false;
    std::int32_t handle = 0;
    if (auto found = t.handles.find(name); found != t.handles.end()) {
        handle = found->second;
        wasRegistered = t.scripts[handle] != nullptr && t.scripts[handle]->registered;
    } else {
        // Nothing here checks the limit; shader_Read tests nextHandle before each name, which
        // keeps this index inside the array.
        handle = t.nextHandle++;
        t.handles.emplace(name, handle);
    }
    // Replaces any earlier record under this handle, so pointers previously obtained from
    // shader_GetShader for this name become invalid while the handle itself remains usable.
    t.scripts[handle] = std::make_unique<ShaderScript>();
    t.scripts[handle]->name = name;
    return t.scripts[handle].get();
}

// --- merge marks ---

bool blendsWith(const ShaderStage& stage, std::uint32_t source, std::uint32_t destination) {
    return stage.blendSrc == source && stage.blendDst == destination;
}

bool plainColour(ColourSource source) {
    return source == ColourSource::kVertex || source == ColourSource::kWhite;
}

bool plainAlpha(AlphaSource source) {
    return source == AlphaSource::kVertex || source == AlphaSource::kWhite;
}

// Two stages merge into one multi-texture pass: the next one only modulates
// or adds, no merged run passes eight stages.
constexpr std::size_t kMaxMarkedRun = 6;

// The next stage must multiply (GL_DST_COLOR, GL_ZERO) or add (GL_ONE, GL_ONE), with plain colour
// and alpha. An additive stage accepts only another additive one: over 0.5, adding 0.25 and then
// multiplying by 0.5 gives 0.375, but adding the product 0.125 would give 0.625. The colour source
// of the stage itself isn't tested, so a lit stage can begin a run.
bool canMerge(const ShaderStage& stage, const ShaderStage& next, std::size_t markedBefore) {
    const bool nextAdds = blendsWith(next, GL_ONE, GL_ONE);
    return markedBefore <= kMaxMarkedRun && plainColour(next.rgbSource) && plainAlpha(stage.alphaSource) &&
           plainAlpha(next.alphaSource) && (blendsWith(next, GL_DST_COLOR, GL_ZERO) || nextAdds) &&
           (!blendsWith(stage, GL_ONE, GL_ONE) || nextAdds);
}

void computeMergeMarks(ShaderScript& shader) {
    std::size_t markedBefore = 0;
    // Written as i + 1 < size because size - 1 would wrap around for a shader without stages. The
    // last stage has no successor and keeps its default mark.
    for (std::size_t i = 0; i + 1 < shader.stages.size(); ++i) {
        ShaderStage& stage = shader.stages[i];
        stage.mergedWithNext = canMerge(stage, shader.stages[i + 1], markedBefore);
        // An unmarked stage ends the run, so counting restarts at 0 for the stage after it.
        markedBefore = stage.mergedWithNext ? markedBefore + 1 : 0;
    }
}

// --- registration ---

bool isPbrStage(const ShaderStage& stage) {
    // A stage counts as PBR only if it names both a normal map and a PBR mask and the settings
    // permit lighting, normal maps and a quality above 0.
    const RenderClientState& settings = GetRenderClientState();
    return !settings.lightingDisabled && !settings.normalMapsDisabled && settings.graphicsQuality > 0 &&
           !stage.normal.fileName.empty() && !stage.maskPbr.fileName.empty();
}

// Loads one named slot when `wanted` and it has a name.
void loadSlot(ShaderScript& shader, ShaderTextureSlot& slot, bool wanted, std::uint32_t flags) {
    if (!wanted || slot.fileName.empty())
        return;
    slot.texture = loadTexture(slot.fileName, flags);
    // Every loaded texture also goes into the shader's flat list, which shader_GetLoadState scans
    // instead of walking the stages.
    shader.textures.push_back(slot.texture);
}

void loadFrames(ShaderScript& shader, ShaderStage& stage, bool pbr, std::uint32_t flags) {
    // For a PBR stage the albedo stands in for the whole frame list, and the "map" and "frames"
    // names aren't loaded. Without PBR the albedo is left unloaded.
    if (pbr && !stage.albedo.fileName.empty()) {
        loadSlot(shader, stage.albedo, true, flags);
        stage.frameTextures.push_back(stage.albedo.texture);
        return;
    }
    const std::size_t count = std::min(stage.frameNames.size(), kMaxRegisteredFrames);
    for (std::size_t i = 0; i < count; ++i) {
        // Blank names leave no gap, so frameTextures can be shorter than frameNames and their
        // indices need not correspond.
        if (stage.frameNames[i].empty())
            continue;
        engine::Texture2D* texture = loadTexture(stage.frameNames[i], flags);
        stage.frameTextures.push_back(texture);
        shader.textures.push_back(texture);
    }
}

void registerStage(ShaderScript& shader, ShaderStage& stage, std::uint32_t extraFlags) {
    // The settings are read only here, at registration. A later change of quality, lighting or
    // normal maps has no effect on the shader until it is unregistered and registered again.
    const RenderClientState& settings = GetRenderClientState();
    const bool lighting = !settings.lightingDisabled;
    const bool normalMaps = !settings.normalMapsDisabled;
    const bool quality = settings.graphicsQuality > 0;
    std::uint32_t flags = stage.textureFlags | extraFlags;
    // The request for no mipmaps wins over kMipmaps, whether that came from the script or from the
    // caller.
    if ((flags & texture_flag::kNoMipmaps) != 0)
        flags &= ~texture_flag::kMipmaps;
    // Used for the maps loaded as data: normal, specular, PBR mask and colour mask. Frames,
    // uniforms, emission and occlusion go without it.
    const std::uint32_t data = flags | texture_flag::kDataTexture;
    const bool pbr = isPbrStage(stage);

    stage.frameTextures.clear();
    loadFrames(shader, stage, pbr, flags);
    for (ShaderTextureSlot& uniform : stage.uniformTextures) {
        uniform.texture = loadTexture(uniform.fileName, flags);
        shader.textures.push_back(uniform.texture);
    }
    loadSlot(shader, stage.normal, normalMaps, data);
    loadSlot(shader, stage.emission, quality, flags);
    loadSlot(shader, stage.specular, lighting && quality, data);
    loadSlot(shader, stage.maskPbr, pbr, data);
    loadSlot(shader, stage.colorMask, true, data);
    loadSlot(shader, stage.occlusion, quality, flags);
}

// Only drops the pointers; no texture is released here. The file names stay, so the next
// registration can load them again.
void forgetTextures(ShaderScript& shader) {
    shader.textures.clear();
    for (ShaderStage& stage : shader.stages) {
        stage.frameTextures.clear();
        for (ShaderTextureSlot* slot : {&stage.normal, &stage.emission, &stage.occlusion, &stage.maskPbr, &stage.albedo,
                                        &stage.colorMask, &stage.specular})
            slot->texture = nullptr;
        for (ShaderTextureSlot& uniform : stage.uniformTextures)
            uniform.texture = nullptr;
    }
}

ShaderScript* scriptOf(std::int32_t handle) {
    // Accepts any integer, including the 0 that a failed name lookup returns, so callers need just
    // one null check. A valid but unused slot also gives null.
    if (handle <= 0 || handle > kMaxShaderHandle)
        return nullptr;
    return tables().scripts[handle].get();
}

} // namespace

// --- reading ---

void shader_Read(const std::string& text) {
    Tokens tokens(text);
    std::string name;
    // The limit is tested before a name is taken, so once the last handle is given out reading
    // stops, even if a later name would reuse an existing handle.
    while (tables().nextHandle <= kMaxShaderHandle && tokens.Next(name)) {
        bool wasRegistered = false;
        ShaderScript* shader = startShader(name, wasRegistered);
        // A missing opening brace or an unclosed body ends the whole read, since there is no
        // reliable place to resume. Shaders completed before that point remain.
        if (tokens.Word() != "{" || !readShaderBody(tokens, *shader))
            return;
        computeMergeMarks(*shader);
        // Replacing the record lost its loaded textures, so a shader that was in use is loaded
        // again at once, with no extra flags.
        if (wasRegistered)
            r_RegisterShader(shader->name, 0);
    }
}

// --- registration and queries ---

std::int32_t shader_FindShader(const std::string& name) {
    const auto& handles = tables().handles;
    auto found = handles.find(name);
    return found == handles.end() ? 0 : found->second;
}

const ShaderScript* shader_GetShader(std::int32_t handle) {
    return scriptOf(handle);
}

// Returns the handle, or 0 for an unknown name. While a shader is registered, further calls do
// nothing, so the extra flags of the first call are the ones that count.
std::int32_t r_RegisterShader(const std::string& name, std::uint32_t extraFlags) {
    const std::int32_t handle = shader_FindShader(name);
    ShaderScript* shader = scriptOf(handle);
    if (shader == nullptr || shader->registered)
        return handle;
    shader->registered = true;
    // Each registration starts the list afresh: the previous one's textures
    // may have been flushed since.
    shader->textures.clear();
    for (ShaderStage& stage : shader->stages)
        registerStage(*shader, stage, extraFlags);
    return handle;
}

void shader_SetSkyTextures(std::int32_t handle, const std::string& name, bool both) {
    ShaderScript* shader = scriptOf(handle);
    if (shader == nullptr)
        return;
    // Must precede the references below, because resizing may move the stages.
    if (shader->stages.size() < 2)
        shader->stages.resize(2);
    std::vector<std::string>& first = shader->stages[0].frameNames;
    std::vector<std::string>& second = shader->stages[1].frameNames;
    // Copied before the first list is overwritten. If the first stage shows "day" and "night" is
    // set, the second stage gets "day" and the first "night"; with both set, or with no earlier
    // name, the two stages get "night".
    const std::string previous = both || first.empty() ? name : first.front();
    second.assign(1, previous);
    first.assign(1, name);
    // The new textures are loaded by the next r_RegisterShader; until then the load state reads
    // kNone.
    shader->registered = false;
    forgetTextures(*shader);
}

std::uint32_t shader_GetFirstStageFlags(std::int32_t handle) {
    const ShaderScript* shader = scriptOf(handle);
    // These are the flags from the script alone; extra flags given at registration aren't stored
    // in the stage.
    return shader != nullptr && !shader->stages.empty() ? shader->stages.front().textureFlags : 0;
}

std::int32_t shader_GetLoadState(std::int32_t handle) {
    const ShaderScript* shader = scriptOf(handle);
    if (shader == nullptr || !shader->registered)
        return texture_state::kNone;
    // One loading texture makes the whole shader loading. Null entries and all other states don't
    // hold it back, so a registered shader without textures is ready.
    for (engine::Texture2D* texture : shader->textures) {
        if (texture != nullptr && textureState(texture) == texture_state::kLoading)
            return texture_state::kLoading;
    }
    return texture_state::kReady;
}

std::int32_t shader_GetLoadState(const ShaderRef& ref) {
    if (ref.isShader())
        return shader_GetLoadState(ref.handle());
    // The generation is compared before the pointer is used, so a reference taken under another
    // texture generation gives kNone instead of a lookup.
    if (ref.isCurrentTexture(r_TextureGeneration()))
        return textureState(ref.texturePointer());
    return texture_state::kNone;
}

// Parsed stages, names and handles survive, so handles held elsewhere stay valid and
// r_RegisterShader can load the textures anew.
void shader_UnregisterAll() {
    for (auto& script : tables().scripts) {
        if (script != nullptr) {
            script->registered = false;
            forgetTextures(*script);
        }
    }
}

void shader_FreeAll() {
    ShaderTables& t = tables();
    for (auto& script : t.scripts)
        script.reset();
    t.handles.clear();
    // Numbering restarts, so a handle kept from before may refer to a different shader after the
    // next read. The texture loader functions are left in place.
    t.nextHandle = 1;
}

// Sets both functions together; passing an empty one brings back the renderer's own function for
// that part.
void shader_SetTextureLoader(ShaderTextureLoad load, ShaderTextureState state) {
    tables().load = std::move(load);
    tables().state = std::move(state);
}
