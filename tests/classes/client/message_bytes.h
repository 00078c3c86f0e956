#pragma once

#include "classes/common/net_bit_stream.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace message_bytes {

using Bytes = std::vector<std::uint8_t>;

// Bytes written as hexadecimal pairs separated by blanks ("98 04 00").
inline Bytes Hex(std::string_view text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The digest through libcrypto, so that a proof is checked against a second
// MD5 and not against itself; lower-case hexadecimal.
inline std::string LibcryptoMd5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

inline Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Pieces joined into one message.
inline Bytes Join(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const Bytes& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// The bytes a stream holds.
inline Bytes Of(const NetBitStream& stream) {
    return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

} // namespace message_bytes
