#pragma once

#include "engine/core/ref.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace engine {

class EventListenerCustom;
class GLProgram;

// Names of the engine's built-in programs, as nodes, labels, sprites and
// textures ask for them. The "#" names are the variants for textures with a
// separate alpha texture; GLProgramState substitutes them.
inline constexpr const char* kShaderPositionTextureColor = "ShaderPositionTextureColor";
inline constexpr const char* kShaderPositionTextureColorNoMVP = "ShaderPositionTextureColor_noMVP";
inline constexpr const char* kShaderPositionTextureColorAlphaTest = "ShaderPositionTextureColorAlphaTest";
inline constexpr const char* kShaderPositionTextureColorAlphaTestNoMV = "ShaderPositionTextureColorAlphaTest_NoMV";
inline constexpr const char* kShaderPositionColor = "ShaderPositionColor";
inline constexpr const char* kShaderPositionColorTexAsPointsize = "ShaderPositionColorTexAsPointsize";
inline constexpr const char* kShaderPositionColorNoMVP = "ShaderPositionColor_noMVP";
inline constexpr const char* kShaderPositionTexture = "ShaderPositionTexture";
inline constexpr const char* kShaderPositionTextureUColor = "ShaderPositionTexture_uColor";
inline constexpr const char* kShaderPositionTextureA8Color = "ShaderPositionTextureA8Color";
inline constexpr const char* kShaderPositionUColor = "ShaderPosition_uColor";
inline constexpr const char* kShaderPositionLengthTextureColor = "ShaderPositionLengthTextureColor";
inline constexpr const char* kShaderLabelDFNormal = "ShaderLabelDFNormal";
inline constexpr const char* kShaderLabelDFGlow = "ShaderLabelDFGlow";
inline constexpr const char* kShaderUIGrayScale = "ShaderUIGrayScale";
inline constexpr const char* kShaderLabelNormal = "ShaderLabelNormal";
inline constexpr const char* kShaderLabelOutline = "ShaderLabelOutline";
inline constexpr const char* kShader3DPosition = "Shader3DPosition";
inline constexpr const char* kShader3DPositionTexture = "Shader3DPositionTexture";
inline constexpr const char* kShader3DSkinPositionTexture = "Shader3DSkinPositionTexture";
inline constexpr const char* kShader3DPositionNormal = "Shader3DPositionNormal";
inline constexpr const char* kShader3DPositionNormalTexture = "Shader3DPositionNormalTexture";
inline constexpr const char* kShader3DSkinPositionNormalTexture = "Shader3DSkinPositionNormalTexture";
inline constexpr const char* kShader3DPositionBumpedNormalTexture = "Shader3DPositionBumpedNormalTexture";
inline constexpr const char* kShader3DSkinPositionBumpedNormalTexture = "Shader3DSkinPositionBumpedNormalTexture";
inline constexpr const char* kShader3DParticleTexture = "Shader3DParticleTexture";
inline constexpr const char* kShader3DParticleColor = "Shader3DParticleColor";
inline constexpr const char* kShader3DSkybox = "Shader3DSkybox";
inline constexpr const char* kShader3DTerrain = "Shader3DTerrain";
inline constexpr const char* kShaderCameraClear = "ShaderCameraClear";
inline constexpr const char* kShaderETC1ASPositionTextureColor = "#ShaderETC1ASPositionTextureColor";
inline constexpr const char* kShaderETC1ASPositionTextureColorNoMVP = "#ShaderETC1ASPositionTextureColor_noMVP";
inline constexpr const char* kShaderETC1ASPositionTextureGray = "#ShaderETC1ASPositionTextureGray";
inline constexpr const char* kShaderETC1ASPositionTextureGrayNoMVP = "#ShaderETC1ASPositionTextureGray_noMVP";
inline constexpr const char* kShaderLayerRadialGradient = "ShaderLayerRadialGradient";

