#pragma once

#include <cstdint>

// The program's version, compiled in: it names the installation folder and
// goes to the maker's pages.
constexpr std::int32_t kProgramVersionMajor = 4;
constexpr std::int32_t kProgramVersionMinor = 0;
constexpr std::int32_t kProgramVersionBuild = 10;
