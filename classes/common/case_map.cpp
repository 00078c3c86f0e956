/*
 * Converts UTF-8 text to UTF-16 and lowers it through a table built from two parallel texts, so
 * the result depends on the localised data and not on the C locale. Build has to run before the
 * lookups; until then no unit is changed.
 */
#include "classes/common/case_map.h"

#include "classes/common/client_services.h"
#include "engine/core/utf8_routines.h"

#include <cstdint>
#include <vector>

bool ConvertUtf8ToUtf16String(const std::string& text, std::u16string& out) {
    // A UTF-8 byte never makes more than one UTF-16 unit.
    std::vector<char16_t> buffer(text.size());
    const auto* source = reinterpret_cast<const std::uint8_t*>(text.data());
    char16_t* target = buffer.data();
    Utf8ConversionResult result =
        ConvertUtf8ToUtf16(&source, source + text.size(), &target, buffer.data() + buffer.size(), false);
    if (result != Utf8ConversionResult::Complete) {
        return false;
    }
    // The converter has moved target past the last unit written, so it marks the end of the result
    // inside the larger buffer.
    out.assign(buffer.data(), target);
    return true;
}

void CaseMap::Build() {
    Build(ClientGetText("string_upper_case"), ClientGetText("string_lower_case"));
}

void CaseMap::Build(const std::string& upperCase, const std::string& lowerCase) {
    std::u16string upper;
    std::u16string lower;
    ConvertUtf8ToUtf16String(upperCase, upper);
    ConvertUtf8ToUtf16String(lowerCase, lower);
    for (std::size_t i = 0; i < upper.size() && i < lower.size(); ++i) {
        // Pairs are matched by UTF-16 unit: "AB" with "ab" maps A to a and B to b, while "ABC"
        // with "ab" leaves C unmapped.
        lowerOf_[upper[i]] = lower[i];
    }
}

void CaseMap::ToLowerWide(const std::string& text, std::u16string& out) const {
    if (!ConvertUtf8ToUtf16String(text, out)) {
        return;
    }
    for (char16_t& unit : out) {
        auto found = lowerOf_.find(unit);
        if (found != lowerOf_.end()) {
            unit = found->second;
        }
    }
}

bool CaseMap::ContainsNoCase(const std::u16string& needle, const std::string& text) const {
    std::u16string lowered;
    ToLowerWide(text, lowered);
    return lowered.find(needle) != std::u16string::npos;
}
