// Feeds arbitrary bytes to the reader of "ClientGameSettings.xml" (an odd
// length means updates are skipped) and checks the limits it promises.

#include "classes/client/client.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool updatesSkipped = (size & 1) != 0;
    ClientGameSettings settings;
    if (!ParseClientGameSettings(std::string(reinterpret_cast<const char*>(data), size), updatesSkipped, settings)) {
        return 0;
    }
    const bool heightInRange = settings.cameraHeight >= ClientGameSettings::kCameraHeightMin &&
                               settings.cameraHeight <= ClientGameSettings::kCameraHeightMax;
    const bool rangeCapped =
        updatesSkipped || settings.interfaceCameraRangeMax <= ClientGameSettings::kInterfaceCameraRangeLimit;
    if (!heightInRange || !rangeCapped || !std::isfinite(settings.interfaceCameraRangeMin) ||
        !std::isfinite(settings.interfaceCameraRangeMax)) {
        std::abort();
    }
    return 0;
}
