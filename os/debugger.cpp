/*
 * Detects a tracer from the process's own kernel status text.
 */
#include "os/debugger.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace os {

namespace {

constexpr const char* kStatusFile = "/proc/self/status";
constexpr const char* kTracerField = "TracerPid:";

} // namespace

bool statusShowsTracer(const std::string& statusText) {
    std::istringstream lines(statusText);
    std::string line;
    const std::string field = kTracerField;
    while (std::getline(lines, line)) {
        if (line.compare(0, field.size(), field) == 0) {
            // strtol skips the tab before the number; a process id of 0 means no tracer.
            return std::strtol(line.c_str() + field.size(), nullptr, 10) != 0;
        }
    }
    return false;
}

bool isDebuggerAttached() {
    // If the file cannot be opened, the text stays empty and the answer is false.
    std::ifstream file(kStatusFile);
    std::stringstream text;
    text << file.rdbuf();
    return statusShowsTracer(text.str());
}

} // namespace os
