#pragma once

#include <cstdint>
#include <string>

namespace engine {

class Data;

// The MD5 message digest of RFC 1321, fed in pieces.
struct Md5Context {
    std::uint64_t bitCount = 0;
    std::uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::uint8_t block[64] = {};
};

constexpr int kMd5DigestBytes = 16;

// Adds bytes to the message; a length of 0 or less adds nothing.
void md5Update(Md5Context& context, const std::uint8_t* bytes, std::int32_t length);
// Pads the message and writes its digest; the context is spent afterwards.
void md5Final(Md5Context& context, std::uint8_t digest[kMd5DigestBytes]);

// The digest as 32 lower-case hexadecimal digits; empty for no bytes.
std::string md5Hex(const std::uint8_t* bytes, std::int32_t length);
std::string md5Hex(const Data& data);

} // namespace engine
