#pragma once

#include <string>
#include <unordered_map>

// Lower-casing for the game's non-Latin texts: a map from UTF-16 upper-case
// units to their lower-case partners, taken from the two localised texts
// "string_upper_case" and "string_lower_case". Characters outside the map
// (Latin letters too, unless the texts list them) stay as they are.
class CaseMap {
public:
    // Adds the pairs of the client's two localised texts; a text that is not
    // valid UTF-8 counts as empty. The map is never cleared.
    void Build();
    // Adds the pairs of two texts, position by position, as far as both go;
    // a later pair replaces an earlier one for the same unit.
    void Build(const std::string& upperCase, const std::string& lowerCase);

    // The text as UTF-16 with every mapped unit lowered. When the text is not
    // valid UTF-8, `out` is left as the caller passed it.
    void ToLowerWide(const std::string& text, std::u16string& out) const;

    // Whether `needle` (already lowered by the caller) occurs in the lowered
    // text; an invalid text counts as empty, an empty needle is always found.
    bool ContainsNoCase(const std::u16string& needle, const std::string& text) const;

private:
    std::unordered_map<char16_t, char16_t> lowerOf_;
};

// Strict UTF-8 to UTF-16; false, leaving `out` alone, when the text is not
// valid UTF-8.
bool ConvertUtf8ToUtf16String(const std::string& text, std::u16string& out);
