#pragma once

#include "classes/vantor/renderer/render_settings.h"
#include "classes/vantor/renderer/shader_feature_set.h"
#include "classes/vantor/renderer/shader_program.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {
class GLProgram;
}

// Names of the game's programs.
inline constexpr const char* kShaderTerrain = "ShaderTerrain";
inline constexpr const char* kShaderTerrainClip = "ShaderTerrainClip";
inline constexpr const char* kShaderCommon = "ShaderCommon";
inline constexpr const char* kShaderSkyBox = "shader_sky_box";
inline constexpr const char* kShaderSkyBoxFog = "shader_sky_box_fog";
inline constexpr const char* kShaderDepthOnly = "shader_depth_only";
inline constexpr const char* kShaderDepthOnlyDebug = "shader_depth_only_debug";
inline constexpr const char* kShaderShadowMapDebug = "shader_shadow_map_debug";
inline constexpr const char* kShaderShadowMapRender = "shader_shadow_map_render";
inline constexpr const char* kShaderShadowMapRenderDiscard = "shader_shadow_map_render_discard";
inline constexpr const char* kShaderShadowMapCopy = "shader_shadow_map_copy";
inline constexpr const char* kShaderParticle = "ShaderParticle";
inline constexpr const char* kShaderParticleFadeAlphaRgb = "ShaderParticleFadeAlphaRgb";
inline constexpr const char* kShaderParticleFadeAlpha = "ShaderParticleFadeAlpha";
inline constexpr const char* kShaderParticleFadeRgb = "ShaderParticleFadeRgb";
inline constexpr const char* kShaderParticleUV = "ShaderParticleUV";
inline constexpr const char* kShaderParticleUVFadeAlphaRgb = "ShaderParticleUVFadeAlphaRgb";
inline constexpr const char* kShaderParticleUVFadeAlpha = "ShaderParticleUVFadeAlpha";
inline constexpr const char* kShaderParticleUVFadeRgb = "ShaderParticleUVFadeRgb";
inline constexpr const char* kFrameBufferCopy = "frame_buffer_copy";
inline constexpr const char* kFrameBufferCopyFxaa = "frame_buffer_copy_fxaa";

// How a named program is built when it is first asked for.
struct ShaderProgramRecipe {
    std::string vertexFile;   // under "shaders/programs/"
    std::string fragmentFile; // under "shaders/programs/"
    std::string versionLine;
    std::string defines;
    bool reportErrors = false;
};

// Everything the start-up reads to choose the version line and the common
// defines. CurrentShaderStartupSettings gathers it from the GL driver, the
// render layer's client state and the window; tests hand in their own.
struct ShaderStartupSettings {
    float glVersion = 0.0f;
    std::int32_t graphicsQuality = 3;
    float gamma = 0.0f;
    bool lightingDisabled = false;
    bool shadowsOff = true;
    ShadowQuality shadow; // the shadow-quality entry in use
    bool winter = false;
    std::int32_t windowWidth = 0; // pixels, for the FXAA resolution defines
    std::int32_t windowHeight = 0;
};
ShaderStartupSettings CurrentShaderStartupSettings();

// Where CurrentShaderStartupSettings takes the shadow-quality entry in use
// from (the render settings' ShadowSettings::GetCurrent); without a source
// the entry's defaults apply. Empty removes the source.
using CurrentShadowQualitySource = std::function<ShadowQuality()>;
void SetCurrentShadowQualitySource(CurrentShadowQualitySource source);
// The shadow quality in use: the source's, or the default entry without one.
ShadowQuality CurrentShadowQuality();

// Builds and keeps every GLSL program of the game's 3-D drawing: recipes
// registered by name and compiled on first request, sources adapted to the
// GLSL version chosen at start-up, a console-controlled define list, and the
// surface programs by feature mask. Records stay with the manager for the
// process, so pointers handed out never dangle: a removed name keeps its
// record without program until it is built again. Main thread only.
class ShaderProgramManager {
public:
    enum SourceKind : std::int32_t { kVertexSource = 0, kFragmentSource = 1 };

    // Where program files are read from, under the game data folder.
    static constexpr const char* kProgramFolder = "shaders/programs/";

    ShaderProgramManager();
    ~ShaderProgramManager();
    ShaderProgramManager(const ShaderProgramManager&) = delete;
    ShaderProgramManager& operator=(const ShaderProgramManager&) = delete;

    // Start-up after the client's asynchronous start, GL context current:
    // chooses the version line and common defines, registers and builds the
    // built-in programs, then applies the gamma.
    void LoadBuiltinPrograms();
    void LoadBuiltinPrograms(const ShaderStartupSettings& settings);

