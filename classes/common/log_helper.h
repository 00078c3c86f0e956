#pragma once

#include <ctime>
#include <string>

// The game's optional text log: records are appended to a file only when the
// program was started with "-log".

// Appends "hh:mm:ss message" (printf-style; at most 2047 characters of
// message, no line end added: callers end their formats with "\n") to the
// file when "-log" is set. Whether it is set is read once per process. A
// file that cannot be opened is ignored.
void LogToFile(const char* fileName, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether "-log" is set: a caller whose record costs work to build (an
// entity's debug text for every update) asks first.
bool FileLogOn();

// One record's text at a local time.
std::string LogRecordText(const std::tm& localTime, const std::string& message);

// `sys_FindLogParm`: the position of "-log" among the program arguments, 0
// when absent.
int sys_FindLogParm();