// The process-wide registry of shader programs by name, holding the engine's
// built-in programs (type numbers 0 to kBuiltinProgramCount - 1) under their
// names; the five lit 3-D programs are compiled with the configuration's
// light counts as macros. The game's own shader programs never enter this
// cache. Main thread only (the GL context's).
//
// A program costs a compile and a link, which a software rasteriser spends
// tens of milliseconds on, and the first frame needs only a few of them: a
// cache made before the director has presented its first frame builds each
// built-in program when it is first asked for, and the director has the rest
// built right after that frame. A cache made at any other time builds them
// all at once. Either way a program is built with the light counts the cache
// saw when it was made or last reloaded its lit programs.
class GLProgramCache : public Ref {
public:
    // Built-in program types, in the order in which they are built.
    enum BuiltinType : int {
        TYPE_POSITION_TEXTURE_COLOR = 0,
        TYPE_POSITION_TEXTURE_COLOR_NO_MVP,
        TYPE_POSITION_TEXTURE_COLOR_ALPHA_TEST,
        TYPE_POSITION_TEXTURE_COLOR_ALPHA_TEST_NO_MV,
        TYPE_POSITION_COLOR,
        TYPE_POSITION_COLOR_TEX_AS_POINTSIZE,
        TYPE_POSITION_COLOR_NO_MVP,
        TYPE_POSITION_TEXTURE,
        TYPE_POSITION_TEXTURE_U_COLOR,
        TYPE_POSITION_TEXTURE_A8_COLOR,
        TYPE_POSITION_U_COLOR,
        TYPE_POSITION_LENGTH_TEXTURE_COLOR,
        TYPE_LABEL_DISTANCE_FIELD_NORMAL,
        TYPE_LABEL_DISTANCE_FIELD_GLOW,
        TYPE_UI_GRAY_SCALE,
        TYPE_LABEL_NORMAL,
        TYPE_LABEL_OUTLINE,
        TYPE_3D_POSITION,
        TYPE_3D_POSITION_TEXTURE,
        TYPE_3D_SKIN_POSITION_TEXTURE,
        TYPE_3D_POSITION_NORMAL,
        TYPE_3D_POSITION_NORMAL_TEXTURE,
        TYPE_3D_SKIN_POSITION_NORMAL_TEXTURE,
        TYPE_3D_POSITION_BUMPED_NORMAL_TEXTURE,
        TYPE_3D_SKIN_POSITION_BUMPED_NORMAL_TEXTURE,
        TYPE_3D_PARTICLE_TEXTURE,
        TYPE_3D_PARTICLE_COLOR,
        TYPE_3D_SKYBOX,
        TYPE_3D_TERRAIN,
        TYPE_CAMERA_CLEAR,
        TYPE_ETC1AS_POSITION_TEXTURE_COLOR,
        TYPE_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP,
        TYPE_ETC1AS_POSITION_TEXTURE_GRAY,
        TYPE_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP,
        TYPE_LAYER_RADIAL_GRADIENT,
        kBuiltinProgramCount,
    };

    // The event whose listener would rebuild the lit programs.
    static constexpr const char* kConfigFileLoadedEvent = "config_file_loaded";
    // The light macros are formatted into a buffer of this many bytes.
    static constexpr std::size_t kLightMacrosBytes = 255;

    // The cache; the first call makes it (see above for when its built-in
    // programs are built).
    static GLProgramCache* getInstance();
    // The cache when it exists, else null; never makes one.
    static GLProgramCache* getInstanceIfExists();
    // Releases the cache with its programs; the next getInstance builds a new
    // one. The director calls it when it resets.
    static void destroyInstance();

    // The built-in name of a type; null for a type outside the table.
    static const char* getBuiltinProgramName(int type);

    // The program registered under the name, a built-in one built now if it
    // was not yet; null when there is none.
    GLProgram* getProgram(const std::string& name);
    // Stores the program under the name and takes over one reference of the
    // caller's; a program already stored under the name is released.
    void addProgram(GLProgram* program, const std::string& name);

    // Builds and registers every built-in program not built yet, unless a
    // program was added under its name.
    void loadDefaultPrograms();
    // The same, after the first frame: as a program built when first asked
    // for, the builds leave no program current in the GL state cache.
    void loadRemainingPrograms();
    // Whether the built-in program of the type has been built.
    bool isBuiltinProgramBuilt(int type) const;
    // Compiles, links and sets up the built-in program of the type into the
    // given program; a type outside the table changes nothing.
    void loadDefaultProgram(GLProgram* program, int type);
    // Rebuilds the five lit programs in place with the current light counts
    // (those not built yet are built with them when asked for).
    void reloadLightPrograms();
    // The MAX_*_LIGHT_NUM macros from the configuration's light limits.
    std::string getShaderMacrosForLight() const;

private:
    GLProgramCache() = default;
    ~GLProgramCache() override;

    void registerConfigListener();
    // Builds the built-in program of the type with the kept light macros and
    // registers it under its name.
    GLProgram* buildBuiltinProgram(int type);
    void loadBuiltinProgram(GLProgram* program, int type, const std::string& lightMacros);

    std::unordered_map<std::string, GLProgram*> programs_;
    // The light macros that built lit programs were (or are to be) built with.
    std::string lightMacros_;
    std::bitset<kBuiltinProgramCount> builtinBuilt_;
    EventListenerCustom* configListener_ = nullptr;
};

} // namespace engine
