#include "engine/core/utf8_routines.h"

namespace {

constexpr std::uint8_t kContinuationFirst = 0x80;
constexpr std::uint8_t kContinuationLast = 0xBF;
constexpr std::uint8_t kLeadFirst = 0xC2; // 0xC0 and 0xC1 only start over-long forms
constexpr std::uint8_t kLeadLast = 0xF4;  // above starts values past U+10FFFF
constexpr int kMaxSequenceBytes = 4;

bool isContinuation(std::uint8_t byte) {
    return byte >= kContinuationFirst && byte <= kContinuationLast;
}

// The second byte narrows the range after the leads whose shortest forms,
// surrogates or upper limit need it.
bool isLegalSecondByte(std::uint8_t lead, std::uint8_t second) {
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= kContinuationLast;
    case 0xED:
        return second >= kContinuationFirst && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= kContinuationLast;
    case 0xF4:
        return second >= kContinuationFirst && second <= 0x8F;
    default:
        return isContinuation(second);
    }
}

// Length of the sequence at `text`, or 0 when the text's terminator comes
// before its last byte.
int completeSequenceLength(const std::uint8_t* text) {
    int length = Utf8TrailingBytes(text[0]) + 1;
    for (int i = 1; i < length; ++i) {
        if (text[i] == 0) {
            return 0;
        }
    }
    return length;
}

} // namespace

int Utf8TrailingBytes(std::uint8_t leadByte) {
    if (leadByte < 0xC0) {
        return 0;
    }
    if (leadByte < 0xE0) {
        return 1;
    }
    if (leadByte < 0xF0) {
        return 2;
    }
    if (leadByte < 0xF8) {
        return 3;
    }
    return leadByte < 0xFC ? 4 : 5;
}

bool IsLegalUtf8Sequence(const std::uint8_t* bytes, int length) {
    if (bytes == nullptr || length < 1 || length > kMaxSequenceBytes) {
        return false;
    }
    std::uint8_t lead = bytes[0];
    if (length == 1) {
        return lead < kContinuationFirst || (lead >= kLeadFirst && lead <= kLeadLast);
    }
    if (lead < kLeadFirst || lead > kLeadLast || !isLegalSecondByte(lead, bytes[1])) {
        return false;
    }
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(bytes[i])) {
            return false;
        }
    }
    return true;
}

std::int32_t Utf8Length(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const auto* cursor = reinterpret_cast<const std::uint8_t*>(text);
    std::int32_t count = 0;
    while (*cursor != 0) {
        int length = completeSequenceLength(cursor);
        if (length == 0 || !IsLegalUtf8Sequence(cursor, length)) {
            return 0;
        }
        cursor += length;
        ++count;
    }
    return count;
}
