#pragma once

#include <string>

// Facts about the running system, from the files and calls where Linux keeps
// them. Each answers empty when the fact cannot be read.
namespace os {

constexpr const char* kOsReleaseFile = "/etc/os-release";
constexpr const char* kOsReleaseFallbackFile = "/usr/lib/os-release";
constexpr const char* kMachineIdFile = "/etc/machine-id";

// The value of `key` in os-release text, read by the shell's rules for
// assignments (see shell_assignments.h); empty when absent.
std::string osReleaseValue(const std::string& text, const std::string& key);

// The whole text of the system's os-release file; empty when unreadable.
std::string readOsRelease();

// The system's name for people: PRETTY_NAME, else NAME, else empty.
std::string osPrettyName(const std::string& osReleaseText);

// The 32 lower-case hexadecimal digits of the machine id in `path`; empty
// when the file is missing, unreadable or does not hold such an id.
std::string readMachineId(const std::string& path = kMachineIdFile);

// The running kernel's version as "major.minor.patch" (the numeric start of
// its release text); empty when it cannot be read.
std::string kernelVersionText();
// The numeric "a.b.c" start of a kernel release text such as "6.1.0-18-amd64".
std::string kernelVersionFromRelease(const std::string& release);

// The whole content of a small text file, or empty.
std::string readSmallTextFile(const std::string& path);

} // namespace os
