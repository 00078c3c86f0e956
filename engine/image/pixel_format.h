#pragma once

#include <cstdint>
#include <map>

// The pixel-format codes shared by images, textures, the texture cache and the
// director's statistics, with the table of their GL upload formats. Texture2D
// owns them under its own name (Texture2D::PixelFormat, PixelFormatInfo,
// pixelFormatTable) by aliasing these; they live apart from it so that the
// image decoders can use them without a GL context or a texture.
//
// Header-only on purpose: the image code of the platform layer reads the
// table without linking the renderer.

namespace engine {

enum class PixelFormat : std::int32_t {
    NONE = -1,
    AUTO = 0,
    BGRA8888 = 1,
    RGBA8888 = 2,
    RGB888 = 3,
    RGB565 = 4,
    A8 = 5,
    I8 = 6,
    AI88 = 7,
    RGBA4444 = 8,
    RGB5A1 = 9,
    PVRTC4 = 10,
    PVRTC4A = 11,
    PVRTC2 = 12,
    PVRTC2A = 13,
    ETC = 14,
    S3TC_DXT1 = 15,
    S3TC_DXT3 = 16,
    S3TC_DXT5 = 17,
    ATC_RGB = 18,
    ATC_EXPLICIT_ALPHA = 19,
    ATC_INTERPOLATED_ALPHA = 20,
};

// GL enums are plain numbers here so that no GL header is needed.
struct PixelFormatInfo {
    std::uint32_t internalFormat;
    std::uint32_t format;
    std::uint32_t type;
    std::int32_t bitsPerPixel;
    bool compressed;
    bool alpha;
};

using PixelFormatInfoMap = std::map<PixelFormat, PixelFormatInfo>;

namespace gl_enum {
constexpr std::uint32_t kBgra = 0x80E1;
constexpr std::uint32_t kRgba = 0x1908;
constexpr std::uint32_t kRgb = 0x1907;
constexpr std::uint32_t kAlpha = 0x1906;
constexpr std::uint32_t kLuminance = 0x1909;
constexpr std::uint32_t kLuminanceAlpha = 0x190A;
constexpr std::uint32_t kUnsignedByte = 0x1401;
constexpr std::uint32_t kUnsignedShort4444 = 0x8033;
constexpr std::uint32_t kUnsignedShort5551 = 0x8034;
constexpr std::uint32_t kUnsignedShort565 = 0x8363;
constexpr std::uint32_t kCompressedS3tcDxt1 = 0x83F1;
constexpr std::uint32_t kCompressedS3tcDxt3 = 0x83F2;
constexpr std::uint32_t kCompressedS3tcDxt5 = 0x83F3;
constexpr std::uint32_t kAtcRgb = 0x8C92;
constexpr std::uint32_t kAtcExplicitAlpha = 0x8C93;
constexpr std::uint32_t kAtcInterpolatedAlpha = 0x87EE;
// Format and type of compressed rows, which GL never looks at.
constexpr std::uint32_t kUnused = 0xFFFFFFFF;
} // namespace gl_enum

// Every format that can be uploaded. AUTO, NONE, the PVRTC formats and ETC
// have no row: whoever looks a format up treats them as unsupported.
inline const PixelFormatInfoMap& pixelFormatTable() {
    using namespace gl_enum;
    static const PixelFormatInfoMap table = {
        {PixelFormat::BGRA8888, {kBgra, kBgra, kUnsignedByte, 32, false, true}},
        {PixelFormat::RGBA8888, {kRgba, kRgba, kUnsignedByte, 32, false, true}},
        {PixelFormat::RGBA4444, {kRgba, kRgba, kUnsignedShort4444, 16, false, true}},
        {PixelFormat::RGB5A1, {kRgba, kRgba, kUnsignedShort5551, 16, false, true}},
        {PixelFormat::RGB565, {kRgb, kRgb, kUnsignedShort565, 16, false, false}},
        {PixelFormat::RGB888, {kRgb, kRgb, kUnsignedByte, 24, false, false}},
        {PixelFormat::A8, {kAlpha, kAlpha, kUnsignedByte, 8, false, false}},
        {PixelFormat::I8, {kLuminance, kLuminance, kUnsignedByte, 8, false, false}},
        {PixelFormat::AI88, {kLuminanceAlpha, kLuminanceAlpha, kUnsignedByte, 16, false, true}},
        {PixelFormat::S3TC_DXT1, {kCompressedS3tcDxt1, kUnused, kUnused, 4, true, false}},
        {PixelFormat::S3TC_DXT3, {kCompressedS3tcDxt3, kUnused, kUnused, 8, true, false}},
        {PixelFormat::S3TC_DXT5, {kCompressedS3tcDxt5, kUnused, kUnused, 8, true, false}},
        {PixelFormat::ATC_RGB, {kAtcRgb, kUnused, kUnused, 4, true, false}},
        {PixelFormat::ATC_EXPLICIT_ALPHA, {kAtcExplicitAlpha, kUnused, kUnused, 8, true, false}},
        {PixelFormat::ATC_INTERPOLATED_ALPHA, {kAtcInterpolatedAlpha, kUnused, kUnused, 8, true, false}},
    };
    return table;
}

// The table row of a format, or null when the format has none.
inline const PixelFormatInfo* findPixelFormatInfo(PixelFormat format) {
    const PixelFormatInfoMap& table = pixelFormatTable();
    auto row = table.find(format);
    return row == table.end() ? nullptr : &row->second;
}

} // namespace engine
