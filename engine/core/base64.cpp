#include "engine/core/base64.h"

#include "engine/core/log.h"

#include <array>
#include <cstdlib>

namespace engine {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPadding = '=';
constexpr std::int8_t kNotInAlphabet = -1;
// Largest input whose text length still fits a signed 32-bit number.
constexpr std::int32_t kMaxEncodeBytes = (INT32_MAX / 4) * 3;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = kNotInAlphabet;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> kDecodeTable = makeDecodeTable();

void encodeGroup(const std::uint8_t* in, int count, char* out) {
    std::uint32_t bits = static_cast<std::uint32_t>(in[0]) << 16;
    if (count > 1) {
        bits |= static_cast<std::uint32_t>(in[1]) << 8;
    }
    if (count > 2) {
        bits |= in[2];
    }
    out[0] = kAlphabet[(bits >> 18) & 0x3F];
    out[1] = kAlphabet[(bits >> 12) & 0x3F];
    out[2] = count > 1 ? kAlphabet[(bits >> 6) & 0x3F] : kPadding;
    out[3] = count > 2 ? kAlphabet[bits & 0x3F] : kPadding;
}

// Collects 6-bit groups and writes whole bytes into a buffer of known room.
// A text is whole when it ends on a group of four, or when its last group is
// closed by the padding its length needs: "xx==" or "xxx=".
class Decoder {
public:
    Decoder(std::uint8_t* out, std::int32_t room) : out_(out), room_(room) {}

    void add(std::uint32_t sixBits) {
        bits_ = (bits_ << 6) | sixBits;
        if (++pending_ == 4) {
            emit(3);
        }
    }
    // One "=" of the padding; false when the group has no room for padding
    // or already has all it needs.
    bool addPadding() {
        if (pending_ < 2 || pending_ + padding_ >= 4) {
            return false;
        }
        ++padding_;
        return true;
    }
    bool inPadding() const { return padding_ > 0; }
    int pending() const { return pending_; }
    // Writes the bytes of a padded last group; false when the text stopped
    // inside a group without its full padding, which would drop its bits.
    bool finish() {
        if (pending_ == 0) {
            return true;
        }
        if (pending_ + padding_ != 4) {
            return false;
        }
        const int bytes = pending_ - 1;
        bits_ >>= 2 * padding_;
        emit(bytes);
        return true;
    }
    std::int32_t written() const { return written_; }

private:
    void emit(int count) {
        for (int i = count - 1; i >= 0 && written_ < room_; --i) {
            out_[written_++] = static_cast<std::uint8_t>(bits_ >> (8 * i));
        }
        bits_ = 0;
        pending_ = 0;
    }

    std::uint8_t* out_;
    std::int32_t room_;
    std::int32_t written_ = 0;
    std::uint32_t bits_ = 0;
    int pending_ = 0;
    int padding_ = 0;
};

// Feeds the text to the decoder up to the end of its padding; null when
// the text is whole, else why it is not.
const char* decodeText(const char* text, std::int32_t length, Decoder& decoder) {
    for (std::int32_t i = 0; i < length; ++i) {
        if (text[i] == kPadding) {
            if (decoder.pending() == 1) {
                return "encoding incomplete: at least 2 bits missing";
            }
            if (!decoder.addPadding()) {
                return "padding where the text needs none";
            }
            continue;
        }
        const std::int8_t value = kDecodeTable[static_cast<std::uint8_t>(text[i])];
        if (value == kNotInAlphabet) {
            continue;
        }
        if (decoder.inPadding()) {
            // What follows a closed group is not part of this text.
            break;
        }
        decoder.add(static_cast<std::uint32_t>(value));
    }
    return decoder.finish() ? nullptr : "the text ends inside a group";
}

} // namespace

std::int32_t base64Encode(const std::uint8_t* bytes, std::int32_t length, char** text) {
    if (text == nullptr) {
        return 0;
    }
    *text = nullptr;
    if (length < 0 || length > kMaxEncodeBytes || (length > 0 && bytes == nullptr)) {
        return 0;
    }
    const std::int32_t textLength = (length + 2) / 3 * 4;
    auto* out = static_cast<char*>(std::malloc(static_cast<std::size_t>(textLength) + 1));
    if (out == nullptr) {
        return 0;
    }
    for (std::int32_t in = 0, at = 0; in < length; in += 3, at += 4) {
        encodeGroup(bytes + in, length - in < 3 ? length - in : 3, out + at);
    }
    out[textLength] = '\0';
    *text = out;
    return textLength;
}

std::int32_t base64Decode(const char* text, std::int32_t length, std::uint8_t** bytes) {
    if (bytes == nullptr) {
        return 0;
    }
    *bytes = nullptr;
    if (text == nullptr || length < 0) {
        return 0;
    }
    const std::int32_t room = length / 4 * 3 + 1;
    auto* out = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(room)));
    if (out == nullptr) {
        return 0;
    }
    Decoder decoder(out, room);
    if (const char* fault = decodeText(text, length, decoder)) {
        log("base64Decode: %s", fault);
        log("Base64Utils: error decoding");
        std::free(out);
        return 0;
    }
    *bytes = out;
    return decoder.written();
}

} // namespace engine
