#pragma once

#include <map>
#include <string>

// Files of shell variable assignments that the system keeps its facts in
// (/etc/os-release, user-dirs.dirs): one NAME=value a line, read as the shell
// would read them without running anything.
namespace os {

using ShellAssignments = std::map<std::string, std::string>;

// The assignments of `text`, the last one of a name winning:
// - blank lines and lines starting with "#" (after blanks) are skipped;
// - NAME is letters, digits and "_", not starting with a digit, directly
//   followed by "=";
// - the value is one word: '...' keeps everything as written, "..." takes a
//   backslash before $ " \ ` as that character and keeps any other
//   backslash, and outside quotes a backslash takes the next character as it
//   is; quoted and plain parts may follow each other;
// - blanks end the value, and only a "#" comment may follow them;
// - $NAME and ${NAME} outside single quotes take the value that `variables`
//   gives the name; other names stay as written.
// A line that breaks these rules (an unclosed quote, a second word, no name)
// is not an assignment and is skipped.
ShellAssignments readShellAssignments(const std::string& text, const ShellAssignments& variables = {});

} // namespace os
