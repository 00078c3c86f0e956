/*
 * Builds the game's GL programs from text sources and ';'-separated defines, and keeps them by
 * name. Registering stores a recipe that GetProgram compiles at first use, while start-up compiles
 * some programs at once. Sources are cached after their rewriting to modern GLSL, so the version
 * must be chosen before files are read. Records stay at one address while programs are built,
 * removed or flushed, which keeps callers' pointers usable. Gamma and the per-frame marks go to
 * the records present, and console defines reach only programs built from recipes afterwards.
 */
#include "classes/vantor/renderer/shader_program_manager.h"

#include "classes/common/client_services.h"
#include "classes/common/file_helper.h"
#include "classes/common/text_escape.h"
#include "classes/common/update_services.h"
#include "classes/render/gl_capabilities.h"
#include "classes/render/render_client_state.h"
#include "classes/vantor/renderer/shader_builtin_sources.h"
#include "engine/core/base64.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/application.h"
#include "engine/platform/configuration.h"
#include "engine/platform/message_box.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"

#include <cstdio>
#include <cstdlib>

// Sections: start-up settings; sources; compiling and the failure report;
// records; console defines; gamma; start-up.

namespace {

// GL versions (as the driver's float) from which each GLSL version is used.
constexpr float kGlsl420FromGl = 4.19f;
constexpr float kGlsl400FromGl = 3.9f;
// The limits lie a little under the round versions, so a float reading such as 3.2999 still counts
// as 3.3.
constexpr float kGlsl330FromGl = 3.29f;
constexpr float kGlsl130FromGl = 2.99f;
// Frame-buffer copies and the shadow-map copy need GL 3.0.
constexpr float kFrameBufferProgramsFromGl = 3.0f;

// The line break belongs to the text: a #version directive has to stand on a line of its own.
constexpr const char* kVersion420 = "#version 420\n";
constexpr const char* kVersion400 = "#version 400\n";
constexpr const char* kVersion330 = "#version 330\n";
constexpr const char* kVersion130 = "#version 130\n";

constexpr const char* kModernGlslDefine = "COMPILE_WITH_MODERN_GLSL;";
constexpr const char* kWithoutLightDefine = "COMPILE_WITHOUT_LIGHT;";

// The client version the failure report names.
constexpr int kClientVersionMajor = 4;
constexpr int kClientVersionMinor = 0;
constexpr int kClientVersionPatch = 10;
constexpr const char* kErrorPageKey = "url_runtime_error_shader";
constexpr const char* kVertexErrorTitle = "Error compile vertex shader";
constexpr const char* kFragmentErrorTitle = "Error compile fragment shader";
constexpr const char* kProgramErrorTitle = "Error shader program";

// Gamma: a = 1 / (1.2 g + 1) for ordinary programs, b = 1 / (f g + 0.6)
// for programs with a PBR mask, in single precision.
constexpr float kGammaScale = 1.2f;
constexpr float kGammaOffset = 1.0f;
constexpr float kPbrGammaScale = 0.57140005f;
constexpr float kPbrGammaOffset = 0.6f;

CurrentShadowQualitySource& shadowQualitySource() {
    static CurrentShadowQualitySource source;
    return source;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty string is found at every position and
// the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// `format` must hold exactly one int conversion. Text beyond 95 characters is cut off, which the
// short define formats used here do not reach.
std::string formatted(const char* format, int value) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string base64(const std::string& text) {
    char* encoded = nullptr;
    const std::int32_t length = engine::base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                     static_cast<std::int32_t>(text.size()), &encoded);
    // The encoder hands over a buffer that is copied by its length and then freed here. A null
    // buffer gives an empty string, and freeing null does nothing.
    std::string result = encoded != nullptr ? std::string(encoded, static_cast<std::size_t>(length)) : std::string();
    std::free(encoded);
    return result;
}

void openInBrowser(const std::string& address) {
    engine::Application* application = engine::Application::getInstance();
    if (application == nullptr) {
        engine::log("ShaderProgramManager: no application to open the error page with");
        return;
    }
    application->openURL(address);
}

struct GammaValues {
    float plain;
    float withPbrMask;
};

GammaValues gammaValues(float gamma) {
    return {1.0f / (kGammaScale * gamma + kGammaOffset), 1.0f / (kPbrGammaScale * gamma + kPbrGammaOffset)};
}

} // namespace

