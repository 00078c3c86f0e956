/*
 * Turns a family name into a font file path and face index by asking fontconfig for the best
 * match. The configuration is loaded once in the constructor and serves each lookup until the
 * destructor releases it. A lookup builds a pattern, matches it, copies the file out of the match
 * and destroys both patterns.
 */
#include "engine/platform/system_font_locator.h"

#include <fontconfig/fontconfig.h>

namespace engine {

namespace {

// The pattern of a regular, upright, scalable face of the family, completed
// with the configuration's substitutions and defaults.
FcPattern* familyPattern(FcConfig* config, const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return nullptr;
    }
    // Without a family the pattern asks only for weight, slant and scalability, and the
    // configuration decides the rest.
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to be done before FcFontMatch, which expects a completed pattern.
    // The caller destroys the result.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

bool fileOf(const FcPattern* match, SystemFontLocator::FontFile& found) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return false;
    }
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
        index = 0;
    }
    // The string belongs to the match, so it is copied before locate destroys that pattern.
    // `found` is written only on success.
    found.path = reinterpret_cast<const char*>(file);
    found.index = index;
    return true;
}

} // namespace

SystemFontLocator::SystemFontLocator() : config_(FcInitLoadConfigAndFonts()) {}

SystemFontLocator::~SystemFontLocator() {
    if (config_ != nullptr) {
        FcConfigDestroy(config_);
    }
}

bool SystemFontLocator::locate(const std::string& family, FontFile& found) const {
    if (config_ == nullptr) {
        return false;
    }
    FcPattern* pattern = familyPattern(config_, family);
    if (pattern == nullptr) {
        return false;
    }
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return false;
    }
    const bool located = fileOf(match, found);
    FcPatternDestroy(match);
    return located;
}

} // namespace engine
