#pragma once

#include "engine/image/image.h"
#include "engine/platform/configuration.h"
#include "tools/image_fixtures/image_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace image_test {

using engine::Image;
using engine::PixelFormat;
using image_fixtures::Bytes;

// Sets the configuration's GPU capability flags for one test and puts the
// old ones back afterwards: Mesa offers none of the compressed formats, so
// the GPU branches are only reachable this way.
class GpuFlags {
public:
    GpuFlags()
        : configuration_(engine::Configuration::getInstance()), saved_{configuration_->supportsPVRTC,
                                                                       configuration_->supportsS3TC,
                                                                       configuration_->supportsATITC,
                                                                       configuration_->supportsNPOT,
                                                                       configuration_->supportsBGRA8888} {}
    ~GpuFlags() {
        configuration_->supportsPVRTC = saved_[0];
        configuration_->supportsS3TC = saved_[1];
        configuration_->supportsATITC = saved_[2];
        configuration_->supportsNPOT = saved_[3];
        configuration_->supportsBGRA8888 = saved_[4];
    }
    GpuFlags(const GpuFlags&) = delete;
    GpuFlags& operator=(const GpuFlags&) = delete;

    GpuFlags& pvrtc(bool on) { return set(configuration_->supportsPVRTC, on); }
    GpuFlags& s3tc(bool on) { return set(configuration_->supportsS3TC, on); }
    GpuFlags& atitc(bool on) { return set(configuration_->supportsATITC, on); }
    GpuFlags& npot(bool on) { return set(configuration_->supportsNPOT, on); }
    GpuFlags& bgra8888(bool on) { return set(configuration_->supportsBGRA8888, on); }

private:
    GpuFlags& set(bool& flag, bool on) {
        flag = on;
        return *this;
    }

    engine::Configuration* configuration_;
    std::array<bool, 5> saved_;
};

// An image on the heap, released when the test ends.
struct ImageHolder {
    ImageHolder() : image(new Image()) {}
    ~ImageHolder() { image->release(); }
    ImageHolder(const ImageHolder&) = delete;
    ImageHolder& operator=(const ImageHolder&) = delete;
    Image* operator->() const { return image; }
    Image& operator*() const { return *image; }
    Image* image;
};

inline bool decode(Image& image, const Bytes& bytes) {
    return image.initWithImageData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

inline Bytes pixelsOf(const Image& image) {
    return Bytes(image.getData(), image.getData() + image.getDataLen());
}

inline Bytes levelBytes(const Image& image, int level) {
    const Image::MipmapInfo& info = image.getMipmaps()[level];
    return Bytes(info.address, info.address + info.len);
}

// A w x h picture whose bytes count up from `first`, `components` a pixel.
inline Bytes countingPixels(int width, int height, int components, int first = 0) {
    Bytes pixels(static_cast<std::size_t>(width) * height * components);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>((first + i) & 0xFF);
    }
    return pixels;
}

// A 4x4 colour block of the S3TC and ATITC layouts: the two RGB565 end
// colours (little-endian) and the same 2-bit index for every pixel.
inline Bytes colourBlock(std::uint16_t c0, std::uint16_t c1, std::uint32_t index) {
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        indices |= index << (2 * i);
    }
    return {static_cast<std::uint8_t>(c0),
            static_cast<std::uint8_t>(c0 >> 8),
            static_cast<std::uint8_t>(c1),
            static_cast<std::uint8_t>(c1 >> 8),
            static_cast<std::uint8_t>(indices),
            static_cast<std::uint8_t>(indices >> 8),
            static_cast<std::uint8_t>(indices >> 16),
            static_cast<std::uint8_t>(indices >> 24)};
}

} // namespace image_test