// ---- start-up settings

void SetCurrentShadowQualitySource(CurrentShadowQualitySource source) {
    shadowQualitySource() = std::move(source);
}

ShadowQuality CurrentShadowQuality() {
    // Without an installed source the default quality is used, so this may be called before one is
    // set.
    return shadowQualitySource() ? shadowQualitySource()() : DefaultShadowQuality();
}

ShaderStartupSettings CurrentShaderStartupSettings() {
    const RenderClientState& client = GetRenderClientState();
    ShaderStartupSettings settings;
    settings.glVersion = gl_GetVersion();
    settings.graphicsQuality = client.graphicsQuality;
    settings.gamma = client.shaderGamma;
    settings.lightingDisabled = client.lightingDisabled;
    settings.shadowsOff = client.shadowsOff;
    settings.shadow = CurrentShadowQuality();
    settings.winter = IsWinterSeasonOnce();
    // Asking for an existing director avoids creating one just to read a size. Without it the
    // window size keeps the defaults of the settings struct; with it fractions are cut off.
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        settings.windowWidth = static_cast<std::int32_t>(director->getWindowSize().width);
        settings.windowHeight = static_cast<std::int32_t>(director->getWindowSize().height);
    }
    return settings;
}

ShaderProgramManager::ShaderProgramManager() = default;
ShaderProgramManager::~ShaderProgramManager() = default;

// ---- sources

void ShaderProgramManager::PrepareSource(const std::string& fileName, std::string& out, std::int32_t kind) {
    // The key is the file name alone, without the kind. The first request decides how a file is
    // rewritten, so one file must not serve as both vertex and fragment source.
    if (auto cached = sourceCache_.find(fileName); cached != sourceCache_.end()) {
        out = cached->second;
        return;
    }
    out = ReadTextFile(std::string(kProgramFolder) + fileName);
    // An empty result is not cached, so a file that could not be read is looked for again next
    // time. CompileProgram takes the empty text as "not found".
    if (out.empty())
        return;
    // Textual on purpose: "texture2D" goes even inside longer words, and
    // "attribute"/"varying" only where a blank follows.
    if (modernGlsl_ && kind == kVertexSource) {
        // The two stages are the two ends of one link: "varying " becomes "out " here and "in " in
        // the fragment source.
        replaceAll(out, "attribute ", "in ");
        replaceAll(out, "varying ", "out ");
    } else if (modernGlsl_ && kind == kFragmentSource) {
        replaceAll(out, "varying ", "in ");
        // A longer word changes along with it: "texture2DLod" becomes "textureLod".
        replaceAll(out, "texture2D", "texture");
        replaceAll(out, "gl_FragColor", "outFragColor");
    }
    sourceCache_[fileName] = out;
}

void ShaderProgramManager::PutBuiltinSources() {
    // Putting the texts straight into the cache means PrepareSource finds them first: these names
    // are neither read from disk nor rewritten.
    for (const ShaderBuiltinSource& source : kShaderBuiltinSources)
        sourceCache_[source.fileName] = source.text;
}

// ---- compiling and the failure report

