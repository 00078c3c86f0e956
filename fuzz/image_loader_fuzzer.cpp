// Feeds arbitrary bytes to the image loader, once as a GPU without any
// compressed formats would see them and once as one that takes them all.

#include "engine/image/image.h"
#include "engine/platform/configuration.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

void setGpuSupport(bool on) {
    engine::Configuration* configuration = engine::Configuration::getInstance();
    configuration->supportsPVRTC = on;
    configuration->supportsS3TC = on;
    configuration->supportsATITC = on;
    configuration->supportsNPOT = on;
    configuration->supportsBGRA8888 = on;
}

void decode(const std::uint8_t* data, std::size_t size) {
    auto* image = new engine::Image();
    image->initWithImageData(data, static_cast<std::int32_t>(size));
    image->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;
    }
    for (bool gpu : {false, true}) {
        setGpuSupport(gpu);
        decode(data, size);
    }
    return 0;
}
