/*
 * Drives the shared Configuration instance with drivers that answer from tables and checks the
 * results through its public fields, its keyed entries and its text dump. Most tests build a
 * driver, adjust its tables, pass it to collectGpuInfo and then read back what was derived from
 * the version, shading language and extension texts. Entries about the engine are readable before
 * any collection, while the extension text is null until a driver has supplied one. The instance
 * is global state, so it is destroyed after each test and between the rows of the table-driven
 * ones.
 */
#include "engine/platform/configuration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using engine::Configuration;
using engine::Value;

// These names must equal the ones Configuration passes to getString and getInteger. A number that
// differs would look like a driver without an answer, and the test would then exercise the
// fallbacks instead.
constexpr std::uint32_t kVendor = 0x1F00;
constexpr std::uint32_t kRenderer = 0x1F01;
constexpr std::uint32_t kVersion = 0x1F02;
constexpr std::uint32_t kExtensions = 0x1F03;
constexpr std::uint32_t kShadingLanguageVersion = 0x8B8C;
constexpr std::uint32_t kMajorVersion = 0x821B;
constexpr std::uint32_t kMinorVersion = 0x821C;
constexpr std::uint32_t kMaxTextureSize = 0x0D33;
constexpr std::uint32_t kMaxCombinedTextureUnits = 0x8B4D;
constexpr std::uint32_t kNvxTotalAvailableMemory = 0x9048;

constexpr const char* kMesaVersion = "4.5 (Compatibility Profile) Mesa 22.3.6";
// The two literals are joined into one string, so the space that ends the first one is what keeps
// the neighbouring extension names apart.
constexpr const char* kMesaExtensions = "GL_ARB_multisample GL_EXT_texture_compression_s3tc "
                                        "GL_ARB_vertex_array_object GL_EXT_framebuffer_object";

// A driver that answers from tables; a name it does not hold gives null or 0.
class FakeDriver : public engine::GLDriverInfo {
public:
    std::map<std::uint32_t, std::string> strings;
    std::map<std::uint32_t, std::int32_t> integers;

    // The pointer refers to text owned by the map, so it is valid only while the driver lives and
    // that entry is unchanged.
    const char* getString(std::uint32_t name) const override {
        auto found = strings.find(name);
        return found == strings.end() ? nullptr : found->second.c_str();
    }
    // A stored 0 and an absent name look the same to the caller, which is why the tables below use
    // 0 for "no answer".
    std::int32_t getInteger(std::uint32_t name) const override {
        auto found = integers.find(name);
        return found == integers.end() ? 0 : found->second;
    }
};

// Returned by value, so a test can alter its own copy. The integer table has no major or minor
// version, so those queries give 0 unless a test adds them.
FakeDriver mesaDriver() {
    FakeDriver driver;
    driver.strings = {{kVendor, "Mesa"},
                      {kRenderer, "llvmpipe (LLVM 15.0.6, 256 bits)"},
                      {kVersion, kMesaVersion},
                      {kShadingLanguageVersion, "4.50"},
                      {kExtensions, kMesaExtensions}};
    driver.integers = {{kMaxTextureSize, 16384}, {kMaxCombinedTextureUnits, 192}};
    return driver;
}

class ConfigurationTest : public ::testing::Test {
protected:
    // Without this the next test would find the entries and flags collected by the previous one.
    void TearDown() override { Configuration::destroyInstance(); }

    // Callers often pass a temporary driver, which is gone once the call's statement ends.
    // Whatever is checked afterwards must therefore have been copied into the Configuration.
    Configuration* collect(const FakeDriver& driver) {
        Configuration* configuration = Configuration::getInstance();
        configuration->collectGpuInfo(driver);
        return configuration;
    }
    Value entry(const char* key) { return Configuration::getInstance()->getValue(key); }
};