engine::GLProgram* ShaderProgramManager::CompileProgram(const std::string& vertexFile, const std::string& fragmentFile,
                                                        const std::string& versionLine, const std::string& defines,
                                                        bool reportErrors) {
    // The program returned is autoreleased. A caller that wants to keep it must retain it before
    // the pool drains, as Store does through ShaderProgram::Reset; null means that nothing was
    // built.
    std::string vertexSource;
    std::string fragmentSource;
    PrepareSource(vertexFile, vertexSource, kVertexSource);
    PrepareSource(fragmentFile, fragmentSource, kFragmentSource);
    if (vertexSource.empty() || fragmentSource.empty()) {
        // If both sources are missing, only the vertex file is named.
        const bool vertexMissing = vertexSource.empty();
        if (reportErrors)
            engine::showMessageBox(((vertexMissing ? vertexFile : fragmentFile) + " not found").c_str(),
                                   vertexMissing ? kVertexErrorTitle : kFragmentErrorTitle);
        return nullptr;
    }
    auto* program = new engine::GLProgram();
    const bool compiled = program->initWithSources(vertexSource.c_str(), fragmentSource.c_str(), versionLine, defines);
    // Linking is tried only after a successful compile, so in the failure path below `compiled`
    // tells which step failed.
    const bool linked = compiled && program->link();
    if (linked) {
        program->updateUniforms();
        // This hands the reference from `new` to the pool; the failure path gives up the same
        // reference with release instead.
        program->autorelease();
        return program;
    }
    // The report reads its logs from the program, so it has to come before the release.
    if (reportErrors)
        ReportFailure(*program, vertexFile, fragmentFile, compiled);
    program->release();
    return nullptr;
}

void ShaderProgramManager::ReportFailure(const engine::GLProgram& program, const std::string& vertexFile,
                                         const std::string& fragmentFile, bool linkFailed) {
    // A shader handle of 0 has no log to ask for and counts as an empty one. The caller passes its
    // `compiled` as linkFailed: when the compile succeeded and the build still failed, it was the
    // link.
    const std::string vertexLog =
        program.getVertexShader() != 0 ? program.getShaderLog(program.getVertexShader()) : std::string();
    const std::string fragmentLog =
        program.getFragmentShader() != 0 ? program.getShaderLog(program.getFragmentShader()) : std::string();
    const std::string& programLog = program.getLinkLog();

    char version[64];
    std::snprintf(version, sizeof version, "Client version %d.%d.%d\n", kClientVersionMajor, kClientVersionMinor,
                  kClientVersionPatch);
    std::string report = version;
    report += "Info system" + engine::Configuration::getInstance()->infoText();
    if (!vertexLog.empty())
        report += vertexFile + "\n" + vertexLog + "\n";
    if (!fragmentLog.empty())
        report += fragmentFile + "\n" + fragmentLog + "\n";
    // A failed link may leave no log. The report then still names both files, so it does not end
    // with only the system information.
    if (!programLog.empty())
        report += vertexFile + " and " + fragmentFile + " link error.\n" + programLog + "\n";
    else if (linkFailed)
        report += vertexFile + " and " + fragmentFile + " link error. No info.\n";

    // A query set through SetUpdatesSkippedQuery goes before the general one. The answer governs
    // only the browser page; the message boxes below appear either way, one for each log that has
    // text.
    if (!(updatesSkipped_ ? updatesSkipped_() : IsUpdateSkipped())) {
        // The encoded report is one query value: "+", "/" and "=" would not
        // arrive as sent unless escaped.
        openInBrowser(GetUiText(kErrorPageKey) + "?text=" + PercentEncode(base64(report)));
    }
    if (!vertexLog.empty())
        engine::showMessageBox((vertexFile + "\n" + vertexLog).c_str(), kVertexErrorTitle);
    if (!fragmentLog.empty())
        engine::showMessageBox((fragmentFile + "\n" + fragmentLog).c_str(), kFragmentErrorTitle);
    if (!programLog.empty())
        engine::showMessageBox((vertexFile + "\n" + fragmentFile + "\n" + programLog).c_str(), kProgramErrorTitle);
}

// ---- records

