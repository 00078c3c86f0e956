#pragma once

#include <string>

namespace os {

// The user's interface language as a lower-case two-letter ISO 639 code, read
// from the first non-empty of LC_ALL, LC_MESSAGES and LANG ("ru_RU.UTF-8"
// gives "ru"). "en" when none is set, for the "C" and "POSIX" locales, and for
// anything that does not begin with a two-letter code.
std::string userLanguageCode();

} // namespace os