    // Stores or replaces the recipe of a name and caches both sources;
    // nothing is compiled.
    void RegisterProgram(const std::string& name, const std::string& vertexFile, const std::string& fragmentFile,
                         const std::string& versionLine, const std::string& defines, bool reportErrors);
    // The built record of a name, built from (and consuming) its recipe when
    // there is none; null without either. A failed build gives a record
    // without program, and it is not retried until the name is removed.
    // A present name is found without making a string of it, so that a
    // frame's lookups by constant name allocate nothing.
    ShaderProgram* GetProgram(std::string_view name);
    // Rebuilds the name from its recipe with extra defines, in place of the
    // program stored under it; the recipe is kept. Null without a recipe.
    ShaderProgram* GetProgramVariant(const std::string& name, const std::string& extraDefines);
    // Releases the program of the name and marks the name absent (its
    // feature slots go back to not built); false when it is not present.
    bool RemoveProgram(const std::string& name);
    // Removes every program and clears every feature slot, so programs
    // compile again on next use with the current define text.
    void FlushPrograms();

    // The console define list: the key is the text up to its first blank.
    void SetDefine(const std::string& text, bool rebuild);
    void RemoveDefine(const std::string& text, bool rebuild);
    void RebuildDefines();

    // Sends the gamma setting's two values to every stored program; nothing
    // when the setting is not above 0.
    void ApplyGamma();
    void ApplyGamma(float gamma);
    // Marks every stored program's per-frame uniforms stale.
    void MarkAllDirty();

    // The source of a program file, adapted to the GLSL version; empty when
    // the file is missing (and then not cached).
    void PrepareSource(const std::string& fileName, std::string& out, std::int32_t kind);
    // A linked program (autoreleased) or null. With reporting, a failure
    // shows message boxes and opens the error page with a report.
    engine::GLProgram* CompileProgram(const std::string& vertexFile, const std::string& fragmentFile,
                                      const std::string& versionLine, const std::string& defines, bool reportErrors);

    // Surface programs by feature mask (filled by the surface drawing).
    ShaderFeatureCache& FeatureCache() { return featureCache_; }

    const std::string& VersionLine() const { return versionLine_; }
    const std::string& CommonDefines() const { return commonDefines_; }
    const std::string& ConsoleDefines() const { return consoleDefines_; }
    bool ModernGlsl() const { return modernGlsl_; }
    // Names of the stage programs built for shader stages with their own name.
    std::set<std::string>& VariantNames() { return variantNames_; }

    bool HasRecipe(const std::string& name) const { return recipes_.count(name) != 0; }
    // Whether a record is stored under the name (built or failed).
    bool HasProgram(const std::string& name) const;

    // Whether updates are skipped (no error page is opened then); the
    // ".skip-update" marker of the working folder unless a test puts its
    // own answer (empty puts the marker back).
    void SetUpdatesSkippedQuery(std::function<bool()> query);

    // Back to the state at program start (no programs, recipes, sources,
    // defines, version line; modern GLSL off), for tests.
    void ResetForTest();

private:
    struct Record {
        ShaderProgram program;
        bool present = false;
    };

    ShaderProgram* Store(const std::string& name, engine::GLProgram* program);
    void ChooseVersionLine(float glVersion);
    void ChooseCommonDefines(const ShaderStartupSettings& settings);
    void PutBuiltinSources();
    bool BuildTerrain(const ShaderStartupSettings& settings);
    bool BuildSkyBox(const ShaderStartupSettings& settings);
    void RegisterParticles();
    void RegisterFrameBufferCopies(const ShaderStartupSettings& settings);
    void BuildDepthOnly();
    void BuildShadowPrograms(const ShaderStartupSettings& settings);
    ShaderProgram* BuildFromRecipe(const std::string& name, const ShaderProgramRecipe& recipe,
                                   const std::string& defines);
    void CompileAndStore(const std::string& name, const std::string& vertexFile, const std::string& fragmentFile,
                         const std::string& versionLine, const std::string& defines, bool reportErrors);
    void ReportFailure(const engine::GLProgram& program, const std::string& vertexFile, const std::string& fragmentFile,
                       bool linkFailed);

    // Hashes a name as std::hash<std::string> does, for lookups by view.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, std::unique_ptr<Record>, NameHash, std::equal_to<>> records_;
    std::unordered_map<std::string, ShaderProgramRecipe, NameHash, std::equal_to<>> recipes_;
    std::unordered_map<std::string, std::string> sourceCache_;
    ShaderFeatureCache featureCache_;
    std::string versionLine_;
    std::string commonDefines_;
    std::set<std::string> variantNames_;
    std::string consoleDefines_;
    std::map<std::string, std::string> consoleDefineMap_;
    bool modernGlsl_ = false;
    std::function<bool()> updatesSkipped_;
};

ShaderProgramManager& GetShaderProgramManager();

// The start-up entry of the renderer's start: the global manager's
// LoadBuiltinPrograms.
void LoadBuiltinPrograms();