ShaderProgram* ShaderProgramManager::Store(const std::string& name, engine::GLProgram* program) {
    // An existing record is reused in place, so pointers handed out earlier see the new program.
    // Replacing the record instead would leave them dangling.
    std::unique_ptr<Record>& record = records_[name];
    if (record == nullptr)
        record = std::make_unique<Record>();
    record->program.Reset(program);
    // Set even when `program` is null. A failed build from a recipe thus counts as present, and
    // GetProgram returns its empty record instead of compiling again.
    record->present = true;
    return &record->program;
}

// True for a name whose build from a recipe failed, and false for one that is only registered.
bool ShaderProgramManager::HasProgram(const std::string& name) const {
    auto found = records_.find(name);
    return found != records_.end() && found->second->present;
}

// A second registration replaces the waiting recipe of that name. A record already present is left
// alone and goes on being returned by GetProgram until it is removed.
void ShaderProgramManager::RegisterProgram(const std::string& name, const std::string& vertexFile,
                                           const std::string& fragmentFile, const std::string& versionLine,
                                           const std::string& defines, bool reportErrors) {
    recipes_[name] = ShaderProgramRecipe{vertexFile, fragmentFile, versionLine, defines, reportErrors};
    // The text itself is thrown away: reading both files now fills the source cache, so the first
    // use only has to compile.
    std::string source;
    PrepareSource(vertexFile, source, kVertexSource);
    PrepareSource(fragmentFile, source, kFragmentSource);
}

// Shared end of GetProgram and GetProgramVariant. It returns a record even when the compile
// failed; that record has no program, and SetGamma does nothing on it.
ShaderProgram* ShaderProgramManager::BuildFromRecipe(const std::string& name, const ShaderProgramRecipe& recipe,
                                                     const std::string& defines) {
    // Console defines go in front of the recipe's own, as they stood at the last RebuildDefines.
    engine::GLProgram* program = CompileProgram(recipe.vertexFile, recipe.fragmentFile, recipe.versionLine,
                                                consoleDefines_ + defines, recipe.reportErrors);
    ShaderProgram* stored = Store(name, program);
    // A program built on demand gets its gamma even when the setting is off
    // (then 1 for ordinary programs), so it never draws with an unset one.
    const float gamma = GetRenderClientState().shaderGamma;
    const GammaValues values = gammaValues(gamma);
    stored->SetGamma(values.plain, values.withPbrMask);
    // Written as a negation so that NaN counts as off along with zero and negative values. In that
    // case no program is left bound; otherwise the one SetGamma made current stays so.
    if (!(gamma > 0.0f))
        engine::GLStateCache::useProgram(0);
    return stored;
}

// Returns the present record, or else builds the name from its recipe. Null means that there is
// neither. The pointer may lead to a record without a program, so callers have to look at its
// `program` as well.
ShaderProgram* ShaderProgramManager::GetProgram(std::string_view name) {
    if (auto found = records_.find(name); found != records_.end() && found->second->present)
        return &found->second->program;
    auto recipe = recipes_.find(name);
    if (recipe == recipes_.end())
        return nullptr;
    // The name is copied before the recipe goes: it may be the recipe's key.
    std::string owned(name);
    // The recipe is moved out and erased before building, so it serves one build only. Once the
    // program is removed, the name needs a new registration before it can be built here again.
    const ShaderProgramRecipe consumed = std::move(recipe->second);
    recipes_.erase(recipe);
    return BuildFromRecipe(owned, consumed, consumed.defines);
}

// Builds the named recipe with more defines and stores the result under that same name, replacing
// the program held there. The recipe stays registered, unlike in GetProgram, and each call
// compiles anew. Null means that no recipe is waiting under the name.
ShaderProgram* ShaderProgramManager::GetProgramVariant(const std::string& name, const std::string& extraDefines) {
    auto recipe = recipes_.find(name);
    if (recipe == recipes_.end())
        return nullptr;
    std::string defines = recipe->second.defines;
    // The separator is added only where it is missing: "A" with "B;" gives "A;B;", and so does
    // "A;" with "B;".
    if (!defines.empty() && defines.back() != ';')
        defines += ';';
    defines += extraDefines;
    return BuildFromRecipe(name, recipe->second, defines);
}

