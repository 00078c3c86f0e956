// Reads arbitrary bytes as a camera clip file and checks what the reader
// promises: a rejected file leaves the path alone, and a loaded path
// written out again reads back to the same number of points.

#include "classes/client/interface/camera_clip_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<CameraClipPoint> points(1);
    ClipFileInfo info;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (ParseClipFile(bytes, points, info) != ClipFileResult::Loaded) {
        Require(points.size() == 1);
        return 0;
    }
    Require(points.size() == info.loaded);
    std::vector<CameraClipPoint> again;
    ClipFileInfo againInfo;
    Require(ParseClipFile(FormatClipFile(points, info.worldName.value_or(""), info.worldId.value_or(0)), again,
                          againInfo) == ClipFileResult::Loaded);
    Require(again.size() == points.size() && againInfo.dropped == 0);
    return 0;
}
