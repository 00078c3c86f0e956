/*
 * Checks the Ed25519 signature that a file carries in its last bytes. verifySignedFile opens the
 * file, judges it by the status of the open handle, reads it into memory and passes the bytes to
 * verifySignedBytes, which splits off the trailer and has OpenSSL verify the rest. Both parse the
 * key text first, so a malformed key gives kNoKey whatever the file holds. A result of kValid
 * needs OpenSSL to have answered 1 to both verification calls.
 */
#include "os/signed_file.h"

#include "os/file_system.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace os {

namespace {

using PublicKey = std::array<unsigned char, kPublisherKeyBytes>;
using KeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The length check comes first, so the index 2 * i + 1 stays inside the text. Two digits make one
// byte, the high one first: "3f" gives 3 * 16 + 15 = 63.
std::optional<PublicKey> parseKey(const std::string& hex) {
    if (hex.size() != 2 * kPublisherKeyBytes) {
        return std::nullopt;
    }
    PublicKey key{};
    for (std::size_t i = 0; i < kPublisherKeyBytes; ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return key;
}

bool signatureMatches(const PublicKey& key, const std::uint8_t* content, std::size_t contentSize,
                      const std::uint8_t* signature) {
    KeyHandle publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!publicKey || !context) {
        return false;
    }
    // Ed25519 signs the message itself: no digest is named, and the whole
    // content goes in one call.
    return EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature, kSignatureBytes, content, contentSize) == 1;
}

// Takes exactly the size found earlier: a short read, an extra byte or a stream error gives false,
// and `bytes` must then not be used.
bool readWhole(std::FILE* file, std::uint64_t size, std::vector<std::uint8_t>& bytes) {
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    // One more byte read means the file grew while being read: not what was checked.
    return read == bytes.size() && std::fgetc(file) == EOF && !std::ferror(file);
}

} // namespace

SignatureCheck verifySignedBytes(const std::uint8_t* data, std::size_t size, const std::string& publisherKeyHex) {
    const std::optional<PublicKey> key = parseKey(publisherKeyHex);
    if (!key) {
        return SignatureCheck::kNoKey;
    }
    if (data == nullptr || size < kSignatureTrailerBytes) {
        return SignatureCheck::kUnsigned;
    }
    // The trailer is found by counting back from the end. With 100 bytes the content is 100 - 72 =
    // 28 bytes, the signature fills offsets 28 to 91 and the marker 92 to 99.
    const std::size_t contentSize = size - kSignatureTrailerBytes;
    const std::uint8_t* signature = data + contentSize;
    const std::uint8_t* marker = signature + kSignatureBytes;
    if (!std::equal(marker, marker + kSignatureMarkerBytes, kSignatureMarker,
                    [](std::uint8_t byte, char expected) { return byte == static_cast<std::uint8_t>(expected); })) {
        return SignatureCheck::kUnsigned;
    }
    return signatureMatches(*key, data, contentSize, signature) ? SignatureCheck::kValid
                                                                : SignatureCheck::kBadSignature;
}

SignatureCheck verifySignedFile(const std::string& path, const std::string& publisherKeyHex) {
    if (!parseKey(publisherKeyHex)) {
        return SignatureCheck::kNoKey;
    }
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(openFileForReading(path), std::fclose);
    if (!file) {
        return SignatureCheck::kUnreadable;
    }
    // The status comes from the open handle and not from the path, so it describes the same file
    // that is read below. The size limit is applied before readWhole allocates that many bytes.
    const FileStatus status = openFileStatus(file.get());
    if (status.kind != FileKind::Regular || status.size > kMaxSignedFileBytes) {
        return SignatureCheck::kUnreadable;
    }
    std::vector<std::uint8_t> bytes;
    if (!readWhole(file.get(), status.size, bytes)) {
        return SignatureCheck::kUnreadable;
    }
    return verifySignedBytes(bytes.data(), bytes.size(), publisherKeyHex);
}

const char* signatureCheckName(SignatureCheck check) {
    switch (check) {
    case SignatureCheck::kValid:
        return "valid";
    case SignatureCheck::kNoKey:
        return "no publisher key";
    case SignatureCheck::kUnreadable:
        return "unreadable";
    case SignatureCheck::kUnsigned:
        return "unsigned";
    case SignatureCheck::kBadSignature:
        return "bad signature";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

} // namespace os
