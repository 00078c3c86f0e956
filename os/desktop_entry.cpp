/*
 * Writes, reads and retargets desktop launcher files. Two layers of escaping are nested in an Exec
 * value: each argument is quoted first, then the whole value gets the string escapes, and reading
 * undoes them in reverse order. Existing files are handled as lines, of which only the main
 * group's are examined or changed. Retargeting just returns the new text; replaceDesktopEntryText
 * puts a text on disk.
 */
#include "os/desktop_entry.h"

#include "os/last_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace os {

namespace {

constexpr const char* kMainGroup = "[Desktop Entry]";
// Characters that make an Exec= field need quotes.
constexpr const char* kReservedExecCharacters = " \t\n\"'\\><~|&;$*?#()`";
// Characters that must be escaped by a backslash inside quotes.
constexpr const char* kQuotedEscapes = "\"`$\\";
// rwxr-xr-x: launchable from the desktop, readable by the desktop's menus.
constexpr mode_t kEntryMode = 0755;

// A string value's own escapes; a leading blank is kept as "\s".
std::string escapeValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == ' ' && i == 0) {
            // Blanks after the equals sign are skipped on reading, as splitKeyLine does, so a
            // plain leading one would be lost.
            out += "\\s";
        } else {
            out += c;
        }
    }
    return out;
}

struct KeyLine {
    std::string key;
    std::string value; // raw, escapes not undone
};

// Gives nothing for empty lines, comments and lines without an equals sign. Blanks around the sign
// are dropped and trailing ones kept: "Name = Foo " yields the key "Name" and the value "Foo ".
std::optional<KeyLine> splitKeyLine(const std::string& line) {
    std::size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) {
        return std::nullopt;
    }
    // An equals sign in first place would make equals - 1 wrap round; the key is then empty.
    std::size_t keyEnd = line.find_last_not_of(' ', equals == 0 ? 0 : equals - 1);
    std::size_t valueStart = line.find_first_not_of(' ', equals + 1);
    KeyLine result;
    result.key = keyEnd == std::string::npos || equals == 0 ? std::string() : line.substr(0, keyEnd + 1);
    result.value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
    return result;
}

// The first field of an unescaped Exec= value: its text without quotes and
// the length it takes in the value.
struct ExecField {
    std::string text;
    std::size_t length = 0;
};

ExecField firstExecField(const std::string& exec) {
    ExecField field;
    if (exec.empty() || exec[0] != '"') {
        // An unquoted field runs to the first blank, or to the end if there is none.
        field.length = exec.find_first_of(" \t");
        field.length = field.length == std::string::npos ? exec.size() : field.length;
        field.text = exec.substr(0, field.length);
    } else {
        std::size_t i = 1;
        for (; i < exec.size() && exec[i] != '"'; ++i) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the field.
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                ++i;
            }
            field.text += exec[i];
        }
        // The length includes the closing quote; if that is missing, the field takes the rest of
        // the value.
        field.length = i < exec.size() ? i + 1 : i;
    }
    std::string unpercented;
    // Undoes the doubling by quoteExecArgument: 100%% becomes 100%, while a single % stays as it
    // is.
    for (std::size_t i = 0; i < field.text.size(); ++i) {
        unpercented += field.text[i];
        if (field.text[i] == '%' && i + 1 < field.text.size() && field.text[i + 1] == '%') {
            ++i;
        }
    }
    field.text = unpercented;
    return field;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // "/opt/app/run" gives "/opt/app"; a bare name or a file directly under the root gives an
    // empty string.
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

bool readWholeFile(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        recordErrno();
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    *text = bytes.str();
    return true;
}

// The lines' index range of the main group: [begin, end).
std::pair<std::size_t, std::size_t> mainGroup(const std::vector<std::string>& lines) {
    std::size_t begin = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == kMainGroup) {
            begin = i + 1;
            break;
        }
    }
    // Without the main group's header both ends equal lines.size(), an empty range that the
    // callers' loops pass over.
    std::size_t end = begin;
    while (end < lines.size() && (lines[end].empty() || lines[end][0] != '[')) {
        ++end;
    }
    return {begin, end};
}

} // namespace

std::string quoteExecArgument(const std::string& argument) {
    std::string percentSafe;
    for (char c : argument) {
        percentSafe += c;
        // A single % would begin a field code in an Exec value, so it is doubled whether or not
        // quotes follow.
        if (c == '%') {
            percentSafe += '%';
        }
    }
    // An empty argument needs quotes too, or it would disappear between the blanks.
    if (!argument.empty() && argument.find_first_of(kReservedExecCharacters) == std::string::npos) {
        return percentSafe;
    }
    std::string quoted = "\"";
    for (char c : percentSafe) {
        // The 4 is the length of kQuotedEscapes and must change with it. The argument a $b becomes
        // "a \$b" here, and escapeValue later doubles that backslash in the file.
        if (std::char_traits<char>::find(kQuotedEscapes, 4, c) != nullptr) {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string unescapeDesktopValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown escape is kept whole, backslash included, so that no text is lost.
            out += '\\';
            out += next;
        }
    }
    return out;
}