TEST_F(ConfigurationTest, EngineEntriesExistFromTheStart) {
    EXPECT_EQ(entry("engine.version").asString(), "engine-1.4.0");
    EXPECT_EQ(entry("engine.build_type").asString(), "RELEASE");
    EXPECT_FALSE(entry("engine.compiled_with_profiler").asBool());
    EXPECT_TRUE(entry("engine.compiled_with_gl_state_cache").asBool());
    EXPECT_EQ(Configuration::getInstance()->getGLExtensions(), nullptr);
}

TEST_F(ConfigurationTest, MesaCompatibilityProfileIsReadAsDesktopGL) {
    Configuration* configuration = collect(mesaDriver());
    EXPECT_EQ(entry("gl.vendor").asString(), "Mesa");
    EXPECT_EQ(entry("gl.renderer").asString(), "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(entry("gl.version").asString(), kMesaVersion);
    EXPECT_FALSE(entry("gl.es").asBool());
    EXPECT_EQ(entry("gl.version.float").getType(), Value::Type::FLOAT);
    EXPECT_FLOAT_EQ(entry("gl.version.float").asFloat(), 4.5f);
    EXPECT_EQ(entry("gl.sl.version").asString(), "4.50");
    // Above desktop 3.2 the shading language is numbered like GL itself.
    EXPECT_EQ(entry("gl.sl.version.float").getType(), Value::Type::FLOAT);
    EXPECT_FLOAT_EQ(entry("gl.sl.version.float").asFloat(), 4.5f);
    EXPECT_EQ(configuration->maxTextureSize, 16384);
    EXPECT_EQ(entry("gl.max_texture_size").asInt(), 16384);
    EXPECT_EQ(configuration->maxTextureUnits, 192);
    EXPECT_EQ(entry("gl.max_texture_units").asInt(), 192);
    // Compares characters rather than addresses, since the driver that supplied the text no longer
    // exists here.
    EXPECT_STREQ(configuration->getGLExtensions(), kMesaExtensions);
}

TEST_F(ConfigurationTest, ExtensionFlagsFollowTheExtensionText) {
    Configuration* configuration = collect(mesaDriver());
    EXPECT_TRUE(configuration->supportsS3TC);
    EXPECT_TRUE(entry("gl.supports_S3TC").asBool());
    EXPECT_TRUE(configuration->supportsShareableVAO);
    EXPECT_TRUE(entry("gl.supports_vertex_array_object").asBool());
    // No extension in the driver's text mentions this feature, and a driver with no answers at all
    // is expected to give true as well.
    EXPECT_TRUE(configuration->supportsNPOT);
    EXPECT_TRUE(entry("gl.supports_NPOT").asBool());
    // This follows the version and not the extension list: the version table below keeps the same
    // extensions, yet expects false for 2.1 and true for 3.2.
    EXPECT_TRUE(configuration->supportsGenerateMipmap);
    EXPECT_TRUE(entry("gl.supports_generate_mipmap").asBool());
    for (const char* key : {"gl.supports_ETC1", "gl.supports_ATITC", "gl.supports_PVRTC", "gl.supports_BGRA8888",
                            "gl.supports_discard_framebuffer", "gl.supports_OES_map_buffer",
                            "gl.supports_OES_packed_depth_stencil", "gl.supports_OES_depth24"}) {
        EXPECT_FALSE(entry(key).asBool()) << key;
    }
    EXPECT_TRUE(configuration->hasGLExtension("GL_ARB_multisample"));
    // The lookup matches part of a name, here the tail of GL_ARB_multisample. A short query can
    // therefore be satisfied by a longer extension name.
    EXPECT_TRUE(configuration->hasGLExtension("multisample"));
    EXPECT_FALSE(configuration->hasGLExtension("GL_OES_depth24"));
}

TEST_F(ConfigurationTest, AnyVendorsVertexArrayObjectCounts) {
    FakeDriver driver = mesaDriver();
    // Replaces the whole extension text while the version stays desktop 4.5, so the GL_OES_depth24
    // flag is expected to depend on the text alone, not on the context being ES.
    driver.strings[kExtensions] = "GL_APPLE_vertex_array_object GL_OES_depth24";
    Configuration* configuration = collect(driver);
    EXPECT_TRUE(configuration->supportsShareableVAO);
    EXPECT_FALSE(configuration->supportsS3TC);
    EXPECT_TRUE(configuration->supportsOESDepth24);
    EXPECT_TRUE(entry("gl.supports_OES_depth24").asBool());
}

TEST_F(ConfigurationTest, VersionTextsAreParsedAsTheDriverWritesThem) {
    // The first four fields are what the driver answers, with a null shading language or a 0
    // standing for no answer. The rest is what Configuration should derive from them.
    struct Case {
        const char* version;
        const char* shadingLanguage;
        std::int32_t major;
        std::int32_t minor;
        bool es;
        float number;
        Value::Type slType;
        // Compared in double precision, so the literal's type matters. A FLOAT entry widened to
        // double keeps its single-precision error and needs 4.6f, while a DOUBLE entry needs a
        // plain 1.2. Values such as 3.0 and 1.5 are exact in both.
        double slNumber;
        bool mipmaps;
    };
    // The first number in the text wins: "OpenGL ES 3.0 build 1.8@2345" gives 3.0, not 1.8. "12.0"
    // is not accepted as a version, and as its numeric queries answer 0 it ends at 2.1. The
    // shading language number is DOUBLE for desktop versions up to 3.2 and FLOAT for ES and for
    // later desktop versions, as the 3.2 and 3.3 rows show.
    const Case cases[] = {
        {"OpenGL ES 3.0 build 1.8@2345", "OpenGL ES GLSL ES 3.00", 0, 0, true, 3.0f, Value::Type::FLOAT, 3.0, true},
        {"OpenGL ES 2.0 Mali", "OpenGL ES GLSL ES 1.00", 0, 0, true, 2.0f, Value::Type::FLOAT, 1.0, false},
        {"OpenGL ES-CM 1.1", nullptr, 0, 0, true, 1.1f, Value::Type::FLOAT, 1.0, false},
        {"2.1.2 NVIDIA 1.2", "1.20 NVIDIA via Cg compiler", 0, 0, false, 2.1f, Value::Type::DOUBLE, 1.2, false},
        {"3.2.0 Vendor", "1.50", 0, 0, false, 3.2f, Value::Type::DOUBLE, 1.5, true},
        {"4.6.0 NVIDIA 390.77", "4.60 NVIDIA", 0, 0, false, 4.6f, Value::Type::FLOAT, 4.6f, true},
        // Unreadable texts fall back to the numeric queries, then to 2.1.
        {"Vendor GL", "3.30", 3, 3, false, 3.3f, Value::Type::FLOAT, 3.3f, true},
        {"Vendor GL", "1.10", 0, 0, false, 2.1f, Value::Type::DOUBLE, 1.1, false},
        {"12.0", "1.10", 0, 0, false, 2.1f, Value::Type::DOUBLE, 1.1, false},
    };
    for (const Case& c : cases) {
        FakeDriver driver = mesaDriver();
        driver.strings[kVersion] = c.version;
        // The base driver already answers "4.50". Left in place, it would hide the row whose
        // shading language is null.
        driver.strings.erase(kShadingLanguageVersion);
        if (c.shadingLanguage) {
            driver.strings[kShadingLanguageVersion] = c.shadingLanguage;
        }
        driver.integers[kMajorVersion] = c.major;
        driver.integers[kMinorVersion] = c.minor;
        Configuration* configuration = collect(driver);
        // Adds the version text to any failure in this row. Two rows share "Vendor GL", so the
        // expected number is needed to tell them apart.
        SCOPED_TRACE(c.version);
        EXPECT_EQ(entry("gl.es").asBool(), c.es);
        EXPECT_FLOAT_EQ(entry("gl.version.float").asFloat(), c.number);
        EXPECT_EQ(entry("gl.sl.version.float").getType(), c.slType);
        EXPECT_DOUBLE_EQ(entry("gl.sl.version.float").asDouble(), c.slNumber);
        EXPECT_EQ(configuration->supportsGenerateMipmap, c.mipmaps);
        // Gives the next row a fresh instance and leaves the pointer above dangling, which is why
        // each pass fetches its own.
        Configuration::destroyInstance();
    }
}

TEST_F(ConfigurationTest, DriverWithoutAnswersLeavesSafeDefaults) {
    Configuration* configuration = collect(FakeDriver());
    EXPECT_EQ(entry("gl.vendor").asString(), "");
    EXPECT_EQ(entry("gl.version").asString(), "");
    EXPECT_FALSE(entry("gl.es").asBool());
    // With no version text and 0 from both numeric queries, the last fallback of 2.1 applies.
    EXPECT_FLOAT_EQ(entry("gl.version.float").asFloat(), 2.1f);
    EXPECT_EQ(entry("gl.sl.version").asString(), "");
    EXPECT_EQ(entry("gl.sl.version.float").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(entry("gl.sl.version.float").asDouble(), 0.0);
    EXPECT_EQ(configuration->getGLExtensions(), nullptr);
    EXPECT_FALSE(configuration->hasGLExtension(""));
    EXPECT_FALSE(configuration->supportsS3TC);
    EXPECT_FALSE(configuration->supportsShareableVAO);
    EXPECT_TRUE(configuration->supportsNPOT);
}

TEST_F(ConfigurationTest, VideoMemoryIsTheNvxTotalWhenTheDriverNamesTheExtension) {
    struct Case {
        const char* name;
        const char* extensions;
        std::int32_t total;
        std::int32_t kilobytes;
    };
    // Amounts are in kilobytes: 8388608 / 1024 / 1024 is 8 GB. A non-zero result needs both the
    // extension name and a positive answer.
    const Case cases[] = {
        {"reported", "GL_ARB_multisample GL_NVX_gpu_memory_info", 8388608, 8388608},
        // A number under the query's name from a driver without the extension is no answer.
        {"extension missing", kMesaExtensions, 8388608, 0},
        {"negative answer", "GL_NVX_gpu_memory_info", -1, 0},
        {"no answer", "GL_NVX_gpu_memory_info", 0, 0},
    };
    for (const Case& c : cases) {
        // The previous row destroyed the instance, so this call creates a new one and shows that
        // no earlier total survives.
        EXPECT_EQ(Configuration::getInstance()->getVideoMemoryKilobytes(), 0) << "before collecting: " << c.name;
        FakeDriver driver = mesaDriver();
        driver.strings[kExtensions] = c.extensions;
        driver.integers[kNvxTotalAvailableMemory] = c.total;
        EXPECT_EQ(collect(driver)->getVideoMemoryKilobytes(), c.kilobytes) << c.name;
        Configuration::destroyInstance();
    }
}

TEST_F(ConfigurationTest, AbsentKeyGivesTheDefaultAndStaysAbsent) {
    Configuration* configuration = Configuration::getInstance();
    EXPECT_EQ(configuration->getValue("engine.fps", Value(60)).asInt(), 60);
    // Asking again with another default exposes a lookup that stores its default: the second call
    // would then give 60 instead of 30.
    EXPECT_EQ(configuration->getValue("engine.fps", Value(30)).asInt(), 30);
    EXPECT_EQ(configuration->getValue("engine.fps").getType(), Value::Type::NONE);
    EXPECT_EQ(configuration->infoText().find("engine.fps"), std::string::npos);
}

TEST_F(ConfigurationTest, InfoTextDescribesEveryEntry) {
    collect(mesaDriver());
    std::string info = Configuration::getInstance()->infoText();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(info.rfind("\n{\n", 0), 0u);
    EXPECT_NE(info.find("\tgl.vendor: Mesa\n"), std::string::npos);
    EXPECT_NE(info.find("\tengine.version: engine-1.4.0\n"), std::string::npos);
    EXPECT_NE(info.find("\tgl.supports_S3TC: true\n"), std::string::npos);
}

} // namespace
