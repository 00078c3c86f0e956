/*
 * Appends time-stamped records to a text file when the log switch was given at start. The switch
 * is looked up once and remembered, and a disabled log returns before any formatting is done.
 */
#include "classes/common/log_helper.h"

#include "classes/common/launcher_state.h"
#include "classes/common/string_helper.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kLogSwitch = "-log";
constexpr const char* kTimePrefixFormat = "%02d:%02d:%02d ";
constexpr std::size_t kTimePrefixBytes = 32;

// The first call fixes the answer for the whole process, so the program arguments must be set
// before anything asks.
bool logSwitchSet() {
    static const bool set = sys_FindLogParm() != 0;
    return set;
}

} // namespace

bool FileLogOn() {
    return logSwitchSet();
}

int sys_FindLogParm() {
    return FindProgramSwitch(kLogSwitch);
}

std::string LogRecordText(const std::tm& localTime, const std::string& message) {
    char time[kTimePrefixBytes];
    std::snprintf(time, sizeof(time), kTimePrefixFormat, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    // At 7:05:09 the message "ready" becomes "07:05:09 ready".
    return time + message;
}

void LogToFile(const char* fileName, const char* format, ...) {
    if (!logSwitchSet() || fileName == nullptr || format == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::string message = FormatBounded(format, arguments);
    va_end(arguments);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Opening and closing the file for each record leaves nothing buffered between calls, so
    // finished records do not depend on an orderly exit.
    std::FILE* file = std::fopen(fileName, "a");
    if (file == nullptr) {
        return;
    }
    std::string record = LogRecordText(local, message);
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
}
