/*
 * Computes MD5 digests piece by piece or in one call as hexadecimal text. md5Update collects input
 * in the context's block and runs md5Transform whenever that block is full. md5Final sends the
 * padding and the message length through the same path and then writes the state out as the
 * digest. The context carries the bit count, the state and the partial block from call to call, so
 * the pieces of a message must arrive in order and md5Final must come last.
 */
#include "engine/core/md5.h"

#include "engine/core/data.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr int kBlockBytes = 64;
constexpr int kLengthFieldBytes = 8;

// floor(abs(sin(i + 1)) * 2^32) for each of the 64 steps.
constexpr std::uint32_t kSineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

std::uint32_t rotateLeft(std::uint32_t value, int count) {
    // The count must lie between 1 and 31, since a shift by 32 is undefined; kShifts holds 4 to
    // 23.
    return (value << count) | (value >> (32 - count));
}

// Assembled byte by byte, so neither the host's byte order nor the alignment matters: 01 02 03 04
// gives 0x04030201.
std::uint32_t readLittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The round function and the message word of step i (0 to 63).
std::uint32_t roundFunction(int i, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    switch (i / 16) {
    case 0:
        return (b & c) | (~b & d);
    case 1:
        return (b & d) | (c & ~d);
    case 2:
        return b ^ c ^ d;
    default:
        return c ^ (b | ~d);
    }
}

int messageWord(int i) {
    // Every round visits each of the 16 words once, in its own order: steps 16, 17 and 18 read
    // words 1, 6 and 11.
    switch (i / 16) {
    case 0:
        return i;
    case 1:
        return (5 * i + 1) % 16;
    case 2:
        return (3 * i + 5) % 16;
    default:
        return (7 * i) % 16;
    }
}

void md5Transform(std::uint32_t state[4], const std::uint8_t block[kBlockBytes]) {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = readLittleEndian32(block + 4 * i);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        // Computed before the registers move, as it needs their old values; the additions wrap
        // modulo 2^32, as the algorithm requires.
        std::uint32_t sum = a + roundFunction(i, b, c, d) + kSineTable[i] + words[messageWord(i)];
        a = d;
        d = c;
        c = b;
        b = b + rotateLeft(sum, kShifts[i / 16][i % 4]);
    }
    // Adding to the previous state, instead of replacing it, chains each block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void md5Update(Md5Context& context, const std::uint8_t* bytes, std::int32_t length) {
    if (bytes == nullptr || length <= 0) {
        return;
    }
    // The fill level comes from the bit count and must be read before that count grows. After 70
    // bytes the count is 560 and 6 bytes are waiting in the block.
    auto used = static_cast<std::size_t>((context.bitCount / 8) % kBlockBytes);
    context.bitCount += static_cast<std::uint64_t>(length) * 8;
    auto remaining = static_cast<std::size_t>(length);
    while (remaining > 0) {
        std::size_t taken = std::min(remaining, kBlockBytes - used);
        std::memcpy(context.block + used, bytes, taken);
        used += taken;
        bytes += taken;
        remaining -= taken;
        // A full block is processed at once, so fewer than 64 bytes are left waiting on return.
        if (used == kBlockBytes) {
            md5Transform(context.state, context.block);
            used = 0;
        }
    }
}

void md5Final(Md5Context& context, std::uint8_t digest[kMd5DigestBytes]) {
    // The length is saved before padding, because md5Update adds the padding to bitCount as well.
    std::uint8_t lengthField[kLengthFieldBytes];
    for (int i = 0; i < kLengthFieldBytes; ++i) {
        lengthField[i] = static_cast<std::uint8_t>(context.bitCount >> (8 * i));
    }
    // A one bit, zeros up to 8 bytes short of a block, then the bit count.
    static constexpr std::uint8_t kPadding[kBlockBytes] = {0x80};
    auto used = static_cast<std::int32_t>((context.bitCount / 8) % kBlockBytes);
    // The result is between 1 and 64, so the 0x80 byte is always included: 55 used bytes need 1
    // byte of padding, while 56 need 64 and spill into another block.
    std::int32_t padLength = used < kBlockBytes - kLengthFieldBytes ? kBlockBytes - kLengthFieldBytes - used
                                                                    : 2 * kBlockBytes - kLengthFieldBytes - used;
    md5Update(context, kPadding, padLength);
    // These 8 bytes fill the last block exactly, which triggers the final transform before the
    // state is read.
    md5Update(context, lengthField, kLengthFieldBytes);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(context.state[i] >> (8 * j));
        }
    }
}

std::string md5Hex(const std::uint8_t* bytes, std::int32_t length) {
    // No input gives an empty string, not the digest of an empty message.
    if (bytes == nullptr || length <= 0) {
        return {};
    }
    Md5Context context;
    md5Update(context, bytes, length);
    std::uint8_t digest[kMd5DigestBytes];
    md5Final(context, digest);
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
    }
    return text;
}

std::string md5Hex(const Data& data) {
    return md5Hex(data.getBytes(), data.getSize());
}

} // namespace engine