bool ShaderProgramManager::RemoveProgram(const std::string& name) {
    auto found = records_.find(name);
    if (found == records_.end() || !found->second->present)
        return false;
    // The record stays where it is for whoever still points at it; it just
    // has no program until the name is built again.
    found->second->program.Reset(nullptr);
    found->second->present = false;
    // The slots point at the record and not at the GL program. Without this they would stay Built
    // while the record is empty.
    featureCache_.Forget(&found->second->program);
    return true;
}

// Empties the records but keeps them in the map, so pointers to them stay valid. Recipes not yet
// used are kept and can still be built; names whose recipe was used up have to be registered
// again.
void ShaderProgramManager::FlushPrograms() {
    featureCache_.Clear();
    for (auto& [name, record] : records_) {
        record->program.Reset(nullptr);
        record->present = false;
    }
}

void ShaderProgramManager::MarkAllDirty() {
    for (auto& [name, record] : records_) {
        // The mark only makes the next SetFrameUniforms upload again; nothing is sent to GL here.
        if (record->present)
            record->program.frameUniformsStale = true;
    }
}

// ---- console defines

namespace {

std::string defineKey(const std::string& text) {
    // The key is the text up to the first blank: "SIZE 2" and "SIZE 4" share "SIZE", so the later
    // one replaces the earlier. Without a blank, find returns npos and the whole text is the key.
    return text.substr(0, text.find(' '));
}

} // namespace

// With `rebuild` false only the map changes, so several defines can be set before one
// RebuildDefines. Programs already compiled keep the defines they were built with.
void ShaderProgramManager::SetDefine(const std::string& text, bool rebuild) {
    if (text.empty())
        return;
    consoleDefineMap_[defineKey(text)] = text;
    if (rebuild)
        RebuildDefines();
}

void ShaderProgramManager::RemoveDefine(const std::string& text, bool rebuild) {
    // Only the key counts: "SIZE" removes an entry set as "SIZE 4", and a name that was never set
    // does nothing.
    consoleDefineMap_.erase(defineKey(text));
    if (rebuild)
        RebuildDefines();
}

void ShaderProgramManager::RebuildDefines() {
    consoleDefines_.clear();
    // The list is made from the whole map each time, so a removed define leaves nothing behind. An
    // entry "SIZE 4" goes in as "SIZE 4;".
    for (const auto& [key, text] : consoleDefineMap_) {
        if (text.empty())
            continue;
        consoleDefines_ += text;
        if (text.back() != ';')
            consoleDefines_ += ';';
    }
}

// ---- gamma

void ShaderProgramManager::ApplyGamma() {
    ApplyGamma(GetRenderClientState().shaderGamma);
}

void ShaderProgramManager::ApplyGamma(float gamma) {
    // Zero, negative and NaN values change nothing, so the programs keep the gamma they have.
    if (!(gamma > 0.0f))
        return;
    const GammaValues values = gammaValues(gamma);
    // Names that are still recipes are not touched; BuildFromRecipe gives them their gamma when
    // they are built.
    for (auto& [name, record] : records_) {
        if (record->present)
            record->program.SetGamma(values.plain, values.withPbrMask);
    }
    // SetGamma makes one program after another current, so the last would otherwise stay bound.
    engine::GLStateCache::useProgram(0);
}

// ---- start-up

void ShaderProgramManager::LoadBuiltinPrograms() {
    LoadBuiltinPrograms(CurrentShaderStartupSettings());
}

