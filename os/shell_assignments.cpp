/*
 * Reads shell-style NAME=value lines into a map without running a shell. readShellAssignments cuts
 * the text into lines, drops blank and comment lines and gives the others to an AssignmentLine,
 * whose methods move one shared position, at_, from left to right. A line that is not wholly a
 * plain assignment is left out, and reading goes on with the next. Variables are looked up only in
 * the map the caller passes, so an assignment read earlier in the text does not count.
 */
#include "os/shell_assignments.h"

#include <string_view>
#include <utility>

namespace os {

namespace {

constexpr char kComment = '#';
constexpr char kEscape = '\\';
constexpr char kSingleQuote = '\'';
constexpr char kDoubleQuote = '"';
constexpr char kVariable = '$';
// Characters a backslash escapes inside double quotes; before any other it
// is kept.
constexpr std::string_view kEscapedInDoubleQuotes = "$\"\\`";
// Characters that end or join shell commands: outside quotes they make the
// line something other than a plain assignment.
constexpr std::string_view kShellOperators = ";&|<>()`";

// The carriage return counts as a blank, so lines ending in CR LF read the same.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Reads one line as an assignment; every read returns false when the line
// is not one.
class AssignmentLine {
public:
    AssignmentLine(std::string_view line, const ShellAssignments& variables) : line_(line), variables_(variables) {}

    // The order matters, since each step starts where the one before stopped. On false, name and
    // value may hold a part of the line and must be discarded.
    bool read(std::string& name, std::string& value) {
        skipBlanks();
        return readName(name) && readValue(value) && onlyCommentFollows();
    }

private:
    bool atEnd() const { return at_ >= line_.size(); }
    char current() const { return line_[at_]; }

    void skipBlanks() {
        while (!atEnd() && isBlank(current())) {
            ++at_;
        }
    }

    // Empty when no name starts there, as at a digit. start may equal the line's length but not
    // exceed it, or substr throws.
    std::string_view nameAt(std::size_t start) const {
        std::size_t end = start;
        if (end < line_.size() && isNameStart(line_[end])) {
            while (end < line_.size() && isNameChar(line_[end])) {
                ++end;
            }
        }
        return line_.substr(start, end - start);
    }

    bool readName(std::string& name) {
        std::string_view found = nameAt(at_);
        at_ += found.size();
        // The "=" must follow the name directly: "A =b" and "export A=b" are refused.
        if (found.empty() || atEnd() || current() != '=') {
            return false;
        }
        ++at_;
        name = found;
        return true;
    }

    // Joins adjacent pieces up to the first unquoted blank: a"b c"'d' becomes ab cd. "NAME=" gives
    // an empty value, and "#" inside the word is an ordinary character.
    bool readValue(std::string& value) {
        while (!atEnd() && !isBlank(current())) {
            const char c = current();
            bool ok = true;
            if (c == kSingleQuote) {
                ok = readSingleQuoted(value);
            } else if (c == kDoubleQuote) {
                ok = readDoubleQuoted(value);
            } else if (c == kEscape) {
                ok = readEscaped(value);
            } else if (c == kVariable) {
                readVariable(value);
            } else if (kShellOperators.find(c) != std::string_view::npos) {
                ok = false;
            } else {
                value += c;
                ++at_;
            }
            if (!ok) {
                return false;
            }
        }
        return true;
    }

    bool readSingleQuoted(std::string& value) {
        std::size_t close = line_.find(kSingleQuote, at_ + 1);
        if (close == std::string_view::npos) {
            return false;
        }
        value += line_.substr(at_ + 1, close - at_ - 1);
        at_ = close + 1;
        return true;
    }

    bool readDoubleQuoted(std::string& value) {
        ++at_;
        while (!atEnd() && current() != kDoubleQuote) {
            const char c = current();
            // Here \" gives a quote, while \n stays as two characters, its backslash taken by the
            // last branch.
            if (c == kEscape && at_ + 1 < line_.size() &&
                kEscapedInDoubleQuotes.find(line_[at_ + 1]) != std::string_view::npos) {
                value += line_[at_ + 1];
                at_ += 2;
            } else if (c == kVariable) {
                readVariable(value);
            } else {
                value += c;
                ++at_;
            }
        }
        if (atEnd()) {
            return false;
        }
        ++at_;
        return true;
    }

    // Outside quotes a backslash takes the next character as it is; one at
    // the end of the line would join the next line, which these files never
    // do.
    bool readEscaped(std::string& value) {
        if (at_ + 1 >= line_.size()) {
            return false;
        }
        value += line_[at_ + 1];
        at_ += 2;
        return true;
    }

    // At "$": a known $NAME or ${NAME} becomes its value; anything else stays
    // as written.
    void readVariable(std::string& value) {
        const bool braced = at_ + 1 < line_.size() && line_[at_ + 1] == '{';
        const std::size_t nameStart = at_ + (braced ? 2 : 1);
        std::string_view name = nameAt(nameStart);
        std::size_t end = nameStart + name.size();
        if (braced) {
            if (end >= line_.size() || line_[end] != '}') {
                name = {};
            }
            ++end;
        }
        auto known = name.empty() ? variables_.end() : variables_.find(std::string(name));
        // Only the "$" is consumed, and the calling loop reads the rest as ordinary text. Outside
        // quotes "$(" is therefore still refused, at the parenthesis.
        if (known == variables_.end()) {
            value += kVariable;
            ++at_;
            return;
        }
        // The value goes in as it is and is not scanned again. With HOME known, "${HOME}/x" at the
        // start of the line would move at_ from 0 to 7, onto the slash.
        value += known->second;
        at_ = end;
    }

    // Refuses "A=b c", which a shell would take as the command c run with A set.
    bool onlyCommentFollows() {
        skipBlanks();
        return atEnd() || current() == kComment;
    }

    std::string_view line_;
    const ShellAssignments& variables_;
    std::size_t at_ = 0;
};

bool isSkipped(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && isBlank(line[first])) {
        ++first;
    }
    return first == line.size() || line[first] == kComment;
}

} // namespace

ShellAssignments readShellAssignments(const std::string& text, const ShellAssignments& variables) {
    ShellAssignments assignments;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::string name;
        std::string value;
        if (!isSkipped(line) && AssignmentLine(line, variables).read(name, value)) {
            // The last valid line for a name wins; a refused line after it leaves the value in
            // place.
            assignments[name] = std::move(value);
        }
    }
    return assignments;
}

} // namespace os
