#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// An editable sequence of UTF-8 characters for text fields: one element per
// code point, each holding that code point's 1 to 4 bytes. An invalid text
// gives an empty sequence.
class Utf8String {
public:
    Utf8String() = default;
    explicit Utf8String(const std::string& text);

    void assign(const std::string& text);

    // The first `count` characters joined (all of them when there are fewer).
    std::string toString(std::int32_t count) const;
    // Removes the character at `index`; false when there is none.
    bool deleteChar(std::int32_t index);
    // Inserts the characters of `text` before `index` (the length appends);
    // false and no change when `index` is past the end. An invalid text
    // inserts nothing.
    bool insert(std::int32_t index, const std::string& text);

    std::int32_t length() const { return static_cast<std::int32_t>(chars_.size()); }
    const std::vector<std::string>& chars() const { return chars_; }

private:
    static std::vector<std::string> split(const std::string& text);

    std::vector<std::string> chars_;
};

} // namespace engine