void ShaderProgramManager::ChooseVersionLine(float glVersion) {
    // Tested from the highest limit down, so the first match is the newest version reached: 4.6
    // gives 420, 3.3 gives 330 and 3.1 gives 130. Below 2.99 the version line stays empty.
    if (glVersion >= kGlsl420FromGl) {
        versionLine_ = kVersion420;
        modernGlsl_ = true;
    } else if (glVersion >= kGlsl400FromGl) {
        versionLine_ = kVersion400;
    } else if (glVersion >= kGlsl330FromGl) {
        versionLine_ = kVersion330;
    } else if (glVersion >= kGlsl130FromGl) {
        versionLine_ = kVersion130;
    } else {
        versionLine_.clear();
    }
}

// Needs ChooseVersionLine to have run, since it reads modernGlsl_. Each piece ends in ';', so
// later defines can simply be appended.
void ShaderProgramManager::ChooseCommonDefines(const ShaderStartupSettings& settings) {
    commonDefines_.clear();
    if (settings.glVersion >= kGlsl420FromGl)
        commonDefines_ += "COMPILE_WITH_EARLY_FRAGMENT_TESTS;";
    if (modernGlsl_)
        commonDefines_ += kModernGlslDefine;
    if (settings.graphicsQuality == 0)
        commonDefines_ += "COMPILE_WITH_MAX_OPTIMIZATION;";
    commonDefines_ += formatted("COMPILE_WITH_GRAPHICS_QUALITY %d;", settings.graphicsQuality);
    if (settings.gamma == 0.0f)
        commonDefines_ += "COMPILE_WITHOUT_GAMMA;";
    if (settings.lightingDisabled)
        commonDefines_ += kWithoutLightDefine;
    if (settings.shadowsOff) {
        commonDefines_ += "COMPILE_WITHOUT_SHADOW_MAP;COMPILE_WITHOUT_SHADOW_MAP_TERRAIN;";
    } else {
        // These three are independent. With onlyTerrain false, lowMapOnObjects true and smoothing
        // 2, only "COMPILE_WITH_SHADOW_MAP_SMOOTHING 2;" is added.
        if (settings.shadow.onlyTerrain)
            commonDefines_ += "COMPILE_WITHOUT_SHADOW_MAP;";
        if (!settings.shadow.lowMapOnObjects)
            commonDefines_ += "COMPILE_WITHOUT_SHADOW_MAP_LOW;";
        commonDefines_ += formatted("COMPILE_WITH_SHADOW_MAP_SMOOTHING %d;", settings.shadow.smoothing);
    }
    if (settings.winter)
        commonDefines_ += "COMPILE_WITH_WINTER;";
}

void ShaderProgramManager::CompileAndStore(const std::string& name, const std::string& vertexFile,
                                           const std::string& fragmentFile, const std::string& versionLine,
                                           const std::string& defines, bool reportErrors) {
    // Compiles now instead of leaving a recipe, and without the console defines. A failure stores
    // nothing, so GetProgram does not find the name, whereas a recipe that fails leaves an empty
    // record.
    if (engine::GLProgram* program = CompileProgram(vertexFile, fragmentFile, versionLine, defines, reportErrors))
        Store(name, program);
}

bool ShaderProgramManager::BuildTerrain(const ShaderStartupSettings& settings) {
    // With shadows off the common defines already switch off the terrain's shadow map, so this one
    // is added only with shadows on and no added low map.
    const std::string terrainDefines =
        !settings.shadowsOff && !settings.shadow.useAddedLowMap ? "COMPILE_WITHOUT_SHADOW_MAP_TERRAIN_LOW;" : "";
    const std::string defines = commonDefines_ + terrainDefines;
    // The test build is the pool's to release at the end of the frame.
    if (CompileProgram("terrain.vert", "terrain.frag", versionLine_, defines + "COMPILE_WITH_TERRAIN_LAYERS 0;",
                       true) == nullptr)
        return false;
    // Reached only after the test build succeeded. The real programs are compiled at first use,
    // the clip one from the same files with one more define.
    RegisterProgram(kShaderTerrain, "terrain.vert", "terrain.frag", versionLine_, defines, true);
    RegisterProgram(kShaderTerrainClip, "terrain.vert", "terrain.frag", versionLine_,
                    defines + "COMPILE_WITH_CLIP_MODE;", true);
    return true;
}

