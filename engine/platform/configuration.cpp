/*
 * Keeps a dictionary of engine and GL facts filled in two stages: creating the singleton stores
 * the fixed engine entries, and collectGpuInfo later adds what the driver reports. Collection asks
 * a GLDriverInfo, so it can read the current context or a substitute. Its order matters: the
 * version decides the shading-language number and the mipmap flag, and collectLimits must store
 * the extension text before the extension flags and video memory are worked out. Lookups and both
 * text dumps read the same dictionary.
 */
#include "engine/platform/configuration.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// Null until the first getInstance and again after destroyInstance; an object built after that
// lacks the GL entries until collectGpuInfo runs on it.
Configuration* configurationInstance = nullptr;

// Used when the driver gives no version text, or when the parsed number is 0 or implausibly high.
constexpr float kFallbackGLVersion = 2.1f;
// A parsed version above this is garbage from the driver.
constexpr float kMaxPlausibleGLVersion = 10.0f;
// From this version on the driver generates mipmaps.
constexpr float kGenerateMipmapVersion = 3.0f;
// Above this desktop version the shading language is numbered like GL.
constexpr float kDesktopSLFollowsGLAbove = 3.2f;
// Above this ES version the shading language is numbered like GL.
constexpr float kESSLFollowsGLAbove = 2.0f;
// Stored for ES versions up to and including 2.0.
constexpr float kESSLVersion = 1.0f;

constexpr const char* kNvxMemoryInfo = "GL_NVX_gpu_memory_info";
// GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, in kilobytes.
constexpr std::uint32_t kNvxTotalAvailableMemoryKilobytes = 0x9048;

// Each prefix ends in a blank, so skipping it leaves the text at the digits: "OpenGL ES 3.2 X"
// becomes "3.2 X".
const char* const kESPrefixes[] = {"OpenGL ES-CM ", "OpenGL ES-CL ", "OpenGL ES "};

// The real driver: the current GL context.
class CurrentGLContext final : public GLDriverInfo {
public:
    const char* getString(std::uint32_t name) const override {
        return reinterpret_cast<const char*>(glGetString(static_cast<GLenum>(name)));
    }
    std::int32_t getInteger(std::uint32_t name) const override {
        // A failed glGetIntegerv leaves its output untouched, so an unknown query reads as 0.
        GLint value = 0;
        glGetIntegerv(static_cast<GLenum>(name), &value);
        return static_cast<std::int32_t>(value);
    }
};

std::string textOrEmpty(const char* text) {
    return text ? std::string(text) : std::string();
}

// The C library's decimal conversion (leading blanks skipped, the longest
// number prefix read, 0 when there is none), but always in the C locale.
double leadingDouble(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') {
        ++text;
    }
    // from_chars accepts a minus sign but not a plus, so the plus is skipped by hand.
    if (*text == '+') {
        ++text;
    }
    // Stays 0 when from_chars finds no number; trailing text is ignored, so "1.20 build" gives
    // 1.2.
    double value = 0.0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// The pair printed as "%d.%d" and read back, as the version number is kept.
float versionNumber(int major, int minor) {
    // Two 32-bit ints need at most 11 characters each, so with the dot and the terminator 24 bytes
    // are enough.
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", major, minor);
    // Reading the text back gives the float nearest to the decimal, equal to a literal such as
    // 3.2f, which the threshold comparisons rely on. Minor numbers are read as decimals: 4 and 10
    // give 4.1.
    float value = 0.0f;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

} // namespace

Configuration* Configuration::getInstance() {
    if (configurationInstance == nullptr) {
        configurationInstance = new Configuration();
        configurationInstance->init();
    }
    return configurationInstance;
}

void Configuration::destroyInstance() {
    if (configurationInstance != nullptr) {
        configurationInstance->release();
        configurationInstance = nullptr;
    }
}

bool Configuration::init() {
    valueDict_["engine.version"] = Value("engine-1.4.0");
    valueDict_["engine.compiled_with_profiler"] = Value(false);
    valueDict_["engine.compiled_with_gl_state_cache"] = Value(true);
    valueDict_["engine.build_type"] = Value("RELEASE");
    return true;
}

// Needs a GL context current on the calling thread.
void Configuration::collectGpuInfo() {
    collectGpuInfo(CurrentGLContext());
}

void Configuration::collectGpuInfo(const GLDriverInfo& driver) {
    valueDict_["gl.vendor"] = Value(textOrEmpty(driver.getString(GL_VENDOR)));
    valueDict_["gl.renderer"] = Value(textOrEmpty(driver.getString(GL_RENDERER)));
    valueDict_["gl.version"] = Value(textOrEmpty(driver.getString(GL_VERSION)));
    bool isES = false;
    float version = collectVersion(driver, isES);
    collectShadingLanguage(driver, isES, version);
    collectLimits(driver);
    collectExtensionFlags(version);
    collectVideoMemory(driver);
}

float Configuration::collectVersion(const GLDriverInfo& driver, bool& isES) {
    float version = kFallbackGLVersion;
    isES = false;
    // With no text the fallback version stands and the context counts as desktop GL.
    const char* text = driver.getString(GL_VERSION);
    if (text != nullptr) {
        for (const char* prefix : kESPrefixes) {
            std::size_t length = std::strlen(prefix);
            if (std::strncmp(text, prefix, length) == 0) {
                isES = true;
                text += length;
                break;
            }
        }
        int major = 0;
        int minor = 0;
        // One converted field is enough: "4" gives 4.0, as minor stays 0. With none, the driver is
        // asked for the numbers; if it answers 0 for both, the check below picks the fallback.
        if (std::sscanf(text, "%d.%d", &major, &minor) < 1) {
            major = driver.getInteger(GL_MAJOR_VERSION);
            minor = driver.getInteger(GL_MINOR_VERSION);
        }
        version = versionNumber(major, minor);
        if (version == 0.0f || version > kMaxPlausibleGLVersion) {
            version = kFallbackGLVersion;
        }
    }
    valueDict_["gl.es"] = Value(isES);
    valueDict_["gl.version.float"] = Value(version);
    return version;
}

