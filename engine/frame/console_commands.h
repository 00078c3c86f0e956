#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Texts and limits of the console's built-in commands, whose handlers are
// members of engine::Console.
namespace engine::consolecommands {

constexpr const char* kEngineVersion = "engine-1.4.0";
// An uploaded file's name is read one byte at a time, at most this many.
constexpr int kMaxUploadNameBytes = 511;
// "help" pads every name with tabs up to this many tab stops of 8 columns.
constexpr int kHelpNameTabStops = 3;
constexpr int kTabWidth = 8;

// True for a byte that may not occur in an uploaded file's name.
bool isForbiddenUploadNameByte(char byte);
// An upload lands in the writable folder under a plain name only: not empty,
// no forbidden byte (separators among them) and no leading dot.
bool isPlainUploadName(const std::string& name);

// Simulated touches ("touch tap x y", "touch swipe x1 y1 x2 y2"): the
// argument text must hold exactly `wordCount` words split at single blanks,
// the first being the sub-command's own word and every other one a float in
// the C locale's form. On success `coordinates` gets those numbers.
bool readTouchCoordinates(const std::string& arguments, std::size_t wordCount, std::vector<float>& coordinates);

struct TouchPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The moves of a simulated swipe between its begin and end points: one step
// of 1 along the longer axis at a time, the other axis stepping by the
// remaining distance over the remaining steps, so its steps grow. Points at
// most 1 apart on both axes give no move.
std::vector<TouchPoint> swipeMoves(float x1, float y1, float x2, float y2);

} // namespace engine::consolecommands
