#pragma once

#include "engine/core/ref.h"
#include "engine/core/value.h"

#include <cstdint>
#include <string>

namespace engine {

// What the configuration asks of the GL driver. The real one reads the
// current GL context; tests hand in a driver's texts and numbers.
class GLDriverInfo {
public:
    virtual ~GLDriverInfo() = default;
    // glGetString: null when the driver has no text for the name.
    virtual const char* getString(std::uint32_t name) const = 0;
    // glGetIntegerv: 0 when the driver answers nothing.
    virtual std::int32_t getInteger(std::uint32_t name) const = 0;
};

// The process-wide record of what the GL driver can do and of a few engine
// facts: capability flags tested before a GL feature is used, and named
// entries ("gl.vendor", "engine.version", ...) that the director reads for its
// defaults and that diagnostics print. The GL part is filled once a context
// exists, when the director receives its GL view.
class Configuration : public Ref {
public:
    // Built on first use with the engine entries only; released by the
    // director's destructor.
    static Configuration* getInstance();
    static void destroyInstance();

    bool init();
    // Reads the current GL context (main thread).
    void collectGpuInfo();
    void collectGpuInfo(const GLDriverInfo& driver);

    // Whether the name occurs anywhere in the driver's extension text.
    bool hasGLExtension(const std::string& name) const;
    // The entry under the key, or the default; the entries are not changed.
    Value getValue(const std::string& key, const Value& defaultValue = Value()) const;
    // A readable dump of every entry, after a line feed.
    std::string infoText() const;
    // Every entry as "key: value" lines, sorted by key in byte order.
    std::string entryLines() const;
    // Every entry, for reports that list them all.
    const ValueMap& getValues() const { return valueDict_; }

    // The driver's extension text, null before collectGpuInfo or when the
    // driver gave none.
    const char* getGLExtensions() const { return hasExtensionText_ ? glExtensions_.c_str() : nullptr; }

    // The video memory in kilobytes that the driver reports (the total of
    // GL_NVX_gpu_memory_info); 0 before collectGpuInfo or when the driver
    // does not tell.
    std::int32_t getVideoMemoryKilobytes() const { return videoMemoryKilobytes_; }

    // Capability flags and limits, read directly by the renderer, the
    // textures and the game; written only by collectGpuInfo.
    std::int32_t maxTextureSize = 0;
    bool supportsPVRTC = false;
    bool supportsETC1 = false;
    bool supportsS3TC = false;
    bool supportsATITC = false;
    bool supportsNPOT = false;
    bool supportsBGRA8888 = false;
    bool supportsDiscardFramebuffer = false;
    bool supportsShareableVAO = false;
    bool supportsMapBuffer = false;
    bool supportsOESDepth24 = false;
    bool supportsOESPackedDepthStencil = false;
    bool supportsGenerateMipmap = false;
    std::int32_t maxTextureUnits = 0;
    std::int32_t maxDirectionalLights = 1;
    std::int32_t maxPointLights = 1;
    std::int32_t maxSpotLights = 1;

private:
    Configuration() = default;
    ~Configuration() override = default;

    float collectVersion(const GLDriverInfo& driver, bool& isES);
    void collectShadingLanguage(const GLDriverInfo& driver, bool isES, float version);
    void collectLimits(const GLDriverInfo& driver);
    void collectExtensionFlags(float version);
    void collectVideoMemory(const GLDriverInfo& driver);
    bool testExtension(const char* name, const char* key);

    // A copy of the driver's text: it must not dangle when a context goes.
    std::string glExtensions_;
    bool hasExtensionText_ = false;
    std::int32_t videoMemoryKilobytes_ = 0;
    ValueMap valueDict_;
};

} // namespace engine
