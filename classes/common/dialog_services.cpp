/*
 * Keeps one pointer to the installed services and hands out a default object while it is null, so
 * callers of GetDialogServices need no null check. It also parses colour text.
 */
#include "classes/common/dialog_services.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

constexpr float kMaxColorByte = 255.0f;

std::atomic<const DialogServices*> installedServices{nullptr};

const DialogServices& defaultServices() {
    static const DialogServices services;
    return services;
}

// Clamping comes before the cast because converting a float outside the byte range is undefined.
// Fractions are cut, so 127.9 gives 127.
std::uint8_t colorByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, kMaxColorByte));
}

} // namespace

const std::vector<FontRecord>& DialogServices::GetFontRecords() const {
    static const std::vector<FontRecord> none;
    return none;
}

void SetDialogServices(const DialogServices* services) {
    installedServices.store(services);
}

const DialogServices& GetDialogServices() {
    const DialogServices* services = installedServices.load();
    return services != nullptr ? *services : defaultServices();
}

ColorRGBA ParseColorARGB(const char* text) {
    float a = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    if (text != nullptr) {
        // Scanning stops at the first field that is not a number: "255 128" sets alpha and red,
        // and leaves green and blue at 0.
        std::sscanf(text, "%f %f %f %f", &a, &r, &g, &b);
    }
    return ColorRGBA{colorByte(r), colorByte(g), colorByte(b), colorByte(a)};
}