bool ShaderProgramManager::BuildSkyBox(const ShaderStartupSettings& settings) {
    // The common defines already hold the no-light define when lighting is disabled. Adding it
    // only in the other case puts it in the list exactly once.
    const std::string defines = commonDefines_ + (settings.lightingDisabled ? "" : kWithoutLightDefine);
    engine::GLProgram* sky = CompileProgram("base.vert", "skybox.frag", versionLine_, defines, true);
    if (sky == nullptr)
        return false;
    // Stored before the fog version is tried, so the plain sky remains available even if that one
    // fails and false is returned.
    Store(kShaderSkyBox, sky);
    engine::GLProgram* skyFog = CompileProgram("base.vert", "skybox_fog.frag", versionLine_, defines, true);
    if (skyFog == nullptr)
        return false;
    Store(kShaderSkyBoxFog, skyFog);
    return true;
}

void ShaderProgramManager::RegisterParticles() {
    struct Particle {
        const char* name;
        const char* defines;
    };
    static constexpr Particle kParticles[] = {
        {kShaderParticle, ""},
        {kShaderParticleFadeAlphaRgb, "COMPILE_WITH_PARTICLE_FADE_ALPHA;COMPILE_WITH_PARTICLE_FADE_RGB;"},
        {kShaderParticleFadeAlpha, "COMPILE_WITH_PARTICLE_FADE_ALPHA;"},
        {kShaderParticleFadeRgb, "COMPILE_WITH_PARTICLE_FADE_RGB;"},
        {kShaderParticleUV, "COMPILE_WITH_PARTICLE_UV_TRANSFORMATION;"},
        {kShaderParticleUVFadeAlphaRgb,
         "COMPILE_WITH_PARTICLE_UV_TRANSFORMATION;COMPILE_WITH_PARTICLE_FADE_ALPHA;COMPILE_WITH_PARTICLE_FADE_RGB;"},
        {kShaderParticleUVFadeAlpha, "COMPILE_WITH_PARTICLE_UV_TRANSFORMATION;COMPILE_WITH_PARTICLE_FADE_ALPHA;"},
        {kShaderParticleUVFadeRgb, "COMPILE_WITH_PARTICLE_UV_TRANSFORMATION;COMPILE_WITH_PARTICLE_FADE_RGB;"},
    };
    // The table covers all eight combinations of UV transformation, alpha fade and RGB fade. They
    // share two source files, which are read once and then come from the cache.
    for (const Particle& particle : kParticles)
        RegisterProgram(particle.name, "particle.vert", "particle.frag", versionLine_,
                        commonDefines_ + particle.defines, true);
}

void ShaderProgramManager::RegisterFrameBufferCopies(const ShaderStartupSettings& settings) {
    if (settings.glVersion < kFrameBufferProgramsFromGl)
        return;
    char resolution[128];
    // The ".0" turns the sizes into float literals for GLSL: a width of 1920 becomes
    // "COMPILE_RESOLUTION_WIDTH 1920.0;". The size is fixed in the recipe when it is registered.
    std::snprintf(resolution, sizeof resolution, "COMPILE_RESOLUTION_WIDTH %d.0;COMPILE_RESOLUTION_HEIGHT %d.0;",
                  settings.windowWidth, settings.windowHeight);
    // These take version 130 whatever version line was chosen, and only the resolution defines
    // instead of the common ones.
    RegisterProgram(kFrameBufferCopy, "frame_buffer_copy.vert", "frame_buffer_copy.frag", kVersion130, resolution,
                    false);
    RegisterProgram(kFrameBufferCopyFxaa, "frame_buffer_copy_fxaa.vert", "frame_buffer_copy_fxaa.frag", kVersion130,
                    resolution, false);
}