std::string desktopEntryText(const DesktopEntry& entry) {
    std::string exec = quoteExecArgument(entry.program);
    for (const std::string& argument : entry.arguments) {
        exec += " " + quoteExecArgument(argument);
    }
    std::string text = std::string(kMainGroup) + "\nType=Application\n";
    text += "Name=" + escapeValue(entry.name) + "\n";
    if (!entry.comment.empty()) {
        text += "Comment=" + escapeValue(entry.comment) + "\n";
    }
    // TryExec is a plain path and not a command line, so it gets the string escapes but neither
    // quotes nor doubled percent signs.
    text += "TryExec=" + escapeValue(entry.program) + "\n";
    text += "Exec=" + escapeValue(exec) + "\n";
    if (!entry.workingFolder.empty()) {
        text += "Path=" + escapeValue(entry.workingFolder) + "\n";
    }
    if (!entry.icon.empty()) {
        text += "Icon=" + escapeValue(entry.icon) + "\n";
    }
    if (!entry.categories.empty()) {
        text += "Categories=";
        for (const std::string& category : entry.categories) {
            // The semicolon ends each category, the last one included.
            text += escapeValue(category) + ";";
        }
        text += "\n";
    }
    text += "Terminal=false\n";
    return text;
}

bool replaceDesktopEntryText(const std::string& path, const std::string& text) {
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the target in one step: readers find the old text or the new, not a part of it.
    std::string pattern = path + ".XXXXXX";
    int file = mkstemp(pattern.data());
    if (file < 0) {
        recordErrno();
        return false;
    }
    // mkstemp makes the file accessible to its owner alone, so the mode is set explicitly. A short
    // write counts as a failure.
    bool written =
        fchmod(file, kEntryMode) == 0 && write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first in the && so that the descriptor is released even when writing failed.
    written = close(file) == 0 && written;
    if (!written || std::rename(pattern.c_str(), path.c_str()) != 0) {
        // Recorded ahead of unlink, which may change errno.
        recordErrno();
        unlink(pattern.c_str());
        return false;
    }
    return true;
}

bool writeDesktopEntry(const std::string& path, const DesktopEntry& entry) {
    return replaceDesktopEntryText(path, desktopEntryText(entry));
}

std::optional<std::string> desktopEntryProgram(const std::string& path) {
    std::string text;
    if (!readWholeFile(path, &text)) {
        return std::nullopt;
    }
    std::vector<std::string> lines = splitLines(text);
    auto [begin, end] = mainGroup(lines);
    for (std::size_t i = begin; i < end; ++i) {
        std::optional<KeyLine> line = splitKeyLine(lines[i]);
        if (line && line->key == "Exec") {
            // The first Exec line decides. String escapes must be undone before the quotes are
            // read.
            return firstExecField(unescapeDesktopValue(line->value)).text;
        }
    }
    return std::nullopt;
}

// Works in two passes, because Path may stand before Exec, and whether it changes depends on the
// old program's folder.
std::optional<std::string> retargetedDesktopEntryText(const std::string& text, const std::string& program) {
    std::vector<std::string> lines = splitLines(text);
    auto [begin, end] = mainGroup(lines);
    std::optional<std::string> oldProgram;
    for (std::size_t i = begin; i < end; ++i) {
        std::optional<KeyLine> line = splitKeyLine(lines[i]);
        if (line && line->key == "Exec") {
            std::string exec = unescapeDesktopValue(line->value);
            ExecField field = firstExecField(exec);
            oldProgram = field.text;
            // Only the first field is exchanged, and the rest is carried over as it was: "/old/run
            // %f" with the program /new/run becomes "/new/run %f".
            lines[i] = "Exec=" + escapeValue(quoteExecArgument(program) + exec.substr(field.length));
        } else if (line && line->key == "TryExec") {
            lines[i] = "TryExec=" + escapeValue(program);
        }
    }
    if (!oldProgram) {
        // Without an Exec line there is no program to replace, so no text is returned.
        return std::nullopt;
    }
    const std::string oldFolder = folderOf(*oldProgram);
    for (std::size_t i = begin; i < end; ++i) {
        std::optional<KeyLine> line = splitKeyLine(lines[i]);
        // Path follows the program only if it named the old program's folder, trailing slashes
        // aside; a different working folder stays.
        if (line && line->key == "Path" && !oldFolder.empty() &&
            withoutTrailingSlash(unescapeDesktopValue(line->value)) == oldFolder) {
            lines[i] = "Path=" + escapeValue(folderOf(program));
        }
    }
    std::string result;
    for (const std::string& line : lines) {
        // The last line also gets a newline, even if the original text ended without one.
        result += line + "\n";
    }
    return result;
}

} // namespace os