void Configuration::collectShadingLanguage(const GLDriverInfo& driver, bool isES, float version) {
    const char* text = driver.getString(GL_SHADING_LANGUAGE_VERSION);
    valueDict_["gl.sl.version"] = Value(textOrEmpty(text));
    Value slVersion;
    if (isES) {
        // ES 3.1 gives 3.1, while ES 2.0 is not above the limit and gives 1.0.
        slVersion = Value(version > kESSLFollowsGLAbove ? version : kESSLVersion);
    } else if (version > kDesktopSLFollowsGLAbove) {
        slVersion = Value(version);
    } else {
        // GL 3.2 itself still lands here, because the comparison is strict: a driver text of
        // "1.50" is stored as 1.5.
        slVersion = Value(leadingDouble(text));
    }
    valueDict_["gl.sl.version.float"] = slVersion;
}

void Configuration::collectLimits(const GLDriverInfo& driver) {
    const char* extensions = driver.getString(GL_EXTENSIONS);
    // Remembered apart from the text, since a null answer and an empty one both become an empty
    // string.
    hasExtensionText_ = extensions != nullptr;
    glExtensions_ = textOrEmpty(extensions);
    maxTextureSize = driver.getInteger(GL_MAX_TEXTURE_SIZE);
    valueDict_["gl.max_texture_size"] = Value(maxTextureSize);
    maxTextureUnits = driver.getInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    valueDict_["gl.max_texture_units"] = Value(maxTextureUnits);
}

// Records the answer under the key as well as returning it, keeping the member flag and the
// dictionary entry in step.
bool Configuration::testExtension(const char* name, const char* key) {
    bool present = hasGLExtension(name);
    valueDict_[key] = Value(present);
    return present;
}

void Configuration::collectExtensionFlags(float version) {
    supportsETC1 = testExtension("GL_OES_compressed_ETC1_RGB8_texture", "gl.supports_ETC1");
    supportsS3TC = testExtension("GL_EXT_texture_compression_s3tc", "gl.supports_S3TC");
    supportsATITC = testExtension("GL_AMD_compressed_ATC_texture", "gl.supports_ATITC");
    supportsPVRTC = testExtension("GL_IMG_texture_compression_pvrtc", "gl.supports_PVRTC");
    // Set without asking the driver.
    supportsNPOT = true;
    valueDict_["gl.supports_NPOT"] = Value(supportsNPOT);
    supportsBGRA8888 = testExtension("GL_IMG_texture_format_BGRA8888", "gl.supports_BGRA8888");
    supportsDiscardFramebuffer = testExtension("GL_EXT_discard_framebuffer", "gl.supports_discard_framebuffer");
    // Named without a vendor prefix so that the substring search matches both
    // GL_ARB_vertex_array_object and GL_OES_vertex_array_object.
    supportsShareableVAO = testExtension("vertex_array_object", "gl.supports_vertex_array_object");
    supportsMapBuffer = testExtension("GL_OES_mapbuffer", "gl.supports_OES_map_buffer");
    supportsOESDepth24 = hasGLExtension("GL_OES_depth24");
    supportsOESPackedDepthStencil =
        testExtension("GL_OES_packed_depth_stencil", "gl.supports_OES_packed_depth_stencil");
    // Decided by version alone: 3.0 turns it on, while the 2.1 fallback leaves it off.
    supportsGenerateMipmap = version >= kGenerateMipmapVersion;
    valueDict_["gl.supports_generate_mipmap"] = Value(supportsGenerateMipmap);
    valueDict_["gl.supports_OES_depth24"] = Value(supportsOESDepth24);
}

// Asked only of a driver that names the extension: others may not know the
// query's number at all.
void Configuration::collectVideoMemory(const GLDriverInfo& driver) {
    std::int32_t total = hasGLExtension(kNvxMemoryInfo) ? driver.getInteger(kNvxTotalAvailableMemoryKilobytes) : 0;
    // A negative answer is stored as 0, the same as when the extension is absent.
    videoMemoryKilobytes_ = total > 0 ? total : 0;
}

// Searches for a substring, not a whole word, and answers false for every name until collectLimits
// has stored some text.
bool Configuration::hasGLExtension(const std::string& name) const {
    return hasExtensionText_ && glExtensions_.find(name) != std::string::npos;
}

// Returns a copy, so changing the result does not alter the dictionary.
Value Configuration::getValue(const std::string& key, const Value& defaultValue) const {
    auto found = valueDict_.find(key);
    return found == valueDict_.end() ? defaultValue : found->second;
}

std::string Configuration::infoText() const {
    // Copied because the map is moved into the Value below, which must not empty the member.
    ValueMap copy = valueDict_;
    return "\n" + Value::describe(Value(std::move(copy)), 0);
}

std::string Configuration::entryLines() const {
    std::vector<std::string> keys;
    keys.reserve(valueDict_.size());
    for (const auto& entry : valueDict_) {
        keys.push_back(entry.first);
    }
    // Sorted so that the lines come out in the same order whatever order the map iterates in.
    std::sort(keys.begin(), keys.end());
    std::string lines;
    for (const std::string& key : keys) {
        lines += key + ": " + valueDict_.at(key).asString() + "\n";
    }
    return lines;
}

} // namespace engine