void ShaderProgramManager::BuildDepthOnly() {
    // Only the modern GLSL define is passed on: the sources are rewritten when modernGlsl_ is set,
    // whatever else the program needs.
    const std::string modern = modernGlsl_ ? kModernGlslDefine : "";
    CompileAndStore(kShaderDepthOnly, "depth_only.vert", "depth_only.frag", versionLine_, modern, false);
    CompileAndStore(kShaderDepthOnlyDebug, "depth_only.vert", "depth_only.frag", versionLine_,
                    modern + "COMPILE_WITH_DEPTH_ONLY_DEBUG;", false);
}

void ShaderProgramManager::BuildShadowPrograms(const ShaderStartupSettings& settings) {
    if (settings.shadowsOff)
        return;
    const std::string modern = modernGlsl_ ? kModernGlslDefine : "";
    CompileAndStore(kShaderShadowMapDebug, "shadow_map_debug.vert", "shadow_map_debug.frag", versionLine_, modern,
                    true);
    CompileAndStore(kShaderShadowMapRender, "shadow_map.vert", "shadow_map.frag", versionLine_, "", true);
    // The discard version waits as a recipe until it is first asked for, while the programs around
    // it are compiled at once.
    RegisterProgram(kShaderShadowMapRenderDiscard, "shadow_map.vert", "shadow_map.frag", versionLine_,
                    "COMPILE_WITH_SHADOW_MAP_DISCARD;", true);
    if (settings.glVersion >= kFrameBufferProgramsFromGl)
        CompileAndStore(kShaderShadowMapCopy, "shadow_map_copy.vert", "shadow_map_copy.frag", kVersion130, "", false);
}

void ShaderProgramManager::LoadBuiltinPrograms(const ShaderStartupSettings& settings) {
    // The order matters. The built-in texts go in before a registration could look for them on
    // disk, the version line comes before the common defines that read modernGlsl_, and both come
    // before the first source is prepared.
    PutBuiltinSources();
    ChooseVersionLine(settings.glVersion);
    ChooseCommonDefines(settings);
    RegisterProgram(kShaderCommon, "common.vert", "common.frag", versionLine_, commonDefines_, true);
    // A terrain or sky that does not build ends the start-up here: the
    // client goes on without the rest.
    if (!BuildTerrain(settings) || !BuildSkyBox(settings))
        return;
    RegisterParticles();
    RegisterFrameBufferCopies(settings);
    BuildDepthOnly();
    BuildShadowPrograms(settings);
    // Last, because programs compiled directly get no gamma of their own; this reaches those
    // stored above.
    ApplyGamma(settings.gamma);
}

void ShaderProgramManager::SetUpdatesSkippedQuery(std::function<bool()> query) {
    // An empty function brings back the general IsUpdateSkipped query.
    updatesSkipped_ = std::move(query);
}

void ShaderProgramManager::ResetForTest() {
    // FlushPrograms empties the feature cache before the records are destroyed, as its slots point
    // into them. Unlike a flush, the clear below ends the records themselves, so pointers obtained
    // earlier must not be used afterwards.
    FlushPrograms();
    records_.clear();
    recipes_.clear();
    sourceCache_.clear();
    versionLine_.clear();
    commonDefines_.clear();
    variantNames_.clear();
    consoleDefines_.clear();
    consoleDefineMap_.clear();
    modernGlsl_ = false;
    updatesSkipped_ = nullptr;
}

ShaderProgramManager& GetShaderProgramManager() {
    // Created at the first call and shared by all callers from then on.
    static ShaderProgramManager manager;
    return manager;
}

void LoadBuiltinPrograms() {
    GetShaderProgramManager().LoadBuiltinPrograms();
}
