#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace first_frame {

// The children of the first-frame benchmark write one line to the
// descriptor that the benchmark opens for them (a pipe) and names in this
// variable, once their first frame is on the screen: the monotonic time just
// after the buffer swap, the process's CPU time by then (all its threads: on
// a shared machine the figure that waiting for a core leaves out), and the
// window's size and context attributes, so that the raw window can be asked
// for the same. Without the variable nothing is written: the descriptor's
// number may belong to anything else then (the X connection, say).
constexpr const char* kReportDescriptorVariable = "FIRST_FRAME_REPORT_FD";
constexpr int kReportDescriptor = 3;

struct Report {
    std::int64_t swappedAtNs = 0;
    std::int64_t cpuNs = 0;
    int width = 0;
    int height = 0;
    int redBits = 0;
    int greenBits = 0;
    int blueBits = 0;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int samples = 0;
};

inline std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline std::int64_t ProcessCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

inline void WriteReport(const Report& report) {
    char line[256];
    const int length =
        std::snprintf(line, sizeof line, "%" PRId64 " %" PRId64 " %d %d %d %d %d %d %d %d %d\n", report.swappedAtNs,
                      report.cpuNs, report.width, report.height, report.redBits, report.greenBits, report.blueBits,
                      report.alphaBits, report.depthBits, report.stencilBits, report.samples);
    const char* descriptor = std::getenv(kReportDescriptorVariable);
    if (descriptor != nullptr && length > 0 && static_cast<std::size_t>(length) < sizeof line) {
        [[maybe_unused]] const ssize_t written = ::write(std::atoi(descriptor), line, static_cast<std::size_t>(length));
    }
}

inline bool ReadReport(const char* line, Report& report) {
    return std::sscanf(line, "%" SCNd64 " %" SCNd64 " %d %d %d %d %d %d %d %d %d", &report.swappedAtNs, &report.cpuNs,
                       &report.width, &report.height, &report.redBits, &report.greenBits, &report.blueBits,
                       &report.alphaBits, &report.depthBits, &report.stencilBits, &report.samples) == 11;
}

} // namespace first_frame
